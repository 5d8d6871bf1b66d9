#pragma once
// Setup panel (template SETUPDLG_SMALL), detail set-up (OPTSETUP), reference value
// (REFVALUESETUP) and About box (ABOUTBOX) controls, and the program icon.

#define IDI_VEXALOG            101

#define IDC_PANEL_DETAIL       2308  // "Detail Setup.."
#define IDC_PANEL_HELP         2309  // "?"
#define IDC_PANEL_ICON         2310  // icon 101: the About box
#define IDC_PANEL_UNIT         2312  // SKINSTATIC32 unit text
#define IDC_PANEL_HR_POL       1800  // "HR"
#define IDC_PANEL_RESP_POL     1802  // "Resp"
#define IDC_PANEL_TABLE        2400  // KVEXALOGXCHTABLE

#define IDC_DETAIL_REFRESH     2307  // trend update count
#define IDC_DETAIL_LINK        2004  // "Link Measure Cursor"
#define IDC_DETAIL_RATIO       2005  // "Resp Detect Ratio Mode"
#define IDC_DETAIL_INTERVAL_L  261
#define IDC_DETAIL_INTERVAL    262
#define IDC_DETAIL_BOTTOM_L    263
#define IDC_DETAIL_BOTTOM      264
#define IDC_DETAIL_FREQ_L      265
#define IDC_DETAIL_FREQ        266
#define IDC_DETAIL_TOP_L       267
#define IDC_DETAIL_TOP         268
#define IDC_DIALOG_HELP        2309

#define IDC_REF_VALUE          2002
#define IDC_REF_CURSOR         1944  // "Set Cursor Value (Shift-ALL)"

#define IDC_ABOUT_NAME         2320
#define IDC_ABOUT_VERSION      2321
