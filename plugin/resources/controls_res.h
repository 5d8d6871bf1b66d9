#pragma once
// Dialog templates of the window utilities (confirmation and wait boxes).
#define IDD_CONFIRM_CLEAR   102
#define IDD_WAIT_DEMOD      104
#define IDD_WAIT_PREVIEW    106

// Controls inside those templates.
#define IDC_CONFIRM_TEXT    1040
#define IDC_WAIT_LINE1      1041
#define IDC_WAIT_LINE2      1042
