// The Save command with its dialogs from KVEXALOGX.DLL: the text output choice and the system
// save-file dialog are answered by a thread timer, the files land in a temporary folder.
#include <gtest/gtest.h>
#include <windows.h>
#include <dlgs.h>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "plugin_fixture.h"
#include "engine/protocol/host_protocol.h"
#include "engine/protocol/texts.h"
#include "engine/results/store_access.h"

// The command itself (linked from the plug-in's modules), with the module, placement and
// notification given by the test.
#include "export/save_command.h"

using namespace vexatest;

namespace {

// What the timer does with each new dialog, in order; a dialog that shows up when no step is
// left is cancelled and counted, so that a wrong extra dialog fails the test instead of hanging.
std::vector<std::function<void(HWND)>> g_steps;
// Index of the next step to run. After a session it also equals the number of dialogs that were
// answered by a step, which the cancel test compares with its expected count.
size_t g_next = 0;
int g_unexpected = 0;
// Dialogs already dealt with. A dialog stays open over several ticks, so without this list it
// would use up the steps meant for its successors. A test with several sessions clears the list,
// because Windows may give a new dialog the handle of a destroyed one.
std::vector<HWND> g_seen;
std::vector<unsigned> g_notes;
std::vector<std::pair<HWND, HWND>> g_placed;

// "#32770" is the window class of standard Windows dialogs, so this finds the plug-in's own dialog
// as well as the system file dialog and its prompt. A dialog still hidden is skipped and picked up
// by a later tick.
BOOL CALLBACK CollectDialogs(HWND h, LPARAM lp) {
  char cls[32] = {};
  GetClassNameA(h, cls, sizeof cls);
  if (std::strcmp(cls, "#32770") == 0 && IsWindowVisible(h)) reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
  return TRUE;
}

// Handles at most one new dialog per tick. The dialogs run modally on this thread, and their
// message loops are what deliver these ticks.
void CALLBACK StepTimer(HWND, UINT, UINT_PTR, DWORD) {
  std::vector<HWND> open;
  EnumThreadWindows(GetCurrentThreadId(), CollectDialogs, reinterpret_cast<LPARAM>(&open));
  for (HWND h : open) {
    bool seen = false;
    for (HWND s : g_seen) seen = seen || s == h;
    if (seen) continue;
    // Marked before the step runs, and the index below moves on before the call, so a tick nested
    // inside a step cannot handle the same dialog or run the same step twice.
    g_seen.push_back(h);
    if (g_next < g_steps.size()) {
      g_steps[g_next++](h);
    } else {
      ++g_unexpected;
      PostMessageA(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
    // The list of open windows may be stale once a step has acted, so the remaining dialogs wait
    // for the next tick.
    return;
  }
}

// Gives an empty string for a null handle, so a missing control shows up as a failed text
// comparison. Text beyond 255 bytes is cut off.
std::string Text(HWND h) {
  char buf[256] = {};
  if (h) GetWindowTextA(h, buf, sizeof buf);
  return buf;
}
bool Checked(HWND dlg, int id) { return IsDlgButtonChecked(dlg, id) == BST_CHECKED; }
// Sent, not posted: the check box has changed by the time this returns, so a following button
// press sees the new state.
void Click(HWND dlg, int id) { SendMessageA(GetDlgItem(dlg, id), BM_CLICK, 0, 0); }
// Posted, so the step returns before the dialog reacts. A sent OK could open the replace prompt
// inside the timer callback and hold it there.
void Post(HWND dlg, int id) { PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dlg, id))); }
// The file name field is a combo box (cmb13) in some styles of the system dialog and a plain edit
// (edt1) in others.
HWND NameBox(HWND dlg) {
  HWND b = GetDlgItem(dlg, cmb13);
  return b ? b : GetDlgItem(dlg, edt1);
}

void RecordNotify(HWND, uint16_t code, bool) { g_notes.push_back(code); }
void RecordPlace(HWND dialog, HWND parent) { g_placed.emplace_back(dialog, parent); }

// Snapshot of the choice dialog, taken while it is open, since its controls are gone when the test
// checks them after the modal call.
struct ChoiceView {
  std::string caption, report, event, trend, save, cancel;
  bool reportOn = false, eventOn = false, trendOn = false;
};

ChoiceView Look(HWND dlg) {
  ChoiceView v;
  v.caption = Text(dlg);
  v.report = Text(GetDlgItem(dlg, 1200));
  v.event = Text(GetDlgItem(dlg, 1202));
  v.trend = Text(GetDlgItem(dlg, 1201));
  v.save = Text(GetDlgItem(dlg, IDOK));
  v.cancel = Text(GetDlgItem(dlg, IDCANCEL));
  v.reportOn = Checked(dlg, 1200);
  v.eventOn = Checked(dlg, 1202);
  v.trendOn = Checked(dlg, 1201);
  return v;
}

// Slots are four-byte floats at byte offset slot * 4. For epoch 2, slot 9, the value lands at 2 *
// 128 + 36 = 292 in the store.
void SetSlot(uint8_t* rec, int slot, float v) { std::memcpy(rec + slot * 4, &v, 4); }

}  // namespace

// Runs the linked command directly on a hand-made PluginState, without a plug-in window. The DLL
// is loaded to supply the module handle passed on by Hooks.
class SaveCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryA("KVEXALOGX.DLL");
    ASSERT_TRUE(module_);
    owner_ = CreateWindowExA(0, "STATIC", "owner", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(owner_);
    folder_ = MakeTempFolder("save");
    // These globals outlive a test, so leftovers of the previous one would shift the steps or hide
    // new dialogs.
    g_steps.clear();
    g_next = 0;
    g_unexpected = 0;
    g_seen.clear();
    g_notes.clear();
    g_placed.clear();
    s_ = std::make_unique<vexa::PluginState>();
    // One heart-rate trace over three analysed epochs.
    s_->recordingOpen = 1;
    s_->traceCount() = 1;
    // Five seconds per epoch: the third epoch starts at 0:00:10, the time expected in the trend
    // file.
    s_->cond.analysisUnitMs = 5000;
    s_->analysedEpochEnd = 3;
    s_->traces[0].run.slotIndex = 0;
    s_->traces[0].cond.analysisType = 3;
    s_->traces[0].cond.trendItem = 1;
    vexa::CopyText(s_->traces[0].cond.channelLabel, "ECG");
    uint8_t* store = vexa::StoreAllocate(s_->trendStore, 3 * 128);
    // Epochs 0, 1 and 2 get the rates 60, 61 and 62.
    for (int e = 0; e < 3; ++e) SetSlot(store + e * 128, 9, 60.0f + float(e));
  }
  // Also runs when an assertion in SetUp failed, hence the null checks. Clearing the steps drops
  // lambdas that hold references to locals of the finished test.
  void TearDown() override {
    g_steps.clear();
    if (owner_) DestroyWindow(owner_);
    if (module_) FreeLibrary(module_);
    RemoveTempFolders();
  }

  vexa::SaveCommandHooks Hooks() const { return vexa::SaveCommandHooks{module_, RecordPlace, RecordNotify}; }
  // The timer must be set before the call, which blocks until the dialog ends. The result is 1
  // after Save and 2 after a cancel or close. g_next and g_seen are not reset here, so a test that
  // calls this repeatedly must do it.
  int Choose(std::vector<std::function<void(HWND)>> steps) {
    g_steps = std::move(steps);
    const UINT_PTR t = SetTimer(nullptr, 0, 20, StepTimer);
    ModalWatchdog watchdog;
    const int r = vexa::RunTextOutputsDialog(Hooks(), owner_, *s_);
    KillTimer(nullptr, t);
    return r;
  }
  void Save(std::vector<std::function<void(HWND)>> steps) {
    g_steps = std::move(steps);
    const UINT_PTR t = SetTimer(nullptr, 0, 20, StepTimer);
    ModalWatchdog watchdog;
    vexa::RunSaveCommand(Hooks(), owner_, *s_);
    KillTimer(nullptr, t);
  }
  // The file dialog step: remembers what it showed, types a name and presses OK.
  std::function<void(HWND)> TypeName(const std::string& path) {
    // The path is captured by value because the step runs later, when the caller's string may be
    // gone. The name is read before it is replaced, so shownName_ holds what the dialog proposed.
    return [this, path](HWND dlg) {
      fileCaption_ = Text(dlg);
      shownName_ = Text(NameBox(dlg));
      SetWindowTextA(NameBox(dlg), path.c_str());
      Post(dlg, IDOK);
    };
  }
  void SetSwitches(uint16_t report, uint16_t event, uint16_t trend) {
    s_->detectorCond.pulse.reportTableSw = report;
    s_->detectorCond.pulse.eventTableSw = event;
    s_->detectorCond.pulse.trendGraphSw = trend;
  }
  std::vector<uint16_t> Switches() const {
    const auto& p = s_->detectorCond.pulse;
    return {p.reportTableSw, p.eventTableSw, p.trendGraphSw};
  }

  HMODULE module_ = nullptr;
  HWND owner_ = nullptr;
  std::string folder_;
  std::unique_ptr<vexa::PluginState> s_;
  std::string fileCaption_, shownName_;
};

TEST_F(SaveCommandTest, ChoiceShowsTheSwitchesAndCancelOrCloseKeepsThem) {
  for (bool close : {false, true}) {
    SetSwitches(1, 0, 1);
    g_seen.clear();
    g_next = 0;
    g_placed.clear();
    ChoiceView v;
    // Both boxes are toggled after the snapshot. Had the cancelled dialog stored them, the
    // switches would read 0, 1, 1 instead of 1, 0, 1.
    const int r = Choose({[&](HWND dlg) {
      v = Look(dlg);
      Click(dlg, 1200);
      Click(dlg, 1202);
      if (close) PostMessageA(dlg, WM_CLOSE, 0, 0);
      else Post(dlg, IDCANCEL);
    }});
    EXPECT_EQ(r, 2) << close;
    EXPECT_EQ(Switches(), (std::vector<uint16_t>{1, 0, 1})) << "a cancelled choice changes nothing";
    EXPECT_EQ(v.caption, "テキスト出力の選択");
    EXPECT_EQ(v.report, "脈波低下集計レポート（睡眠段階分類）");
    EXPECT_EQ(v.event, "脈波低下イベント詳細データ");
    EXPECT_EQ(v.trend, "トレンドグラフ");
    EXPECT_EQ(v.save, "保存");
    EXPECT_EQ(v.cancel, "ｷｬﾝｾﾙ");
    EXPECT_TRUE(v.reportOn);
    EXPECT_FALSE(v.eventOn);
    EXPECT_TRUE(v.trendOn);
    ASSERT_EQ(g_placed.size(), 1u);
    EXPECT_EQ(g_placed[0].second, owner_) << "placed over the plug-in window";
  }
}

TEST_F(SaveCommandTest, ChoiceSaveStoresTheClickedSwitches) {
  SetSwitches(1, 0, 1);
  const int r = Choose({[](HWND dlg) {
    Click(dlg, 1200);
    Click(dlg, 1202);
    Post(dlg, IDOK);
  }});
  EXPECT_EQ(r, 1);
  EXPECT_EQ(Switches(), (std::vector<uint16_t>{0, 1, 1}));
}

TEST_F(SaveCommandTest, SaveWritesTheTrendFileBesideTheChosenNameAndReportsSuccess) {
  SetSwitches(1, 1, 1);
  const std::string chosen = folder_ + "NIGHT1.CSV";
  // The chosen name serves as a stem: NIGHT1.CSV leads to NIGHT1-TREND.CSV. All three outputs are
  // on, but the state holds just a heart-rate trace, so no pulse report appears.
  Save({[](HWND dlg) { Post(dlg, IDOK); }, TypeName(chosen)});
  EXPECT_EQ(g_unexpected, 0);
  EXPECT_EQ(fileCaption_, "CSV File Select");
  EXPECT_EQ(shownName_, "") << "no earlier choice: the dialog starts without a name";
  const std::string csv = ReadFileBytes(folder_ + "NIGHT1-TREND.CSV");
  ASSERT_FALSE(csv.empty());
  EXPECT_EQ(csv.substr(0, 20), "Vexalog Epoch Data\r\n");
  // Epoch index 2 is written as number 3, starts at 2 * 5 s and carries the rate 62.
  EXPECT_NE(csv.find("\r\n3,0:00:10,0:00:10,0,62.00,\r\n"), std::string::npos) << csv;
  EXPECT_FALSE(PathExists(folder_ + "NIGHT1.CSV")) << "the chosen name itself is not written";
  EXPECT_FALSE(PathExists(folder_ + "NIGHT1-PLSREPORT1.CSV")) << "no pulse trace, no pulse file";
  EXPECT_STREQ(s_->csvFilePath, chosen.c_str());
  EXPECT_STREQ(s_->messageText, vexa::TextById(vexa::kTextCsvSaved));
  EXPECT_EQ(g_notes, (std::vector<unsigned>{541}));
}

TEST_F(SaveCommandTest, NothingSelectedReportsTheFailureAndKeepsTheNewChoice) {
  SetSwitches(1, 1, 1);
  const std::string chosen = folder_ + "NONE.CSV";
  Save({[](HWND dlg) {
          Click(dlg, 1200);
          Click(dlg, 1202);
          Click(dlg, 1201);
          Post(dlg, IDOK);
        },
        TypeName(chosen)});
  EXPECT_EQ(g_unexpected, 0);
  EXPECT_FALSE(PathExists(folder_ + "NONE-TREND.CSV"));
  EXPECT_STREQ(s_->messageText, vexa::TextById(vexa::kTextCsvFailed));
  EXPECT_EQ(g_notes, (std::vector<unsigned>{542}));
  // The cleared switches stay stored although the save failed; the failure does not roll the
  // choice back.
  EXPECT_EQ(Switches(), (std::vector<uint16_t>{0, 0, 0}));
}

TEST_F(SaveCommandTest, NoAnalysedEpochWritesTheHeadingsWithoutAMessage) {
  s_->analysedEpochEnd = 0;
  Save({[](HWND dlg) { Post(dlg, IDOK); }, TypeName(folder_ + "EMPTY.CSV")});
  const std::string csv = ReadFileBytes(folder_ + "EMPTY-TREND.CSV");
  // Five line ends are the headings alone; a data row would add a sixth. The switches keep their
  // PluginState defaults here, so this test depends on the trend output being on by default.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 5) << csv;
  EXPECT_TRUE(g_notes.empty());
}

TEST_F(SaveCommandTest, CancelledDialogsAndAClosedRecordingEndSilently) {
  struct Case {
    const char* what;
    bool open;
    bool cancelChoice;
    size_t dialogs;  // dialogs that must have appeared
  };
  // With the recording closed the choice dialog still appears and is confirmed, but the command
  // ends before the file dialog, hence one dialog.
  const Case cases[] = {
      {"cancelled choice", true, true, 1},
      {"recording not open", false, false, 1},
      {"cancelled file dialog", true, false, 2},
  };
  // A path set beforehand shows whether a cancelled run overwrites the last choice or exports
  // under its name.
  vexa::CopyText(s_->csvFilePath, (folder_ + "OLD.CSV").c_str());
  for (const Case& c : cases) {
    SetSwitches(1, 1, 1);
    s_->recordingOpen = c.open ? 1 : 0;
    g_seen.clear();
    g_next = 0;
    g_unexpected = 0;
    Save({[&](HWND dlg) { Post(dlg, c.cancelChoice ? IDCANCEL : IDOK); },
          [](HWND dlg) { Post(dlg, IDCANCEL); }});
    EXPECT_EQ(g_next, c.dialogs) << c.what;
    EXPECT_EQ(g_unexpected, 0) << c.what;
    EXPECT_TRUE(g_notes.empty()) << c.what;
    EXPECT_STREQ(s_->csvFilePath, (folder_ + "OLD.CSV").c_str()) << c.what;
    EXPECT_FALSE(PathExists(folder_ + "OLD-TREND.CSV")) << c.what;
  }
}

TEST_F(SaveCommandTest, FileDialogStartsAtTheLastChosenFile) {
  const std::string old = folder_ + "OLD.CSV";
  vexa::CopyText(s_->csvFilePath, old.c_str());
  Save({[](HWND dlg) { Post(dlg, IDOK); }, TypeName(folder_ + "NEW.CSV")});
  // Searches for the file name alone, so the test holds whether or not the box also shows the
  // folder.
  EXPECT_NE(shownName_.find("OLD.CSV"), std::string::npos) << shownName_;
  EXPECT_TRUE(PathExists(folder_ + "NEW-TREND.CSV"));
  EXPECT_STREQ(s_->csvFilePath, (folder_ + "NEW.CSV").c_str());
}

TEST_F(SaveCommandTest, AnExistingChosenFileIsConfirmedAndOldExportsAreReplaced) {
  const std::string chosen = folder_ + "AGAIN.CSV";
  ASSERT_TRUE(WriteFileBytes(chosen, "x"));
  // Much longer than the new three-epoch export, so writing over it without truncation would leave
  // a tail of z characters.
  ASSERT_TRUE(WriteFileBytes(folder_ + "AGAIN-TREND.CSV", std::string(20000, 'z')));
  bool prompted = false;
  // The third step answers the replace prompt, recognised by its Yes button. Without a prompt the
  // step would not run and prompted would stay false.
  Save({[](HWND dlg) { Post(dlg, IDOK); }, TypeName(chosen), [&](HWND dlg) {
          prompted = GetDlgItem(dlg, IDYES) != nullptr;
          Post(dlg, IDYES);
        }});
  EXPECT_TRUE(prompted) << "the dialog asks before an existing file is chosen";
  EXPECT_EQ(g_unexpected, 0);
  const std::string csv = ReadFileBytes(folder_ + "AGAIN-TREND.CSV");
  EXPECT_EQ(csv.substr(0, 20), "Vexalog Epoch Data\r\n");
  EXPECT_EQ(csv.find('z'), std::string::npos) << "the old export is replaced, not overwritten in part";
  EXPECT_EQ(g_notes, (std::vector<unsigned>{541}));
}
