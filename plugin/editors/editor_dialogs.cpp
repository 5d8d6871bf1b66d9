// The respiration editor (RESPEDITWND_JP) and the pulse-wave editor (PULSEEDITWND_JP) dialogs:
// their views stacked over one scroll bar, the score strip of the pulse editor, the three
// rerun-detection dialogs, confirm and cancel.
#include "editors/editor_dialogs.h"

#include <algorithm>
#include <vector>

#include "controls/winaux.h"
#include "editors/edit_views.h"
#include "editors_res.h"
#include "engine/view/editor_commit.h"
#include "engine/view/pulse_edit.h"
#include "frame/engine_glue.h"
#include "frame/frame.h"

namespace vexa {

namespace {

// Two modal editors share one dialog procedure, and the pulse flag of an Editor on RunEditor's
// stack tells them apart. OnInit makes one child view for each editable trace and then sizes the
// dialog, and the resulting WM_SIZE leads to Layout. Scrolling and the detection dialogs change
// PluginState first, after which RefreshAll sends the views a refresh message. Confirm has the
// views commit their edits while they still exist and then ends the dialog with 1; cancel and
// close end it with 2.
constexpr int kRespViewId = 2120, kPulseViewId = 2140, kScoreId = 2160;

struct Editor {
  bool pulse = false;
  PluginState* s = nullptr;
  std::vector<HWND> views;  // in trace order
  HWND score = nullptr;
};

// The reference points into PluginState, so assigning through it moves the stored start of the
// open editor.
int32_t& StartSeconds(Editor& e) {
  return e.pulse ? e.s->editors.pulseEditStartSeconds : e.s->editors.respEditStartSeconds;
}
// At least 1, so a stored length of zero or less cannot stretch the scroll range past the record.
int32_t ViewSeconds(const Editor& e) {
  return std::max(1, e.pulse ? e.s->editors.pulseEditViewSeconds : e.s->editors.respEditViewSeconds);
}

// The 10 by 10 size only lasts until Layout runs. The id is the child id that ViewOfTrace looks up
// later. Returns null when the window cannot be created, and callers then go on without that view.
HWND MakeView(HWND dlg, const char* cls, const char* text, int id, int trace, PluginState* s) {
  HWND v = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, dlg,
                           reinterpret_cast<HMENU>(INT_PTR(id)), g_module, nullptr);
  if (!v) return nullptr;
  SendMessageA(v, kEditMsgOwner, reinterpret_cast<WPARAM>(dlg), id);
  SendMessageA(v, kEditMsgBind, WPARAM(trace), reinterpret_cast<LPARAM>(s));
  SendMessageA(v, WM_SETFONT, reinterpret_cast<WPARAM>(WinAuxFont(0)), 0);
  return v;
}

void RefreshAll(HWND dlg, Editor& e) {
  HWND sb = GetDlgItem(dlg, IDC_EDIT_SCROLL);
  // A record shorter than the view gives 0: 20 s of record with a 30 s view would otherwise end at
  // -11. The bar is not redrawn here because SetScrollPos does that next.
  SetScrollRange(sb, SB_CTL, 0, std::max(0, e.s->recordSeconds - ViewSeconds(e) - 1), FALSE);
  SetScrollPos(sb, SB_CTL, StartSeconds(e), TRUE);
  for (HWND v : e.views) SendMessageA(v, kEditMsgRefresh, kEditRefresh, 0);
  if (e.score) SendMessageA(e.score, kEditMsgRefresh, kEditRefresh, 0);
}

// The height grows with the number of views up to 80% of the screen. On a screen 1000 high, the
// pulse editor gets 400 for one view, 800 for two and still 800 for three.
void PlaceDialog(HWND dlg, const Editor& e) {
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  // A dialog without views keeps the height of one view.
  const int n = std::max<int>(1, int(e.views.size()));
  const int width = sw * (e.pulse ? 98 : 96) / 100;
  const int height = std::min(sh * (e.pulse ? 40 : 35) / 100 * n, sh * 80 / 100);
  const int left = e.pulse ? sw / 100 : sw / 50;
  MoveWindow(dlg, left, (sh - height) / 2, width, height, TRUE);
}

// a and b are the client width and height from WM_SIZE. All rows derive from the height h of the
// OK button, which is moved with that same height, so repeated layouts do not drift.
void Layout(HWND dlg, const Editor& e, int a, int b) {
  RECT br{};
  GetWindowRect(GetDlgItem(dlg, IDOK), &br);
  const int h = std::max<LONG>(1, br.bottom - br.top);
  auto place = [&](int id, int x0, int x1) { MoveWindow(GetDlgItem(dlg, id), x0, 2, x1 - x0, h, TRUE); };
  if (e.pulse) {
    const int ids[3] = {IDC_PULSE_REDETECT, IDC_PULSE_RESP, IDC_PULSE_AROUSAL};
    for (int i = 0; i < 3; ++i) place(ids[i], a * (i * 20 + 5) / 100, a * (i * 20 + 23) / 100);
  }
  place(IDOK, a * 70 / 100, a * 85 / 100);
  place(IDCANCEL, a * 86 / 100, a * 99 / 100);
  MoveWindow(GetDlgItem(dlg, IDC_EDIT_SCROLL), 2, b - h / 2 - 2, a - 4, h / 2, TRUE);
  const int strip = e.pulse ? b * 30 / 100 : 0;
  // H is what remains for the views. With b = 600, h = 24 and a pulse strip of 180 it is 600 - 12
  // - 24 - 13 - 180 = 371: views start at 28, the strip runs from 399 to 579, the bar starts at
  // 586.
  const int H = b - h / 2 - h - 13 - strip;
  const int n = int(e.views.size());
  // Each edge is computed from k * H / n, so rounding leaves no growing gap: H = 371 with two
  // views gives heights 183 and 184. Without views the loop, and its division by n, is not
  // entered.
  for (int k = 0; k < n; ++k)
    MoveWindow(e.views[size_t(k)], 2, k * H / n + h + 4, a - 4, (k + 1) * H / n - k * H / n - 2, TRUE);
  if (e.score) MoveWindow(e.score, 2, H + h + 4, a - 4, strip, TRUE);
}

void OnScroll(HWND dlg, Editor& e, WPARAM wp) {
  int32_t& p = StartSeconds(e);
  const int32_t L = ViewSeconds(e), last = std::max(0, e.s->recordSeconds - L);
  const int32_t before = p;
  switch (LOWORD(wp)) {
    case SB_LINELEFT: if (p > 0) --p; break;
    case SB_LINERIGHT: if (p < last) ++p; break;
    // A page is half a view, so half of the old stretch stays in sight.
    case SB_PAGELEFT: p = std::max(0, p - L / 2); break;
    case SB_PAGERIGHT: p = std::min(last, p + L / 2); break;
    case SB_THUMBPOSITION: p = HIWORD(wp); break;
    // Dragging moves only the thumb; the start changes, and the views refresh, once
    // SB_THUMBPOSITION arrives.
    case SB_THUMBTRACK: SetScrollPos(GetDlgItem(dlg, IDC_EDIT_SCROLL), SB_CTL, HIWORD(wp), TRUE); return;
    default: return;
  }
  if (p == before) return;
  RefreshAll(dlg, e);
  if (e.pulse) {
    // The host and the trend cursor follow the editor.
    e.s->cursorSeconds = p;
    if (e.s->pluginWindow) Notify(static_cast<HWND>(e.s->pluginWindow), 510, false);
  }
}

// Looks up by trace number, not by position in e.views, which has no entry for skipped traces;
// those give null. Pulse trace numbers must stay below 20, since 2140 + 20 is kScoreId.
HWND ViewOfTrace(HWND dlg, const Editor& e, int t) {
  return GetDlgItem(dlg, (e.pulse ? kPulseViewId : kRespViewId) + t);
}

// ---------------------------------------------------------------- detection dialogs

struct SettingsDialog {
  PluginState* s = nullptr;
  int which = 0;  // 0 detection, 1 respiration, 2 arousal
  HWND parent = nullptr;
};

// Serves all three templates: which selects the table that ties each combo box to a field of
// PulseCondition and its value and text pairs. Ends with 1 on OK and 2 on cancel.
INT_PTR CALLBACK SettingsProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  try {
    if (msg == WM_INITDIALOG) {
      auto* d = reinterpret_cast<SettingsDialog*>(lp);
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      PlaceOverParent(dlg, d->parent);
      const PulseCondition& pc = d->s->detectorCond.pulse;
      for (const PulseSettingCombo& c : PulseSettingCombos(d->which)) {
        HWND box = GetDlgItem(dlg, c.id);
        for (size_t i = 0; i < c.items.size(); ++i) {
          SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.items[i].second.c_str()));
          // The item index doubles as the combo index, so the boxes must keep insertion order. A
          // stored value missing from the list leaves nothing selected, and OK then keeps the
          // field as it was.
          if (c.items[i].first == pc.*c.field) SendMessageA(box, CB_SETCURSEL, i, 0);
        }
      }
      return TRUE;
    }
    auto* d = reinterpret_cast<SettingsDialog*>(GetWindowLongPtrA(dlg, DWLP_USER));
    if (!d) return FALSE;
    if (msg == WM_COMMAND && LOWORD(wp) == IDOK) {
      // The choices reach the settings only now.
      PulseCondition& pc = d->s->detectorCond.pulse;
      for (const PulseSettingCombo& c : PulseSettingCombos(d->which)) {
        const LRESULT i = SendDlgItemMessageA(dlg, c.id, CB_GETCURSEL, 0, 0);
        if (i >= 0 && size_t(i) < c.items.size()) pc.*c.field = c.items[size_t(i)].first;
      }
      EndDialog(dlg, 1);
      return TRUE;
    }
    if ((msg == WM_COMMAND && LOWORD(wp) == IDCANCEL) || msg == WM_CLOSE) {
      EndDialog(dlg, 2);
      return TRUE;
    }
  } catch (...) {
  }
  return FALSE;
}

// Anything but 1 from the dialog, a failed creation included, leaves the detection untouched. The
// callback tells the view of the given trace to take over the new result, and traces without a
// view are skipped.
void Rerun(HWND dlg, Editor& e, int which) {
  static const char* const kTemplates[3] = {"PULSEDETECTWND_JP", "PULSERESPWND_JP", "PULSEAROUSALWND_JP"};
  SettingsDialog d{e.s, which, dlg};
  if (DialogBoxParamA(g_module, kTemplates[which], dlg, SettingsProc, reinterpret_cast<LPARAM>(&d)) != 1) return;
  const PulseRerun what = which == 0 ? PulseRerun::Detect : which == 1 ? PulseRerun::Respiration : PulseRerun::Arousal;
  RerunPulseEditor(*e.s, what, Hypnogram(*e.s), RespEvents(*e.s), [&](int t) {
    if (HWND v = ViewOfTrace(dlg, e, t)) SendMessageA(v, kEditMsgRefresh, kEditTakeOver, 0);
  });
  RefreshAll(dlg, e);
}

// ---------------------------------------------------------------- editor dialog

void Confirm(HWND dlg, Editor& e) {
  auto commit = [&](int t) {
    HWND v = ViewOfTrace(dlg, e, t);
    if (!v) return;
    SendMessageA(v, kEditMsgRefresh, kEditCommit, 0);
    if (e.pulse) SendMessageA(v, kEditMsgRefresh, kEditRefresh, 0);
  };
  const bool saved = e.pulse ? ConfirmPulseEditor(*e.s, commit) : ConfirmRespEditor(*e.s, commit);
  // The result is 1 whether or not saving worked; a failure is reported separately below.
  EndDialog(dlg, 1);
  if (!saved) ReportResultSaveFailure(static_cast<HWND>(e.s->pluginWindow), *e.s);
}

void OnInit(HWND dlg, Editor& e) {
  PluginState& s = *e.s;
  StartSeconds(e) = s.cursorSeconds;
  if (e.pulse) e.score = MakeView(dlg, "KVEXALOGXEDITSCORE", "SCORE EDIT", kScoreId, 0, &s);
  for (int t = 0; t < std::min<int>(s.traceCount(), kMaxTraces); ++t) {
    if (e.pulse ? !PulseEditable(s, t) : !RespEditable(s, t)) continue;
    HWND v = e.pulse ? MakeView(dlg, "KVEXALOGXEDITPULSE", "PULSE EDIT", kPulseViewId + t, t, &s)
                     : MakeView(dlg, "KVEXALOGXEDITWAVE", "RESP EDIT", kRespViewId + t, t, &s);
    if (v) e.views.push_back(v);
  }
  // Must follow the loop, because the height depends on how many views exist.
  PlaceDialog(dlg, e);
  RefreshAll(dlg, e);
}

INT_PTR CALLBACK EditorProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  try {
    if (msg == WM_INITDIALOG) {
      // Stored before OnInit, since sizing the dialog there sends WM_SIZE, which needs the Editor.
      // Earlier messages find null and are left to the default handling.
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      OnInit(dlg, *reinterpret_cast<Editor*>(lp));
      return TRUE;
    }
    auto* e = reinterpret_cast<Editor*>(GetWindowLongPtrA(dlg, DWLP_USER));
    if (!e) return FALSE;
    switch (msg) {
      case WM_SIZE: Layout(dlg, *e, LOWORD(lp), HIWORD(lp)); return TRUE;
      case WM_HSCROLL: OnScroll(dlg, *e, wp); return TRUE;
      case WM_CLOSE: EndDialog(dlg, 2); return TRUE;
      case WM_COMMAND: {
        // Known buttons are matched by id; from other controls only the kEditNoteViewTime code
        // matters, and it brings the scroll bar and all views to the same time.
        const int id = LOWORD(wp), code = HIWORD(wp);
        if (id == IDOK) Confirm(dlg, *e);
        else if (id == IDCANCEL) EndDialog(dlg, 2);
        else if (e->pulse && id == IDC_PULSE_REDETECT) Rerun(dlg, *e, 0);
        else if (e->pulse && id == IDC_PULSE_RESP) Rerun(dlg, *e, 1);
        else if (e->pulse && id == IDC_PULSE_AROUSAL) Rerun(dlg, *e, 2);
        else if (code == kEditNoteViewTime) RefreshAll(dlg, *e);
        return TRUE;
      }
      default: return FALSE;
    }
  } catch (...) {
    // No exception may pass through the Windows dialog code, so the message simply counts as not
    // handled.
    return FALSE;
  }
}

int RunEditor(HWND w, PluginState& s, bool pulse) {
  // A last partial second is dropped: 1999 samples at a rate of 200 give 9. Without a rate the
  // length is 0.
  s.recordSeconds = s.baseRate > 0 ? s.recordSamples / s.baseRate : 0;
  Editor e;
  e.pulse = pulse;
  e.s = &s;
  const INT_PTR r = DialogBoxParamA(g_module, pulse ? "PULSEEDITWND_JP" : "RESPEDITWND_JP", w, EditorProc,
                                    reinterpret_cast<LPARAM>(&e));
  // DialogBoxParam gives 0 or -1 when the dialog cannot open, which callers see as a cancel.
  return r == 1 ? 1 : 2;
}

}  // namespace

int RunRespEditor(HWND w, PluginState& s) { return RunEditor(w, s, false); }
int RunPulseEditor(HWND w, PluginState& s) { return RunEditor(w, s, true); }

}  // namespace vexa
