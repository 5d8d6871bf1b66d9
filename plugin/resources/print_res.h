#pragma once
// Controls of the print preview dialogs (templates named PRINTPREVIEW and PRINTPREVIEWH).
#define IDC_PREVIEW_PRINT   2500
#define IDC_PREVIEW_PAGE    2501
#define IDC_PREVIEW_SETUP   2502
#define IDC_PREVIEW_HELP    2309
