#pragma once
// Shared pieces of the plug-in's top window: state access, notifications, hooks into the
// main window, settings and analysis code.
#include <windows.h>
#include "engine/model/plugin_state.h"
#include "engine/protocol/host_protocol.h"

namespace vexa {

extern HINSTANCE g_module;
// Cursors shared by the controls: arrow, cross, hourglass, west-east and north-south sizing.
extern HCURSOR g_cursors[5];

constexpr int kSlotState = 0, kSlotFont = 4, kSlotOwner = 8, kSlotId = 12;
constexpr UINT_PTR kPageTimerId = 800;

// The state of a plug-in window (slot 0), or null.
inline PluginState* StateOf(HWND w) { return reinterpret_cast<PluginState*>(GetWindowLongPtrA(w, kSlotState)); }

// WM_COMMAND to the owner in slot 8: wParam = MAKELONG(id in slot 12, code), lParam = window.
void Notify(HWND w, uint16_t code, bool post);
// Carries out an engine step's effects in their order.
void ApplyEffects(HWND w, PluginState& s, const RunEffects& fx);

// Top window procedure and the handlers of the host messages.
LRESULT CALLBACK TopWindowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
LRESULT HandleHostMessage(HWND w, PluginState* s, UINT msg, WPARAM wp, LPARAM lp);

// Steps of the open, close, create and destroy sequences.
void OpenRecording(HWND w, PluginState& s, const char* path);
void CloseRecording(HWND w, PluginState& s);
void SettingsFolder(HWND w, PluginState& s, const char* folder);
void DestroySequence(HWND w, PluginState& s);

bool FileExists(const char* path);

}  // namespace vexa
