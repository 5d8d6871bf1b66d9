#pragma once
// The top window's children: creation, layout, buttons, trend refresh and command dispatch.
#include <windows.h>
#include "engine/model/plugin_state.h"

namespace vexa {

void CreateChildWindows(HWND w, PluginState& s);
void LayoutMainWindow(HWND w, PluginState& s, int width, int height);
void LayoutWithClientSize(HWND w, PluginState& s);
void UpdateButtons(HWND w, PluginState& s);
void RefreshTrendWindows(HWND w, PluginState& s, int keepItem);
void SetTrendFonts(HWND w, PluginState& s);
void ShowTraceTitles(HWND w, PluginState& s);
void ShowCursorValues(HWND w, PluginState& s, int seconds);
// Clears every trend window's picture (the reset step of a trend clear).
void ClearTrendWindows(HWND w, PluginState& s);
// Sends a message to the trend window of trace i (control id 1100 + i).
LRESULT SendTrend(HWND w, int i, UINT msg, WPARAM wp, LPARAM lp);

LRESULT OnCommand(HWND w, PluginState& s, WPARAM wp, LPARAM lp);
LRESULT OnSize(HWND w, PluginState& s, WPARAM wp, LPARAM lp);
LRESULT OnHScroll(HWND w, PluginState& s, WPARAM wp, LPARAM lp);

}  // namespace vexa
