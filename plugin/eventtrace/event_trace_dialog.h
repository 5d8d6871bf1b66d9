#pragma once
// The event trace dialogs: the modeless ANALYEVENTLOG with the event list control, the auto event
// set-up, the insert-event choice, the result text and clipboard copy and the cut-out save.
#include <windows.h>
#include "engine/model/plugin_state.h"

namespace vexa {

// Command 1027 while no dialog is open: creates it (owned by the plug-in window) and keeps it in
// eventTraceDialog.
void OpenEventTraceDialog(HWND w, PluginState& s);

// Reads the event list control of the dialog, rebuilds and computes eventTraces, shows the count,
// enables the text buttons and asks the plug-in window to redraw its trends (command 1001).
void ComputeEventTrace(HWND dialog, PluginState& s);
// Gives every listed occurrence of types 0..19 the window settings of its type.
void ApplyEventSettings(HWND dialog, PluginState& s);
void SyncEventTraceDialog(HWND dialog, PluginState& s);

// The result text as a movable, zero-filled block with its closing zero byte; 0 when it cannot
// be allocated. separatorMode 0: commas, 2: tabs.
HGLOBAL BuildEventTraceTextBlock(const PluginState& s, int separatorMode);
// File dialog and write of the result text; frees the block.
void SaveEventTraceText(HWND w, PluginState& s, HGLOBAL text);

// Modal SAVERAWFILESETUP: 1 for Save (the three switches stored), 2 for Cancel.
int ChooseSaveKinds(HWND w, PluginState& s);
// The cut-out save after the kinds were chosen: file dialog, then the ticked kinds written beside
// the chosen name. 1 when every ticked kind was written, 0 when nothing was attempted or a kind
// failed (the user is told through messageText and notification 542).
int SaveEventTraceFiles(HWND w, PluginState& s);

}  // namespace vexa
