#pragma once
// Controls of the analysis set-up dialog (template ANALYSETUP) and the frequency band dialog
// (template FREQBANDSETUP).

#define IDC_SETUP_HELP         2309
#define IDC_SETUP_TITLE        1806  // condition title edit
#define IDC_SETUP_LOAD         1807
#define IDC_SETUP_SAVE         1808
#define IDC_SETUP_TRACES       2100  // trace count " 1 " .. " 16 "
#define IDC_SETUP_TIME         2305  // epoch length
#define IDC_SETUP_FFTPOINTS    2101
#define IDC_SETUP_FMIN         1804
#define IDC_SETUP_FMAX         1805
#define IDC_SETUP_EDGE         2103
#define IDC_SETUP_WINDOW       2102
#define IDC_SETUP_LOGAMP       1940
#define IDC_SETUP_LOGPOWER     1941
#define IDC_SETUP_DCTREND      1942
#define IDC_SETUP_STDPOWER     1943
#define IDC_SETUP_FREQBANDS    1801
#define IDC_SETUP_CDMBANDS     1802
#define IDC_SETUP_TABLE        2001  // KVEXALOGXALARMTABLE
#define IDC_SETUP_ICON         2310  // program icon 101

#define IDC_BAND_NAME_FIRST    1100  // band name edits, bands 1..8
#define IDC_BAND_CHECK_FIRST   1108  // "Band1".."Band8"
#define IDC_BAND_RANGE_FIRST   1120  // SKINRNGSCALE32 range of each band
#define IDC_BAND_GROUP_FIRST   1160  // group box of each band
#define IDC_BAND_EFFECT_FIRST  1170  // SKINSTATIC32 effective range of each band
