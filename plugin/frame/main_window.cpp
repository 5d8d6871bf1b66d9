// The top window's children: creation, layout, buttons, trend refresh, scrolling, help and the
// command dispatch of buttons, readouts, menus, trend windows and the setup panel.
#include "frame/main_window.h"
#include <shellapi.h>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include "controls/winaux.h"
#include "editors/editor_dialogs.h"
#include "engine/analysis/trend_store.h"
#include "engine/view/layout.h"
#include "eventtrace/event_trace_dialog.h"
#include "export/save_command.h"
#include "print/report.h"
#include "settings/detail_dialogs.h"
#include "settings/setup_dialog.h"
#include "settings/setup_panel.h"
#include "frame/engine_glue.h"
#include "frame/frame.h"

namespace vexa {

namespace {

// The leading digit decides the first appearance: 0x4 is WS_CHILD alone, so the window stays
// hidden until LayoutMainWindow shows it, while 0x5 adds WS_VISIBLE.
constexpr DWORD kStyleHiddenFramed = 0x400001A3;   // trend windows, title statics
constexpr DWORD kStyleReadout = 0x400041A1;        // value and reference statics
constexpr DWORD kStyleTwoState = 0x500041A1;       // "R" switches and Analysis
constexpr DWORD kStyleButton = 0x500041A0;         // Setup, Trend Clear, Report, Save
constexpr DWORD kStyleHiddenButton = 0x400041A0;   // Pulse, Resp, Event Trace (shown by the layout)
// A COLORREF is 0x00BBGGRR, so 0xF0C8A0 is red A0, green C8, blue F0 (light blue), 0xFFFF is
// yellow and 0xC0DCC0 a pale green.
constexpr COLORREF kButtonFace = 0xF0C8A0, kButtonChecked = 0xFFFF, kValueFace = 0xC0DCC0;

// The cursor time at the start of a drag in a trend window (kept with the plug-in window).
const char* const kDragStartProp = MAKEINTATOM(0x5644);

HWND Item(HWND w, int id) { return GetDlgItem(w, id); }
// Clamped to 1..kMaxTraces so that loops over it stay inside s.traces and trace 0 is handled even
// with a count of 0.
int Traces(const PluginState& s) { return std::clamp(int(s.traceCount()), 1, kMaxTraces); }
bool ShiftHeld() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }

// The 10 x 10 size at the origin is a placeholder until the first layout. For a child window the
// menu argument carries the control id, by which Item and SendTrend find it again.
HWND MakeChild(HWND parent, const char* cls, const char* text, DWORD style, int id) {
  return CreateWindowExA(0, cls, text, style, 0, 0, 10, 10, parent, reinterpret_cast<HMENU>(INT_PTR(id)), g_module,
                         nullptr);
}

void SetFont(HWND c, int index) {
  if (c) SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(WinAuxFont(index)), 0);
}

// A command button of the button row or an "R" switch with its two face colours.
HWND MakeButton(HWND w, const char* text, DWORD style, int id) {
  HWND b = MakeChild(w, "SKINTEXTBTN32", text, style, id);
  SetFont(b, 0);
  if (b) {
    // wParam picks the face being coloured: 0 for the normal one, 1 for the checked one.
    SendMessageA(b, kSkinButtonColour, 0, kButtonFace);
    SendMessageA(b, kSkinButtonColour, 1, kButtonChecked);
  }
  return b;
}

// Sets a control's text only when it differs, so that unchanged readouts do not repaint.
void SetTextIfChanged(HWND c, const std::string& text) {
  if (!c) return;
  char old[256] = {};
  GetWindowTextA(c, old, sizeof old);
  if (text != old) SetWindowTextA(c, text.c_str());
}

// Creates the five controls of trace i, each with its base id plus i, so that OnCommand gets the
// trace back by subtraction. The trend window is given the saved item and scales here;
// DestroySequence reads them back from it into the conditions.
void CreateTrendRow(HWND w, PluginState& s, int i) {
  const TraceCondition& c = s.traces[i].cond;
  HWND t = MakeChild(w, "KVEXALOGXTREND", "Trend", kStyleHiddenFramed, kIdTrend + i);
  SetFont(t, 0);
  if (t) {
    SendMessageA(t, TM_SETOWNER, reinterpret_cast<WPARAM>(w), kIdTrend + i);
    SendMessageA(t, TM_SETSTATE, reinterpret_cast<WPARAM>(&s), i);
    SendMessageA(t, TM_SETPARAM, kTrendViewSeconds, s.cond.trendViewSeconds);
    SendMessageA(t, TM_SETPARAM, kTrendItemCode, c.trendItem);
    for (int j = 0; j < kTrendItems; ++j) {
      // The low word of wParam names the parameter and the high word the item j, so each item has
      // its own pair of scale limits.
      SendMessageA(t, TM_SETPARAM, MAKEWPARAM(kTrendMinScale, j), c.minScale[j]);
      SendMessageA(t, TM_SETPARAM, MAKEWPARAM(kTrendMaxScale, j), c.maxScale[j]);
    }
  }
  SetFont(MakeChild(w, "SKINSTATIC32", "---", kStyleHiddenFramed, kIdTitle + i), 0);
  HWND value = MakeChild(w, "SKINSTATIC32", "00", kStyleReadout, kIdValue + i);
  SetFont(value, 1);
  if (value) SendMessageA(value, kSkinSetColour, 0, kValueFace);
  HWND ref = MakeChild(w, "SKINSTATIC32", "--", kStyleReadout, kIdReference + i);
  SetFont(ref, 0);
  if (ref) SendMessageA(ref, kSkinSetColour, 0, kButtonFace);
  MakeButton(w, "R", kStyleTwoState, kIdRelative + i);
}

// The DC-trend pair for an open recording, by the same rule as at the open.
void SendDcTrendPair(HWND w, PluginState& s) {
  // DcTrendNotices only collects the effects in fx; nothing happens until ApplyEffects carries
  // them out.
  RunEffects fx;
  DcTrendNotices(s, fx);
  ApplyEffects(w, s, fx);
}

// By default the message also reaches the hidden rows above the trace count, which keeps them in
// step if the count grows later. Callers pass Traces(s) when only the rows in use matter.
void SendAllTrends(HWND w, UINT msg, WPARAM wp, LPARAM lp, int count = kMaxTraces) {
  for (int i = 0; i < count; ++i) SendTrend(w, i, msg, wp, lp);
}

// ---- trend window notifications

void OnTrendNotification(HWND w, PluginState& s, int t, int code, HWND tw) {
  // Falls back to the control id when the command came without a window handle in lParam.
  if (!tw) tw = Item(w, kIdTrend + t);
  TrendTrace& trace = s.traces[t];
  const int n = Traces(s);
  switch (code) {
    case TN_DRAGSTART:
      // The second is stored as the property value itself, not as a pointer, so there is nothing
      // to free. A property that was not set reads back as 0.
      SetPropA(w, kDragStartProp, reinterpret_cast<HANDLE>(INT_PTR(int32_t(SendMessageA(tw, TM_GETCURSOR, 0, 0)))));
      break;
    // The cursor stays where the drag ended while the selection is put in ascending order: a drag
    // from 300 back to 120 leaves the cursor at 120 and selects 120..300.
    case TN_DRAGEND: {
      const int32_t end = int32_t(SendMessageA(tw, TM_GETCURSOR, 0, 0));
      const int32_t start = int32_t(INT_PTR(GetPropA(w, kDragStartProp)));
      s.cursorSeconds = end;
      const int32_t a = std::min(start, end), b = std::max(start, end);
      for (int j = 0; j < kMaxTraces; ++j) {
        // The dragged trace takes the selection in any case, the others only while autoLinkMeas is
        // on.
        if (j != t && !s.autoLinkMeas) continue;
        s.traces[j].run.selStartSeconds = a;
        s.traces[j].run.selEndSeconds = b;
      }
      for (int j = 0; j < kMaxTraces; ++j) {
        SendTrend(w, j, TM_SETCURSOR, 0, end);
        SendTrend(w, j, TM_REFRESH, kRefreshFull, 0);
      }
      Notify(w, kNoticeCursorMoved, false);
      ShowCursorValues(w, s, s.cursorSeconds);
      break;
    }
    // A plain click moves the shared cursor in every trend window but leaves the selections as
    // they are.
    case TN_CLICK: {
      const int32_t at = int32_t(SendMessageA(tw, TM_GETCURSOR, 0, 0));
      s.cursorSeconds = at;
      SendAllTrends(w, TM_SETCURSOR, 0, at);
      Notify(w, kNoticeCursorMoved, false);
      ShowCursorValues(w, s, s.cursorSeconds);
      break;
    }
    // The chosen item is taken over by all traces with the same analysis type, hidden ones
    // included; traces of another type keep theirs. The setup panel is refreshed because the
    // conditions have changed under it.
    case TN_ITEMCHOSEN: {
      const int32_t item = int32_t(SendMessageA(tw, TM_GETPARAM, kTrendItemCode, 0));
      for (int j = 0; j < kMaxTraces; ++j) {
        if (s.traces[j].cond.analysisType != trace.cond.analysisType) continue;
        s.traces[j].cond.trendItem = item;
        SendTrend(w, j, TM_REFRESH, kRefreshFull, 0);
      }
      if (s.setupPanel) SendMessageA(static_cast<HWND>(s.setupPanel), kPanelRefresh, 0, 0);
      break;
    }
    // The view length is common to all trends, so the one window's new value becomes the plug-in's
    // setting and goes to the rest. The scroll bar follows because its enabling and position
    // depend on that length.
    case TN_VIEWTIME:
      s.cond.trendViewSeconds = int32_t(SendMessageA(tw, TM_GETPARAM, kTrendViewSeconds, 0));
      SendAllTrends(w, TM_SETPARAM, kTrendViewSeconds, s.cond.trendViewSeconds);
      SendAllTrends(w, TM_REFRESH, kRefreshFull, 0, n);
      UpdateScrollBar(w, s, 0);
      break;
    case TN_SCALESWITCH:
    case TN_BANDSHOW: SendAllTrends(w, TM_REFRESH, kRefreshFull, 0); break;
    case TN_SCALE: {
      // Without Shift the new scale stays with the one window. With Shift it is copied to each
      // window showing the same item k, since the limits are kept per item.
      if (!ShiftHeld()) break;
      const int k = int(SendMessageA(tw, TM_GETPARAM, kTrendItemCode, 0));
      // k selects a scale pair, so a code outside 0..kTrendItems-1 must not go further.
      if (k < 0 || k >= kTrendItems) break;
      const LPARAM lo = SendMessageA(tw, TM_GETPARAM, MAKEWPARAM(kTrendMinScale, k), 0);
      const LPARAM hi = SendMessageA(tw, TM_GETPARAM, MAKEWPARAM(kTrendMaxScale, k), 0);
      for (int j = 0; j < kMaxTraces; ++j) {
        if (int(SendTrend(w, j, TM_GETPARAM, kTrendItemCode, 0)) != k) continue;
        SendTrend(w, j, TM_SETPARAM, MAKEWPARAM(kTrendMinScale, k), lo);
        SendTrend(w, j, TM_SETPARAM, MAKEWPARAM(kTrendMaxScale, k), hi);
        SendTrend(w, j, TM_REFRESH, kRefreshFull, 0);
      }
      break;
    }
    case TN_FEATURETYPE:
    case TN_FEATUREEPOCH:
      if (!ShiftHeld()) break;
      for (int j = 0; j < n; ++j) {
        // The new value is read from the trace's condition, not asked of the window, so the
        // condition must already hold it when the notification arrives.
        if (code == TN_FEATURETYPE) s.traces[j].cond.featureLineSw = trace.cond.featureLineSw;
        else s.traces[j].cond.featureLineTime = trace.cond.featureLineTime;
        SendTrend(w, j, TM_REFRESH, kRefreshFull, 0);
      }
      break;
    case TN_VALUEPARAM:
      ShowTraceTitles(w, s);
      ShowCursorValues(w, s, s.cursorSeconds);
      break;
    case TN_PULSESETUP: RedoPulseDropDetection(w, s); break;
    case TN_EVENTMARKS: SendAllTrends(w, TM_REFRESH, kRefreshFull, 0, n); break;
    default: break;
  }
}

// ---- button and readout commands

void OnRelativeSwitch(HWND w, PluginState& s, int i) {
  // The new state comes from the condition, not from the button's check mark. With Shift the other
  // traces are set to this same state rather than toggled: switching trace 2 on also leaves an
  // already switched-on trace 0 on.
  const uint16_t on = s.traces[i].cond.relativeSw == 0 ? 1 : 0;
  s.traces[i].cond.relativeSw = on;
  if (ShiftHeld()) {
    for (int j = 0; j < Traces(s); ++j) {
      s.traces[j].cond.relativeSw = on;
      CheckDlgButton(w, kIdRelative + j, on ? BST_CHECKED : BST_UNCHECKED);
    }
  }
  s.resultsModified = 1;
  RefreshTrendWindows(w, s, 0);
  ShowCursorValues(w, s, s.cursorSeconds);
}

void OnItemChoice(HWND w, PluginState& s, int choice) {
  // The menu command carries only the choice; the trace it belongs to was left in popupTrace by
  // ShowItemSelectMenu. The choice is stored per trend item, so each item of a trace remembers its
  // own.
  const int t = s.popupTrace;
  if (t >= kMaxTraces) return;
  TraceCondition& c = s.traces[t].cond;
  if (c.trendItem < 0 || c.trendItem >= kTrendItems) return;
  c.itemSelect[c.trendItem] = uint16_t(choice);
  s.resultsModified = 1;
  RefreshTrendWindows(w, s, 0);
  ShowCursorValues(w, s, s.cursorSeconds);
}

void OnReferenceClick(HWND w, PluginState& s, int i) {
  if (RunReferenceValueDialog(w, s, i) != IDOK) return;
  RefreshTrendWindows(w, s, 0);
  ShowCursorValues(w, s, s.cursorSeconds);
}

// The owner gets both notices even without a recording. With one open, the traces are prepared and
// the counters and pictures reset before the redraw, so that nothing drawn under the old setup
// remains. OnCommand returns straight after this, hence the UpdateButtons call here.
void OnPanelNotification(HWND w, PluginState& s, int code) {
  if (code != kPanelChanged) return;
  Notify(w, kNoticeSetupRenewing, false);
  Notify(w, kNoticeSetupRenewed, false);
  if (s.recordingOpen) {
    PrepareTraces(w, s);
    ResetTrendCounters(w, s);
    ClearTrendWindows(w, s);
    RefreshTrendWindows(w, s, 0);
  }
  UpdateButtons(w, s);
}

void OnEventTraceButton(HWND w, PluginState& s) {
  if (HWND dlg = static_cast<HWND>(s.eventTrace.eventTraceDialog)) {
    // The close is posted, so the dialog ends later, from the message loop. Clearing the pointer
    // now lets UpdateButtons uncheck the button at once and makes the next click open a new
    // dialog.
    PostMessageA(dlg, WM_CLOSE, 0, 0);
    s.eventTrace.eventTraceDialog = nullptr;
  } else {
    OpenEventTraceDialog(w, s);
  }
  UpdateButtons(w, s);
}

}  // namespace

// Answers 0 when the trend window does not exist, which a caller cannot tell from a real value of
// 0.
LRESULT SendTrend(HWND w, int i, UINT msg, WPARAM wp, LPARAM lp) {
  HWND t = GetDlgItem(w, kIdTrend + i);
  return t ? SendMessageA(t, msg, wp, lp) : 0;
}

// The rows and buttons get their ids here but no real position; that comes with the next layout.
// SetTrendFonts is last because it sends to the trend windows just created.
void CreateChildWindows(HWND w, PluginState& s) {
  if (Item(w, kIdScroll)) return;  // the children exist already (the folder was given twice)
  s.setupPanel = CreateSetupPanel(w, s);
  MakeChild(w, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | SBS_HORZ, kIdScroll);
  for (int i = 0; i < kMaxTraces; ++i) CreateTrendRow(w, s, i);
  MakeButton(w, "Setup", kStyleButton, kIdSetup);
  MakeButton(w, "Analysis", kStyleTwoState, kIdAnalysis);
  MakeButton(w, "Pulse", kStyleHiddenButton, kIdPulse);
  MakeButton(w, "Resp", kStyleHiddenButton, kIdResp);
  MakeButton(w, "Trend Clear", kStyleButton, kIdClear);
  MakeButton(w, "Event Trace", kStyleHiddenButton, kIdEventTrace);
  MakeButton(w, "Report", kStyleButton, kIdReport);
  MakeButton(w, "Save", kStyleButton, kIdSave);
  SetTrendFonts(w, s);
}

void LayoutMainWindow(HWND w, PluginState& s, int width, int height) {
  MainLayoutInput in;
  in.clientWidth = width;
  in.clientHeight = height;
  HDC dc = GetDC(nullptr);
  // The text height is measured on the screen DC with control font 0. The old font is selected
  // back before the DC is released, so that the font is not left selected in it.
  HGDIOBJ old = SelectObject(dc, WinAuxFont(0));
  TEXTMETRICA tm = {};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  in.lineHeight = tm.tmHeight + 2;
  HWND panel = static_cast<HWND>(s.setupPanel);
  // Without a live panel window the width keeps its default in the layout input.
  if (panel && IsWindow(panel)) {
    RECT r;
    GetWindowRect(panel, &r);
    in.panelWidth = r.right - r.left;
  }
  in.traceCount = s.traceCount();
  const MainLayout m = ComputeMainLayout(in);

  auto move = [&](int id, const LayoutRect& r) {
    if (HWND c = Item(w, id)) MoveWindow(c, r.x, r.y, r.width, r.height, TRUE);
  };
  auto show = [&](int id, bool visible) {
    if (HWND c = Item(w, id)) ShowWindow(c, visible ? SW_SHOWNA : SW_HIDE);
  };
  if (m.hasPanel) {
    MoveWindow(panel, m.panel.x, m.panel.y, m.panel.width, m.panel.height, TRUE);
    InvalidateRect(panel, nullptr, TRUE);
  }
  move(kIdScroll, m.scrollBar);
  // Runs over all possible rows, not just those in use, so that rows dropped by a smaller trace
  // count are hidden. Hidden rows are not moved and keep their old place.
  for (int i = 0; i < kMaxTraces; ++i) {
    const TrendRowLayout& row = m.rows[size_t(i)];
    const int ids[5] = {kIdTrend + i, kIdTitle + i, kIdValue + i, kIdReference + i, kIdRelative + i};
    if (row.visible) {
      move(ids[0], row.trend);
      move(ids[1], row.title);
      move(ids[2], row.value);
      move(ids[3], row.reference);
      move(ids[4], row.relButton);
    }
    for (int id : ids) show(id, row.visible);
  }
  // Buttons and ids are paired by index, so the layout must give the rectangles in the order of
  // kButtonRowIds. This is also where Pulse, Resp and Event Trace first become visible.
  for (size_t k = 0; k < kButtonRowIds.size(); ++k) {
    move(kButtonRowIds[k], m.buttons[k]);
    show(kButtonRowIds[k], true);
  }
}

void LayoutWithClientSize(HWND w, PluginState& s) {
  RECT r;
  GetClientRect(w, &r);
  LayoutMainWindow(w, s, r.right, r.bottom);
}

// Brings all controls in line with the state: Setup needs an idle analysis, Analysis an open
// recording, and the other buttons both. Analysis thus stays enabled during a run, when it serves
// to stop it.
void UpdateButtons(HWND w, PluginState& s) {
  const bool open = s.recordingOpen != 0, idle = s.analysisState == 0;
  EnableWindow(Item(w, kIdSetup), idle);
  EnableWindow(Item(w, kIdAnalysis), open);
  for (int id : {kIdPulse, kIdResp, kIdClear, kIdEventTrace, kIdReport, kIdSave}) EnableWindow(Item(w, id), open && idle);
  for (int i = 0; i < Traces(s); ++i) {
    const TraceCondition& c = s.traces[i].cond;
    CheckDlgButton(w, kIdRelative + i, c.relativeSw ? BST_CHECKED : BST_UNCHECKED);
    SetTextIfChanged(Item(w, kIdReference + i), ReferenceText(c.referenceX100));
  }
  if (open) CheckDlgButton(w, kIdAnalysis, idle ? BST_UNCHECKED : BST_CHECKED);
  CheckDlgButton(w, kIdEventTrace, s.eventTrace.eventTraceDialog ? BST_CHECKED : BST_UNCHECKED);
  UpdateScrollBar(w, s, 0);
  if (s.setupPanel) SendMessageA(static_cast<HWND>(s.setupPanel), kPanelRefresh, 0, 0);
}

// With keepItem 0 each window is sent the item from its trace's condition; otherwise it keeps the
// one it has. Ends in UpdateButtons, so callers get the buttons, references and scroll bar updated
// as well.
void RefreshTrendWindows(HWND w, PluginState& s, int keepItem) {
  for (int i = 0; i < Traces(s); ++i) {
    if (!keepItem) SendTrend(w, i, TM_SETPARAM, kTrendItemCode, s.traces[i].cond.trendItem);
    SendTrend(w, i, TM_SETPARAM, kTrendViewSeconds, s.cond.trendViewSeconds);
    SendTrend(w, i, TM_REFRESH, WPARAM(keepItem), 0);
  }
  UpdateButtons(w, s);
}

// The font depends on the trace count and has to be sent again whenever that count changes.
void SetTrendFonts(HWND w, PluginState& s) {
  HFONT f = WinAuxFont(TrendFontIndex(s.traceCount()));
  SendAllTrends(w, WM_SETFONT, reinterpret_cast<WPARAM>(f), 0);
}

void ShowTraceTitles(HWND w, PluginState& s) {
  const auto titles = ShowTraceTitles(static_cast<const PluginState&>(s));
  for (int i = 0; i < kMaxTraces; ++i) SetTextIfChanged(Item(w, kIdTitle + i), titles[size_t(i)]);
}

void ShowCursorValues(HWND w, PluginState& s, int seconds) {
  // The overload without a window works out the texts; this one only puts them into the readouts,
  // where unchanged ones are left alone.
  const auto values = ShowCursorValues(static_cast<const PluginState&>(s), int32_t(seconds));
  for (int i = 0; i < kMaxTraces; ++i) SetTextIfChanged(Item(w, kIdValue + i), values[size_t(i)]);
}

void RefreshTrendsAndReadouts(HWND w, PluginState& s) {
  RefreshTrendWindows(w, s, 0);
  SendAllTrends(w, TM_SETCURSOR, 0, s.cursorSeconds, Traces(s));
  ShowCursorValues(w, s, s.cursorSeconds);
}

void ClearTrendWindows(HWND w, PluginState& s) {
  for (int i = 0; i < Traces(s); ++i) {
    // The view start goes back to 0 before the reset, so a trend scrolled to a later time starts
    // from the beginning again.
    SendTrend(w, i, TM_SETPARAM, kTrendViewStart, 0);
    SendTrend(w, i, TM_REFRESH, kRefreshReset, 0);
  }
}

void UpdateScrollBar(HWND w, PluginState& s, int toEnd) {
  HWND sb = Item(w, kIdScroll);
  if (!sb) return;
  const int64_t e = s.analysedEpochEnd, u = s.cond.analysisUnitMs, v = s.cond.trendViewSeconds;
  // Analysed epochs are compared with the epochs one view holds. With 5000 ms epochs and a 3600 s
  // view that is 720: at 719 the bar is disabled, from 720 on it is enabled.
  if (u <= 0 || e < v * 1000 / u) {
    EnableWindow(sb, FALSE);
    return;
  }
  EnableWindow(sb, TRUE);
  SetScrollRange(sb, SB_CTL, 0, 1000, FALSE);
  // The view start, in seconds, that puts the end of the analysed time at the right edge: 1440
  // epochs of 5000 ms are 7200 s, less the 3600 s view gives 3600.
  const int64_t endStart = e * u / 1000 - v;
  if (toEnd) SendAllTrends(w, TM_SETPARAM, kTrendViewStart, LPARAM(endStart), Traces(s));
  // Window 0 stands for all trends, which scroll together. In the example above a start of 1800
  // gives 1800 * 1000 / 3601 = 499.
  const int64_t start = int32_t(SendTrend(w, 0, TM_GETPARAM, kTrendViewStart, 0));
  const int64_t span = endStart + 1;
  // The span can be 0 because the epoch limit is rounded down: a 10 s view of 3000 ms epochs
  // passes with 3 epochs, and 9 - 10 + 1 = 0 must not be divided by.
  const int64_t pos = span > 0 ? std::clamp<int64_t>(start * 1000 / span, 0, 1000) : 0;
  SetScrollPos(sb, SB_CTL, int(pos), TRUE);
}

void ScrollTrends(HWND w, PluginState& s, int position) {
  const int64_t e = s.analysedEpochEnd, u = s.cond.analysisUnitMs, v = s.cond.trendViewSeconds;
  if (u <= 0 || v * 1000 / u >= e) return;
  // The reverse of UpdateScrollBar: with 7200 s analysed and a 3600 s view, position 500 gives
  // 3601 * 500 / 1000 = 1800 s.
  const int64_t start = (u * e / 1000 - v + 1) * position / 1000;
  for (int i = 0; i < Traces(s); ++i) {
    SendTrend(w, i, TM_SETPARAM, kTrendViewSeconds, LPARAM(v));
    SendTrend(w, i, TM_SETPARAM, kTrendViewStart, LPARAM(start));
    SendTrend(w, i, TM_REFRESH, kRefreshFull, 0);
  }
  // Sets the thumb to the position asked for; working it back from the start could land one lower
  // through rounding, as 1800 s gives 499 and not 500.
  if (HWND sb = Item(w, kIdScroll)) SetScrollPos(sb, SB_CTL, position, TRUE);
}

void ShowHelp(HWND w, PluginState& s, int contextId) {
  // A path shorter than four characters counts as no PDF.
  if (std::strlen(s.helpPdfPath) >= 4) {
    ShellExecuteA(w, nullptr, s.helpPdfPath, nullptr, nullptr, SW_SHOWDEFAULT);
    return;
  }
  if (contextId == 0) WinHelpA(w, s.helpFilePath, HELP_CONTENTS, 0);
  else WinHelpA(w, s.helpFilePath, HELP_CONTEXT, ULONG_PTR(contextId));
}

void ShowItemSelectMenu(HWND w, PluginState& s, int trace) {
  if (trace < 0 || trace >= kMaxTraces) return;
  // Must be stored before the menu opens: the choice comes back as a separate WM_COMMAND to this
  // window, and OnItemChoice looks up the trace here.
  s.popupTrace = uint16_t(trace);
  const ItemMenu m = BuildItemMenu(s, trace);
  if (!m.offered) {
    MessageBeep(MB_OK);
    return;
  }
  if (m.entries.empty()) return;  // no band enabled: nothing to choose
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  for (const ItemMenuEntry& e : m.entries)
    AppendMenuA(menu, MF_STRING | (e.checked ? MF_CHECKED : MF_UNCHECKED), UINT_PTR(e.id), e.text.c_str());
  POINT pt;
  GetCursorPos(&pt);
  TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, pt.x, pt.y, 0, w, nullptr);
  DestroyMenu(menu);
}

// Fonts and layout both depend on the trace count, so they are redone even without a recording.
// With one open, the traces are prepared before the windows redraw from them.
void SetupDialogConfirmed(HWND w, PluginState& s) {
  SetTrendFonts(w, s);
  if (s.recordingOpen) {
    SendDcTrendPair(w, s);
    Notify(w, kNoticeSetupRenewed, false);
    PrepareTraces(w, s);
    RefreshTrendWindows(w, s, 0);
    Notify(w, kNoticeCleared, true);
  }
  LayoutWithClientSize(w, s);
  UpdateButtons(w, s);
}

// Trend and readout ids are sorted out first by range: 1203 is readout 1200 + 3, so trace 3. Cases
// that break share the UpdateButtons call at the end; those that return either update the buttons
// themselves or need no update.
LRESULT OnCommand(HWND w, PluginState& s, WPARAM wp, LPARAM lp) {
  const int id = LOWORD(wp), code = HIWORD(wp);
  HWND from = reinterpret_cast<HWND>(lp);
  if (id >= kIdTrend && id < kIdTrend + kMaxTraces) {
    OnTrendNotification(w, s, id - kIdTrend, code, from);
    return 0;
  }
  if (id >= kIdValue && id < kIdValue + kMaxTraces) {
    ShowItemSelectMenu(w, s, id - kIdValue);
    return 0;
  }
  switch (id) {
    case kCmdRefreshTrends: RefreshTrendWindows(w, s, 0); break;
    case kCmdDemodulation: DemodulationPass(w, s); break;
    case kIdPanel: OnPanelNotification(w, s, code); return 0;
    case kIdSetup:
      if (RunSetupDialog(w, s) == IDOK) SetupDialogConfirmed(w, s);
      break;
    case kIdAnalysis:
      StartOrStopRun(w, s);
      RefreshTrendWindows(w, s, 0);
      break;
    case kIdPulse:
      // The editors' result 1 is the only one that leads to a redraw; after any other the trends
      // stay as they are.
      if (RunPulseEditor(w, s) == 1) RefreshTrendWindows(w, s, 0);
      break;
    case kIdResp:
      if (RunRespEditor(w, s) == 1) RefreshTrendWindows(w, s, 0);
      break;
    case kIdClear: ClearTrendsCommand(w, s); break;
    case kIdReport: ShowReportPreview(w, s); break;
    case kIdSave: SaveCsvFiles(w, s); break;
    case kIdEventTrace: OnEventTraceButton(w, s); return 0;
    default:
      // These ids are ranges, one per trace or menu choice, which is why they are tested here
      // rather than as cases. An id that fits none leaves without touching the buttons.
      if (id >= kIdRelative && id < kIdRelative + kMaxTraces) OnRelativeSwitch(w, s, id - kIdRelative);
      else if (id >= kIdReference && id < kIdReference + kMaxTraces) OnReferenceClick(w, s, id - kIdReference);
      else if (id >= kIdItemMenu && id < kIdItemMenu + 8) OnItemChoice(w, s, id - kIdItemMenu);
      else return 0;
      break;
  }
  UpdateButtons(w, s);
  return 0;
}

LRESULT OnSize(HWND w, PluginState& s, WPARAM, LPARAM lp) {
  LayoutMainWindow(w, s, LOWORD(lp), HIWORD(lp));
  return 0;
}

LRESULT OnHScroll(HWND w, PluginState& s, WPARAM wp, LPARAM lp) {
  HWND sb = Item(w, kIdScroll);
  // Messages from any other scroll bar, or with no control handle, are ignored.
  if (!sb || reinterpret_cast<HWND>(lp) != sb) return 0;
  int lo = 0, hi = 0;
  GetScrollRange(sb, SB_CTL, &lo, &hi);
  const int pos = GetScrollPos(sb, SB_CTL);
  // Steps are clamped to the bar's range: with 0..1000, a page to the right from 990 stops at
  // 1000.
  auto step = [&](int d) { ScrollTrends(w, s, std::clamp(pos + d, lo, hi)); };
  switch (LOWORD(wp)) {
    case SB_LINELEFT: step(-1); break;
    case SB_LINERIGHT: step(1); break;
    case SB_PAGELEFT: step(-20); break;
    case SB_PAGERIGHT: step(20); break;
    case SB_THUMBPOSITION: ScrollTrends(w, s, HIWORD(wp)); break;
    // While the thumb is dragged only the thumb moves; the trends are redrawn once, at
    // SB_THUMBPOSITION when it is released.
    case SB_THUMBTRACK: SetScrollPos(sb, SB_CTL, HIWORD(wp), TRUE); break;
    default: break;
  }
  return 0;
}

}  // namespace vexa
