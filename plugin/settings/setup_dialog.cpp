// Analysis set-up dialog and frequency band dialog: fill the controls from the state, store
// each change as it is made, and restore the snapshot on Cancel.
#include "settings/setup_dialog.h"
#include <cstring>
#include <string>
#include <vector>
#include "controls/skin.h"
#include "engine/view/setup_rules.h"
#include "resources/setup_res.h"
#include "settings/cond_table.h"
#include "controls/winaux.h"
#include "frame/frame.h"
#include "frame/main_window.h"
#include "settings/cdm_band_dialog.h"
#include "settings/cond_dialogs.h"

namespace vexa {

namespace {

constexpr int kSetupHelpTopic = 10007, kBandHelpTopic = 10008;

// Lives on the stack of RunSetupDialogFrom for the whole modal call, and SetupDialogProc reaches
// it through DWLP_USER. The snapshot and the epoch list are filled at WM_INITDIALOG; the list is
// kept because a combo index only has meaning against the same list that filled the combo.
struct SetupDialog {
  HINSTANCE templates = nullptr;
  HWND owner = nullptr;
  PluginState* state = nullptr;
  SetupDialogHooks hooks;
  SetupSnapshot snapshot;
  std::vector<ChoiceItem> times;  // epoch list for the recording's base rate
};

struct ComboField {
  int id;
  std::vector<ChoiceItem> (*items)();
};

// The list position doubles as the combo index, which ComboValue relies on to get back to the
// value, so the combo must keep the items in the order they are added. Setting the selection by
// message raises no CBN_SELCHANGE, so filling a combo does not write back to the state.
void FillCombo(HWND dlg, int id, const std::vector<ChoiceItem>& items, int32_t value) {
  HWND c = GetDlgItem(dlg, id);
  SendMessageA(c, CB_RESETCONTENT, 0, 0);
  for (const ChoiceItem& it : items) SendMessageA(c, CB_ADDSTRING, 0, LPARAM(it.text.c_str()));
  SendMessageA(c, CB_SETCURSEL, WPARAM(ChoiceIndex(items, value)), 0);
}

// Value of the selected item, or false without a selection.
bool ComboValue(HWND dlg, int id, const std::vector<ChoiceItem>& items, int32_t& value) {
  const LRESULT i = SendDlgItemMessageA(dlg, id, CB_GETCURSEL, 0, 0);
  // CB_GETCURSEL gives -1 without a selection. Value is then left untouched, and the callers keep
  // the stored setting.
  if (i < 0 || size_t(i) >= items.size()) return false;
  value = items[size_t(i)].value;
  return true;
}

// Gives the table its owner and the live state, then repaints it. It also runs after a new trace
// count, so that the table receives the state again with the changed number of rows.
void AttachTable(HWND dlg, PluginState& s) {
  HWND table = GetDlgItem(dlg, IDC_SETUP_TABLE);
  if (!table) return;
  SendMessageA(table, kCondTableSetOwner, WPARAM(dlg), IDC_SETUP_TABLE);
  SendMessageA(table, kCondTableSetState, 0, LPARAM(&s));
  InvalidateRect(table, nullptr, FALSE);
}

void TakeTitle(HWND dlg, PluginState& s) {
  // Sixty characters and the terminator, matching the EM_LIMITTEXT of 60 set in FillSetup. The two
  // have to change together.
  char buf[61] = {};
  GetDlgItemTextA(dlg, IDC_SETUP_TITLE, buf, sizeof buf);
  StoreConditionTitle(s, buf);
}

// Opening steps after the snapshot; run again after a condition file was loaded.
void FillSetup(HWND dlg, SetupDialog& d) {
  PluginState& s = *d.state;
  GlobalConditions& c = s.cond;
  ShowWindow(GetDlgItem(dlg, IDC_SETUP_CDMBANDS), SW_SHOW);
  HWND dc = GetDlgItem(dlg, IDC_SETUP_DCTREND);
  // Without a DC signal the box is disabled and its check mark left as it is; the stored switch is
  // not altered either.
  EnableWindow(dc, s.dcAvailable ? TRUE : FALSE);
  if (s.dcAvailable) CheckDlgButton(dlg, IDC_SETUP_DCTREND, c.dcTrendSw ? BST_CHECKED : BST_UNCHECKED);
  AttachTable(dlg, s);
  SendDlgItemMessageA(dlg, IDC_SETUP_TITLE, EM_LIMITTEXT, 60, 0);
  // The stored title may fill its array with no terminator, so the length is bounded by the array
  // size before a string is made from it.
  SetDlgItemTextA(dlg, IDC_SETUP_TITLE, std::string(c.condTitle, strnlen(c.condTitle, sizeof c.condTitle)).c_str());
  FillCombo(dlg, IDC_SETUP_TRACES, TraceCountChoices(), c.traceCount);
  // Uses the list built at WM_INITDIALOG, which therefore has to exist before the first call.
  FillCombo(dlg, IDC_SETUP_TIME, d.times, c.analysisUnitMs);
  FillCombo(dlg, IDC_SETUP_FFTPOINTS, FftPointChoices(), c.fftPoints);
  FillCombo(dlg, IDC_SETUP_FMIN, FreqMinChoices(), c.fMin);
  FillCombo(dlg, IDC_SETUP_FMAX, FreqMaxChoices(), c.fMax);
  FillCombo(dlg, IDC_SETUP_EDGE, EdgePercentChoices(), c.edgePercent);
  FillCombo(dlg, IDC_SETUP_WINDOW, WindowTypeChoices(), c.windowType);
  CheckDlgButton(dlg, IDC_SETUP_LOGAMP, c.logScaleASw ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dlg, IDC_SETUP_LOGPOWER, c.logScalePSw ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dlg, IDC_SETUP_STDPOWER, c.fftFreqStdSw ? BST_CHECKED : BST_UNCHECKED);
}

// Writes the picked value straight into the live conditions; there is no later step that collects
// the combos. Each case must use the same choice list as FillSetup, otherwise the index would
// select a different value.
void OnSetupCombo(HWND dlg, SetupDialog& d, int id) {
  GlobalConditions& c = d.state->cond;
  int32_t v = 0;
  switch (id) {
    case IDC_SETUP_TRACES:
      if (ComboValue(dlg, id, TraceCountChoices(), v)) {
        c.traceCount = uint16_t(v);
        // The row count of the table depends on the trace count, so the table is attached again at
        // once.
        AttachTable(dlg, *d.state);
      }
      break;
    case IDC_SETUP_TIME:
      if (ComboValue(dlg, id, d.times, v)) c.analysisUnitMs = v;
      break;
    case IDC_SETUP_FFTPOINTS:
      if (ComboValue(dlg, id, FftPointChoices(), v)) c.fftPoints = v;
      break;
    case IDC_SETUP_FMIN:
      if (ComboValue(dlg, id, FreqMinChoices(), v)) c.fMin = v;
      break;
    case IDC_SETUP_FMAX:
      if (ComboValue(dlg, id, FreqMaxChoices(), v)) c.fMax = v;
      break;
    case IDC_SETUP_EDGE:
      if (ComboValue(dlg, id, EdgePercentChoices(), v)) c.edgePercent = v;
      break;
    case IDC_SETUP_WINDOW:
      if (ComboValue(dlg, id, WindowTypeChoices(), v)) c.windowType = uint16_t(v);
      break;
    default: break;
  }
}

INT_PTR OnSetupCommand(HWND dlg, SetupDialog& d, WPARAM wp) {
  PluginState& s = *d.state;
  const int id = LOWORD(wp), code = HIWORD(wp);
  // Read for whichever control sent the command, but used only by the four check box cases below.
  const uint16_t checked = IsDlgButtonChecked(dlg, id) == BST_CHECKED ? 1 : 0;
  switch (id) {
    case IDC_SETUP_TRACES:
    case IDC_SETUP_TIME:
    case IDC_SETUP_FFTPOINTS:
    case IDC_SETUP_FMIN:
    case IDC_SETUP_FMAX:
    case IDC_SETUP_EDGE:
    case IDC_SETUP_WINDOW:
      if (code == CBN_SELCHANGE) OnSetupCombo(dlg, d, id);
      return TRUE;
    case IDC_SETUP_LOGAMP: s.cond.logScaleASw = checked; return TRUE;
    case IDC_SETUP_LOGPOWER: s.cond.logScalePSw = checked; return TRUE;
    case IDC_SETUP_DCTREND: s.cond.dcTrendSw = checked; return TRUE;
    case IDC_SETUP_STDPOWER: s.cond.fftFreqStdSw = checked; return TRUE;
    case IDC_SETUP_TITLE:
      // The title is stored when the edit loses the focus, not at each keystroke. Save and OK call
      // TakeTitle themselves, since they may run while the edit still has the focus.
      if (code == EN_KILLFOCUS) TakeTitle(dlg, s);
      return TRUE;
    case IDC_SETUP_LOAD:
      if (code != BN_CLICKED) return TRUE;
      // The snapshot is not taken again after a load, so Cancel goes back to the values from the
      // opening of the dialog, not to the loaded ones.
      if (d.hooks.loadConditions) d.hooks.loadConditions(dlg, s);
      FillSetup(dlg, d);  // whatever the load dialog returned
      return TRUE;
    case IDC_SETUP_SAVE:
      if (code != BN_CLICKED) return TRUE;
      TakeTitle(dlg, s);  // the file is named by the title as it stands in the edit
      if (d.hooks.saveConditions) d.hooks.saveConditions(dlg, s);
      return TRUE;
    case IDC_SETUP_FREQBANDS:
      // Passes on this dialog's templates and hooks, so the nested dialog runs with the same
      // module. Its OK writes the bands into the live state at once, and the result is not needed
      // here.
      if (code == BN_CLICKED) RunFreqBandDialogFrom(d.templates, dlg, s, d.hooks);
      return TRUE;
    case IDC_SETUP_CDMBANDS:
      if (code == BN_CLICKED && d.hooks.cdmBands) d.hooks.cdmBands(dlg, s);
      return TRUE;
    case IDC_SETUP_HELP:
      // Help is opened for the owner of the dialog rather than for the dialog itself.
      if (code == BN_CLICKED && d.hooks.help) d.hooks.help(d.owner, s, kSetupHelpTopic);
      return TRUE;
    case IDOK:
      TakeTitle(dlg, s);  // Enter in the title edit ends the dialog without a focus change
      EndDialog(dlg, IDOK);
      return TRUE;
    case IDCANCEL:
      // Edits have already gone into the live state, so closing alone would keep them; the
      // snapshot has to be written back. The close box arrives here as well, because the default
      // dialog handling turns WM_CLOSE into IDCANCEL.
      RestoreSetupSnapshot(s, d.snapshot);
      EndDialog(dlg, IDCANCEL);
      return TRUE;
    default: return FALSE;
  }
}

// WM_INITDIALOG stores the pointer that later messages need; messages arriving before it, such as
// WM_SETFONT, find null and are left to the default handling. Exceptions end here because they
// must not pass through the system code that calls a dialog procedure.
INT_PTR CALLBACK SetupDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  try {
    if (msg == WM_INITDIALOG) {
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      SetupDialog& d = *reinterpret_cast<SetupDialog*>(lp);
      // Taken before any control is filled or can send a command, so it holds the state exactly as
      // it was at opening. The epoch list follows, since FillSetup reads it.
      d.snapshot = TakeSetupSnapshot(*d.state);
      d.times = AnalysisTimeChoices(d.state->baseRate);
      FillSetup(dlg, d);
      if (d.hooks.placeOverOwner) d.hooks.placeOverOwner(dlg, d.owner);
      return TRUE;
    }
    auto* d = reinterpret_cast<SetupDialog*>(GetWindowLongPtrA(dlg, DWLP_USER));
    if (!d) return FALSE;
    if (msg == WM_COMMAND) return OnSetupCommand(dlg, *d, wp);
    return FALSE;
  } catch (...) {
    return FALSE;
  }
}

// --- frequency bands -----------------------------------------------------------------------

struct BandDialog {
  PluginState* state = nullptr;
  SetupDialogHooks hooks;
  HWND owner = nullptr;
  // Holds the check boxes until OK. Names and limits wait in their controls, so nothing reaches
  // the state before StoreBands and Cancel has nothing to undo.
  uint16_t checked[kMaxFreqBands] = {};
};

// Takes the limits as arguments instead of reading them from the state, so that OnRangeMoved can
// show values that are not stored yet.
void ShowEffective(HWND dlg, const PluginState& s, int i, int32_t low, int32_t high) {
  SetDlgItemTextA(dlg, IDC_BAND_EFFECT_FIRST + i, EffectiveBandText(s, low, high).c_str());
}

RECT ChildRect(HWND dlg, int id) {
  RECT r = {};
  HWND c = GetDlgItem(dlg, id);
  if (!c) return r;
  GetWindowRect(c, &r);
  // Treats the rectangle as two points and converts them from screen to dialog coordinates. A
  // missing control returns the zero rectangle instead, which counts as zero size in
  // FitBandDialog.
  MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Fits the dialog to four band columns in two rows with the buttons at the right.
void FitBandDialog(HWND dlg) {
  const RECT g = ChildRect(dlg, IDC_BAND_GROUP_FIRST), ok = ChildRect(dlg, IDOK);
  const int gw = g.right - g.left, gh = g.bottom - g.top, okw = ok.right - ok.left, okh = ok.bottom - ok.top;
  // Half of eight groups plus 64 is four groups and 32 pixels of gaps. With groups 100 wide and an
  // OK button of 60, that is 432 + 60 + 20 = 512.
  const int width = (gw * 8 + 64) / 2 + okw + 20;
  // The caption is added because SetWindowPos takes the outer size of the window.
  const int height = gh * 2 + 36 + GetSystemMetrics(SM_CYCAPTION);
  RECT wr;
  GetWindowRect(dlg, &wr);
  SetWindowPos(dlg, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // In the same example x is 440: 8 pixels after the band columns, and 12 left over at the right.
  const int x = width - okw - 12;
  SetWindowPos(GetDlgItem(dlg, IDOK), nullptr, x, 8, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // The buttons are stacked at a pitch of the OK height plus 12; an OK button 20 high puts them at
  // 8, 40 and 72. Cancel and Help keep their own size.
  SetWindowPos(GetDlgItem(dlg, IDCANCEL), nullptr, x, 8 + okh + 12, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  SetWindowPos(GetDlgItem(dlg, IDC_SETUP_HELP), nullptr, x, 8 + 2 * (okh + 12), 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void InitBands(HWND dlg, BandDialog& d) {
  const PluginState& s = *d.state;
  for (int i = 0; i < kMaxFreqBands; ++i) {
    const FreqBand& b = s.freqBands[i];
    d.checked[i] = b.enable ? 1 : 0;
    // One less than the 32-byte buffer in StoreBands, leaving room for the terminator.
    SendDlgItemMessageA(dlg, IDC_BAND_NAME_FIRST + i, EM_LIMITTEXT, 31, 0);
    SetDlgItemTextA(dlg, IDC_BAND_NAME_FIRST + i, std::string(b.label, strnlen(b.label, sizeof b.label)).c_str());
    HWND r = GetDlgItem(dlg, IDC_BAND_RANGE_FIRST + i);
    SendMessageA(r, kRangeReset, 0, 0);
    // Read from the live state, so a maximum just picked in the set-up dialog already applies
    // here.
    SendMessageA(r, kRangeSetMaximum, 0, s.cond.fMax);
    SendMessageA(r, kRangeSetStep, 0, 10);
    SendMessageA(r, kRangeSetLow, 0, b.low);
    SendMessageA(r, kRangeSetHigh, 0, b.high);
    // A string literal stays valid for the life of the module, so the pointer holds however long
    // the control keeps it.
    SendMessageA(r, kRangeSetUnit, 0, LPARAM("Hz"));
    SendMessageA(r, kRangeSetDigits, 0, 2);
    SendMessageA(r, kRangeSetDigits, 1, 1);
    SendMessageA(r, kRangeRefresh, 1, 0);
    CheckDlgButton(dlg, IDC_BAND_CHECK_FIRST + i, b.enable ? BST_CHECKED : BST_UNCHECKED);
    ShowEffective(dlg, s, i, b.low, b.high);
  }
  // The resize in FitBandDialog leaves the top left corner where this hook put it.
  if (d.hooks.centre) d.hooks.centre(dlg);
  FitBandDialog(dlg);
}

// Reads both limits, lets LimitMovedBand adjust them for the base rate, and writes them back, so
// the control, the effective text and what StoreBands later reads all agree. The state itself is
// not changed.
void OnRangeMoved(HWND dlg, BandDialog& d, int i) {
  HWND r = GetDlgItem(dlg, IDC_BAND_RANGE_FIRST + i);
  int32_t low = int32_t(SendMessageA(r, kRangeGetLow, 0, 0)), high = int32_t(SendMessageA(r, kRangeGetHigh, 0, 0));
  LimitMovedBand(d.state->baseRate, low, high);
  SendMessageA(r, kRangeSetLow, 0, low);
  SendMessageA(r, kRangeSetHigh, 0, high);
  ShowEffective(dlg, *d.state, i, low, high);
}

void StoreBands(HWND dlg, BandDialog& d) {
  for (int i = 0; i < kMaxFreqBands; ++i) {
    FreqBand& b = d.state->freqBands[i];
    // One box drives both flags, so a band is enabled and shown together.
    b.enable = b.show = d.checked[i];
    char name[32] = {};
    GetDlgItemTextA(dlg, IDC_BAND_NAME_FIRST + i, name, sizeof name);
    // Copies the whole label, and the zeroed buffer clears what a longer old name left behind. The
    // label must not grow beyond the 32 bytes of this buffer.
    std::memcpy(b.label, name, sizeof b.label);
    HWND r = GetDlgItem(dlg, IDC_BAND_RANGE_FIRST + i);
    int32_t low = int32_t(SendMessageA(r, kRangeGetLow, 0, 0)), high = int32_t(SendMessageA(r, kRangeGetHigh, 0, 0));
    // Works on local copies, so the stored band changes only after both limits have been put
    // through OrderBand.
    OrderBand(low, high);
    b.low = low;
    b.high = high;
  }
}

INT_PTR CALLBACK BandDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  try {
    if (msg == WM_INITDIALOG) {
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      InitBands(dlg, *reinterpret_cast<BandDialog*>(lp));
      return TRUE;
    }
    auto* d = reinterpret_cast<BandDialog*>(GetWindowLongPtrA(dlg, DWLP_USER));
    if (!d || msg != WM_COMMAND) return FALSE;
    const int id = LOWORD(wp);
    // The controls of each kind have consecutive ids, one per band, so the offset from the first
    // id is the band index. Any notification from a range control counts as a move.
    if (id >= IDC_BAND_RANGE_FIRST && id < IDC_BAND_RANGE_FIRST + kMaxFreqBands) {
      OnRangeMoved(dlg, *d, id - IDC_BAND_RANGE_FIRST);
      return TRUE;
    }
    if (id >= IDC_BAND_CHECK_FIRST && id < IDC_BAND_CHECK_FIRST + kMaxFreqBands) {
      // Kept in the dialog data only; the band itself changes on OK.
      d->checked[id - IDC_BAND_CHECK_FIRST] = IsDlgButtonChecked(dlg, id) == BST_CHECKED ? 1 : 0;
      return TRUE;
    }
    switch (id) {
      case IDOK:
        StoreBands(dlg, *d);
        EndDialog(dlg, IDOK);
        return TRUE;
      case IDCANCEL: EndDialog(dlg, IDCANCEL); return TRUE;
      case IDC_SETUP_HELP:
        if (d->hooks.help) d->hooks.help(d->owner, *d->state, kBandHelpTopic);
        return TRUE;
      default: return FALSE;
    }
  } catch (...) {
    return FALSE;
  }
}

}  // namespace

int RunSetupDialogFrom(HINSTANCE templates, HWND owner, PluginState& s, const SetupDialogHooks& hooks) {
  SetupDialog d;
  d.templates = templates;
  d.owner = owner;
  d.state = &s;
  d.hooks = hooks;
  // DialogBoxParam returns -1 or 0 when the dialog cannot be created. Both count as IDCANCEL, and
  // the state is then untouched because WM_INITDIALOG never ran.
  const INT_PTR r = DialogBoxParamA(templates, "ANALYSETUP", owner, SetupDialogProc, reinterpret_cast<LPARAM>(&d));
  return r == IDOK ? IDOK : IDCANCEL;
}

int RunFreqBandDialogFrom(HINSTANCE templates, HWND owner, PluginState& s, const SetupDialogHooks& hooks) {
  BandDialog d;
  d.state = &s;
  d.hooks = hooks;
  d.owner = owner;
  const INT_PTR r = DialogBoxParamA(templates, "FREQBANDSETUP", owner, BandDialogProc, reinterpret_cast<LPARAM>(&d));
  return r == IDOK ? IDOK : IDCANCEL;
}

namespace {

// Adapts the three-argument dialog call to the two-argument hook.
int CdmBands(HWND dialog, PluginState& s) { return RunCdmBandDialog(dialog, s, 0); }

// Both public dialogs use this set; the band dialog itself calls only the help and centre hooks.
SetupDialogHooks ModuleHooks() {
  SetupDialogHooks h;
  h.loadConditions = RunLoadSetupDialog;
  h.saveConditions = RunSaveSetupDialog;
  h.cdmBands = CdmBands;
  h.help = ShowHelp;
  h.placeOverOwner = PlaceOverParent;
  h.centre = CentreDialog;
  return h;
}

}  // namespace

int RunSetupDialog(HWND owner, PluginState& s) { return RunSetupDialogFrom(g_module, owner, s, ModuleHooks()); }
int RunFreqBandDialog(HWND owner, PluginState& s) { return RunFreqBandDialogFrom(g_module, owner, s, ModuleHooks()); }

}  // namespace vexa
