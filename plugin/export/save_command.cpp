// The Save command: the choice of text outputs, the system save-file dialog and the CSV writers
// of the engine, reported to the host through messageText.
#include "export/save_command.h"
#include <commdlg.h>
#include <cstring>
#include <string>
#include "engine/export/trend_csv.h"
#include "engine/protocol/host_protocol.h"
#include "engine/protocol/texts.h"
#include "engine/session/run_steps.h"
#include "resources/save_res.h"
#include "controls/winaux.h"
#include "frame/frame.h"

namespace vexa {

namespace {

// Working copy of the three switches while the dialog is open.
struct TextOutputs {
  // Only handed on to place when the dialog opens; the dialog procedure makes no other use of it.
  HWND parent = nullptr;
  void (*place)(HWND dialog, HWND parent) = nullptr;
  uint16_t report = 0, event = 0, trend = 0;
};

// Any nonzero switch shows as ticked, while GetCheck gives back exactly 0 or 1. A switch the user
// never clicks keeps its original value.
void SetCheck(HWND dlg, int id, uint16_t on) { CheckDlgButton(dlg, id, on ? BST_CHECKED : BST_UNCHECKED); }
uint16_t GetCheck(HWND dlg, int id) { return IsDlgButtonChecked(dlg, id) == BST_CHECKED ? 1 : 0; }

// The caller's TextOutputs arrives in lp of WM_INITDIALOG and is kept in DWLP_USER for later
// messages. Clicks change that copy at once; whether it counts is decided by the EndDialog result.
INT_PTR CALLBACK TextOutputsProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  try {
    if (msg == WM_INITDIALOG) {
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      auto& t = *reinterpret_cast<TextOutputs*>(lp);
      SetCheck(dlg, IDC_TXOUT_REPORT, t.report);
      SetCheck(dlg, IDC_TXOUT_EVENT, t.event);
      SetCheck(dlg, IDC_TXOUT_TREND, t.trend);
      if (t.place) t.place(dlg, t.parent);
      return TRUE;
    }
    auto* t = reinterpret_cast<TextOutputs*>(GetWindowLongPtrA(dlg, DWLP_USER));
    // Messages such as WM_SETFONT come before WM_INITDIALOG, when no pointer is stored yet.
    if (!t) return FALSE;
    if (msg == WM_COMMAND) {
      switch (LOWORD(wp)) {
        case IDC_TXOUT_REPORT: t->report = GetCheck(dlg, IDC_TXOUT_REPORT); return TRUE;
        case IDC_TXOUT_EVENT: t->event = GetCheck(dlg, IDC_TXOUT_EVENT); return TRUE;
        case IDC_TXOUT_TREND: t->trend = GetCheck(dlg, IDC_TXOUT_TREND); return TRUE;
        case IDOK: EndDialog(dlg, kTextOutputsSave); return TRUE;
        case IDCANCEL: EndDialog(dlg, kTextOutputsCancel); return TRUE;
        default: return FALSE;
      }
    }
    if (msg == WM_CLOSE) {
      EndDialog(dlg, kTextOutputsCancel);
      return TRUE;
    }
    return FALSE;
  } catch (...) {
    // An exception must not pass through the system's dialog code, so it ends the dialog like a
    // cancel and the stored switches stay as they were.
    EndDialog(dlg, kTextOutputsCancel);
    return TRUE;
  }
}

}  // namespace

// The dialog edits t on this stack frame, which outlives it because DialogBoxParamA returns only
// after the dialog has ended.
int RunTextOutputsDialog(const SaveCommandHooks& hooks, HWND w, PluginState& s) {
  PulseCondition& pc = s.detectorCond.pulse;
  TextOutputs t;
  t.parent = w;
  t.place = hooks.place;
  t.report = pc.reportTableSw;
  t.event = pc.eventTableSw;
  t.trend = pc.trendGraphSw;
  const INT_PTR r =
      DialogBoxParamA(hooks.templates, "PULSETXOUTSETUP", w, TextOutputsProc, reinterpret_cast<LPARAM>(&t));
  // DialogBoxParamA gives 0 or -1 when the dialog cannot be created; both count as a cancel here.
  if (r != kTextOutputsSave) return kTextOutputsCancel;
  pc.reportTableSw = t.report;
  pc.eventTableSw = t.event;
  pc.trendGraphSw = t.trend;
  return kTextOutputsSave;
}

void RunSaveCommand(const SaveCommandHooks& hooks, HWND w, PluginState& s) {
  if (RunTextOutputsDialog(hooks, w, s) != kTextOutputsSave) return;
  // Tested after the dialog, so the switches can be changed with no recording open. They also stay
  // stored when the file dialog is cancelled.
  if (!s.recordingOpen) return;
  std::string chosen;
  // Filter "CSV File(*.CSV)|*.CSV|All Files(*.*)|*.*|" with its "|" turned into zero separators.
  if (!AskSavePath(w, s.csvFilePath, "CSV File Select", "CSV File(*.CSV)\0*.CSV\0All Files(*.*)\0*.*\0", "CSV",
                   OFN_OVERWRITEPROMPT, chosen))
    return;
  // Result 0 ends silently, 1 sends the status notice and any other value the refusal, sent rather
  // than posted.
  const int r = SaveCsvOutputs(s, chosen);
  if (r == 0) return;
  if (hooks.notify) hooks.notify(w, r == 1 ? kNoticeStatus : kNoticeRefused, false);
}

namespace {
// Built anew for each command, so g_module is read after process attach has set it.
SaveCommandHooks PluginHooks() { return SaveCommandHooks{g_module, PlaceOverParent, Notify}; }
}  // namespace

int ChooseTextOutputs(HWND w, PluginState& s) { return RunTextOutputsDialog(PluginHooks(), w, s); }
void SaveCsvFiles(HWND w, PluginState& s) { RunSaveCommand(PluginHooks(), w, s); }

}  // namespace vexa
