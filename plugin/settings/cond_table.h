#pragma once
// The trace condition table control (class KVEXALOGXALARMTABLE): one row per trend trace,
// popup menus for the analysis type, channel, item, sampling, filters and modes, an in-place
// edit for the title and the rejection levels. The layout and rules are the engine's
// (engine/view/cond_table.h); this window draws them and forwards input.
//
// Messages: 1124 (owner, id) store owner and id; 1129 (0, PluginState*) attach the state,
// create the hidden edit and measure the font. Notifications to the owner (WM_COMMAND, high
// word): 10 type chosen, 12 signal chosen, 13 label chosen, 14 sampling or item chosen.
#include <windows.h>
#include "engine/tables/codes.h"
#include "engine/view/cond_table.h"

namespace vexa {

constexpr int kCondTableEditId = 950;

// The window's own record (GWLP_USERDATA): the in-place edit control and its procedure. The
// scroll, selection and menu state lives in PluginState::condTableView.
struct TableWindow {
  HWND edit = nullptr;
  WNDPROC editProc = nullptr;
};
TableWindow* Table(HWND w);
// Inner area of the table (client area without the frame).
RECT Inner(HWND w);

LRESULT CALLBACK ConditionTableWindowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);

}  // namespace vexa
