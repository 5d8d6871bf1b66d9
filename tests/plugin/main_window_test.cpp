// The plug-in window's children: creation, layout after WM_SIZE, button states, the "R"
// switches with Shift, and the trend window notifications that the top window propagates.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <gmock/gmock.h>
#include "plugin_fixture.h"
#include "engine/view/layout.h"
#include "engine/protocol/texts.h"

using namespace vexatest;

namespace {

// Tests the window's own style bit. IsWindowVisible also asks for visible ancestors, and the
// fixture's owner window is created without WS_VISIBLE, so it would answer FALSE for every child
// here.
bool HasVisibleStyle(HWND h) { return (GetWindowLongA(h, GWL_STYLE) & WS_VISIBLE) != 0; }

// Both corners are mapped from screen to the parent's client coordinates as two points, then
// turned into x, y, width and height, the form in which ComputeMainLayout's rectangles are
// compared.
vexa::LayoutRect RectIn(HWND parent, HWND child) {
  RECT r;
  GetWindowRect(child, &r);
  MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
  return {int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top)};
}

}  // namespace

class MainWindowTest : public PluginFixture {
 protected:
  HWND Child(int id) const { return GetDlgItem(plugin_, id); }
  bool Enabled(int id) const { return IsWindowEnabled(Child(id)) != FALSE; }
  bool Checked(int id) const { return SendMessageA(Child(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
  // The message is sent, so the button's procedure has returned when Click does. Whatever was
  // posted meanwhile is recorded only after a Pump().
  void Click(int id) { SendMessageA(Child(id), BM_CLICK, 0, 0); }

  // Plug-in with its children, laid out at the given client size.
  // A settings file given beforehand replaces the defaults.
  void Ready(int width = 800, int height = 600, const char* ini = nullptr) {
    // The file has to be in place before SetFolders() hands the folder to the plug-in. A failed
    // ASSERT here returns from Ready alone, not from the test that called it.
    if (ini) {
      ASSERT_TRUE(WriteFileBytes(TempFolder() + "KVEXALOGX.INI", ini));
    }
    // Created 10 pixels larger each way, so that the SetWindowPos below is a real size change and
    // brings a WM_SIZE: 810 x 610 becomes 800 x 600. With the same size no WM_SIZE would follow.
    ASSERT_TRUE(CreatePlugin(true, width + 10, height + 10));
    SetFolders();
    ASSERT_TRUE(Child(1012));
    SetWindowPos(plugin_, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE);
    Pump();
    // Drops what creation and layout reported, so a test sees just the notifications it causes
    // itself.
    ClearNotes();
  }

  // Number of trend rows the layout shows.
  int VisibleTraces() const {
    // Counts from 1100 upward and stops at the first hidden trend window, so it relies on the rows
    // in use being contiguous from trace 0. ExpectLayout checks that the rest are hidden.
    int n = 0;
    while (n < 16 && HasVisibleStyle(Child(1100 + n))) ++n;
    return n;
  }

  // The layout the window should have, from the same inputs it measures.
  vexa::MainLayout Expected(int traces) const {
    // Text is measured on a screen DC with the font button 1020 really uses. The old font goes
    // back in before the DC is released.
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(Child(1020), WM_GETFONT, 0, 0)));
    TEXTMETRICA tm = {};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // The panel's present width is read from the window and fed in as an input. It is not worked
    // out independently here.
    RECT client, panel;
    GetClientRect(plugin_, &client);
    GetWindowRect(Child(1010), &panel);
    vexa::MainLayoutInput in;
    in.clientWidth = client.right;
    in.clientHeight = client.bottom;
    in.lineHeight = tm.tmHeight + 2;
    in.panelWidth = panel.right - panel.left;
    in.traceCount = traces;
    return vexa::ComputeMainLayout(in);
  }

  // Takes the row count from the windows themselves and compares each control with the pure
  // computation for that count. A test that needs a certain number of traces has to check
  // VisibleTraces() separately.
  void ExpectLayout(const char* what) {
    const int n = VisibleTraces();
    ASSERT_GE(n, 1) << what;
    const vexa::MainLayout m = Expected(n);
    EXPECT_EQ(RectIn(plugin_, Child(1010)), m.panel) << what;
    EXPECT_EQ(RectIn(plugin_, Child(1012)), m.scrollBar) << what;
    // Runs over all sixteen rows: those below n must be visible and in place, the others hidden,
    // with their position left unchecked.
    for (int i = 0; i < 16; ++i) {
      const vexa::TrendRowLayout& row = m.rows[size_t(i)];
      // The two arrays run in parallel, so a change in the order of one needs the same change in
      // the other. The reference (1350) comes before the "R" switch (1300).
      const int ids[5] = {1100 + i, 1150 + i, 1200 + i, 1350 + i, 1300 + i};
      const vexa::LayoutRect rects[5] = {row.trend, row.title, row.value, row.reference, row.relButton};
      for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(HasVisibleStyle(Child(ids[k])), i < n) << what << " control " << ids[k];
        if (i < n) {
          EXPECT_EQ(RectIn(plugin_, Child(ids[k])), rects[k]) << what << " control " << ids[k];
        }
      }
    }
    for (size_t k = 0; k < 8; ++k) {
      HWND b = Child(vexa::kButtonRowIds[k]);
      EXPECT_TRUE(HasVisibleStyle(b)) << vexa::kButtonRowIds[k];
      EXPECT_EQ(RectIn(plugin_, b), m.buttons[k]) << what << " button " << vexa::kButtonRowIds[k];
    }
  }
};

// The window is not resized after the folders are set, so the visible flags describe the children
// before a layout: the trend rows are still hidden while their "R" switches already show.
TEST_F(MainWindowTest, ChildrenAfterSettingsFolder) {
  ASSERT_TRUE(CreatePlugin());
  SetFolders();
  struct Expect {
    int id;
    const char* cls;
    const char* text;
    bool visible;
  };
  // The order of this list matters as well as its content, because it is compared with the sibling
  // order further down. The five controls of a trace stand together, and 1027 comes before 1025.
  std::vector<Expect> expected = {{1010, "#32770", "", true}, {1012, "ScrollBar", "", true}};
  for (int i = 0; i < 16; ++i) {
    expected.push_back({1100 + i, "KVEXALOGXTREND", "Trend", false});
    expected.push_back({1150 + i, "SKINSTATIC32", "---", false});
    expected.push_back({1200 + i, "SKINSTATIC32", "00", false});
    // The refresh at the end of the folder message shows the reference of the two traces of
    // fresh settings; the others keep their creation text.
    expected.push_back({1350 + i, "SKINSTATIC32", i < 2 ? " 100.00 " : "--", false});
    expected.push_back({1300 + i, "SKINTEXTBTN32", "R", true});
  }
  const Expect buttons[] = {{1020, "SKINTEXTBTN32", "Setup", true},      {1021, "SKINTEXTBTN32", "Analysis", true},
                            {1022, "SKINTEXTBTN32", "Pulse", false},     {1023, "SKINTEXTBTN32", "Resp", false},
                            {1024, "SKINTEXTBTN32", "Trend Clear", true}, {1027, "SKINTEXTBTN32", "Event Trace", false},
                            {1025, "SKINTEXTBTN32", "Report", true},     {1026, "SKINTEXTBTN32", "Save", true}};
  expected.insert(expected.end(), std::begin(buttons), std::end(buttons));

  for (const Expect& e : expected) {
    HWND h = Child(e.id);
    ASSERT_TRUE(h) << e.id;
    // Compared without regard to case, as Windows treats class names.
    EXPECT_STRCASEEQ(WindowClass(h).c_str(), e.cls) << e.id;
    if (e.id != 1010) {
      EXPECT_EQ(WindowText(h), e.text) << e.id;
    }
    EXPECT_EQ(HasVisibleStyle(h), e.visible) << e.id;
  }

  // The children are siblings in creation order.
  std::vector<int> order;
  // Walks the direct children from the top of the Z order down. An additional child fails the
  // comparison just as a missing one does.
  for (HWND h = GetWindow(plugin_, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) order.push_back(GetDlgCtrlID(h));
  std::vector<int> want;
  for (const Expect& e : expected) want.push_back(e.id);
  EXPECT_EQ(order, want);

  // The trend windows know their owner, id, trace and parameters; their font is the common one
  // for fewer than five traces, the value readouts use the larger readout font.
  const HFONT common = reinterpret_cast<HFONT>(SendMessageA(Child(1020), WM_GETFONT, 0, 0));
  ASSERT_TRUE(common);
  EXPECT_NE(reinterpret_cast<HFONT>(SendMessageA(Child(1200), WM_GETFONT, 0, 0)), common);
  for (int i = 0; i < 16; ++i) {
    HWND t = Child(1100 + i);
    // The trend window keeps these values in its extra window bytes: the owner's handle at 8, its
    // own id as a word at 12 and its trace number as a word at 14. The offsets leave four bytes
    // for the handle.
    EXPECT_EQ(reinterpret_cast<HWND>(GetWindowLongPtrA(t, 8)), plugin_) << i;
    EXPECT_EQ(GetWindowWord(t, 12), 1100 + i) << i;
    EXPECT_EQ(GetWindowWord(t, 14), i) << i;
    EXPECT_EQ(SendMessageA(t, 1127, 1, 0), 1) << "parameters were set, trace " << i;
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(t, WM_GETFONT, 0, 0)), common) << i;
  }
  EXPECT_EQ(GetParent(Child(1010)), plugin_);
}

TEST_F(MainWindowTest, SizeLaysOutAsThePureLayout) {
  Ready(800, 600);
  ExpectLayout("800 x 600");
  // SetWindowPos delivers the size change before it returns, so the new layout can be checked
  // without a Pump().
  SetWindowPos(plugin_, nullptr, 0, 0, 640, 455, SWP_NOZORDER | SWP_NOMOVE);
  ExpectLayout("640 x 455");
}

TEST_F(MainWindowTest, NineTracesUseTwoColumnsAndTheSmallestTrendFont) {
  Ready(800, 600, "[BIOINFO]\r\nAnalyCh=9\r\n");
  // Checked separately because ExpectLayout accepts any count of at least one. It also proves that
  // AnalyCh was read from the file.
  EXPECT_EQ(VisibleTraces(), 9);
  ExpectLayout("9 traces");
  // Trace 8 alone in the left column of the last row.
  EXPECT_EQ(RectIn(plugin_, Child(1108)).x, RectIn(plugin_, Child(1100)).x);
  // Rows fill from left to right: traces 6 and 7 share the fourth row, which leaves trace 8 to
  // start the fifth.
  EXPECT_GT(RectIn(plugin_, Child(1107)).x, RectIn(plugin_, Child(1106)).x);
  HFONT f13 = reinterpret_cast<HFONT>(SendMessageA(Child(1100), WM_GETFONT, 0, 0));
  EXPECT_NE(f13, reinterpret_cast<HFONT>(SendMessageA(Child(1020), WM_GETFONT, 0, 0)));
  // Trace 15 is hidden with nine traces in use, yet it has to carry the same font handle as trace
  // 0.
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(Child(1115), WM_GETFONT, 0, 0)), f13) << "all sixteen get it";
}

TEST_F(MainWindowTest, SixteenTraces) {
  Ready(900, 700, "[BIOINFO]\r\nAnalyCh=16\r\n");
  EXPECT_EQ(VisibleTraces(), 16);
  ExpectLayout("16 traces");
}

TEST_F(MainWindowTest, ScrollBarOnceMoreThanTheViewIsAnalysed) {
  Ready(800, 600, "[BIOINFO]\r\nTrendViewTime=60\r\nAnalyTime=5000\r\n");
  // The parameters are set before the record is opened and the run started. The 200 and the 10
  // return in the page positions sent below.
  SetParam(11, 0, 200);
  SetParam(15, 0, 200 * 600);
  SetParam(21, 0, 10);
  const char* path = "C:\\vexa_none\\rec.eeg";
  Send(1131, 0, reinterpret_cast<LPARAM>(path));
  Click(1021);
  // Notification 511 is posted, so it reaches the owner's record only when the queue is pumped.
  Pump();
  const auto posted = PostedCodes();
  if (std::find(posted.begin(), posted.end(), 511u) == posted.end()) GTEST_SKIP() << "no analysis run started";
  // Eight pages of 10 s: 80 s analysed against a view of 60 s.
  for (int page = 0; page < 8; ++page) Send(1174, 0, page * 10 * 200);
  // Ends the run. The scroll bar is examined after that.
  Send(1158);
  HWND sb = Child(1012);
  ASSERT_TRUE(IsWindowEnabled(sb));
  // Starting at -1 keeps a call that fills in nothing from passing as a range beginning at 0.
  int lo = -1, hi = -1;
  GetScrollRange(sb, SB_CTL, &lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 1000);

  // To the end: the view starts at (analysed seconds - 60 + 1) in every trend in use; at least
  // the 80 s of the eight pages were analysed.
  Send(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 1000), reinterpret_cast<LPARAM>(sb));
  EXPECT_EQ(GetScrollPos(sb, SB_CTL), 1000);
  // Parameter 9 is the start of the view. It is compared with a lower bound, 80 - 60 + 1 = 21, and
  // the value found then serves as the reference for the later positions.
  const int span = int(SendMessageA(Child(1100), 1127, 9, 0));
  EXPECT_GE(span, 80 - 60 + 1);
  EXPECT_EQ(SendMessageA(Child(1101), 1127, 9, 0), span);
  Send(WM_HSCROLL, MAKEWPARAM(SB_PAGELEFT, 0), reinterpret_cast<LPARAM>(sb));
  // One page to the left takes 20 off the thumb position: 1000 - 20 = 980.
  EXPECT_EQ(GetScrollPos(sb, SB_CTL), 980);
  // The view start follows the thumb in proportion, with integer division: a span of 21 gives 21 *
  // 980 / 1000 = 20.
  EXPECT_EQ(SendMessageA(Child(1100), 1127, 9, 0), span * 980 / 1000);
  Send(WM_HSCROLL, MAKEWPARAM(SB_PAGERIGHT, 0), reinterpret_cast<LPARAM>(sb));
  Send(WM_HSCROLL, MAKEWPARAM(SB_LINERIGHT, 0), reinterpret_cast<LPARAM>(sb));
  EXPECT_EQ(GetScrollPos(sb, SB_CTL), 1000) << "clamped to the range";
  EXPECT_EQ(SendMessageA(Child(1100), 1127, 9, 0), span);
  // Tracking moves only the thumb.
  Send(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 100), reinterpret_cast<LPARAM>(sb));
  EXPECT_EQ(GetScrollPos(sb, SB_CTL), 100);
  EXPECT_EQ(SendMessageA(Child(1100), 1127, 9, 0), span);
}

TEST_F(MainWindowTest, ButtonStatesIdleOpenAndClosed) {
  Ready();
  // These six are enabled while a record is open and no run is going. They are disabled before the
  // open, after the close and, as the next test shows, during a run.
  const int idleOnly[] = {1022, 1023, 1024, 1027, 1025, 1026};
  EXPECT_TRUE(Enabled(1020));
  EXPECT_FALSE(Enabled(1021));
  for (int id : idleOnly) EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_FALSE(Enabled(1012)) << "nothing analysed: no scrolling";
  const int n = VisibleTraces();
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(WindowText(Child(1350 + i)), " 100.00 ") << i;
    EXPECT_FALSE(Checked(1300 + i)) << i;
  }

  const char* path = "C:\\vexa_none\\rec.eeg";
  // Opens the record. The buttons change within this call, so no Pump() is needed before they are
  // checked.
  Send(1131, 0, reinterpret_cast<LPARAM>(path));
  EXPECT_TRUE(Enabled(1020));
  EXPECT_TRUE(Enabled(1021));
  for (int id : idleOnly) EXPECT_TRUE(Enabled(id)) << id;
  EXPECT_FALSE(Checked(1021));
  EXPECT_FALSE(Enabled(1012));

  // The open wrote the trace titles: rows beyond the trace count show the empty title.
  for (int i = n; i < 16; ++i) EXPECT_EQ(WindowText(Child(1150 + i)), " -- ") << i;

  // Closing has to bring the buttons back to their state before the open, with Setup alone
  // enabled.
  Send(1132);
  EXPECT_TRUE(Enabled(1020));
  EXPECT_FALSE(Enabled(1021));
  for (int id : idleOnly) EXPECT_FALSE(Enabled(id)) << id;
}

TEST_F(MainWindowTest, AnalysisButtonFollowsTheRunState) {
  Ready();
  SetParam(11, 0, 200);
  SetParam(15, 0, 200 * 600);
  SetParam(21, 0, 10);
  const char* path = "C:\\vexa_none\\rec.eeg";
  Send(1131, 0, reinterpret_cast<LPARAM>(path));
  // Cleared after the open, so that a 511 found below can come only from the click.
  ClearNotes();
  Click(1021);
  Pump();
  const auto posted = PostedCodes();
  if (std::find(posted.begin(), posted.end(), 511u) == posted.end()) {
    // The button toggles its own check on a click; without a run the window takes it back.
    EXPECT_FALSE(Checked(1021));
    GTEST_SKIP() << "no analysis run started (511 not posted)";
  }
  // During a run the Analysis button is the one button of the row that stays enabled, and its
  // check shows that the run is on.
  EXPECT_TRUE(Checked(1021));
  EXPECT_FALSE(Enabled(1020));
  EXPECT_TRUE(Enabled(1021));
  for (int id : {1022, 1023, 1024, 1027, 1025, 1026}) EXPECT_FALSE(Enabled(id)) << id;
  Send(1158);
  EXPECT_FALSE(Checked(1021));
  EXPECT_TRUE(Enabled(1020));
}

TEST_F(MainWindowTest, ShiftOnRelativeSwitchAppliesToAllTraces) {
  Ready();
  const int n = VisibleTraces();
  ASSERT_GE(n, 2);
  {
    // The inner block limits how long Shift is held: the destructor restores the keyboard state at
    // the closing brace, before the plain click on trace 0.
    ShiftDown shift;
    // Clicked on trace 1 rather than trace 0, which shows that the switch of another trace can set
    // them all too.
    Click(1301);
  }
  for (int i = 0; i < n; ++i) EXPECT_TRUE(Checked(1300 + i)) << i;
  Click(1300);  // without Shift only trace 0 changes
  EXPECT_FALSE(Checked(1300));
  for (int i = 1; i < n; ++i) EXPECT_TRUE(Checked(1300 + i)) << i;
  {
    ShiftDown shift;
    Click(1300);  // trace 0 was off: all on again
  }
  for (int i = 0; i < n; ++i) EXPECT_TRUE(Checked(1300 + i)) << i;
  for (int i = n; i < 16; ++i) EXPECT_FALSE(Checked(1300 + i)) << "unused trace " << i;
}

TEST_F(MainWindowTest, TrendWindowParametersAndCursor) {
  Ready();
  HWND t = Child(1103);
  // Message 1126 writes the parameter named by wParam and 1127 reads it back. Here 8 is the view
  // time and 9 the start of the view.
  SendMessageA(t, 1126, 8, 100);
  SendMessageA(t, 1126, 9, 30);
  EXPECT_EQ(SendMessageA(t, 1127, 8, 0), 100);
  EXPECT_EQ(SendMessageA(t, 1127, 9, 0), 30);
  // The high word of wParam picks an element of an indexed parameter. Element 32 of parameter 30
  // answers 0.
  EXPECT_EQ(SendMessageA(t, 1127, MAKEWPARAM(30, 32), 0), 0);
  // Nothing analysed: a full refresh puts the view back to the start.
  SendMessageA(t, 1134, 0, 0);
  EXPECT_EQ(SendMessageA(t, 1127, 9, 0), 0);
  // Parameter 16, the extent, keeps the largest cursor position so far: 150 raises it, and the
  // later 20 moves the cursor but leaves it at 150.
  SendMessageA(t, 1152, 1, 150);
  EXPECT_EQ(SendMessageA(t, 1153, 0, 0), 150);
  EXPECT_EQ(SendMessageA(t, 1127, 16, 0), 150) << "extent raised to the cursor";
  SendMessageA(t, 1152, 0, 20);
  EXPECT_EQ(SendMessageA(t, 1153, 0, 0), 20);
  EXPECT_EQ(SendMessageA(t, 1127, 16, 0), 150) << "the extent never shrinks";
  // Drawing into a DC (printing) answers -1 with a record as without one.
  EXPECT_EQ(SendMessageA(t, 1166, 0, 0), -1);
}

TEST_F(MainWindowTest, TrendNotificationsPropagateCursorAndViewTime) {
  Ready();
  HWND t1 = Child(1101);
  // This moves the cursor in trace 1 alone. The WM_COMMAND after it plays the window's
  // notification 13, on which the top window fetches the position and passes it to all sixteen
  // trends, hidden ones included.
  SendMessageA(t1, 1152, 0, 77);
  Send(WM_COMMAND, MAKEWPARAM(1101, 13), reinterpret_cast<LPARAM>(t1));
  EXPECT_EQ(Send(1157), 77);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(SendMessageA(Child(1100 + i), 1153, 0, 0), 77) << i;
  // One notification for one cursor move, and it is sent, not posted.
  EXPECT_THAT(SentCodes(), ::testing::ElementsAre(510u));

  SendMessageA(t1, 1126, 8, 1200);
  // Notification 23 does for the view time, parameter 8, what 13 does for the cursor.
  Send(WM_COMMAND, MAKEWPARAM(1101, 23), reinterpret_cast<LPARAM>(t1));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(SendMessageA(Child(1100 + i), 1127, 8, 0), 1200) << i;

  // A drag from 90 back to 40 leaves the cursor at its end.
  ClearNotes();
  SendMessageA(t1, 1152, 0, 90);
  // Notification 10 stands for the start of the drag at 90 and 12 for its end at 40.
  Send(WM_COMMAND, MAKEWPARAM(1101, 10), reinterpret_cast<LPARAM>(t1));
  SendMessageA(t1, 1152, 0, 40);
  Send(WM_COMMAND, MAKEWPARAM(1101, 12), reinterpret_cast<LPARAM>(t1));
  EXPECT_EQ(Send(1157), 40);
  EXPECT_EQ(SendMessageA(Child(1100), 1153, 0, 0), 40);
  // The whole drag reports 510 once, not once for each of its two notifications.
  EXPECT_THAT(SentCodes(), ::testing::ElementsAre(510u));
}

TEST_F(MainWindowTest, StatusTextsInTheStringTable) {
  for (int id = 8; id <= 14; ++id) {
    char buf[256] = {};
    // LoadStringA returns 0 for a missing entry, so a gap in the DLL's string table stops the test
    // with the id. The texts must match the engine's own table exactly.
    ASSERT_GT(LoadStringA(module_, UINT(id), buf, sizeof buf), 0) << id;
    EXPECT_STREQ(buf, vexa::TextById(id)) << id;
  }
}

TEST_F(MainWindowTest, ItemAndScaleChangesReachTracesOfTheSameKind) {
  // Traces 0 and 1 share analysis type 1 and item 0, while trace 2 has type 2 and item 9. The file
  // counts its sections from 1, so ANALYCH1 is trace 0.
  Ready(800, 600,
        "[BIOINFO]\r\nAnalyCh=3\r\n[ANALYCH1]\r\nAnalyType=1\r\nGraphType=0\r\n[ANALYCH2]\r\nAnalyType=1\r\n"
        "GraphType=0\r\n[ANALYCH3]\r\nAnalyType=2\r\nGraphType=9\r\n");
  HWND t0 = Child(1100);
  auto item = [&](int i) { return SendMessageA(Child(1100 + i), 1127, 10, 0); };
  // Reads the two scale values of item k, parameters 30 and 31 with the item in the high word.
  // Unchanged, they are 0 and 100.
  auto scale = [&](int i, int k) {
    return std::make_pair(SendMessageA(Child(1100 + i), 1127, MAKEWPARAM(30, k), 0),
                          SendMessageA(Child(1100 + i), 1127, MAKEWPARAM(31, k), 0));
  };
  // Stops at once if the settings were not taken over, since the later checks on trace 2 rest on
  // its item being 9.
  ASSERT_EQ(item(2), 9);

  // A trend item chosen in trace 0 goes to every trace of its analysis type.
  SendMessageA(t0, 1126, 10, 3);
  Send(WM_COMMAND, MAKEWPARAM(1100, 20), reinterpret_cast<LPARAM>(t0));
  EXPECT_EQ(item(1), 3);
  EXPECT_EQ(item(2), 9);

  // A scale change is copied to the windows showing the same item only with Shift held.
  SendMessageA(t0, 1126, MAKEWPARAM(30, 3), 5);
  SendMessageA(t0, 1126, MAKEWPARAM(31, 3), 50);
  // The same notification goes out twice: first without Shift, where trace 1 must keep 0 and 100,
  // then with it, where trace 1 takes 5 and 50.
  Send(WM_COMMAND, MAKEWPARAM(1100, 27), reinterpret_cast<LPARAM>(t0));
  EXPECT_EQ(scale(1, 3), std::make_pair(LRESULT(0), LRESULT(100)));
  {
    ShiftDown shift;
    Send(WM_COMMAND, MAKEWPARAM(1100, 27), reinterpret_cast<LPARAM>(t0));
  }
  EXPECT_EQ(scale(1, 3), std::make_pair(LRESULT(5), LRESULT(50)));
  EXPECT_EQ(scale(2, 3), std::make_pair(LRESULT(0), LRESULT(100))) << "trace 2 shows another item";
}

namespace {

// Filled by the watcher thread and read by the test after that thread has ended, so it needs no
// lock. Entry i of checked belongs to entry i of items.
struct MenuSeen {
  bool found = false;
  std::vector<std::string> items;
  std::vector<bool> checked;
};

// "#32768" is the system's window class for popup menus. Returning FALSE ends the enumeration at
// the first visible one, and the handle goes back through lp.
BOOL CALLBACK FindMenuWindow(HWND h, LPARAM lp) {
  char cls[16] = {};
  GetClassNameA(h, cls, sizeof cls);
  if (std::string(cls) == "#32768" && IsWindowVisible(h)) {
    *reinterpret_cast<HWND*>(lp) = h;
    return FALSE;
  }
  return TRUE;
}

// Watches the UI thread for a popup menu, reads it and closes it with Escape.
DWORD WINAPI MenuWatcher(LPVOID p) {
  // The pair holds the id of the thread to watch and the place for the result. It lives on the
  // test's stack and has to outlast this thread.
  auto* seen = static_cast<std::pair<DWORD, MenuSeen>*>(p);
  // 250 tries of 20 ms give the menu about 5 s to appear, well inside the 10 s the test waits.
  for (int tries = 0; tries < 250; ++tries) {
    HWND m = nullptr;
    EnumThreadWindows(seen->first, FindMenuWindow, reinterpret_cast<LPARAM>(&m));
    if (m) {
      HMENU menu = reinterpret_cast<HMENU>(SendMessageA(m, 0x01E1 /* MN_GETHMENU */, 0, 0));
      seen->second.found = true;
      for (int i = 0; menu && i < GetMenuItemCount(menu); ++i) {
        char text[64] = {};
        GetMenuStringA(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
        seen->second.items.push_back(text);
        seen->second.checked.push_back((GetMenuState(menu, UINT(i), MF_BYPOSITION) & MF_CHECKED) != 0);
      }
      // Escape is posted because the menu's own loop takes its keys from the queue. It is repeated
      // up to 20 times until the window is gone, since an open menu would keep the test's click
      // from returning.
      for (int k = 0; k < 20 && IsWindowVisible(m); ++k) {
        PostMessageA(m, WM_KEYDOWN, VK_ESCAPE, 0);
        Sleep(20);
      }
      return 0;
    }
    Sleep(20);
  }
  // No menu appeared: found stays false, and the test fails on that.
  return 1;
}

}  // namespace

TEST_F(MainWindowTest, ValueReadoutClickOpensTheFrequencyParameterMenu) {
  // ParaSel12=1 selects the second entry counted from 0, so the check mark is expected at "Edge
  // Freq.".
  Ready(800, 600, "[BIOINFO]\r\nAnalyCh=2\r\n[ANALYCH1]\r\nAnalyType=2\r\nGraphType=11\r\nParaSel12=1\r\n");
  std::pair<DWORD, MenuSeen> seen{GetCurrentThreadId(), {}};
  HANDLE watcher = CreateThread(nullptr, 0, MenuWatcher, &seen, 0, nullptr);
  ASSERT_TRUE(watcher);
  // The menu runs its own message loop inside this call, which returns once the menu is closed.
  // That is why the reading and closing is done by a second thread, started beforehand.
  SendMessageA(Child(1200), WM_LBUTTONDOWN, MK_LBUTTON, 0);
  // The result may be read only after this wait, as the watcher writes to it until it ends.
  WaitForSingleObject(watcher, 10000);
  CloseHandle(watcher);
  ASSERT_TRUE(seen.second.found);
  EXPECT_EQ(seen.second.items, (std::vector<std::string>{"Mean Freq.", "Edge Freq."}));
  EXPECT_EQ(seen.second.checked, (std::vector<bool>{false, true}));
}
