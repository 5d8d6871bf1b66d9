#pragma once
// Resources of the main window: status texts and the condition file dialogs (templates named
// LOADSETUP and SAVESETUP).

// Status texts loaded into messageText (string table ids).
#define IDS_MONTAGE_REFUSED    8
#define IDS_PAGE_NOT_MULTIPLE  9
#define IDS_ANALYSIS_STARTED   10
#define IDS_ANALYSIS_FINISHED  11
#define IDS_FFT_POINTS_SHORT   12
#define IDS_CSV_SAVED          13
#define IDS_CSV_FAILED         14

// Radio buttons "Condition 1".."Condition 8" of the load and save dialogs.
#define IDC_COND_FIRST         1527
#define IDC_COND_LAST          1534
