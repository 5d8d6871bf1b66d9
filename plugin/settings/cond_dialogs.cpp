// Load and save dialogs of the condition files: one radio button per file, titled with the
// file's CondTitle; the file work itself is the settings code's.
#include "settings/cond_dialogs.h"
#include "engine/settings/settings.h"
#include "resources/main_res.h"
#include "controls/winaux.h"
#include "frame/frame.h"

namespace vexa {

namespace {

// Lets the user pick one condition slot, for loading or for saving, in the same modal dialog code.
// RunConditionDialog keeps the record below on its stack and hands its address to WM_INITDIALOG,
// which parks it in DWLP_USER for later messages. A radio click notes the slot and enables OK. The
// dialog only returns a result code; the file is read or written after it has closed.
struct CondDialog {
  PluginState* state = nullptr;
  bool save = false;
  void (*place)(HWND) = nullptr;
  int chosen = 0;  // slot 1..8, 0 = none yet
};

void InitCondDialog(HWND dlg, CondDialog& d) {
  if (d.place) d.place(dlg);
  const auto slots = ListConditionSlots(*d.state);
  for (int i = 0; i < kConditionSlots; ++i) {
    // Radio ids run on from IDC_COND_FIRST, so index 0 is slot 1. A slot whose radio is not in the
    // template is skipped.
    HWND radio = GetDlgItem(dlg, IDC_COND_FIRST + i);
    if (!radio) continue;
    if (slots[size_t(i)].Loadable()) SetWindowTextA(radio, slots[size_t(i)].title.c_str());
    else if (!d.save) EnableWindow(radio, FALSE);  // nothing to read there
  }
  // OK stays off until a radio click sets a slot, because chosen starts at 0.
  EnableWindow(GetDlgItem(dlg, IDOK), FALSE);
}

INT_PTR OnCondCommand(HWND dlg, CondDialog& d, WPARAM wp) {
  const int id = LOWORD(wp);
  if (id >= IDC_COND_FIRST && id <= IDC_COND_LAST) {
    if (HIWORD(wp) == BN_CLICKED && IsWindowEnabled(GetDlgItem(dlg, id))) {
      d.chosen = id - IDC_COND_FIRST + 1;
      EnableWindow(GetDlgItem(dlg, IDOK), TRUE);
    }
    return TRUE;
  }
  if (id == IDOK) {
    if (d.chosen == 0) MessageBeep(MB_OK);
    else EndDialog(dlg, kCondDialogDone);
    return TRUE;
  }
  if (id == IDCANCEL) {
    EndDialog(dlg, kCondDialogCancelled);
    return TRUE;
  }
  return FALSE;
}

INT_PTR CALLBACK CondDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  try {
    if (msg == WM_INITDIALOG) {
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      InitCondDialog(dlg, *reinterpret_cast<CondDialog*>(lp));
      return TRUE;
    }
    // Messages that come before WM_INITDIALOG find a null pointer here and get the default
    // handling.
    auto* d = reinterpret_cast<CondDialog*>(GetWindowLongPtrA(dlg, DWLP_USER));
    if (!d) return FALSE;
    if (msg == WM_COMMAND) return OnCondCommand(dlg, *d, wp);
    if (msg == WM_CLOSE) {
      EndDialog(dlg, kCondDialogCancelled);
      return TRUE;
    }
    return FALSE;
  } catch (...) {
    // A C++ exception must not unwind into the window code that called. Ending as cancelled means
    // no file is touched.
    EndDialog(dlg, kCondDialogCancelled);
    return TRUE;
  }
}

}  // namespace

int RunConditionDialog(HINSTANCE templates, HWND owner, PluginState& s, bool save, void (*place)(HWND)) {
  CondDialog d;
  d.state = &s;
  d.save = save;
  d.place = place;
  const INT_PTR r = DialogBoxParamA(templates, save ? "SAVESETUP" : "LOADSETUP", owner, CondDialogProc,
                                    reinterpret_cast<LPARAM>(&d));
  // DialogBoxParamA gives -1 when the dialog cannot be created; that also counts as cancelled, so
  // chosen is used only after a real OK.
  if (r != kCondDialogDone) return kCondDialogCancelled;
  // A chosen file that cannot be read or written is not reported as done.
  const bool ok = save ? SaveConditionSlot(s, d.chosen) : LoadConditionSlot(s, d.chosen);
  return ok ? kCondDialogDone : kCondDialogFailed;
}

int RunLoadSetupDialog(HWND owner, PluginState& s) { return RunConditionDialog(g_module, owner, s, false, CentreDialog); }
int RunSaveSetupDialog(HWND owner, PluginState& s) { return RunConditionDialog(g_module, owner, s, true, CentreDialog); }

}  // namespace vexa
