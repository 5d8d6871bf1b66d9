// The Setup button of the loaded plug-in opens the analysis set-up dialog; Cancel leaves the
// trace conditions as they were, OK lays the window out for the new trace count.
#include <gmock/gmock.h>
#include "plugin_fixture.h"

using ::testing::ElementsAre;

using namespace vexatest;

namespace {

std::string g_caption;
int g_answer = IDCANCEL;

void CALLBACK AnswerDialog(HWND, UINT, UINT_PTR id, DWORD) {
  HWND dlg = vexatest::VisibleThreadDialog();
  if (!dlg) return;
  KillTimer(nullptr, id);
  char text[128] = {};
  GetWindowTextA(dlg, text, sizeof text);
  g_caption = text;
  PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(g_answer, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, g_answer)));
}

// The window's own visible style (the test owner itself is never shown).
bool Shown(HWND h) { return h && (GetWindowLongA(h, GWL_STYLE) & WS_VISIBLE); }

class SetupButtonTest : public PluginFixture {
 protected:
  void PressSetup(int answer) {
    g_caption.clear();
    g_answer = answer;
    UINT_PTR timer = SetTimer(nullptr, 0, 50, AnswerDialog);
    ModalWatchdog watchdog;
    SendMessageA(GetDlgItem(plugin_, 1020), BM_CLICK, 0, 0);
    KillTimer(nullptr, timer);
  }
};

TEST_F(SetupButtonTest, OpensTheSetupDialogAndCancelChangesNothing) {
  ASSERT_TRUE(WriteFileBytes(folder_ + "KVEXALOGX.INI", "[BIOINFO]\r\nAnalyCh=3\r\n"));
  ASSERT_TRUE(CreatePlugin());
  SetFolders();
  SendMessageA(plugin_, WM_SIZE, 0, MAKELPARAM(800, 600));
  ASSERT_NE(GetDlgItem(plugin_, 1020), nullptr);
  PressSetup(IDCANCEL);
  EXPECT_EQ(g_caption, "Analysis Setup...");
  // Three trend rows stay visible, the fourth stays hidden.
  EXPECT_TRUE(Shown(GetDlgItem(plugin_, 1102)));
  EXPECT_FALSE(Shown(GetDlgItem(plugin_, 1103)));
  PressSetup(IDOK);
  EXPECT_EQ(g_caption, "Analysis Setup...");
  EXPECT_TRUE(Shown(GetDlgItem(plugin_, 1102)));
}

// OK with a recording open sends the DC-trend pair by the rule of the open (17, 10 without a DC
// trend; 11, 16 with one), then 151, and posts 508.
TEST_F(SetupButtonTest, OkWithARecordingOpenSendsTheDcPairOfTheOpen) {
  struct Case {
    const char* ini;
    int dcAvailable;
    std::vector<unsigned> sent;
  } cases[] = {
      {"[BIOINFO]\r\nAnalyCh=1\r\n", 0, {17u, 10u, 151u}},
      {"[BIOINFO]\r\nAnalyCh=1\r\nDCTrendSw=1\r\n", 1, {11u, 16u, 151u}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteFileBytes(folder_ + "KVEXALOGX.INI", c.ini));
    ASSERT_TRUE(CreatePlugin());
    SetFolders();
    SetParam(191, 0, c.dcAvailable);
    Send(1131, 0, reinterpret_cast<LPARAM>("C:\\vexa_none\\rec.eeg"));
    Pump();
    ClearNotes();
    PressSetup(IDOK);
    Pump();
    EXPECT_THAT(SentCodes(), ::testing::ElementsAreArray(c.sent)) << c.ini;
    EXPECT_THAT(PostedCodes(), ElementsAre(508u)) << c.ini;
    DestroyWindow(plugin_);
    plugin_ = nullptr;
  }
}

}  // namespace
