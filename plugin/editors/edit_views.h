#pragma once
// The three views of the review editors (window classes KVEXALOGXEDITWAVE, KVEXALOGXEDITPULSE,
// KVEXALOGXEDITSCORE) and the messages their dialogs send them.
#include <windows.h>

namespace vexa {

constexpr UINT kEditMsgOwner = 1124;    // wParam owner window, lParam control id
constexpr UINT kEditMsgBind = 1129;     // wParam trace index, lParam PluginState*
constexpr UINT kEditMsgRefresh = 1149;  // wParam 0 refresh, 1 repaint, 100 commit, 200 take over
constexpr WPARAM kEditRefresh = 0, kEditRepaint = 1, kEditCommit = 100, kEditTakeOver = 200;
// Notification codes of a view to its dialog.
constexpr WORD kEditNoteMagnification = 10, kEditNoteViewTime = 20;

}  // namespace vexa
