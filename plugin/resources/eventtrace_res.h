/*
 * Gives the controls of the event trace dialogs their numeric ids, which tie each dialog template
 * to the code that handles it; no number occurs twice in this list.
 */
#pragma once
// Event trace dialogs: ANALYEVENTLOG, AUTOEVENTSETUP, INSEVENTSETUP and SAVERAWFILESETUP.
#define IDC_EVT_LIST        1140
#define IDC_EVT_GRAPHSW     270
#define IDC_EVT_COUNT       1810
#define IDC_EVT_SAVETEXT    1811
#define IDC_EVT_COPY        1812
#define IDC_EVT_AUTO        1813
#define IDC_EVT_SAVERAW     1814
#define IDC_EVT_INSERT      1942
#define IDC_AUTO_NAME       1820
#define IDC_AUTO_COUNT      1840
#define IDC_AUTO_AREA       1860
#define IDC_AUTO_DELAY      1880
#define IDC_INS_TYPE        1951
#define IDC_RAW_EPW         1804
#define IDC_RAW_CSV         1806
#define IDC_RAW_RAW         1807
