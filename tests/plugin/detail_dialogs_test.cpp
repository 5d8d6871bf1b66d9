// The detail set-up and reference value dialogs with their templates from KVEXALOGX.DLL,
// driven by a thread timer that finds the dialog, edits it and presses its buttons.
#include <gtest/gtest.h>
#include "plugin_fixture.h"
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include "engine/analysis/trend_store.h"
#include "engine/model/analysis_type.h"

// The dialogs called with the DLL's templates instead of the module-bound entry points.
#include "resources/panel_res.h"
#include "settings/detail_dialogs.h"

namespace {

// Shared with CountBeep, which stands in for the real beep through the hooks. SetUp sets it back
// to zero for each test.
int g_beeps = 0;

void CountBeep() { ++g_beeps; }

std::string Text(HWND dlg, int id) {
  char buf[128] = {};
  GetDlgItemTextA(dlg, id, buf, sizeof buf);
  return buf;
}
// Gives -1 when nothing is selected, which Selected below turns into an empty string.
int Selection(HWND dlg, int id) { return int(SendDlgItemMessageA(dlg, id, CB_GETCURSEL, 0, 0)); }
std::string Selected(HWND dlg, int id) {
  char buf[64] = {};
  const int i = Selection(dlg, id);
  if (i >= 0) SendDlgItemMessageA(dlg, id, CB_GETLBTEXT, WPARAM(i), LPARAM(buf));
  return buf;
}
// Setting the selection by message does not make the combo box notify its parent. The change
// notification is sent by hand, as the dialog would get it after a choice by the user.
void Pick(HWND dlg, int id, int index) {
  SendDlgItemMessageA(dlg, id, CB_SETCURSEL, WPARAM(index), 0);
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(GetDlgItem(dlg, id)));
}
// The click is sent, so a refusal, a toggle or the closing of the dialog has happened when this
// returns.
void Press(HWND dlg, int id) { SendMessageA(GetDlgItem(dlg, id), BM_CLICK, 0, 0); }
// Types a value into the reference edit and lets it lose the focus.
void Type(HWND dlg, const char* text) {
  SetDlgItemTextA(dlg, IDC_REF_VALUE, text);
  // Setting the text moves no focus, so the notification is sent by hand. The dialog checks the
  // value while handling it, and the text read next is already the accepted or restored one.
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDC_REF_VALUE, EN_KILLFOCUS), LPARAM(GetDlgItem(dlg, IDC_REF_VALUE)));
}

}  // namespace

// Holds a plug-in state that the dialogs edit directly, with the beep replaced by a counter.
// Detail and Reference each open one dialog, run the given function on it and return the dialog's
// result; the tests then look at the state.
class DetailDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryA("KVEXALOGX.DLL");
    ASSERT_TRUE(module_);
    s_ = std::make_unique<vexa::PluginState>();
    // The values chosen here have entries in the dialog's lists, so it opens with a selection in
    // each: 700, for instance, appears as 0.70, and 8 as 1/ 8.
    s_->refreshPages = 3;
    s_->autoLinkMeas = 1;
    s_->detectorCond.resp.autoRespInterval = 700;
    s_->detectorCond.resp.autoRespTopDiv = 8;
    s_->detectorCond.resp.autoRespBottomDiv = 200;
    s_->detectorCond.resp.respAnalyFreq = 20;
    hooks_.beep = CountBeep;
    g_beeps = 0;
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }
  int Detail(std::function<void(HWND)> drive) {
    int r = 0;
    // The result comes out through r, since the dialog runs inside the callable handed to the
    // helper. The drive function is moved in and runs while this call blocks.
    vexatest::WithModalDialog([&] { r = vexa::RunDetailSetupDialogFrom(module_, nullptr, *s_, hooks_); }, std::move(drive));
    return r;
  }
  int Reference(int trace, std::function<void(HWND)> drive) {
    int r = 0;
    vexatest::WithModalDialog([&] { r = vexa::RunReferenceValueDialogFrom(module_, nullptr, *s_, trace, hooks_); },
                              std::move(drive));
    return r;
  }
  // Three Amp traces with values at 12 s (epoch 2 of 5 s).
  void WithCursorValues() {
    s_->recordingOpen = 1;
    s_->baseRate = 100;
    s_->pageSeconds = 30;
    s_->recordSamples = 600 * 100;
    s_->cond.analysisUnitMs = 5000;
    s_->cond.traceCount = 3;
    for (int t = 0; t < 3; ++t) {
      s_->traces[t].cond.analysisType = vexa::kTypeAmp;
      s_->traces[t].cond.trendItem = 0;
    }
    vexa::AllocateTrendStore(*s_);
    s_->cursorSeconds = 12;
    vexa::StoreRecord(*s_, 2, 0)->Slot(8) = 83.4512f;
    // A stored 0 stands for no value, so this trace must keep its old reference value when the
    // cursor values are taken.
    vexa::StoreRecord(*s_, 2, 1)->Slot(8) = 0.0f;
    vexa::StoreRecord(*s_, 2, 2)->Slot(8) = 7.019f;
    // Gives every trace its own number, traces beyond the three in use included, so that a value
    // left alone, changed or swapped with another can be told apart.
    for (int t = 0; t < vexa::kMaxTraces; ++t) s_->traces[t].cond.referenceX100 = 10000 + t;
  }

  HMODULE module_ = nullptr;
  std::unique_ptr<vexa::PluginState> s_;
  vexa::DetailDialogHooks hooks_;
};

TEST_F(DetailDialogsTest, DetailOpensWithTheFieldsAndOkStoresTheChoices) {
  std::string caption, interval, top, bottom, freq, refresh;
  bool respShown = false;
  UINT link = 0;
  const int r = Detail([&](HWND dlg) {
    char buf[64] = {};
    GetWindowTextA(dlg, buf, sizeof buf);
    caption = buf;
    refresh = Selected(dlg, IDC_DETAIL_REFRESH);
    interval = Selected(dlg, IDC_DETAIL_INTERVAL);
    top = Selected(dlg, IDC_DETAIL_TOP);
    bottom = Selected(dlg, IDC_DETAIL_BOTTOM);
    freq = Selected(dlg, IDC_DETAIL_FREQ);
    respShown = IsWindowVisible(GetDlgItem(dlg, IDC_DETAIL_INTERVAL)) && IsWindowVisible(GetDlgItem(dlg, IDC_DETAIL_FREQ_L));
    link = IsDlgButtonChecked(dlg, IDC_DETAIL_LINK);
    // The refresh list starts at 1, so index 9 stores 10 pages. Index 0 of the frequency list, in
    // the next line, is the 100 Hz entry.
    Pick(dlg, IDC_DETAIL_REFRESH, 9);
    Pick(dlg, IDC_DETAIL_FREQ, 0);
    // The box starts checked because autoLinkMeas is 1, so one click clears it and OK must store
    // 0.
    Press(dlg, IDC_DETAIL_LINK);
    Press(dlg, IDC_DETAIL_RATIO);
    // Taken before OK, while the window still exists, and with the edited values in it.
    vexatest::SaveWindowPicture(dlg, vexatest::TestProgramFolder() + "detail_setup.bmp");
    Press(dlg, IDOK);
  });
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(caption, "Detail Setup...");
  EXPECT_EQ(refresh, " 3 ");
  EXPECT_EQ(interval, " 0.70 ");
  EXPECT_EQ(top, " 1/ 8 ");
  EXPECT_EQ(bottom, " 1/200 ");
  EXPECT_EQ(freq, " 20Hz");
  EXPECT_TRUE(respShown);
  EXPECT_EQ(link, UINT(BST_CHECKED));
  EXPECT_EQ(s_->refreshPages, 10);
  EXPECT_EQ(s_->detectorCond.resp.respAnalyFreq, 100);
  EXPECT_EQ(s_->autoLinkMeas, 0);
  EXPECT_EQ(s_->detectorCond.resp.respDetectMode, 1);
  // The interval was not touched, so OK must write back the same 700 and not a value rounded
  // through its displayed text.
  EXPECT_EQ(s_->detectorCond.resp.autoRespInterval, 700);
}

TEST_F(DetailDialogsTest, UnlistedIntervalLeavesTheComboEmptyAndCancelWritesNothing) {
  // 725 lies between list entries. OK with nothing selected must leave the field alone, not store
  // an entry or an error value derived from index -1.
  s_->detectorCond.resp.autoRespInterval = 725;
  int emptySelection = 0;
  EXPECT_EQ(Detail([&](HWND dlg) {
              emptySelection = Selection(dlg, IDC_DETAIL_INTERVAL);
              Press(dlg, IDOK);
            }),
            IDOK);
  EXPECT_EQ(emptySelection, -1);
  EXPECT_EQ(s_->detectorCond.resp.autoRespInterval, 725) << "kept unless an entry is chosen";

  // Copied after the first dialog, so the comparison covers the cancelled one alone.
  const vexa::PluginState before = *s_;
  EXPECT_EQ(Detail([&](HWND dlg) {
              // Entries are chosen that differ from the stored state, such as 1 page against 3, so
              // a choice written before Cancel would show up.
              Pick(dlg, IDC_DETAIL_INTERVAL, 0);
              Pick(dlg, IDC_DETAIL_REFRESH, 0);
              Pick(dlg, IDC_DETAIL_TOP, 0);
              Press(dlg, IDC_DETAIL_LINK);
              Press(dlg, IDCANCEL);
            }),
            IDCANCEL);
  EXPECT_EQ(s_->detectorCond.resp.autoRespInterval, 725);
  EXPECT_EQ(s_->refreshPages, before.refreshPages);
  EXPECT_EQ(s_->detectorCond.resp.autoRespTopDiv, before.detectorCond.resp.autoRespTopDiv);
  EXPECT_EQ(s_->autoLinkMeas, before.autoLinkMeas);
}

TEST_F(DetailDialogsTest, ReferenceRefusesValuesOutsideTheLimitsWithABeep) {
  // References are kept in hundredths: 12345 is shown as 123.45.
  s_->traces[4].cond.referenceX100 = 12345;
  std::string shown, afterZero, afterMinus, afterMax, afterOver;
  int beepsAfterRefusals = 0;
  const int r = Reference(4, [&](HWND dlg) {
    shown = Text(dlg, IDC_REF_VALUE);
    Type(dlg, "0");
    afterZero = Text(dlg, IDC_REF_VALUE);
    Type(dlg, "-5");
    afterMinus = Text(dlg, IDC_REF_VALUE);
    // Read here to tie two beeps to the two refusals above. The total of 3 at the end then leaves
    // exactly one for 50000.01, and none for the accepted 50000.
    beepsAfterRefusals = g_beeps;
    Type(dlg, "50000");
    afterMax = Text(dlg, IDC_REF_VALUE);
    // One hundredth above the limit. The edit goes back to the last accepted value, now 50000.00,
    // and no longer to the 123.45 it opened with.
    Type(dlg, "50000.01");
    afterOver = Text(dlg, IDC_REF_VALUE);
    vexatest::SaveWindowPicture(dlg, vexatest::TestProgramFolder() + "reference_value.bmp");
    Press(dlg, IDOK);
  });
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(shown, "123.45");
  EXPECT_EQ(afterZero, "123.45");
  EXPECT_EQ(afterMinus, "123.45");
  EXPECT_EQ(beepsAfterRefusals, 2);
  EXPECT_EQ(afterMax, "50000.00");
  EXPECT_EQ(afterOver, "50000.00");
  EXPECT_EQ(g_beeps, 3);
  EXPECT_EQ(s_->traces[4].cond.referenceX100, 5000000);
  // OK has to mark the results as changed; the cancelled dialog in the next test must leave the
  // mark at 0.
  EXPECT_EQ(s_->resultsModified, 1);
}

TEST_F(DetailDialogsTest, ShiftCursorValueSetsEveryTraceAndCancelUndoesIt) {
  WithCursorValues();
  std::string shown;
  EXPECT_EQ(Reference(2, [&](HWND dlg) {
              {
                // Holds Shift for the cursor button alone. The inner block ends before OK is
                // pressed, so that click is made without Shift.
                vexatest::ShiftDown shift;
                Press(dlg, IDC_REF_CURSOR);
              }
              shown = Text(dlg, IDC_REF_VALUE);
              Press(dlg, IDOK);
            }),
            IDOK);
  // The edit shows the value of the trace the dialog was opened for, index 2: 7.019 is cut to
  // 7.01, where rounding would give 7.02.
  EXPECT_EQ(shown, "7.01");
  EXPECT_EQ(s_->traces[0].cond.referenceX100, 8345) << "83.4512 truncated to hundredths";
  EXPECT_EQ(s_->traces[1].cond.referenceX100, 10001) << "no value at the cursor";
  EXPECT_EQ(s_->traces[2].cond.referenceX100, 701);
  // Trace 3 lies beyond the trace count of 3, so setting every trace does not reach it.
  EXPECT_EQ(s_->traces[3].cond.referenceX100, 10003);

  // The first dialog changed two of the references, so all are restored before the cancel is
  // tested.
  for (int t = 0; t < vexa::kMaxTraces; ++t) s_->traces[t].cond.referenceX100 = 10000 + t;
  s_->resultsModified = 0;
  EXPECT_EQ(Reference(0, [&](HWND dlg) {
              vexatest::ShiftDown shift;
              Press(dlg, IDC_REF_CURSOR);
              Press(dlg, IDCANCEL);
            }),
            IDCANCEL);
  // Covers every trace, as the Shift click may already have changed several by the time Cancel is
  // pressed.
  for (int t = 0; t < vexa::kMaxTraces; ++t) EXPECT_EQ(s_->traces[t].cond.referenceX100, 10000 + t) << t;
  EXPECT_EQ(s_->resultsModified, 0);
}

TEST_F(DetailDialogsTest, CursorValueWithoutShiftSetsOnlyTheClickedTrace) {
  WithCursorValues();
  EXPECT_EQ(Reference(0, [&](HWND dlg) {
              Press(dlg, IDC_REF_CURSOR);
              Press(dlg, IDOK);
            }),
            IDOK);
  EXPECT_EQ(s_->traces[0].cond.referenceX100, 8345);
  // Trace 2 does have a value at the cursor, 7.019, so keeping 10002 shows that it was left out
  // for want of Shift and not for want of a value.
  EXPECT_EQ(s_->traces[2].cond.referenceX100, 10002);
}
