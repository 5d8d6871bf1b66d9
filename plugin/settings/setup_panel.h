#pragma once
// The setup panel (modeless child dialog SETUPDLG_SMALL, control 1010) and its channel table
// (class KVEXALOGXCHTABLE, control 2400).
//
// Panel: message 1149 refreshes it from the state (RefreshPanel). It posts WM_COMMAND
// (1010, code 10) to the plug-in window after a label was assigned in the table.
// Channel table: 1124 (owner, id) stores owner and id; 1129 (0, PluginState*) attaches the
// state and measures the font. It notifies its owner with code 13 after a label choice.
#include <windows.h>
#include "engine/model/plugin_state.h"
#include "engine/tables/codes.h"

namespace vexa {

// What the panel calls beyond itself; any may be null.
struct PanelHooks {
  int (*detailSetup)(HWND owner, PluginState& s) = nullptr;  // IDOK / IDCANCEL
  void (*trendFonts)(HWND pluginWindow, PluginState& s) = nullptr;
  void (*help)(HWND pluginWindow, PluginState& s, int topic) = nullptr;
  void (*about)(HWND owner) = nullptr;
};

// Creates the panel from the templates of `templates` as a child of the plug-in window, with
// window id 1010; null when the template cannot be created.
HWND CreateSetupPanelFrom(HINSTANCE templates, HWND pluginWindow, PluginState& s, const PanelHooks& hooks);
HWND CreateSetupPanel(HWND pluginWindow, PluginState& s);
void RefreshPanel(HWND panel, PluginState& s);

// The About box of the program (template ABOUTBOX).
void ShowAboutBox(HWND owner);

LRESULT CALLBACK ChannelTableWindowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);

}  // namespace vexa
