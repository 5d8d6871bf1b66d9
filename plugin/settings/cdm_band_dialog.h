#pragma once
// Demodulation band set-up dialog (template FREQCDMBANDSETUP): the eight bands of the four
// CDM band tables with their divided-band mode, and the LF / HF bands of the heart-rate
// variability with theirs and the baseline period. Edits act on the live settings as each
// edit loses focus; Cancel restores what the settings were when the dialog opened, OK sets
// the show flags and colours of the bands.
#include <windows.h>
#include "engine/model/plugin_state.h"

namespace vexa {

// table: band table shown first, 0..3 (CDM1..CDM4). Returns IDOK or IDCANCEL.
int RunCdmBandDialog(HWND parent, PluginState& s, int table);

// The dialog with its template taken from `templates` (the plug-in module); `place` positions
// the dialog over its parent when it opens (null: where the template puts it).
int RunCdmBandDialogFrom(HINSTANCE templates, HWND parent, PluginState& s, int table,
                         void (*place)(HWND dialog, HWND parent));

}  // namespace vexa
