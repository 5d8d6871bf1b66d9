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
// Every trend window redrawn from the store with its item resent, its cursor at the plug-in's
// cursor, and the readouts showing the values there.
void RefreshTrendsAndReadouts(HWND w, PluginState& s);
// Clears every trend window's picture (the reset step of a trend clear).
void ClearTrendWindows(HWND w, PluginState& s);
// Sends a message to the trend window of trace i (control id 1100 + i).
LRESULT SendTrend(HWND w, int i, UINT msg, WPARAM wp, LPARAM lp);

LRESULT OnCommand(HWND w, PluginState& s, WPARAM wp, LPARAM lp);
LRESULT OnSize(HWND w, PluginState& s, WPARAM wp, LPARAM lp);
LRESULT OnHScroll(HWND w, PluginState& s, WPARAM wp, LPARAM lp);

// Scroll bar 1012: enabled once more than the view length is analysed; toEnd moves every trend
// to the end of the analysed time.
void UpdateScrollBar(HWND w, PluginState& s, int toEnd);
// Moves every trend to scroll position 0..1000.
void ScrollTrends(HWND w, PluginState& s, int position);
// The PDF help through the shell when there is one, else the help file (contents for topic 0).
void ShowHelp(HWND w, PluginState& s, int contextId);
// The sub-selection menu of value readout 1200 + trace (beeps for items without one).
void ShowItemSelectMenu(HWND w, PluginState& s, int trace);
// What the plug-in window does after the analysis set-up dialog ended with OK.
void SetupDialogConfirmed(HWND w, PluginState& s);

}  // namespace vexa
