// The demodulation band set-up dialog on its own, with its template from KVEXALOGX.DLL, driven
// by a thread timer that finds the dialog, edits its controls as the user would and ends it.
#include <gtest/gtest.h>
#include "plugin_fixture.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/protocol/host_protocol.h"

// The dialog code itself, called with the DLL's templates instead of the module-bound entry point.
#include "settings/cdm_band_dialog.h"

namespace {

// The timer callback takes no user data, so the test's script reaches it through this global. Run
// sets it, and TearDown clears it because the stored lambda refers to locals of a test that has
// ended.
std::function<void(HWND)> g_drive;  // what the timer does with the dialog once it is up

// Thread timer callback, dispatched by the dialog's own modal message loop. While no dialog is
// visible it returns and waits for the next tick. Once one is up, the timer is killed before the
// script starts, so a later tick cannot run the script a second time.
void CALLBACK DriveTimer(HWND, UINT, UINT_PTR id, DWORD) {
  HWND dlg = vexatest::VisibleThreadDialog();
  if (!dlg) return;
  KillTimer(nullptr, id);
  g_drive(dlg);
}

std::string Text(HWND dlg, int id) {
  char buf[128] = {};
  GetDlgItemTextA(dlg, id, buf, sizeof buf);
  return buf;
}

// Types into an edit and leaves it, as the user does (the edit reports EN_KILLFOCUS).
void Enter(HWND dlg, int id, const char* text) {
  // Setting the text from code moves no focus, so the kill-focus notification that makes the
  // dialog read the edit has to be sent by hand.
  SetDlgItemTextA(dlg, id, text);
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), LPARAM(GetDlgItem(dlg, id)));
}

// Picks a combo entry, as the user does (the combo reports CBN_SELCHANGE).
void Pick(HWND dlg, int id, int index) {
  // CB_SETCURSEL changes the selection without notifying the parent, hence the explicit
  // CBN_SELCHANGE that follows.
  SendDlgItemMessageA(dlg, id, CB_SETCURSEL, WPARAM(index), 0);
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(GetDlgItem(dlg, id)));
}

// BM_CLICK is sent, not posted: the dialog has handled the click by the time this returns, so a
// script can read the result on its next line.
void Press(HWND dlg, int id) { SendMessageA(GetDlgItem(dlg, id), BM_CLICK, 0, 0); }

std::vector<std::string> ComboTexts(HWND dlg, int id) {
  std::vector<std::string> t;
  const int n = int(SendDlgItemMessageA(dlg, id, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char buf[64] = {};
    // CB_GETLBTEXT takes no buffer size, so an entry must fit in 63 characters and its terminator.
    SendDlgItemMessageA(dlg, id, CB_GETLBTEXT, WPARAM(i), LPARAM(buf));
    t.push_back(buf);
  }
  return t;
}

int Selection(HWND dlg, int id) { return int(SendDlgItemMessageA(dlg, id, CB_GETCURSEL, 0, 0)); }
bool Enabled(HWND dlg, int id) { return IsWindowEnabled(GetDlgItem(dlg, id)) != FALSE; }

// Compares the raw bytes of the parts the dialog edits: the bands, the mode of each table and the
// HRV settings. Other members of the state are not looked at.
bool SameBands(const vexa::PluginState& a, const vexa::PluginState& b) {
  return std::memcmp(a.cdmBands, b.cdmBands, sizeof a.cdmBands) == 0 &&
         std::memcmp(a.cdmDivTrendSw, b.cdmDivTrendSw, sizeof a.cdmDivTrendSw) == 0 &&
         std::memcmp(&a.hrv, &b.hrv, sizeof a.hrv) == 0;
}

}  // namespace

class CdmBandDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryA("KVEXALOGX.DLL");
    ASSERT_TRUE(module_);
    owner_ = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                             nullptr, nullptr);
    state_ = std::make_unique<vexa::PluginState>();
    // Band 0 of table index 1 is the one the tests edit. Frequencies are kept in thousandths of a
    // hertz: 8000 shows as "8.000" and 200 as "0.200".
    vexa::CdmBand& b = state_->cdmBands[1][0];
    b.enable = 1;
    b.centre = 8000;
    b.width = 200;
    b.divBand = 4;
    vexa::CopyText(b.label, "alpha");
    // Disabled but marked as shown, so that OK has a show flag to clear.
    state_->cdmBands[1][3].enable = 0;
    state_->cdmBands[1][3].show = 1;
    state_->cdmDivTrendSw[1] = 1;
    // Copied after the changes above, so the cancel test compares with these values and not with
    // the defaults.
    before_ = std::make_unique<vexa::PluginState>(*state_);
  }
  // gtest runs this even when an assertion in SetUp fails, so either handle may still be null.
  void TearDown() override {
    g_drive = nullptr;
    if (owner_) DestroyWindow(owner_);
    if (module_) FreeLibrary(module_);
  }

  // The timer has to be started first, because the dialog call blocks in its modal loop until the
  // script ends the dialog. Every script must therefore finish by pressing OK or Cancel.
  int Run(int table, std::function<void(HWND)> drive) {
    g_drive = std::move(drive);
    SetTimer(nullptr, 0, 20, DriveTimer);
    vexatest::ModalWatchdog watchdog;
    return vexa::RunCdmBandDialogFrom(module_, owner_, *state_, table, nullptr);
  }

  HMODULE module_ = nullptr;
  HWND owner_ = nullptr;
  std::unique_ptr<vexa::PluginState> state_, before_;
};

TEST_F(CdmBandDialogTest, ShowsTheTableAndTheHrvBands) {
  std::string caption, name, centre, width, lfMin, hfMax;
  std::vector<std::string> tables, modes, sub, baseTimes;
  int tableSel = -1, subSel = -1, baseSel = -1;
  bool subOn = false, hrvSubOn = true;
  // The script only collects values and the checks follow after the dialog has closed. A fatal
  // assertion in here would return before the Cancel press and leave the modal loop running.
  const int r = Run(1, [&](HWND dlg) {
    char buf[64] = {};
    GetWindowTextA(dlg, buf, sizeof buf);
    caption = buf;
    tables = ComboTexts(dlg, 260);
    tableSel = Selection(dlg, 260);
    modes = ComboTexts(dlg, 2231);
    name = Text(dlg, 1100);
    centre = Text(dlg, 1180);
    width = Text(dlg, 1190);
    sub = ComboTexts(dlg, 2240);
    subSel = Selection(dlg, 2240);
    subOn = Enabled(dlg, 2240);
    hrvSubOn = Enabled(dlg, 2248);
    lfMin = Text(dlg, 2420);
    hfMax = Text(dlg, 2423);
    baseTimes = ComboTexts(dlg, 2436);
    baseSel = Selection(dlg, 2436);
    Press(dlg, IDCANCEL);
  });
  EXPECT_EQ(r, IDCANCEL);
  EXPECT_EQ(caption, "CDM Band Setup");
  EXPECT_EQ(tables, (std::vector<std::string>{" CDM1 ", " CDM2 ", " CDM3 ", " CDM4 "}));
  EXPECT_EQ(tableSel, 1);
  EXPECT_EQ(modes, (std::vector<std::string>{" OFF ", " 平均 ", " 積分 "}));
  EXPECT_EQ(name, "alpha");
  EXPECT_EQ(centre, "8.000");
  EXPECT_EQ(width, "0.200");
  ASSERT_EQ(sub.size(), 40u);  // OFF, 2..40 sub-bands of at least 5 mHz
  // Entry 0 is OFF and entry i stands for i + 1 sub-bands, so entry 3 means 4 sub-bands of 200 / 4
  // = 50 mHz.
  EXPECT_EQ(sub[3], "0.050");
  EXPECT_EQ(subSel, 3) << "4 sub-bands";
  EXPECT_TRUE(subOn) << "table mode is average";
  EXPECT_FALSE(hrvSubOn) << "HRV mode is OFF";
  EXPECT_EQ(lfMin, "0.040");
  EXPECT_EQ(hfMax, "0.400");
  ASSERT_EQ(baseTimes.size(), 10u);
  EXPECT_EQ(baseTimes[0], "  20");
  EXPECT_EQ(baseSel, 6) << "120 s";
}

TEST_F(CdmBandDialogTest, EditsActLiveAndCancelRestoresTheCopy) {
  vexa::CdmBand live{};
  uint16_t liveMode = 0, liveHrvMode = 0;
  int32_t liveLf = 0, liveBase = 0;
  bool hrvSubOn = false;
  std::vector<std::string> narrow;
  const int r = Run(1, [&](HWND dlg) {
    Enter(dlg, 1180, "10");
    Enter(dlg, 1190, "0.01");
    // Read after the width edit to see the list rebuilt. With sub-bands of at least 5 mHz, a 10
    // mHz width leaves room for two (10 / 2 = 5), while four would be 2.5 mHz each.
    narrow = ComboTexts(dlg, 2240);
    Press(dlg, 1108);  // band 1 off
    Enter(dlg, 1100, "beta");
    Pick(dlg, 2230, 2);
    Enter(dlg, 2420, "0.05");
    Pick(dlg, 2231, 1);
    hrvSubOn = Enabled(dlg, 2248);
    Pick(dlg, 2436, 0);
    Pick(dlg, 260, 3);  // another table; the edits of table 2 stay
    // The live values must be copied before Cancel, which puts the old ones back.
    live = state_->cdmBands[1][0];
    liveMode = state_->cdmDivTrendSw[1];
    liveLf = state_->hrv.lfMinFreq;
    liveHrvMode = state_->hrv.hrCdmDivTrendSw;
    liveBase = state_->hrv.rrTrendBaseTime;
    Press(dlg, IDCANCEL);
  });
  EXPECT_EQ(r, IDCANCEL);
  // While the dialog was open the settings followed the edits.
  EXPECT_EQ(live.centre, 10000);
  EXPECT_EQ(live.width, 10);
  EXPECT_EQ(live.divBand, 0) << "4 sub-bands no longer fit 10 mHz";
  EXPECT_EQ(narrow, (std::vector<std::string>{" OFF ", "0.005"}));
  EXPECT_EQ(live.enable, 0);
  EXPECT_STREQ(live.label, "beta");
  EXPECT_EQ(liveMode, 2);
  EXPECT_EQ(liveLf, 50);
  EXPECT_EQ(liveHrvMode, 1);
  EXPECT_TRUE(hrvSubOn);
  // Entry 0 of the list reads "  20": the setting holds the seconds, not the entry's index.
  EXPECT_EQ(liveBase, 20);
  // Cancel gave everything back.
  EXPECT_TRUE(SameBands(*state_, *before_));
}

TEST_F(CdmBandDialogTest, OutOfRangeEditsKeepTheOldValueAndOkSetsShowFlags) {
  std::string centre, width, lfMax;
  const int r = Run(1, [&](HWND dlg) {
    Enter(dlg, 1180, "5000.5");  // above 5000 Hz
    centre = Text(dlg, 1180);
    // The limit itself is refused: 16 Hz is exactly twice 8 Hz. This also relies on the centre
    // edit above having been rejected, since twice 5000.5 Hz would let 16 pass.
    Enter(dlg, 1190, "16");      // not below twice the centre (8 Hz)
    width = Text(dlg, 1190);
    Enter(dlg, 2421, "60");      // above 50 Hz
    lfMax = Text(dlg, 2421);
    Press(dlg, IDOK);
  });
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(centre, "8.000");
  EXPECT_EQ(width, "0.200");
  EXPECT_EQ(lfMax, "0.150");
  const vexa::CdmBand& b = state_->cdmBands[1][0];
  EXPECT_EQ(b.centre, 8000);
  EXPECT_EQ(b.width, 200);
  EXPECT_EQ(state_->hrv.lfMaxFreq, 150);
  EXPECT_EQ(b.show, 1);
  EXPECT_EQ(b.color, 1);
  EXPECT_EQ(state_->cdmBands[1][3].show, 0) << "disabled band hidden";
}
