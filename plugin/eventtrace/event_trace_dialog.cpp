// The event trace dialogs and their commands.
#include "eventtrace/event_trace_dialog.h"

#include <commdlg.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "controls/winaux.h"
#include "engine/eventtrace/auto_setup.h"
#include "engine/eventtrace/event_trace.h"
#include "engine/export/event_trace_files.h"
#include "engine/protocol/host_protocol.h"
#include "engine/protocol/texts.h"
#include "engine/results/file_io.h"
#include "engine/tables/codes.h"
#include "frame/frame.h"
#include "frame/main_window.h"
#include "libavgctl.h"
#include "resources/eventtrace_res.h"

namespace vexa {

namespace {

// Runs a modeless event list dialog and the modal setup dialogs started from it, and writes the
// collected traces to the clipboard or to files. Settings flow in one direction:
// ApplyEventSettings copies the per-type values into the list rows, SyncEventTraceDialog reloads
// the list, and ComputeEventTrace reads the rows back, collects the traces into PluginState and
// posts a trend refresh. The modal dialogs for automatic setup and file kinds edit copies that are
// stored only on OK. PluginState holds the handle of the open list dialog, which keeps a second
// one from being opened.
HWND PluginWindow(const PluginState& s) { return static_cast<HWND>(s.pluginWindow); }
PluginState* DialogState(HWND dlg) { return reinterpret_cast<PluginState*>(GetWindowLongPtrA(dlg, DWLP_USER)); }
LRESULT ToList(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) { return SendDlgItemMessageA(dlg, IDC_EVT_LIST, msg, wp, lp); }

// The event type index (0..19) of a mark code, or -1.
int TypeIndex(uint16_t code) { return (code >> 8) == 0x11 && (code & 0xFF) < 20 ? code & 0xFF : -1; }

// The name the host gave the event type of row i ("" when it set none).
std::string TypeName(const PluginState& s, int i) {
  // Bounded by the host's count and by the table size. Row 3 looks for mark code 0x1103. The
  // length is limited to the field because a name may fill it without a closing zero.
  for (int k = 0; k < s.eventTypeCount && k < kMaxEventTypes; ++k)
    if (s.eventTypes[k].markCode == 0x1100 + i)
      return std::string(s.eventTypes[k].name, strnlen(s.eventTypes[k].name, sizeof s.eventTypes[k].name));
  return "";
}

// ---- AUTOEVENTSETUP

struct AutoDialog {
  PluginState* s = nullptr;
  // The combo boxes change this copy, so a cancel leaves the settings as they were.
  AutoEventWork work;
  bool graphMode = false;
};

// Matches the item data, not the text or position. With no match at stays -1, which clears the
// selection.
void SelectValue(HWND combo, int32_t v) {
  const int n = int(SendMessageA(combo, CB_GETCOUNT, 0, 0));
  int at = -1;
  for (int i = 0; i < n && at < 0; ++i)
    if (int32_t(SendMessageA(combo, CB_GETITEMDATA, WPARAM(i), 0)) == v) at = i;
  SendMessageA(combo, CB_SETCURSEL, WPARAM(at), 0);
}

// Every box is set again after each choice, because ApplyAutoChoice gets the whole work copy and
// may change more than the box used. CB_SETCURSEL sends no CBN_SELCHANGE, so this does not loop
// back into AutoProc.
void SelectAll(HWND dlg, const AutoDialog& a) {
  for (int i = 0; i < kEventTraceAreas; ++i) {
    SelectValue(GetDlgItem(dlg, IDC_AUTO_COUNT + i), a.work.count[i]);
    SelectValue(GetDlgItem(dlg, IDC_AUTO_AREA + i), a.work.area[i]);
    SelectValue(GetDlgItem(dlg, IDC_AUTO_DELAY + i), a.work.delay[i]);
  }
}

void FillCombo(HWND combo, std::span<const AutoChoice> choices) {
  for (const AutoChoice& c : choices) {
    const LRESULT at = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.text));
    // The index returned by the box is used, as a sorted box may insert elsewhere than at the end.
    // A negative value means the text was not added.
    if (at >= 0) SendMessageA(combo, CB_SETITEMDATA, WPARAM(at), LPARAM(c.value));
  }
}

INT_PTR CALLBACK AutoProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  try {
    if (msg == WM_INITDIALOG) {
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      auto& a = *reinterpret_cast<AutoDialog*>(lp);
      for (int i = 0; i < kEventTraceAreas; ++i) {
        SetDlgItemTextA(dlg, IDC_AUTO_NAME + i, TypeName(*a.s, i).c_str());
        FillCombo(GetDlgItem(dlg, IDC_AUTO_COUNT + i), AutoCountChoices(a.graphMode));
        FillCombo(GetDlgItem(dlg, IDC_AUTO_AREA + i), AutoAreaChoices());
        FillCombo(GetDlgItem(dlg, IDC_AUTO_DELAY + i), AutoDelayChoices());
      }
      // Needs the filled boxes, since SelectValue searches their item data.
      SelectAll(dlg, a);
      PlaceOverParent(dlg, GetParent(dlg));
      return TRUE;
    }
    auto* a = reinterpret_cast<AutoDialog*>(GetWindowLongPtrA(dlg, DWLP_USER));
    if (!a) return FALSE;
    if (msg == WM_CLOSE) {
      EndDialog(dlg, 2);
      return TRUE;
    }
    if (msg != WM_COMMAND) return FALSE;
    const int id = LOWORD(wp);
    if (id == IDOK) {
      EventTraceSettings& e = a->s->eventTrace;
      // The byte counts come from the settings, so the arrays in AutoEventWork must keep the same
      // element type and length.
      std::memcpy(e.eveCount, a->work.count, sizeof e.eveCount);
      std::memcpy(e.eveArea, a->work.area, sizeof e.eveArea);
      std::memcpy(e.eveDelay, a->work.delay, sizeof e.eveDelay);
      EndDialog(dlg, 1);
      return TRUE;
    }
    if (id == IDCANCEL) {
      EndDialog(dlg, 2);
      return TRUE;
    }
    // The range test and the choice of list below rely on the id blocks being ordered count, area,
    // delay.
    if (HIWORD(wp) != CBN_SELCHANGE || id < IDC_AUTO_COUNT || id >= IDC_AUTO_DELAY + kEventTraceAreas) return FALSE;
    const AutoList list = id >= IDC_AUTO_DELAY ? AutoList::kDelay : id >= IDC_AUTO_AREA ? AutoList::kArea : AutoList::kCount;
    // Gives the row for all three lists as long as their id blocks lie a multiple of 20 apart:
    // offsets 3, 23 and 43 all give row 3.
    const int row = (id - IDC_AUTO_COUNT) % 20;
    HWND combo = reinterpret_cast<HWND>(lp);
    const LRESULT sel = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (sel >= 0) ApplyAutoChoice(a->work, a->graphMode, row, list, int32_t(SendMessageA(combo, CB_GETITEMDATA, WPARAM(sel), 0)));
    SelectAll(dlg, *a);
    return TRUE;
  } catch (...) {
    // Ends like a cancel; the exception must not reach the Windows dialog code.
    EndDialog(dlg, 2);
    return TRUE;
  }
}

// Returns 1 on OK and 2 on cancel; a dialog that cannot open gives 0 or -1, so callers test for 1.
// The graph mode is read once here and decides which count choices are offered.
int RunAutoEventSetup(HWND owner, PluginState& s) {
  AutoDialog a;
  a.s = &s;
  a.graphMode = s.eventTrace.eveTraceGraphSw != 0;
  std::memcpy(a.work.count, s.eventTrace.eveCount, sizeof a.work.count);
  std::memcpy(a.work.area, s.eventTrace.eveArea, sizeof a.work.area);
  std::memcpy(a.work.delay, s.eventTrace.eveDelay, sizeof a.work.delay);
  return int(DialogBoxParamA(g_module, "AUTOEVENTSETUP", owner, AutoProc, reinterpret_cast<LPARAM>(&a)));
}

// ---- INSEVENTSETUP

INT_PTR CALLBACK InsertProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  try {
    if (msg == WM_INITDIALOG) {
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      auto& s = *reinterpret_cast<PluginState*>(lp);
      for (int i = 0; i < kEventTraceAreas; ++i) SetDlgItemTextA(dlg, IDC_INS_TYPE + i, TypeName(s, i).c_str());
      PlaceOverParent(dlg, GetParent(dlg));
      return TRUE;
    }
    auto* s = reinterpret_cast<PluginState*>(GetWindowLongPtrA(dlg, DWLP_USER));
    if (msg == WM_CLOSE) {
      EndDialog(dlg, 2);
      return TRUE;
    }
    if (!s || msg != WM_COMMAND) return FALSE;
    const int id = LOWORD(wp);
    // Each type has its own control, and one click both chooses and closes. The control at
    // IDC_INS_TYPE + 5 stores mark code 0x1105.
    if (id >= IDC_INS_TYPE && id < IDC_INS_TYPE + kEventTraceAreas) {
      s->insertMarkCode = uint16_t(0x1100 + (id - IDC_INS_TYPE));
      EndDialog(dlg, 1);
      return TRUE;
    }
    if (id == IDCANCEL) {
      EndDialog(dlg, 2);
      return TRUE;
    }
    return FALSE;
  } catch (...) {
    EndDialog(dlg, 2);
    return TRUE;
  }
}

// ---- SAVERAWFILESETUP

struct SaveKinds {
  // Copies of the three save switches; ChooseSaveKinds writes them back only on OK.
  uint16_t epw = 0, raw = 0, csv = 0;
};

INT_PTR CALLBACK SaveKindsProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  try {
    if (msg == WM_INITDIALOG) {
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      const auto& k = *reinterpret_cast<SaveKinds*>(lp);
      CheckDlgButton(dlg, IDC_RAW_EPW, k.epw ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(dlg, IDC_RAW_RAW, k.raw ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(dlg, IDC_RAW_CSV, k.csv ? BST_CHECKED : BST_UNCHECKED);
      PlaceOverParent(dlg, GetParent(dlg));
      return TRUE;
    }
    auto* k = reinterpret_cast<SaveKinds*>(GetWindowLongPtrA(dlg, DWLP_USER));
    if (msg == WM_CLOSE) {
      EndDialog(dlg, 2);
      return TRUE;
    }
    if (!k || msg != WM_COMMAND) return FALSE;
    // Each click stores the state of its box at once, so OK has nothing left to collect.
    auto on = [&](int id) { return uint16_t(IsDlgButtonChecked(dlg, id) == BST_CHECKED ? 1 : 0); };
    switch (LOWORD(wp)) {
      case IDC_RAW_EPW: k->epw = on(IDC_RAW_EPW); return TRUE;
      case IDC_RAW_RAW: k->raw = on(IDC_RAW_RAW); return TRUE;
      case IDC_RAW_CSV: k->csv = on(IDC_RAW_CSV); return TRUE;
      case IDOK: EndDialog(dlg, 1); return TRUE;
      case IDCANCEL: EndDialog(dlg, 2); return TRUE;
      default: return FALSE;
    }
  } catch (...) {
    EndDialog(dlg, 2);
    return TRUE;
  }
}

// Mode 2 separates the columns with tabs. The block is null when the text could not be built.
void CopyToClipboard(HWND dlg, PluginState& s) { PutOnClipboard(dlg, CF_TEXT, BuildEventTraceTextBlock(s, 2)); }

void SaveCutOut(HWND dlg, PluginState& s) {
  if (CountSavableEventTypes(s) == 0) {
    MessageBeep(MB_OK);
    return;
  }
  HWND w = PluginWindow(s);
  // The chosen kinds are already stored when the path is asked for, so they stay even if that
  // second dialog is cancelled.
  if (ChooseSaveKinds(w, s) == 1) SaveEventTraceFiles(w, s);
}

// InsertProc stores the mark code before the host is notified. The reload comes before
// ApplyEventSettings, which only reaches rows the list holds at that moment.
void InsertEvent(HWND dlg, PluginState& s) {
  if (DialogBoxParamA(g_module, "INSEVENTSETUP", dlg, InsertProc, reinterpret_cast<LPARAM>(&s)) != 1) return;
  Notify(PluginWindow(s), kNoticeInsertEvent, false);
  ToList(dlg, EL_RELOAD, 0, 0);
  ApplyEventSettings(dlg, s);
  SyncEventTraceDialog(dlg, s);
}

// Runs twice on OK or cancel, once from the command and again from WM_DESTROY. The handle is
// compared first so that the second run cannot clear that of a dialog opened in between.
void Closed(HWND dlg, PluginState& s) {
  if (s.eventTrace.eventTraceDialog == dlg) s.eventTrace.eventTraceDialog = nullptr;
  // The plug-in window may be on its way out (its owned dialog goes with it).
  HWND w = PluginWindow(s);
  if (w && IsWindow(w) && StateOf(w) == &s) UpdateButtons(w, s);
}

INT_PTR CALLBACK EventLogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  try {
    if (msg == WM_INITDIALOG) {
      // The dialog keeps a plain pointer, so the PluginState must outlive it.
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      auto& s = *reinterpret_cast<PluginState*>(lp);
      ToList(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(WinAuxFont(0)), 0);
      // The list must be bound before SyncEventTraceDialog reloads it and reads its rows.
      ToList(dlg, EL_BIND, WPARAM(s.hostDataObject), reinterpret_cast<LPARAM>(dlg));
      SyncEventTraceDialog(dlg, s);
      PlaceOverParent(dlg, GetParent(dlg));
      return TRUE;
    }
    PluginState* s = DialogState(dlg);
    if (!s) return FALSE;
    switch (msg) {
      // A modeless dialog is ended with DestroyWindow, not EndDialog; the cleanup follows in
      // WM_DESTROY.
      case WM_CLOSE: DestroyWindow(dlg); return TRUE;
      case WM_DESTROY: Closed(dlg, *s); return TRUE;
      case WM_COMMAND: break;
      default: return FALSE;
    }
    switch (LOWORD(wp)) {
      case IDOK:
      case IDCANCEL:
        Closed(dlg, *s);
        // Posted, so the window is destroyed only after this command has returned.
        PostMessageA(dlg, WM_CLOSE, 0, 0);
        return TRUE;
      case IDC_EVT_GRAPHSW:
        s->eventTrace.eveTraceGraphSw = IsDlgButtonChecked(dlg, IDC_EVT_GRAPHSW) == BST_CHECKED ? 1 : 0;
        SyncEventTraceDialog(dlg, *s);
        return TRUE;
      case IDC_EVT_LIST:
        // A change made in the list itself only needs a new computation, not a reload.
        if (HIWORD(wp) == kEventListChanged) ComputeEventTrace(dlg, *s);
        return TRUE;
      case IDC_EVT_SAVETEXT:
        // Mode 0 separates with commas. SaveEventTraceText takes over the block and frees it.
        SaveEventTraceText(PluginWindow(*s), *s, BuildEventTraceTextBlock(*s, 0));
        return TRUE;
      case IDC_EVT_COPY: CopyToClipboard(dlg, *s); return TRUE;
      case IDC_EVT_AUTO:
        if (RunAutoEventSetup(dlg, *s) == 1) {
          ApplyEventSettings(dlg, *s);
          SyncEventTraceDialog(dlg, *s);
        }
        return TRUE;
      case IDC_EVT_INSERT: InsertEvent(dlg, *s); return TRUE;
      case IDC_EVT_SAVERAW: SaveCutOut(dlg, *s); return TRUE;
      default: return FALSE;
    }
  } catch (...) {
    return TRUE;
  }
}

}  // namespace

// Does nothing while a dialog is open. WM_INITDIALOG, with its first computation, has finished
// before CreateDialogParam returns, so the handle is not yet stored during that run.
void OpenEventTraceDialog(HWND w, PluginState& s) {
  if (s.eventTrace.eventTraceDialog) return;
  HWND dlg = CreateDialogParamA(g_module, "ANALYEVENTLOG", w, EventLogProc, reinterpret_cast<LPARAM>(&s));
  if (!dlg) return;
  s.eventTrace.eventTraceDialog = dlg;
  ShowWindow(dlg, SW_SHOW);
}

// Reads the rows through list messages and passes them to CollectEventTraces, then brings the
// count, the text buttons and the trends into line with the result.
void ComputeEventTrace(HWND dlg, PluginState& s) {
  const int n = int(ToList(dlg, EL_COUNT, 0, 0));
  std::vector<EventListItem> items(size_t(n > 0 ? n : 0));
  for (int i = 0; i < n; ++i) {
    EventListItem& it = items[size_t(i)];
    it.enabled = LOWORD(ToList(dlg, EL_GETITEM, kEvlEnabled, i)) != 0;
    // A disabled row keeps its slot with default values, so item numbers still match list rows.
    if (!it.enabled) continue;
    it.markCode = uint16_t(ToList(dlg, EL_GETITEM, kEvlCode, i));
    it.area = int32_t(ToList(dlg, EL_GETITEM, kEvlArea, i));
    it.count = int32_t(ToList(dlg, EL_GETITEM, kEvlCount, i));
    it.delay = int32_t(ToList(dlg, EL_GETITEM, kEvlDelay, i));
    it.startSample = int32_t(ToList(dlg, EL_GETITEM, kEvlSample, i));
    ToList(dlg, EL_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(it.text));
    // Forces a closing zero in case the text fills the whole buffer.
    it.text[sizeof it.text - 1] = 0;
  }
  CollectEventTraces(s, items);
  char count[16];
  std::snprintf(count, sizeof count, "%i", int(s.eventTrace.eventTraceCount));
  SetDlgItemTextA(dlg, IDC_EVT_COUNT, count);
  const BOOL any = s.eventTrace.eventTraceCount > 0;
  EnableWindow(GetDlgItem(dlg, IDC_EVT_SAVETEXT), any);
  EnableWindow(GetDlgItem(dlg, IDC_EVT_COPY), any);
  if (HWND w = PluginWindow(s)) PostMessageA(w, WM_COMMAND, kCmdRefreshTrends, 0);
}

void ApplyEventSettings(HWND dlg, PluginState& s) {
  const EventTraceSettings& e = s.eventTrace;
  const int n = int(ToList(dlg, EL_COUNT, 0, 0));
  s.eventTrace.eventListCount = n;
  for (int i = 0; i < n; ++i) {
    const int type = TypeIndex(uint16_t(ToList(dlg, EL_GETITEM, kEvlCode, i)));
    // Rows with mark codes outside 0x1100 to 0x1113 keep their own values.
    if (type < 0) continue;
    // The row goes into the high word and the field into the low word: row 3 gives 0x30000 plus
    // the field code.
    const WPARAM item = WPARAM(i) << 16;
    // A count of 0 switches the type off; area and delay of the row are then left as they are.
    if (e.eveCount[type] != 0) {
      ToList(dlg, EL_SETITEM, item + kEvlEnabled, 1);
      ToList(dlg, EL_SETITEM, item + kEvlCount, e.eveCount[type]);
      ToList(dlg, EL_SETITEM, item + kEvlArea, e.eveArea[type]);
      ToList(dlg, EL_SETITEM, item + kEvlDelay, e.eveDelay[type]);
    } else {
      ToList(dlg, EL_SETITEM, item + kEvlEnabled, 0);
      ToList(dlg, EL_SETITEM, item + kEvlCount, 0);
    }
  }
}

// The order matters: the list gets its graph mode before the reload, and the computation comes
// last because it reads the reloaded rows.
void SyncEventTraceDialog(HWND dlg, PluginState& s) {
  const uint16_t graph = s.eventTrace.eveTraceGraphSw;
  CheckDlgButton(dlg, IDC_EVT_GRAPHSW, graph ? BST_CHECKED : BST_UNCHECKED);
  ToList(dlg, EL_SETITEM, kEvlGraphMode, graph);
  ToList(dlg, EL_RELOAD, 0, 0);
  // Saving cut-outs needs graph mode and an analysis unit of at most 1000 ms.
  EnableWindow(GetDlgItem(dlg, IDC_EVT_SAVERAW), s.cond.analysisUnitMs <= 1000 && graph);
  ComputeEventTrace(dlg, s);
}

// Any mode other than 2 gives commas. Returns null when building the text throws, so callers must
// expect that.
HGLOBAL BuildEventTraceTextBlock(const PluginState& s, int separatorMode) {
  std::string text;
  try {
    text = BuildEventTraceText(s, separatorMode == 2 ? '\t' : ',');
  } catch (...) {
    return nullptr;
  }
  return GlobalText(text);
}

// Owns the block from here on and frees it on every normal path, a cancelled file dialog included.
void SaveEventTraceText(HWND w, PluginState& s, HGLOBAL text) {
  if (!text) return;
  std::string chosen;
  if (s.eventTrace.eventTraceCount > 0 &&
      AskSavePath(w, s.csvFilePath, "Event Parameter Save File Select", "CSV File(*.CSV)\0*.CSV\0All Files(*.*)\0*.*\0",
              "CSV", 0, chosen)) {
    // The path is remembered even if the write below fails.
    CopyText(s.csvFilePath, chosen.c_str());
    if (const char* p = static_cast<const char*>(GlobalLock(text))) {
      const size_t n = std::strlen(p) + 1;  // with the closing zero byte
      WriteFileAtomically(chosen, p, n);    // a file that cannot be written is skipped
      GlobalUnlock(text);
    }
  }
  GlobalFree(text);
}

// Returns 1 after storing the switches, and 2 on cancel or when the dialog cannot open.
int ChooseSaveKinds(HWND w, PluginState& s) {
  SaveKinds k{s.save.saveEpwFileSw, s.save.saveRawFileSw, s.save.saveCsvFileSw};
  if (DialogBoxParamA(g_module, "SAVERAWFILESETUP", w, SaveKindsProc, reinterpret_cast<LPARAM>(&k)) != 1) return 2;
  s.save.saveEpwFileSw = k.epw;
  s.save.saveRawFileSw = k.raw;
  s.save.saveCsvFileSw = k.csv;
  return 1;
}

// Returns 1 only if at least one kind was written and none failed. No open recording, a cancelled
// path or no ticked kind gives 0 without a message.
int SaveEventTraceFiles(HWND w, PluginState& s) {
  if (!s.recordingOpen) return 0;
  std::string chosen;
  if (!AskSavePath(w, s.rawFilePath, "Save Raw File Select", "Raw File(*.RAW)\0*.RAW\0", "RAW", OFN_OVERWRITEPROMPT, chosen))
    return 0;
  CopyText(s.rawFilePath, chosen.c_str());
  CopyText(s.rawSavePath, RawSaveBasePath(chosen).c_str());
  // Read back from the state, so the files use exactly the base path stored there.
  const std::string base = s.rawSavePath;
  int failed = 0, written = 0;
  // The averaged and single-trial files are written while a save session of libavgctl is held; a
  // kind whose session cannot be had is not written and counts as failed.
  auto kind = [&](uint16_t on, EventTraceSaveKinds k) {
    if (!on) return;
    void* session = AvgCreate(w, 1, s.tmpFolder);
    if (!session) {
      ++failed;
      return;
    }
    // f counts failures, and a kind counts as written only when f is 0.
    const int f = WriteEventTraceFiles(s, base, k);
    failed += f;
    written += f == 0;
    AvgRelease(session);
  };
  kind(s.save.saveEpwFileSw, {true, false, false});
  kind(s.save.saveRawFileSw, {false, true, false});
  // The CSV kind is written without a libavgctl session.
  if (s.save.saveCsvFileSw) {
    const int f = WriteEventTraceFiles(s, base, {false, false, true});
    failed += f;
    written += f == 0;
  }
  if (failed == 0 && written == 0) return 0;
  // One failure decides the message: EPW written but CSV failed gives the failure text, the
  // refusal notice and 0, though the EPW files remain.
  SetMessageText(s, failed ? kTextEventTraceFailed : kTextEventTraceSaved);
  Notify(w, failed ? kNoticeRefused : kNoticeStatus, false);
  return failed ? 0 : 1;
}

}  // namespace vexa
