#pragma once
// The condition file dialogs: LOADSETUP reads one of the eight condition files into the
// conditions, SAVESETUP writes the conditions into one of them.
#include <windows.h>
#include "engine/model/plugin_state.h"

namespace vexa {

// Results of the two dialogs.
constexpr int kCondDialogDone = 1;       // the chosen file was read / written
constexpr int kCondDialogCancelled = 2;  // Cancel or close
constexpr int kCondDialogFailed = 0;     // a file was chosen but could not be read / written

int RunLoadSetupDialog(HWND owner, PluginState& s);
int RunSaveSetupDialog(HWND owner, PluginState& s);

// The dialog with its template taken from `templates` (the plug-in module); `place` positions
// the dialog when it opens (null: where the template puts it).
int RunConditionDialog(HINSTANCE templates, HWND owner, PluginState& s, bool save, void (*place)(HWND));

}  // namespace vexa
