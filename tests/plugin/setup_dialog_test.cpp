// The analysis set-up dialog, its band dialog and the condition table, run with their
// templates from KVEXALOGX.DLL and driven by thread timers that find the dialog (or the popup
// menu), look at it and press its buttons.
#include <gtest/gtest.h>
#include "plugin_fixture.h"
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "engine/model/analysis_type.h"
#include "engine/protocol/host_protocol.h"
#include "engine/settings/settings.h"

// The dialog and table code itself, called with the DLL's templates instead of the module-bound
// entry points.
#include "controls/skin.h"
#include "resources/setup_res.h"
#include "settings/cond_table.h"
#include "settings/grid_window.h"
#include "settings/setup_dialog.h"

namespace {

std::function<void(HWND)> g_drive;      // what the timer does with the dialog once it is up
std::function<void(HWND)> g_menuDrive;  // what the timer does with an open popup menu

// Runs as a thread timer inside the modal loop of the dialog, so it gets its turn while the call
// that opened the dialog is still blocked. Ticks that find no visible dialog leave the timer
// running. The first one that does kills it before driving, so a message loop inside the drive
// cannot start the drive a second time.
void CALLBACK DriveTimer(HWND, UINT, UINT_PTR id, DWORD) {
  HWND dlg = vexatest::VisibleThreadDialog();
  if (!dlg) return;
  KillTimer(nullptr, id);
  // Moved to a local first, so that g_drive is already empty while the drive runs and a drive
  // could install a new one.
  auto drive = std::move(g_drive);
  g_drive = nullptr;
  if (drive) drive(dlg);
}

void CALLBACK MenuTimer(HWND, UINT, UINT_PTR id, DWORD) {
  // "#32768" is the window class Windows gives popup menus. The menu loop dispatches timers too,
  // which is how this runs while the menu is open.
  HWND menu = FindWindowA("#32768", nullptr);
  if (!menu || !IsWindowVisible(menu)) return;
  KillTimer(nullptr, id);
  auto drive = std::move(g_menuDrive);
  g_menuDrive = nullptr;
  if (drive) drive(menu);
}

std::string Text(HWND dlg, int id) {
  char buf[128] = {};
  GetDlgItemTextA(dlg, id, buf, sizeof buf);
  return buf;
}

// CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE a user's choice would cause is
// sent by hand. Without it the dialog would not learn of the new selection.
void Pick(HWND dlg, int id, int index) {
  SendDlgItemMessageA(dlg, id, CB_SETCURSEL, WPARAM(index), 0);
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(GetDlgItem(dlg, id)));
}

// BM_CLICK is sent, not posted: the dialog's handler has finished when this returns, so the caller
// can look at the result on the next line.
void Press(HWND dlg, int id) { SendMessageA(GetDlgItem(dlg, id), BM_CLICK, 0, 0); }
int Selection(HWND dlg, int id) { return int(SendDlgItemMessageA(dlg, id, CB_GETCURSEL, 0, 0)); }

std::string ComboText(HWND dlg, int id, int index) {
  char buf[64] = {};
  SendDlgItemMessageA(dlg, id, CB_GETLBTEXT, WPARAM(index), LPARAM(buf));
  return buf;
}

// Empties the thread's queue without waiting for more. A drive runs inside a timer callback, so
// posted messages would otherwise wait until the drive has returned.
void PumpPosted() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

// Client point of the centre of a cell of the table (row 1-based among the visible rows).
LPARAM CellPoint(HWND table, int column, int visibleRow) {
  // The spans come from the table's live view, so the point fits the current column and row
  // layout. CondRowSpan counts rows from 0, hence the minus 1, and the inner rectangle's origin is
  // added because spans are relative to it.
  const vexa::CondTableView& v = vexa::GridState(table)->condTableView;
  const RECT in = vexa::Inner(table);
  const vexa::CellSpan c = vexa::CondColumnSpan(v, column, in.right - in.left);
  const vexa::CellSpan r = vexa::CondRowSpan(v, visibleRow - 1, in.bottom - in.top);
  return MAKELPARAM(in.left + (c.from + c.to) / 2, in.top + (r.from + r.to) / 2);
}

// A zero for down or up leaves out that half of the click. This lets a test select with the left
// button and send a lone WM_RBUTTONUP, which opens the menu.
void Click(HWND table, UINT down, UINT up, LPARAM at) {
  if (down) SendMessageA(table, down, down == WM_LBUTTONDOWN ? MK_LBUTTON : 0, at);
  if (up) SendMessageA(table, up, 0, at);
}

std::vector<std::string> MenuTexts(HWND menuWindow) {
  std::vector<std::string> v;
  // MN_GETHMENU asks the menu window for its menu handle. A null answer gives an empty list, which
  // then fails the size check of the test.
  HMENU m = reinterpret_cast<HMENU>(SendMessageA(menuWindow, MN_GETHMENU, 0, 0));
  const int n = m ? GetMenuItemCount(m) : 0;
  for (int i = 0; i < n; ++i) {
    char buf[64] = {};
    GetMenuStringA(m, UINT(i), buf, sizeof buf, MF_BYPOSITION);
    v.push_back(buf);
  }
  return v;
}

}  // namespace

// Each test fills a fresh PluginState, runs the real modal dialog on it and checks the state
// afterwards. The looking and pressing happens in a drive, a function the thread timer calls once
// the dialog is visible; results to be checked later are carried out through captured locals.
class SetupDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryA("KVEXALOGX.DLL");
    ASSERT_TRUE(module_);
    // The table class of the module, pointed at the table code compiled into this test.
    UnregisterClassA("KVEXALOGXALARMTABLE", module_);
    WNDCLASSA wc = {};
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = vexa::ConditionTableWindowProc;
    wc.cbWndExtra = 16;
    // Registered under the module's handle because the dialog is created from the module's
    // template, and its table control is looked up by class name together with that instance.
    wc.hInstance = module_;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = "KVEXALOGXALARMTABLE";
    ASSERT_TRUE(RegisterClassA(&wc));
    s_ = std::make_unique<vexa::PluginState>();
    s_->baseRate = 200;
    s_->cond.traceCount = 4;
    s_->cond.analysisUnitMs = 2000;
    // Frequencies are held in hundredths of a hertz and the analysis unit in milliseconds: 50 is
    // shown as 0.5Hz, 4000 as 40Hz and 2000 ms as 2.0sec.
    s_->cond.fMin = 50;
    s_->cond.fMax = 4000;
    s_->cond.windowType = 2;
    s_->cond.logScaleASw = 1;
    vexa::CopyText(s_->cond.condTitle, "Night study");
    // Gives trace 1 a type. The other traces keep their initial OFF, which the table test relies
    // on for its inactive row.
    vexa::ApplyTypeDefaults(s_->traces[0].cond, vexa::kTypeAmp);
  }
  // Runs even when SetUp stopped at a failed ASSERT, hence the check of module_. The drives are
  // cleared because they hold references to locals of a test that has ended.
  void TearDown() override {
    g_drive = nullptr;
    g_menuDrive = nullptr;
    if (module_) {
      // Done before FreeLibrary, while the handle the class was registered under is still valid.
      UnregisterClassA("KVEXALOGXALARMTABLE", module_);
      FreeLibrary(module_);
    }
  }
  // The timer has to be set before the dialog is opened, because RunSetupDialogFrom returns only
  // after the dialog has closed. A drive must therefore end by pressing a button that closes it.
  int Run(std::function<void(HWND)> drive) {
    g_drive = std::move(drive);
    SetTimer(nullptr, 0, 20, DriveTimer);
    vexatest::ModalWatchdog watchdog;
    return vexa::RunSetupDialogFrom(module_, nullptr, *s_, vexa::SetupDialogHooks{});
  }

  HMODULE module_ = nullptr;
  std::unique_ptr<vexa::PluginState> s_;
};

TEST_F(SetupDialogTest, OpensWithTheStateValues) {
  // Proves that the drive ran at all; the expectations inside it would otherwise be skipped
  // without a trace.
  bool seen = false;
  const int r = Run([&](HWND dlg) {
    seen = true;
    char caption[64] = {};
    GetWindowTextA(dlg, caption, sizeof caption);
    EXPECT_STREQ(caption, "Analysis Setup...");
    EXPECT_EQ(Text(dlg, IDC_SETUP_TITLE), "Night study");
    // The list starts at one trace, so the index is the count less one: 4 traces give index 3.
    EXPECT_EQ(Selection(dlg, IDC_SETUP_TRACES), 3);
    EXPECT_EQ(ComboText(dlg, IDC_SETUP_TIME, 0), " 0.05sec") << "base rate 200 is no multiple of 64";
    EXPECT_EQ(ComboText(dlg, IDC_SETUP_TIME, Selection(dlg, IDC_SETUP_TIME)), " 2.0sec ");
    EXPECT_EQ(ComboText(dlg, IDC_SETUP_FMIN, Selection(dlg, IDC_SETUP_FMIN)), "0.5Hz");
    EXPECT_EQ(ComboText(dlg, IDC_SETUP_FMAX, Selection(dlg, IDC_SETUP_FMAX)), " 40Hz");
    // SetUp sets neither the FFT points nor the edge value, so 512 and 80 here are defaults.
    EXPECT_EQ(ComboText(dlg, IDC_SETUP_FFTPOINTS, Selection(dlg, IDC_SETUP_FFTPOINTS)), "   512 ");
    EXPECT_EQ(ComboText(dlg, IDC_SETUP_EDGE, Selection(dlg, IDC_SETUP_EDGE)), "80");
    EXPECT_EQ(ComboText(dlg, IDC_SETUP_WINDOW, Selection(dlg, IDC_SETUP_WINDOW)), "Hanning");
    EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_SETUP_LOGAMP), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_SETUP_LOGPOWER), BST_UNCHECKED);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_SETUP_DCTREND))) << "no DC data from the host";
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, IDC_SETUP_CDMBANDS)));
    Press(dlg, IDCANCEL);
  });
  EXPECT_TRUE(seen);
  EXPECT_EQ(r, IDCANCEL);
}

TEST_F(SetupDialogTest, EditsKeptByOkRestoredByCancel) {
  const int ok = Run([&](HWND dlg) {
    // Index 9 stands for 10 traces. Below, index 1 of the upper frequency gives 1000 (10 Hz) and
    // index 4 of the time list gives 1000 ms.
    Pick(dlg, IDC_SETUP_TRACES, 9);
    Pick(dlg, IDC_SETUP_FMAX, 1);
    Pick(dlg, IDC_SETUP_TIME, 4);
    Press(dlg, IDC_SETUP_LOGPOWER);
    SetDlgItemTextA(dlg, IDC_SETUP_TITLE, "Edited");  // OK while the edit still has the text
    Press(dlg, IDOK);
  });
  EXPECT_EQ(ok, IDOK);
  EXPECT_EQ(s_->cond.traceCount, 10);
  EXPECT_EQ(s_->cond.fMax, 1000);
  EXPECT_EQ(s_->cond.analysisUnitMs, 1000);
  EXPECT_EQ(s_->cond.logScalePSw, 1);
  EXPECT_STREQ(s_->cond.condTitle, "Edited");

  // Set before the second run, so 800 is the value in force when the dialog opens and the one
  // Cancel has to bring back.
  s_->freqBands[2].low = 800;
  const int cancel = Run([&](HWND dlg) {
    Pick(dlg, IDC_SETUP_TRACES, 3);
    Pick(dlg, IDC_SETUP_FMIN, 0);  // 5 Hz
    Pick(dlg, IDC_SETUP_FMAX, 0);  // 5 Hz
    Pick(dlg, IDC_SETUP_WINDOW, 3);
    SetDlgItemTextA(dlg, IDC_SETUP_TITLE, "Gone");
    // Setting the text does not move the focus, so the notice is sent by hand. It writes the title
    // into the state while the dialog is still open, which means Cancel has to undo it and not
    // merely skip a final store.
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDC_SETUP_TITLE, EN_KILLFOCUS), LPARAM(GetDlgItem(dlg, IDC_SETUP_TITLE)));
    EXPECT_STREQ(s_->cond.condTitle, "Gone") << "taken as the edit loses the focus";
    s_->freqBands[2].low = 100;  // as the band dialog would
    Press(dlg, IDCANCEL);
  });
  EXPECT_EQ(cancel, IDCANCEL);
  // The values to return to are those the first run left (10 traces, 1000, "Edited"), not the ones
  // from SetUp.
  EXPECT_EQ(s_->cond.traceCount, 10);
  EXPECT_EQ(s_->cond.fMin, 50);
  EXPECT_EQ(s_->cond.fMax, 1000);
  EXPECT_EQ(s_->cond.windowType, 2);
  EXPECT_STREQ(s_->cond.condTitle, "Edited");
  EXPECT_EQ(s_->freqBands[2].low, 800);
}

TEST_F(SetupDialogTest, TableShowsTheTraceRowsAndATypeChoiceAppliesItsDefaults) {
  std::vector<std::string> menu;
  COLORREF ampCell = 0, offCell = 0, belowRows = 0;
  int visibleRows = 0;
  const int r = Run([&](HWND dlg) {
    HWND table = GetDlgItem(dlg, IDC_SETUP_TABLE);
    ASSERT_TRUE(table);
    ASSERT_TRUE(vexa::Table(table));
    visibleRows = s_->condTableView.visibleRows;
    // Forces the pending paint now, so that GetPixel reads a drawn table.
    UpdateWindow(table);
    HDC dc = GetDC(table);
    auto pixel = [&](LPARAM at) { return GetPixel(dc, short(LOWORD(at)) - 6, short(HIWORD(at))); };
    ampCell = pixel(CellPoint(table, vexa::kColTitle, 1));
    offCell = pixel(CellPoint(table, vexa::kColTitle, 2));
    // Read while the trace count is still 4, so row 6 lies past the last trace. After the change
    // to 10 below it would be a trace row.
    belowRows = pixel(CellPoint(table, vexa::kColTitle, 6));
    ReleaseDC(table, dc);

    // Type change in row 3 while the trace count goes from 4 to 10; Cancel keeps the row.
    Pick(dlg, IDC_SETUP_TRACES, 9);
    const LPARAM cell = CellPoint(table, vexa::kColType, 3);
    Click(table, WM_LBUTTONDOWN, WM_LBUTTONUP, cell);
    // Must be in place before the right click is sent, since that call does not return until the
    // menu has closed.
    g_menuDrive = [&](HWND m) {
      menu = MenuTexts(m);
      // The menu is closed without a choice and the choice is posted as a command instead. The id
      // is the first menu id plus the item's position, here 7; PumpPosted then makes sure it is
      // handled before Cancel is pressed.
      EndMenu();
      PostMessageA(table, WM_COMMAND, MAKEWPARAM(vexa::kCondMenuFirstId + 7, 0), 0);  // " HR "
    };
    SetTimer(nullptr, 0, 20, MenuTimer);
    Click(table, 0, WM_RBUTTONUP, cell);
    PumpPosted();
    Press(dlg, IDCANCEL);
  });
  EXPECT_EQ(r, IDCANCEL);
  EXPECT_GT(visibleRows, 4);
  EXPECT_EQ(ampCell, RGB(255, 255, 255)) << "an analysed trace";
  EXPECT_EQ(offCell, COLORREF(vexa::kCondInactiveColour)) << "an OFF trace";
  EXPECT_EQ(belowRows, GetSysColor(COLOR_BTNFACE)) << "no row past the trace count: the table's face";
  ASSERT_EQ(menu.size(), 13u);
  EXPECT_EQ(menu[0], " OFF ");
  EXPECT_EQ(menu[7], " HR ");
  // Cancel puts the trace count back to 4, yet row 3 (index 2) keeps its new type with the title,
  // filters and trend item that came with it.
  EXPECT_EQ(s_->cond.traceCount, 4);
  const vexa::TraceCondition& c = s_->traces[2].cond;
  EXPECT_EQ(c.analysisType, vexa::kTypeHr);
  EXPECT_STREQ(c.title, "HR");
  EXPECT_EQ(c.lff, 400);
  EXPECT_EQ(c.hff, 3000);
  EXPECT_EQ(c.trendItem, 1);
  EXPECT_EQ(s_->traces[1].cond.analysisType, vexa::kTypeOff);
}

TEST_F(SetupDialogTest, InPlaceEditCommitsTheTitleOnEnter) {
  const int r = Run([&](HWND dlg) {
    HWND table = GetDlgItem(dlg, IDC_SETUP_TABLE);
    SendMessageA(table, WM_LBUTTONDBLCLK, 0, CellPoint(table, vexa::kColTitle, 1));
    HWND edit = GetDlgItem(table, vexa::kCondTableEditId);
    ASSERT_TRUE(edit);
    EXPECT_TRUE(IsWindowVisible(edit));
    char before[64] = {};
    GetWindowTextA(edit, before, sizeof before);
    EXPECT_STREQ(before, "AMP");
    SetWindowTextA(edit, "Alpha C3");
    // Sent straight to the edit, so it bypasses the dialog's message loop, where Enter would be
    // taken as a press of the default button.
    SendMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
    PumpPosted();
    EXPECT_FALSE(IsWindowVisible(edit));
    Press(dlg, IDOK);
  });
  EXPECT_EQ(r, IDOK);
  EXPECT_STREQ(s_->traces[0].cond.title, "Alpha C3");
}

TEST_F(SetupDialogTest, BandDialogShowsWholeBinEdgesAndStoresMovedHandles) {
  s_->recordingOpen = 1;
  s_->cond.fftPoints = 512;
  s_->freqBands[0].low = 700;
  s_->freqBands[0].high = 1200;
  vexa::CopyText(s_->freqBands[0].label, "alpha");
  std::string effective, name;
  // Sets up the timer and watchdog itself because Run opens the set-up dialog, not the band
  // dialog.
  g_drive = [&](HWND dlg) {
    effective = Text(dlg, IDC_BAND_EFFECT_FIRST);
    name = Text(dlg, IDC_BAND_NAME_FIRST);
    HWND range = GetDlgItem(dlg, IDC_BAND_RANGE_FIRST + 1);
    SendMessageA(range, vexa::kRangeSetLow, 0, 900);
    SendMessageA(range, vexa::kRangeSetHigh, 0, 900);
    // Stands in for the notice the dialog gets from the range control when a handle has been
    // moved.
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDC_BAND_RANGE_FIRST + 1, 0), LPARAM(range));
    Press(dlg, IDC_BAND_CHECK_FIRST + 1);
    Press(dlg, IDOK);
  };
  SetTimer(nullptr, 0, 20, DriveTimer);
  vexatest::ModalWatchdog watchdog;
  const int r = vexa::RunFreqBandDialogFrom(module_, nullptr, *s_, vexa::SetupDialogHooks{});
  EXPECT_EQ(r, IDOK);
  // One bin is 200 / 512 = 0.390625 Hz wide and both edges go down to a whole bin: 7.00 Hz lies in
  // bin 17, shown as 6.64, and 12.00 Hz in bin 30, shown as 11.72.
  EXPECT_EQ(effective, "6.64～11.72");
  EXPECT_EQ(name, "alpha");
  EXPECT_EQ(s_->freqBands[1].low, 900);
  EXPECT_EQ(s_->freqBands[1].high, 950) << "handles on one value: 0.5 Hz wide";
  EXPECT_EQ(s_->freqBands[1].enable, 1);
  EXPECT_EQ(s_->freqBands[1].show, 1);
  // The whole-bin edges are for display; the stored edge stays at 700 and does not become 664.
  EXPECT_EQ(s_->freqBands[0].low, 700);
  EXPECT_STREQ(s_->freqBands[0].label, "alpha");
}

namespace {
// Stands in for loading conditions: it changes the state directly and touches no control, so new
// values in the dialog can come only from the dialog refilling itself.
int LoadSevenTraces(HWND, vexa::PluginState& s) {
  s.cond.traceCount = 7;
  s.cond.fftPoints = 2048;
  vexa::CopyText(s.cond.condTitle, "Loaded");
  return 1;
}
}  // namespace

TEST_F(SetupDialogTest, LoadRefillsTheControlsAndDcTrendFollowsTheHost) {
  s_->dcAvailable = 1;
  s_->cond.dcTrendSw = 1;
  vexa::SetupDialogHooks hooks;
  // Run passes empty hooks, so this test opens the dialog itself in order to supply one.
  hooks.loadConditions = LoadSevenTraces;
  int traces = -1;
  std::string points, title;
  bool dcEnabled = false;
  UINT dcChecked = 0;
  g_drive = [&](HWND dlg) {
    dcEnabled = IsWindowEnabled(GetDlgItem(dlg, IDC_SETUP_DCTREND)) != FALSE;
    dcChecked = IsDlgButtonChecked(dlg, IDC_SETUP_DCTREND);
    Press(dlg, IDC_SETUP_LOAD);
    traces = Selection(dlg, IDC_SETUP_TRACES);
    points = ComboText(dlg, IDC_SETUP_FFTPOINTS, Selection(dlg, IDC_SETUP_FFTPOINTS));
    title = Text(dlg, IDC_SETUP_TITLE);
    Press(dlg, IDC_SETUP_DCTREND);
    Press(dlg, IDOK);
  };
  SetTimer(nullptr, 0, 20, DriveTimer);
  vexatest::ModalWatchdog watchdog;
  EXPECT_EQ(vexa::RunSetupDialogFrom(module_, nullptr, *s_, hooks), IDOK);
  EXPECT_TRUE(dcEnabled);
  EXPECT_EQ(dcChecked, UINT(BST_CHECKED));
  // Index 6 is 7 traces, the count set by the hook.
  EXPECT_EQ(traces, 6);
  EXPECT_EQ(points, "  2048 ");
  EXPECT_EQ(title, "Loaded");
  // The box was checked at the start and the hook leaves dcTrendSw alone, so the single press
  // clears it and OK keeps the 0.
  EXPECT_EQ(s_->cond.dcTrendSw, 0);
  EXPECT_STREQ(s_->cond.condTitle, "Loaded");
}

namespace {
// Measures with whatever font is selected into the device context, so the caller has to select the
// control's own font first.
int TextWidth(HDC dc, const std::string& text) {
  SIZE size = {};
  GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &size);
  return size.cx;
}
}  // namespace

TEST_F(SetupDialogTest, EveryDefaultTextFitsItsCellOrComboAndMenusCheckTheCurrentValue) {
  s_->channelCount = 2;
  vexa::CopyText(s_->channels[0].label, "EEG Fpz-Cz");
  s_->channels[0].signalType = 4;
  vexa::CopyText(s_->channels[1].label, "Resp oro-nasal");
  s_->channels[1].signalType = 8;
  s_->cond.traceCount = 8;
  const uint16_t types[] = {vexa::kTypeAmp, vexa::kTypeFreq, vexa::kTypeHrCdm, vexa::kTypeRespEx,
                            vexa::kTypePulseEx, vexa::kTypeHr, vexa::kTypeResp, vexa::kTypeOff};
  for (int t = 0; t < 8; ++t) vexa::ApplyTypeDefaults(s_->traces[t].cond, types[t]);
  vexa::CopyText(s_->traces[0].cond.channelLabel, "EEG Fpz-Cz");
  vexa::CopyText(s_->traces[3].cond.channelLabel, "Resp oro-nasal");
  s_->traces[0].cond.rejMode = 1;
  s_->traces[0].cond.rejLevelMin = -10000;
  std::vector<std::string> clipped;
  std::vector<vexatest::MenuItemSeen> typeMenu;
  const int r = Run([&](HWND dlg) {
    HWND table = GetDlgItem(dlg, IDC_SETUP_TABLE);
    const vexa::CondTableView& v = s_->condTableView;
    const RECT in = vexa::Inner(table);
    HDC dc = GetDC(table);
    HGDIOBJ old = SelectObject(dc, vexa::GridFont(table));
    // Misfits are collected rather than failed one by one, so a single run lists every text that
    // is too wide.
    for (int c = 0; c < vexa::kCondColumns; ++c) {
      const vexa::CellSpan sp = vexa::CondColumnSpan(v, c, in.right - in.left);
      for (const std::string& text : vexa::CondColumnSamples(*s_, c))
        if (TextWidth(dc, text) + vexa::kCondCellPadding > sp.to - sp.from)
          clipped.push_back("column " + std::to_string(c) + ": " + text);
    }
    SelectObject(dc, old);
    ReleaseDC(table, dc);
    // Drop-down lists: every item within the field left of the arrow.
    for (int id : {IDC_SETUP_TRACES, IDC_SETUP_TIME, IDC_SETUP_FFTPOINTS, IDC_SETUP_FMIN, IDC_SETUP_FMAX,
                   IDC_SETUP_EDGE, IDC_SETUP_WINDOW}) {
      HWND combo = GetDlgItem(dlg, id);
      RECT cr;
      GetClientRect(combo, &cr);
      HDC cdc = GetDC(combo);
      HGDIOBJ cold = SelectObject(cdc, reinterpret_cast<HFONT>(SendMessageA(combo, WM_GETFONT, 0, 0)));
      const int n = int(SendMessageA(combo, CB_GETCOUNT, 0, 0));
      for (int i = 0; i < n; ++i) {
        const std::string text = ComboText(dlg, id, i);
        if (TextWidth(cdc, text) > cr.right - GetSystemMetrics(SM_CXVSCROLL) - 6)
          clipped.push_back("combo " + std::to_string(id) + ": " + text);
      }
      SelectObject(cdc, cold);
      ReleaseDC(combo, cdc);
    }
    EXPECT_NE(SendDlgItemMessageA(dlg, IDC_SETUP_ICON, STM_GETICON, 0, 0), 0) << "icon 101";
    vexatest::SaveWindowPicture(dlg, vexatest::TestProgramFolder() + "setup_dialog.bmp");
    const LPARAM cell = CellPoint(table, vexa::kColType, 3);
    Click(table, WM_LBUTTONDOWN, WM_LBUTTONUP, cell);
    g_menuDrive = [&](HWND m) {
      // Texts and check marks are read while the menu is still open, before EndMenu lets the right
      // click return.
      typeMenu = vexatest::PopupMenuItems(m);
      EndMenu();
    };
    SetTimer(nullptr, 0, 20, MenuTimer);
    Click(table, 0, WM_RBUTTONUP, cell);
    Press(dlg, IDCANCEL);
  });
  EXPECT_EQ(r, IDCANCEL);
  EXPECT_TRUE(clipped.empty()) << ::testing::PrintToString(clipped);
  ASSERT_EQ(typeMenu.size(), 13u);
  // Row 3 was given kTypeHrCdm, the third entry of types. The comparison works both ways: that
  // item must be checked and every other one unchecked.
  for (const auto& item : typeMenu) EXPECT_EQ(item.checked, item.text == " HR(CDM) ") << item.text;
}
