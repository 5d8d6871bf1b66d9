#pragma once
// The analysis set-up dialog (template ANALYSETUP): the shared analysis conditions, the trace
// condition table, the frequency and demodulation band dialogs and the condition files. Edits
// act on the live state; Cancel puts back the shared conditions and the frequency bands as
// they were at opening (trace rows edited in the table stay).
#include <windows.h>
#include "engine/model/plugin_state.h"

namespace vexa {

// What the dialogs call beyond themselves; any of them may be null (the button does nothing).
struct SetupDialogHooks {
  int (*loadConditions)(HWND dialog, PluginState& s) = nullptr;
  int (*saveConditions)(HWND dialog, PluginState& s) = nullptr;
  int (*cdmBands)(HWND dialog, PluginState& s) = nullptr;
  void (*help)(HWND owner, PluginState& s, int topic) = nullptr;
  void (*placeOverOwner)(HWND dialog, HWND owner) = nullptr;
  void (*centre)(HWND dialog) = nullptr;
};

// Returns IDOK or IDCANCEL (also for a closed window or a dialog that could not be created).
int RunSetupDialog(HWND owner, PluginState& s);
// Frequency band dialog (template FREQBANDSETUP): IDOK stores the bands, IDCANCEL keeps them.
int RunFreqBandDialog(HWND owner, PluginState& s);

// The same with the templates of the given module and the given hooks.
int RunSetupDialogFrom(HINSTANCE templates, HWND owner, PluginState& s, const SetupDialogHooks& hooks);
int RunFreqBandDialogFrom(HINSTANCE templates, HWND owner, PluginState& s, const SetupDialogHooks& hooks);

}  // namespace vexa
