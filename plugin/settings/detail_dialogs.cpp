// Detail set-up and reference value dialogs.
#include "settings/detail_dialogs.h"
#include <string>
#include <vector>
#include "engine/view/detail_rules.h"
#include "controls/winaux.h"
#include "frame/frame.h"
#include "frame/main_window.h"
#include "resources/panel_res.h"

namespace vexa {

namespace {

// Runs two modal dialogs that edit a copy of their settings and store it only on OK. Each
// Run...From function keeps a dialog record on its stack; WM_INITDIALOG saves its address in
// DWLP_USER and fills the copy from the state. In the detail dialog one table drives both filling
// and reading of the combos. The reference dialog parses its edit when the focus leaves it or OK
// arrives. Help, placing and beep go through hooks, and a null hook is skipped.
constexpr int kDetailHelpTopic = 10018, kReferenceHelpTopic = 10013;

// A combo of the detail dialog, its field in the copy and its list.
struct DetailCombo {
  // A label of 0 marks a combo that needs no showing by FillCombo.
  int id, label;
  // The member pointer lets one loop serve all the combos, so a new combo needs only a new row in
  // kCombos, as long as its field is an int32_t.
  int32_t DetailCopy::*field;
  std::vector<ChoiceItem> (*items)();
};
const DetailCombo kCombos[] = {
    {IDC_DETAIL_REFRESH, 0, &DetailCopy::refreshPages, RefreshPageChoices},
    {IDC_DETAIL_INTERVAL, IDC_DETAIL_INTERVAL_L, &DetailCopy::autoRespInterval, RespIntervalChoices},
    {IDC_DETAIL_TOP, IDC_DETAIL_TOP_L, &DetailCopy::autoRespTopDiv, RespTopDivChoices},
    {IDC_DETAIL_BOTTOM, IDC_DETAIL_BOTTOM_L, &DetailCopy::autoRespBottomDiv, RespBottomDivChoices},
    {IDC_DETAIL_FREQ, IDC_DETAIL_FREQ_L, &DetailCopy::respAnalyFreq, RespFreqChoices},
};

struct DetailDialog {
  HWND owner = nullptr;
  PluginState* state = nullptr;
  DetailDialogHooks hooks;
  DetailCopy copy;
};

void FillCombo(HWND dlg, const DetailCombo& c, int32_t value) {
  HWND combo = GetDlgItem(dlg, c.id);
  const auto items = c.items();
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  // The position in the combo is later used as index into a fresh items() list. The combo must
  // therefore not sort its strings, and items() must give the same order each time.
  for (const ChoiceItem& it : items) SendMessageA(combo, CB_ADDSTRING, 0, LPARAM(it.text.c_str()));
  SendMessageA(combo, CB_SETCURSEL, WPARAM(ChoiceIndex(items, value)), 0);
  if (c.label) {  // the respiration combos are created hidden
    ShowWindow(GetDlgItem(dlg, c.label), SW_SHOW);
    ShowWindow(combo, SW_SHOW);
  }
}

void InitDetail(HWND dlg, DetailDialog& d) {
  d.copy = TakeDetailCopy(*d.state);
  for (const DetailCombo& c : kCombos) FillCombo(dlg, c, d.copy.*c.field);
  CheckDlgButton(dlg, IDC_DETAIL_LINK, d.copy.autoLinkMeas ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dlg, IDC_DETAIL_RATIO, d.copy.respDetectMode ? BST_CHECKED : BST_UNCHECKED);
  if (d.hooks.placeOverOwner) d.hooks.placeOverOwner(dlg, d.owner);
}

INT_PTR OnDetailCommand(HWND dlg, DetailDialog& d, WPARAM wp) {
  const int id = LOWORD(wp), code = HIWORD(wp);
  for (const DetailCombo& c : kCombos) {
    if (c.id != id) continue;
    const LRESULT i = SendDlgItemMessageA(dlg, id, CB_GETCURSEL, 0, 0);
    const auto items = c.items();
    // CB_GETCURSEL gives -1 when nothing is selected; the copy then keeps its value. Other
    // notifications of the combo are taken without effect.
    if (code == CBN_SELCHANGE && i >= 0 && size_t(i) < items.size()) d.copy.*c.field = items[size_t(i)].value;
    return TRUE;
  }
  // Read for whatever id arrives, but used only by the two check boxes below. Nothing here toggles
  // them, so they must be automatic check boxes that have changed before their click is reported.
  const uint16_t checked = IsDlgButtonChecked(dlg, id) == BST_CHECKED ? 1 : 0;
  switch (id) {
    case IDC_DETAIL_LINK: d.copy.autoLinkMeas = checked; return TRUE;
    case IDC_DETAIL_RATIO: d.copy.respDetectMode = checked; return TRUE;
    case IDC_DIALOG_HELP:
      if (code == BN_CLICKED && d.hooks.help) d.hooks.help(d.owner, *d.state, kDetailHelpTopic);
      return TRUE;
    case IDOK:
      // The only write to the live state in this dialog; Cancel just leaves the copy to vanish
      // with the record.
      StoreDetailCopy(*d.state, d.copy);
      EndDialog(dlg, IDOK);
      return TRUE;
    case IDCANCEL: EndDialog(dlg, IDCANCEL); return TRUE;
    default: return FALSE;
  }
}

INT_PTR CALLBACK DetailProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  try {
    if (msg == WM_INITDIALOG) {
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      InitDetail(dlg, *reinterpret_cast<DetailDialog*>(lp));
      return TRUE;
    }
    auto* d = reinterpret_cast<DetailDialog*>(GetWindowLongPtrA(dlg, DWLP_USER));
    // WM_CLOSE needs no case, since the default dialog handling turns it into an IDCANCEL command.
    return d && msg == WM_COMMAND ? OnDetailCommand(dlg, *d, wp) : FALSE;
  } catch (...) {
    // The message counts as not handled and the dialog stays open. If storing throws on OK,
    // EndDialog is not reached.
    return FALSE;
  }
}

// ---- reference values

struct ReferenceDialog {
  HWND owner = nullptr;
  PluginState* state = nullptr;
  // Index from 0 of the trace whose value the edit shows. The Run function checks its range, so
  // the array accesses below do not.
  int trace = 0;
  DetailDialogHooks hooks;
  ReferenceCopy copy;
};

void ShowReference(HWND dlg, const ReferenceDialog& d) {
  SetDlgItemTextA(dlg, IDC_REF_VALUE, ReferenceEditText(d.copy.values[d.trace]).c_str());
}

void TakeTypedReference(HWND dlg, ReferenceDialog& d) {
  char buf[64] = {};
  GetDlgItemTextA(dlg, IDC_REF_VALUE, buf, sizeof buf);
  int32_t v = 0;
  // Text that does not parse leaves the copy alone, and ShowReference then puts the former value
  // back in the edit. Accepted text is rewritten too, in the form ReferenceEditText gives it.
  if (ParseReference(buf, v)) d.copy.values[d.trace] = v;
  else if (d.hooks.beep) d.hooks.beep();
  ShowReference(dlg, d);
}

INT_PTR OnReferenceCommand(HWND dlg, ReferenceDialog& d, WPARAM wp) {
  const int id = LOWORD(wp), code = HIWORD(wp);
  switch (id) {
    case IDC_REF_VALUE:
      // A click on a button moves the focus first, so typed text is already in the copy when that
      // button's command runs. Setting the text from code sends EN_CHANGE, which is ignored here,
      // so ShowReference causes no loop.
      if (code == EN_KILLFOCUS) TakeTypedReference(dlg, d);
      return TRUE;
    case IDC_REF_CURSOR:
      if (code != BN_CLICKED) return TRUE;
      // The high bit of GetKeyState means the key is down; the low bit is only the toggle state
      // and is masked out.
      TakeCursorReferences(*d.state, d.copy, d.trace, (GetKeyState(VK_SHIFT) & 0x8000) != 0);
      ShowReference(dlg, d);
      return TRUE;
    case IDC_DIALOG_HELP:
      if (code == BN_CLICKED && d.hooks.help) d.hooks.help(d.owner, *d.state, kReferenceHelpTopic);
      return TRUE;
    case IDOK:
      // Enter in the edit ends the dialog without a focus change: take the typed value first.
      if (GetFocus() == GetDlgItem(dlg, IDC_REF_VALUE)) TakeTypedReference(dlg, d);
      StoreReferenceCopy(*d.state, d.copy);
      EndDialog(dlg, IDOK);
      return TRUE;
    case IDCANCEL: EndDialog(dlg, IDCANCEL); return TRUE;
    default: return FALSE;
  }
}

INT_PTR CALLBACK ReferenceProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  try {
    if (msg == WM_INITDIALOG) {
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      ReferenceDialog& d = *reinterpret_cast<ReferenceDialog*>(lp);
      d.copy = TakeReferenceCopy(*d.state);
      // 63 characters and the terminating null just fill the 64-byte buffer in TakeTypedReference.
      SendDlgItemMessageA(dlg, IDC_REF_VALUE, EM_LIMITTEXT, 63, 0);
      ShowReference(dlg, d);
      if (d.hooks.placeOverOwner) d.hooks.placeOverOwner(dlg, d.owner);
      return TRUE;
    }
    auto* d = reinterpret_cast<ReferenceDialog*>(GetWindowLongPtrA(dlg, DWLP_USER));
    return d && msg == WM_COMMAND ? OnReferenceCommand(dlg, *d, wp) : FALSE;
  } catch (...) {
    return FALSE;
  }
}

}  // namespace

int RunDetailSetupDialogFrom(HINSTANCE templates, HWND owner, PluginState& s, const DetailDialogHooks& hooks) {
  DetailDialog d;
  d.owner = owner;
  d.state = &s;
  d.hooks = hooks;
  // The call returns only after the dialog has closed, so the record on the stack outlives every
  // message that uses its address.
  const INT_PTR r = DialogBoxParamA(templates, "OPTSETUP", owner, DetailProc, reinterpret_cast<LPARAM>(&d));
  // A dialog that could not be created returns -1, which becomes IDCANCEL like any result other
  // than IDOK.
  return r == IDOK ? IDOK : IDCANCEL;
}

int RunReferenceValueDialogFrom(HINSTANCE templates, HWND owner, PluginState& s, int trace,
                                const DetailDialogHooks& hooks) {
  // Valid traces are 0 to kMaxTraces - 1. Any other value returns before a dialog opens, since it
  // would index past the copied values.
  if (trace < 0 || trace >= kMaxTraces) return IDCANCEL;
  ReferenceDialog d;
  d.owner = owner;
  d.state = &s;
  d.trace = trace;
  d.hooks = hooks;
  const INT_PTR r = DialogBoxParamA(templates, "REFVALUESETUP", owner, ReferenceProc, reinterpret_cast<LPARAM>(&d));
  return r == IDOK ? IDOK : IDCANCEL;
}

namespace {
void Beep() { MessageBeep(MB_OK); }
DetailDialogHooks ModuleHooks() {
  DetailDialogHooks h;
  h.help = ShowHelp;
  h.placeOverOwner = PlaceOverParent;
  h.beep = Beep;
  return h;
}
}  // namespace

int RunDetailSetupDialog(HWND owner, PluginState& s) { return RunDetailSetupDialogFrom(g_module, owner, s, ModuleHooks()); }
int RunReferenceValueDialog(HWND owner, PluginState& s, int trace) {
  return RunReferenceValueDialogFrom(g_module, owner, s, trace, ModuleHooks());
}

}  // namespace vexa
