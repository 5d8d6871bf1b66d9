#pragma once
// Review editor dialogs (templates RESPEDITWND_JP, PULSEEDITWND_JP and the three detection
// dialogs PULSEDETECTWND_JP, PULSERESPWND_JP, PULSEAROUSALWND_JP).
#define IDC_EDIT_SCROLL        2110
#define IDC_PULSE_REDETECT     263
#define IDC_PULSE_RESP         264
#define IDC_PULSE_AROUSAL      265
// Combo boxes of the detection dialogs.
#define IDC_DET_MAVG           264
#define IDC_DET_BASE           265
#define IDC_DET_MINDUR         266
#define IDC_DET_MAXDUR         267
#define IDC_DET_DIV            268
#define IDC_REL_RESP1          266
#define IDC_REL_RESP2          267
#define IDC_REL_AROUSAL1       268
#define IDC_REL_AROUSAL2       269
