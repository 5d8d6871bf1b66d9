// The setup panel of the loaded plug-in: its controls, the unit text, the polarity boxes that
// reach the settings file, the channel table's selection, label menu and colours, and the
// reassignment that makes the plug-in window prepare the traces again.
#include <gmock/gmock.h>
#include "plugin_fixture.h"
#include <functional>
#include <string>
#include <vector>
#include "engine/model/plugin_state.h"
#include "engine/view/setup_panel.h"

using namespace vexatest;

namespace {

std::function<void(HWND)> g_menu;  // what the timer does with the open popup menu
bool g_menuSeen = false;

void CALLBACK MenuTimer(HWND, UINT, UINT_PTR id, DWORD) {
  HWND menu = VisiblePopupMenu();
  if (!menu) return;
  KillTimer(nullptr, id);
  g_menuSeen = true;
  auto f = std::move(g_menu);
  g_menu = nullptr;
  if (f) f(menu);
  EndMenu();
}

bool Red(COLORREF c) { return GetRValue(c) > 160 && GetGValue(c) < 90 && GetBValue(c) < 90; }
bool Dark(COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 110 && !Red(c); }

// Four Amp traces on EEG; trace 2's label is on no host channel.
const char* const kIni =
    "[BIOINFO]\r\nAnalyCh=4\r\nAnalyTime=5000\r\nDCTrendSw=1\r\n"
    "[ANALYCH1]\r\nAnalyType=1\r\nSignal=4\r\nTitle=\"Alpha\"\r\nLabel=\"EEG Fpz-Cz\"\r\n"
    "[ANALYCH2]\r\nAnalyType=1\r\nSignal=4\r\nTitle=\"Theta\"\r\nLabel=\"Fp1\"\r\n"
    "[ANALYCH3]\r\nAnalyType=1\r\nSignal=4\r\nTitle=\"Delta\"\r\nLabel=\"EEG Fpz-Cz\"\r\n"
    "[ANALYCH4]\r\nAnalyType=1\r\nSignal=4\r\nTitle=\"Beta\"\r\nLabel=\"EEG Fpz-Cz\"\r\n";

class SetupPanelTest : public PluginFixture {
 protected:
  void Ready(const char* ini = kIni) {
    if (ini) ASSERT_TRUE(WriteFileBytes(TempFolder() + "KVEXALOGX.INI", ini));
    ASSERT_TRUE(CreatePlugin(true, 900, 640));
    SetFolders();
    panel_ = GetDlgItem(plugin_, 1010);
    ASSERT_TRUE(panel_);
    table_ = GetDlgItem(panel_, 2400);
    ASSERT_TRUE(table_);
    AddChannel(0, "EEG Fpz-Cz", 4);
    AddChannel(1, "ECG", 7);
    AddChannel(2, "EEG Pz-Oz", 4);
    SetParam(6, 0, 3);
    SendMessageA(plugin_, WM_SIZE, 0, MAKELPARAM(900, 640));
    Send(1149);
    Pump();
    ClearNotes();
  }
  void AddChannel(int i, const char* label, int type) {
    Send(1138, MAKEWPARAM(20, i), reinterpret_cast<LPARAM>(label));
    SetParam(38, i, type);
  }
  // The table's state as the plug-in window handed it over (same process, same record).
  vexa::PluginState& State() const { return *reinterpret_cast<vexa::PluginState*>(GetWindowLongPtrA(table_, 0)); }
  RECT Inner() const {
    RECT r;
    GetClientRect(table_, &r);
    InflateRect(&r, -1, -1);  // frame width 1 from the template style
    return r;
  }
  // The cell of a column and a trace row (1-based, first rows visible).
  RECT Cell(int column, int row) const {
    const RECT in = Inner();
    const vexa::CellSpan c = vexa::ChColumnSpan(column, in.right - in.left);
    const vexa::CellSpan r = vexa::CondRowSpan(State().chTableView, row - 1, in.bottom - in.top);
    return {in.left + c.from, in.top + r.from, in.left + c.to - 1, in.top + r.to - 1};
  }
  LPARAM Centre(int column, int row) const {
    const RECT c = Cell(column, row);
    return MAKELPARAM((c.left + c.right) / 2, (c.top + c.bottom) / 2);
  }
  // Right click at a label cell with a timer that looks at the popup menu and answers it.
  bool RightClick(int row, std::function<void(HWND)> answer) {
    g_menuSeen = false;
    g_menu = std::move(answer);
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, MenuTimer);
    ModalWatchdog watchdog;
    SendMessageA(table_, WM_RBUTTONUP, 0, Centre(vexa::kChColLabel, row));
    // A menu that does not open leaves the timer: give it time to find none.
    const DWORD t0 = GetTickCount();
    while (!g_menuSeen && GetTickCount() - t0 < 150) Pump(10);
    KillTimer(nullptr, timer);
    g_menu = nullptr;
    return g_menuSeen;
  }
  void Drag(int from, int to) {
    SendMessageA(table_, WM_LBUTTONDOWN, MK_LBUTTON, Centre(vexa::kChColLabel, from));
    SendMessageA(table_, WM_MOUSEMOVE, MK_LBUTTON, Centre(vexa::kChColLabel, to));
    SendMessageA(table_, WM_LBUTTONUP, 0, Centre(vexa::kChColLabel, to));
  }

  HWND panel_ = nullptr, table_ = nullptr;
};

}  // namespace

TEST_F(SetupPanelTest, ControlsAndTheUnitTextWithAndWithoutDc) {
  Ready();
  struct Expect {
    int id;
    const char* cls;
    const char* text;
  };
  const Expect controls[] = {{2308, "Button", "Detail Setup.."}, {2309, "Button", "?"},  {2310, "Static", ""},
                             {1800, "Button", "HR"},             {1802, "Button", "Resp"}, {2400, "KVEXALOGXCHTABLE", ""}};
  for (const Expect& e : controls) {
    HWND c = GetDlgItem(panel_, e.id);
    ASSERT_TRUE(c) << e.id;
    EXPECT_EQ(WindowClass(c), e.cls) << e.id;
    if (*e.text) EXPECT_EQ(WindowText(c), e.text) << e.id;
  }
  EXPECT_NE(SendDlgItemMessageA(panel_, 2310, STM_GETICON, 0, 0), 0) << "icon 101";
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(panel_, 2308)));
  EXPECT_EQ(WindowText(GetDlgItem(panel_, 2312)), "解析単位 5.0sec") << "DC trend on, but no DC data";
  SetParam(191, 0, 1);
  Send(1149);
  EXPECT_EQ(WindowText(GetDlgItem(panel_, 2312)), "解析単位 5.0sec(DC)");

  // The panel fills the column at the right edge; the table reaches the panel's bottom.
  RECT p, t, client;
  GetWindowRect(panel_, &p);
  GetWindowRect(table_, &t);
  GetClientRect(plugin_, &client);
  MapWindowPoints(nullptr, plugin_, reinterpret_cast<POINT*>(&p), 2);
  EXPECT_EQ(p.right, client.right);
  EXPECT_GT(p.bottom - p.top, 500);
  EXPECT_LE(p.bottom - t.bottom, 12);
  EXPECT_EQ(State().chTableView.visibleRows > 4, true) << "all four traces fit";
}

TEST_F(SetupPanelTest, HrPolarityReachesTheSettingsFile) {
  Ready();
  EXPECT_EQ(IsDlgButtonChecked(panel_, 1800), UINT(BST_UNCHECKED));
  SendMessageA(GetDlgItem(panel_, 1800), BM_CLICK, 0, 0);
  EXPECT_EQ(State().detectorCond.hr.analyPol, -1);
  EXPECT_EQ(State().detectorCond.resp.analyPol, 1);
  DestroyWindow(plugin_);
  plugin_ = nullptr;
  const std::string ini = TempFolder() + "KVEXALOGX.INI";
  EXPECT_EQ(int(GetPrivateProfileIntA("HRCOND", "AnalyPol", 0, ini.c_str())), -1);
  EXPECT_EQ(int(GetPrivateProfileIntA("RESPCOND", "AnalyPol", 0, ini.c_str())), 1);
  // A new window reads it back and shows the box checked.
  ASSERT_TRUE(CreatePlugin());
  SetFolders();
  EXPECT_EQ(IsDlgButtonChecked(GetDlgItem(plugin_, 1010), 1800), UINT(BST_CHECKED));
}

TEST_F(SetupPanelTest, ThreeRowsGetTheChosenLabelAndTheTracesArePreparedAgain) {
  Ready();
  Drag(1, 3);
  std::vector<MenuItemSeen> items;
  EXPECT_TRUE(RightClick(2, [&](HWND m) {
    items = PopupMenuItems(m);
    PostMessageA(table_, WM_COMMAND, MAKEWPARAM(vexa::kChMenuFirstId + 1, 0), 0);  // "EEG Pz-Oz"
  }));
  Pump();
  ASSERT_EQ(items.size(), 2u) << "the EEG channels only";
  EXPECT_EQ(items[0].text, "EEG Fpz-Cz");
  EXPECT_TRUE(items[0].checked) << "the anchor row's label";
  EXPECT_EQ(items[1].text, "EEG Pz-Oz");
  EXPECT_FALSE(items[1].checked);
  for (int t = 0; t < 3; ++t) EXPECT_STREQ(State().traces[t].cond.channelLabel, "EEG Pz-Oz") << t;
  EXPECT_STREQ(State().traces[3].cond.channelLabel, "EEG Fpz-Cz");
  EXPECT_THAT(SentCodes(), ::testing::IsSupersetOf({150u, 151u}));
  const auto codes = SentCodes();
  EXPECT_LT(std::find(codes.begin(), codes.end(), 150u), std::find(codes.begin(), codes.end(), 151u));
}

TEST_F(SetupPanelTest, MissingLabelIsRedAndTheWindowIsSaved) {
  Ready();
  ShowWindow(owner_, SW_SHOWNA);
  UpdateWindow(owner_);
  Pump(50);
  {
    ClientPicture pic(table_);
    EXPECT_EQ(pic.Count(Cell(vexa::kChColLabel, 1), Red), 0) << "EEG Fpz-Cz is a host channel";
    EXPECT_GT(pic.Count(Cell(vexa::kChColLabel, 1), Dark), 10) << "black text";
    EXPECT_GT(pic.Count(Cell(vexa::kChColLabel, 2), Red), 10) << "no host channel carries Fp1";
    // Below the last trace the table shows its own face, not black.
    const RECT in = Inner();
    const COLORREF below = pic.At((in.left + in.right) / 2, in.bottom - 3);
    EXPECT_EQ(below, GetSysColor(COLOR_BTNFACE) & 0xFFFFFF);
  }
  EXPECT_TRUE(SaveWindowPicture(owner_, TestProgramFolder() + "setup_panel.bmp"));
}

TEST_F(SetupPanelTest, DuringARunTheTableRefusesMenusAndDetailSetupIsDisabled) {
  Ready();
  State().analysisState = 1;  // as a run would
  Send(1149);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(panel_, 2308)));
  Drag(1, 2);
  EXPECT_EQ(State().chTableView.selStart, 0) << "no selection";
  EXPECT_FALSE(RightClick(1, nullptr)) << "no menu";
  State().analysisState = 0;
  Send(1149);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(panel_, 2308)));
  EXPECT_TRUE(RightClick(1, nullptr)) << "the same click opens the menu after the run";
}

namespace {

void Answer(HWND dlg, int id) { PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dlg, id))); }

}  // namespace

TEST_F(SetupPanelTest, IconButtonAndReadoutOpenTheirDialogs) {
  Ready();
  const std::string about = WithModalDialog(
      [&] { SendMessageA(panel_, WM_COMMAND, MAKEWPARAM(2310, STN_CLICKED), LPARAM(GetDlgItem(panel_, 2310))); },
      [](HWND dlg) {
        EXPECT_NE(GetDlgItem(dlg, 2321), nullptr);
        char version[96] = {};
        GetDlgItemTextA(dlg, 2321, version, sizeof version);
        EXPECT_NE(std::string(version).find("Version"), std::string::npos);
        SaveWindowPicture(dlg, TestProgramFolder() + "about_box.bmp");
        Answer(dlg, IDOK);
      });
  EXPECT_EQ(about, "Vexalog について");

  const std::string detail = WithModalDialog([&] { SendMessageA(GetDlgItem(panel_, 2308), BM_CLICK, 0, 0); },
                                        [](HWND dlg) { Answer(dlg, IDCANCEL); });
  EXPECT_EQ(detail, "Detail Setup...");

  // The reference readout of trace 2: a typed 50 comes back on the readout after OK.
  const std::string reference = WithModalDialog(
      [&] { SendMessageA(plugin_, WM_COMMAND, MAKEWPARAM(1351, STN_CLICKED), LPARAM(GetDlgItem(plugin_, 1351))); },
      [](HWND dlg) {
        SetDlgItemTextA(dlg, 2002, "50");
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(2002, EN_KILLFOCUS), LPARAM(GetDlgItem(dlg, 2002)));
        Answer(dlg, IDOK);
      });
  EXPECT_EQ(reference, "Reference Value Setup...");
  EXPECT_EQ(State().traces[1].cond.referenceX100, 5000);
  EXPECT_EQ(WindowText(GetDlgItem(plugin_, 1351)), " 50.00 ");
  EXPECT_EQ(State().resultsModified, 1);
}
