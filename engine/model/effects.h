#pragma once
// What an engine step asks of the frame besides the state it changed: one ordered list of
// actions (notifications, trend-window messages, timers, readouts, refreshes) and a few facts
// about the step. Run control and host protocol return the same type; the frame has one
// applier (ApplyEffects).
#include <cstdint>
#include <vector>

namespace vexa {

enum class RunActionKind : uint8_t {
  SendNotice,              // a = notification code; WM_COMMAND to the owner, sent (waits)
  PostNotice,              // a = notification code; posted
  TrendParam,              // message 1126 to trend window 1100 + a: wParam b (code), lParam c
  TrendCursor,             // message 1152 to trend window 1100 + a: wParam b (scroll flag), lParam c (s)
  ShowCursorValues,        // readouts 1200 + k get ShowCursorValues(state, a)
  ShowTraceTitles,         // titles 1150 + k get ShowTraceTitles(state)
  RecomputeDisplayRanges,  // trend display ranges, before the periodic trend refresh
  StartPageTimer,          // one-shot 100 ms timer 800; the frame stores its id in pageTimerId
  KillPageTimer,           // kill timer 800 (pageTimerId is already 0)
  RefreshControls,         // main window controls and status
  RefreshTrends,           // every trend window redrawn from the store (item resent), readouts at the cursor
  RefreshStatus,           // main window status only
  ShowDemodWait,           // modeless wait dialog 104 ("CD法の計算中です。")
  PostDemodCommand,        // post command 1002 to the plug-in window itself
  CloseDemodWait,          // close the wait dialog shown by ShowDemodWait
  RefreshTrendWindows,     // the trend windows refreshed with the items resent (parameter 105)
  ReimportStages,          // re-import the stages and re-tag the pulse drops (parameters 170, 173)
};

struct RunAction {
  RunActionKind kind;
  int32_t a = 0, b = 0, c = 0;
  bool operator==(const RunAction&) const = default;
};

struct RunEffects {
  std::vector<RunAction> actions;  // in order
  int textId = 0;                  // string id written into messageText (0: none)
  bool started = false;            // a run was started
  bool refused = false;            // a start was refused (textId says why)
  bool refreshDue = false;         // the periodic trend refresh was issued on this page
  bool startTimer = false;         // a StartPageTimer action is among the actions
  int32_t pagesAnalysed = 0;       // 1 when AnalysePage wrote a page
  bool saveFailed = false;         // the end of the run could not save the result files

  void Add(RunActionKind k, int32_t a = 0, int32_t b = 0, int32_t c = 0) { actions.push_back({k, a, b, c}); }
  void Send(uint16_t code) { Add(RunActionKind::SendNotice, code); }
  void Post(uint16_t code) { Add(RunActionKind::PostNotice, code); }
};

}  // namespace vexa
