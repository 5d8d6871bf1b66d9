#pragma once
// Controls of the demodulation band set-up dialog (template named FREQCDMBANDSETUP).

#define IDC_CDM_TABLE          260   // table selector " CDM1 " .. " CDM4 "
#define IDC_CDM_NAME_FIRST     1100  // band names, rows 1..8
#define IDC_CDM_ENABLE_FIRST   1108  // band enable checks
#define IDC_CDM_CENTRE_FIRST   1180  // centre, Hz
#define IDC_CDM_WIDTH_FIRST    1190  // width, Hz
#define IDC_CDM_DIVMODE        2230  // divided-band mode of the table
#define IDC_HRV_DIVMODE        2231  // divided-band mode of LF and HF
#define IDC_CDM_SUBBAND_FIRST  2240  // sub-band counts, rows 1..8
#define IDC_HRV_LF_SUBBAND     2248
#define IDC_HRV_HF_SUBBAND     2249
#define IDC_HRV_LF_MIN         2420  // Hz
#define IDC_HRV_LF_MAX         2421
#define IDC_HRV_HF_MIN         2422
#define IDC_HRV_HF_MAX         2423
#define IDC_HRV_BASETIME       2436  // baseline period, s
#define IDC_CDM_ROWS           8
