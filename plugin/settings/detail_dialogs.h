#pragma once
// The detail set-up dialog (template OPTSETUP) and the reference value dialog (template
// REFVALUESETUP). Both edit a copy of their fields and write it back only on OK.
#include <windows.h>
#include "engine/model/plugin_state.h"

namespace vexa {

// What the dialogs call beyond themselves; any may be null.
struct DetailDialogHooks {
  void (*help)(HWND owner, PluginState& s, int topic) = nullptr;
  void (*placeOverOwner)(HWND dialog, HWND owner) = nullptr;
  void (*beep)() = nullptr;
};

// IDOK writes the refresh rate, the measurement link and the RESPCOND detection settings;
// IDCANCEL (also a closed window) writes nothing.
int RunDetailSetupDialog(HWND owner, PluginState& s);
// IDOK writes the 16 reference values and marks the results modified; IDCANCEL writes nothing.
int RunReferenceValueDialog(HWND owner, PluginState& s, int trace);

int RunDetailSetupDialogFrom(HINSTANCE templates, HWND owner, PluginState& s, const DetailDialogHooks& hooks);
int RunReferenceValueDialogFrom(HINSTANCE templates, HWND owner, PluginState& s, int trace,
                                const DetailDialogHooks& hooks);

}  // namespace vexa
