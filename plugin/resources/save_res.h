#pragma once
// The text output choice of the Save command (template named PULSETXOUTSETUP).
#define IDC_TXOUT_REPORT       1200
#define IDC_TXOUT_TREND        1201
#define IDC_TXOUT_EVENT        1202
