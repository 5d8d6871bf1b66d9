// Run control: start checks, channel binding, page feed, event marks, epoch arithmetic, the
// periodic refresh, stopping, clearing and the end of the store.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <string>

#include "engine/analysis/pulse.h"
#include "engine/analysis/run_control.h"
#include "engine/analysis/trend_store.h"
#include "engine/protocol/host_protocol.h"
#include "engine/protocol/texts.h"
#include "tests/engine/analysis_fixture.h"

using namespace vexa;
using namespace vexa::testing;

namespace {

// Keeps the SendNotice and PostNotice actions in the order they were queued, so a test can compare
// the whole notice sequence, including whether each was sent or posted, without naming the other
// actions mixed in between.
std::vector<RunAction> Notices(const RunEffects& fx) {
  std::vector<RunAction> out;
  for (const RunAction& a : fx.actions)
    if (a.kind == RunActionKind::SendNotice || a.kind == RunActionKind::PostNotice) out.push_back(a);
  return out;
}

// The comparison adds 0 or 1 for each action, so an absent kind gives 0.
int Count(const RunEffects& fx, RunActionKind k) {
  int n = 0;
  for (const RunAction& a : fx.actions) n += a.kind == k;
  return n;
}

// Send and Post build expected notices with only the kind and the code set; the remaining members
// keep their defaults.
RunAction Send(int code) { return {RunActionKind::SendNotice, code}; }
RunAction Post(int code) { return {RunActionKind::PostNotice, code}; }

// The page check works on milliseconds: 10 000 % 3000 leaves 1000 and 30 000 % 4000 leaves 2000,
// so both are refused. The FFT check compares one epoch with one block: 4 s at 100 Hz gives 400
// samples, too few for the 500-sample block of 512 points but enough for the 250-sample block of
// 256 points.
TEST(AnalysisRun, StartChecksRefuseWithStrings9And12) {
  struct Case {
    int pageSeconds, unitMs, rate, fftPoints;
    int text;  // 0: the run starts
  };
  const Case cases[] = {
      {10, 3000, 100, 512, kTextPageNotMultiple},  // 10 s is no multiple of 3 s
      {30, 4000, 100, 512, kTextPageNotMultiple},  // 30 000 ms is no multiple of 4000 either
      {20, 4000, 100, 512, kTextFftPointsShort},   // 400 samples per epoch, block 500
      {20, 5000, 100, 512, 0},                     // 500 samples: starts
      {20, 4000, 100, 256, 0},                     // block 250
  };
  for (const Case& c : cases) {
    auto s = MakeRecording(c.rate, c.pageSeconds, 600, c.unitMs);
    AddChannel(*s, "EEG", 4, c.rate);
    AddTrace(*s, kTypeFreq, "EEG", 4, 9);
    s->cond.fftPoints = c.fftPoints;
    // The play position and the mark clock start with different values, so the clock afterwards
    // shows whether the start had already copied the position into it.
    s->playSeconds = 42;
    s->markClockSeconds = 7;
    const RunEffects fx = StartOrStopRun(*s);
    const std::string where = std::to_string(c.pageSeconds) + "/" + std::to_string(c.unitMs);
    if (c.text) {
      EXPECT_TRUE(fx.refused) << where;
      EXPECT_EQ(fx.textId, c.text) << where;
      EXPECT_STREQ(s->messageText, TextById(c.text)) << where;
      // A refused start still sends 151, 162 and 152 before it ends with 542. A successful one
      // sends the same three, then posts 511 and sends 541, so the sequences part only after the
      // third notice.
      EXPECT_EQ(Notices(fx), (std::vector<RunAction>{Send(151), Send(162), Send(152), Send(542)})) << where;
      EXPECT_EQ(s->analysisState, 0) << where;
      // The mark clock is taken from the play position between the two checks: a refused page
      // length leaves the old 7, while a refused FFT length finds the clock already at 42.
      EXPECT_EQ(s->markClockSeconds, c.text == kTextFftPointsShort ? 42 : 7) << where;
    } else {
      EXPECT_TRUE(fx.started) << where;
      EXPECT_STREQ(s->messageText, TextById(kTextAnalysisStarted));
      EXPECT_EQ(Notices(fx), (std::vector<RunAction>{Send(151), Send(162), Send(152), Post(511), Send(541)}));
      EXPECT_EQ(s->analysisState, 1);
      EXPECT_EQ(s->firstPageFlag, 1);
      EXPECT_EQ(s->markClockSeconds, 42);
    }
    // The controls are refreshed last in both outcomes, after the state and the message text are
    // settled.
    EXPECT_EQ(fx.actions.back().kind, RunActionKind::RefreshControls);
  }
}

// Slot 0 differs from the wanted channel only in the case of its label and slot 1 only in its
// signal type, so a loose match on either would bind the trace to a slot before c2.
TEST(AnalysisRun, ChannelBindingBySignalTypeAndExactLabel) {
  auto s = MakeRecording(200, 30, 600);
  AddChannel(*s, "eeg", 4, 200);
  AddChannel(*s, "EEG", 5, 200);
  const int c2 = AddChannel(*s, "EEG", 4, 250, 50, 400);
  s->channels[c2].sensitivity = 100;
  s->channels[c2].cal.rawZero = 3;
  s->channels[c2].cal.physOffset = -2;
  std::strcpy(s->channels[c2].unit, "uV");
  AddChannel(*s, "EEG", 4, 100);  // a later slot with the same type and label is not chosen
  AddTrace(*s, kTypeAmp, "EEG", 4);
  AddTrace(*s, kTypeAmp, "EEG", 0);    // signal type 0: never bound
  AddTrace(*s, kTypeAmp, "ECG", 4);    // no such label
  AddTrace(*s, kTypeOff, "EEG", 4);    // OFF
  const RunEffects fx = PrepareRun(*s);
  const TraceRun& r = s->traces[0].run;
  EXPECT_EQ(r.slotIndex, c2);
  EXPECT_EQ(r.rate, 250);
  EXPECT_EQ(r.cal.calPhys, 50);
  EXPECT_EQ(r.cal.calRaw, 400);
  EXPECT_EQ(r.cal.rawZero, 3);
  EXPECT_EQ(r.cal.physOffset, -2);
  // 50 / 400 = 0.125 unit per count, taken from the bound channel and not from the fixture's
  // default of 100 / 1000.
  EXPECT_FLOAT_EQ(r.cal.Scale(), 0.125f);
  EXPECT_STREQ(r.unit, "uV");
  // 100 * 400 * 5 / (50 * 1000) = 200 000 / 50 000 = 4.
  EXPECT_EQ(r.defaultAmplitude, 100 * 400 * 5 / (50 * 1000));
  // Page buffers follow the channel's own rate: 30 s * 250 = 7500 samples, where the base rate of
  // 200 would give 6000.
  EXPECT_EQ(s->channels[c2].pageSamples.size(), 30u * 250);
  EXPECT_EQ(r.filteredPage.size(), 30u * 250);
  for (int k = 1; k < 4; ++k) EXPECT_EQ(s->traces[k].run.slotIndex, -1) << k;
  EXPECT_EQ(s->setupBusy, 0);
  EXPECT_EQ(Count(fx, RunActionKind::ShowTraceTitles), 1);
}

// The display sensitivity sensitivity * calRaw * 5 / (calPhys * 1000) from host fields of any
// size: truncated as integer division, held at the int32 limits (the product overflowed 64 bits).
TEST(AnalysisRun, DefaultAmplitudeFromHostFieldsOfAnySize) {
  // Worked rows: 1 000 000 * 30 000 * 5 / 7000 = 21 428 571.4, cut to 21 428 571; -35 000 105 /
  // 3000 = -11 666.7, cut to -11 666. In the last row the product exceeds 64 bits although the
  // quotient, INT32_MAX / 200 = 10 737 418.2, fits easily, so holding the product at a limit
  // instead of the quotient would give a wrong value.
  struct Case {
    int32_t sensitivity, calRaw, calPhys, expected;
  } cases[] = {
      {100, 400, 50, 4},
      {1000000, 30000, 7, 21428571},
      {-1000003, 7, 3, -11666},  // truncation toward zero
      {INT32_MAX, INT32_MAX, 1, INT32_MAX},
      {INT32_MIN, INT32_MAX, 1, INT32_MIN},
      {INT32_MAX, INT32_MAX, INT32_MAX, 10737418},
  };
  for (const Case& c : cases) {
    auto s = MakeRecording(200, 30, 600);
    const int ch = AddChannel(*s, "EEG", 4, 200, c.calPhys, c.calRaw);
    s->channels[ch].sensitivity = c.sensitivity;
    AddTrace(*s, kTypeAmp, "EEG", 4);
    (void)PrepareRun(*s);
    EXPECT_EQ(s->traces[0].run.defaultAmplitude, c.expected) << c.sensitivity << " " << c.calRaw << " " << c.calPhys;
  }
}

// A later start keeps the buffers of traces bound again but gives them zeros at the new page
// length; a trace no longer bound is left without buffers.
// Hour-long pages at 1 kHz: the page buffers of all traces together stay within their budget,
// the traces beyond it stay unanalysed and those within it run.
TEST(AnalysisRun, PageBuffersOfAllTracesStayWithinTheirBudget) {
  auto s = MakeRecording(1000, 3600, 7200);
  const int c = AddChannel(*s, "EEG", 4, 1000);
  for (int k = 0; k < 8; ++k) AddTrace(*s, kTypeAmp, "EEG", 4);
  PrepareRun(*s);
  // A trace is charged three page lengths of samples: 3 * 3600 s * 1000 Hz = 10 800 000. Dividing
  // the budget by that gives the number of traces that fit.
  const int64_t perTrace = 3 * int64_t(3600) * 1000;
  const int fit = int(kMaxRunPageSamples / perTrace);
  // The budget has to run out somewhere inside the eight traces; otherwise the loop below would
  // check only one side of the limit.
  ASSERT_GT(fit, 0);
  ASSERT_LT(fit, 8);
  for (int k = 0; k < 8; ++k) {
    const TraceRun& r = s->traces[k].run;
    // Traces are admitted in index order, so the first ones keep their binding and those beyond
    // the budget look exactly like unbound traces: slot -1 and no buffer.
    EXPECT_EQ(r.slotIndex, k < fit ? c : -1) << "trace " << k;
    EXPECT_EQ(r.filteredPage.size(), k < fit ? size_t(3600) * 1000 : 0u) << "trace " << k;
  }
}

TEST(AnalysisRun, AnotherStartClearsThePageBuffersItKeeps) {
  auto s = MakeRecording(200, 30, 600);
  const int c = AddChannel(*s, "EEG", 4, 200);
  AddTrace(*s, kTypeAmp, "EEG", 4);
  AddTrace(*s, kTypeAmp, "EEG", 4);  // the same channel
  AddTrace(*s, kTypeFreq, "EEG", 4);
  // Fills whatever buffers the previous step left with non-zero samples, so zeros after PrepareRun
  // can only come from that call. Before the first step the buffers are still empty and this does
  // nothing.
  auto dirty = [&] {
    std::fill(s->channels[c].pageSamples.begin(), s->channels[c].pageSamples.end(), int16_t(7));
    for (int k = 0; k < 3; ++k) {
      TraceRun& r = s->traces[k].run;
      std::fill(r.filteredPage.begin(), r.filteredPage.end(), int16_t(-3));
      std::fill(r.envelopePage.begin(), r.envelopePage.end(), int16_t(5));
    }
  };
  auto allZero = [](const std::vector<int16_t>& v, size_t n) {
    return v.size() == n && std::all_of(v.begin(), v.end(), [](int16_t x) { return x == 0; });
  };
  struct Step {
    const char* what;
    int pageSeconds;
    bool thirdBound;
  };
  // The order of steps matters, since each one starts from the buffers of the one before. Resizing
  // a vector to the same or a smaller length writes nothing, and a longer one zeroes only the
  // added tail, so the old samples vanish only if the whole buffer is cleared.
  const Step steps[] = {{"first start", 30, true}, {"same page length", 30, true}, {"longer pages", 60, true},
                        {"shorter pages", 10, true}, {"third trace unbound", 10, false}, {"bound again", 20, true}};
  for (const Step& st : steps) {
    s->pageSeconds = st.pageSeconds;
    // No channel is labelled ECG, so this label unbinds the third trace without changing the trace
    // count.
    std::strcpy(s->traces[2].cond.channelLabel, st.thirdBound ? "EEG" : "ECG");
    dirty();
    PrepareRun(*s);
    const size_t n = size_t(st.pageSeconds) * 200;
    EXPECT_TRUE(allZero(s->channels[c].pageSamples, n)) << st.what;
    for (int k = 0; k < 3; ++k) {
      const TraceRun& r = s->traces[k].run;
      if (k == 2 && !st.thirdBound) {
        EXPECT_EQ(r.slotIndex, -1) << st.what;
        EXPECT_TRUE(r.filteredPage.empty() && r.envelopePage.empty()) << st.what;
        EXPECT_EQ(r.workSamples, 0) << st.what;
        continue;
      }
      EXPECT_EQ(r.slotIndex, c) << st.what << " trace " << k;
      EXPECT_TRUE(allZero(r.filteredPage, n)) << st.what << " trace " << k;
      EXPECT_TRUE(allZero(r.envelopePage, n)) << st.what << " trace " << k;
      EXPECT_EQ(r.workSamples, int32_t(n)) << st.what << " trace " << k;
    }
  }
}

// The recorded list names traces 0 to 3 but not 4, because the Amp row has no prepare step. The
// detector traces also replace the unit, scale or rate that the channel would give them: the
// channel runs at 200 Hz and 0.1 unit per count.
TEST(AnalysisRun, DetectorTypesGetTheirUnitsAndPrepareStepsByType) {
  auto s = MakeRecording(200, 30, 600);
  AddChannel(*s, "X", 4, 200);
  const uint16_t types[] = {kTypeHr, kTypeHrCdm, kTypeResp, kTypePulse, kTypeAmp};
  for (uint16_t t : types) AddTrace(*s, t, "X", 4);
  // Static, because a lambda without captures can still reach it; it is cleared first since its
  // contents would survive a repeat of the test in the same process.
  static std::vector<int> prepared;
  prepared.clear();
  TypeRows rows;
  // Only steps that exist are replaced. A recorder put into an empty step would make the list
  // claim a prepare step for a type that has none.
  for (AnalysisTypeRow& r : rows.rows)
    if (r.steps.prepare) r.steps.prepare = [](PluginState&, int k) { prepared.push_back(k); };
  PrepareRun(*s, rows.env);
  EXPECT_EQ(prepared, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_STREQ(s->traces[0].run.unit, "bpm");
  EXPECT_FLOAT_EQ(s->traces[0].run.cal.Scale(), 0.01f);
  EXPECT_STREQ(s->traces[1].run.unit, "ms");
  EXPECT_EQ(s->traces[1].run.rate, 10);
  EXPECT_EQ(s->traces[2].run.rate, 5);
  EXPECT_STREQ(s->traces[3].run.unit, "");
}

TEST(AnalysisRun, DetectorTypesGetTheirPagesThroughTheirRow) {
  auto s = MakeRecording(100, 30, 600);
  AddChannel(*s, "X", 4, 100);
  AddTrace(*s, kTypeAmp, "X", 4);
  AddTrace(*s, kTypeResp, "X", 4);
  AddTrace(*s, kTypeOff, "X", 4);
  static std::vector<std::pair<int, int32_t>> calls;  // trace, first epoch
  calls.clear();
  TypeRows rows;
  // The table is indexed by the type value, so this replaces the page step of the Resp row alone,
  // while the Amp trace keeps its real one. A 30-s page at 100 Hz holds 3000 samples, or six 5-s
  // epochs, which makes the second page start at epoch 6.
  rows.rows[kTypeResp].steps.page = [](PluginState&, int k, const PageWork& w, const RunEnv&) {
    calls.push_back({k, w.firstEpoch});
    EXPECT_EQ(w.epochs, 6);
    EXPECT_EQ(w.samples, 3000u);
    EXPECT_NE(w.filtered, nullptr);
  };
  const RunEnv& h = rows.env;
  // The same environment goes to the start and to each page, as PlayPage would otherwise fall back
  // to a default one without the recorder.
  ASSERT_TRUE(StartRun(*s, h).started);
  const std::vector<std::vector<int16_t>> x{std::vector<int16_t>(6000, 5)};
  PlayPage(*s, 0, x, h);
  PlayPage(*s, 1, x, h);
  EXPECT_EQ(calls, (std::vector<std::pair<int, int32_t>>{{1, 0}, {1, 6}}));
}

TEST(AnalysisRun, EventMarksAcrossPagesAndTheTenThousandLimit) {
  auto s = MakeRecording(200, 30, 3600);
  AddChannel(*s, "X", 4, 200);
  AddTrace(*s, kTypeAmp, "X", 4);
  ASSERT_TRUE(StartRun(*s).started);  // run started at 0 s
  std::vector<int16_t> marks(30 * 200, 0);
  // A page of marks arrives without a position, so its place comes from the mark clock, which
  // moves on 30 s per page. Pages without marks must be delivered too: the two empty ones put the
  // third at 60 s, or sample 12 000.
  OnEventMarks(*s, 200, marks.data());
  OnEventMarks(*s, 200, marks.data());
  marks[37] = 5;
  OnEventMarks(*s, 200, marks.data());  // third page
  ASSERT_EQ(s->eventMarkCount, 1);
  EXPECT_EQ(s->eventMarks[0].code, 5);
  EXPECT_EQ(s->eventMarks[0].sampleIndex, 37 + 60 * 200);

  // One mark is stored already, so the first full page brings the count to 6001 and the second has
  // room for 3999. That second page starts at 120 s, and its last kept sample is number 3998,
  // hence 3998 + 24 000.
  std::vector<int16_t> full(30 * 200, 3);
  OnEventMarks(*s, 200, full.data());  // 6000 more
  OnEventMarks(*s, 200, full.data());  // only 3999 fit
  EXPECT_EQ(s->eventMarkCount, kMaxEventMarks);
  EXPECT_EQ(s->eventMarks[kMaxEventMarks - 1].sampleIndex, 3998 + 120 * 200);
  OnEventMarks(*s, 200, full.data());
  EXPECT_EQ(s->eventMarkCount, kMaxEventMarks);
  EXPECT_EQ(s->markClockSeconds, 6 * 30);  // the clock runs on whether or not marks were kept

  // This state has a store but no run, so a missing store cannot be what keeps the marks out.
  auto idle = MakeRecording(200, 30, 600);
  AllocateTrendStore(*idle);
  OnEventMarks(*idle, 200, full.data());  // ignored while idle
  EXPECT_EQ(idle->eventMarkCount, 0);
  EXPECT_EQ(idle->markClockSeconds, 0);
}

TEST(AnalysisRun, PageStartEpochIsExactForLargePositions) {
  auto s = MakeRecording(1000, 30, 86400);
  // 71 pages of 30 s at 1000 Hz: 2 130 000 samples, epoch 426 (single precision gives 425).
  EXPECT_EQ(PageStartEpoch(*s, 71 * 30000), 426);
  // The last page of a 24-hour recording: 86 400 / 30 = 2880 pages, so index 2879. The next two
  // lines check that a position inside an epoch rounds down, with 5000 samples to an epoch.
  EXPECT_EQ(PageStartEpoch(*s, 2879 * 30000), 2879 * 6);
  EXPECT_EQ(PageStartEpoch(*s, 4999), 0);
  EXPECT_EQ(PageStartEpoch(*s, 5000), 1);
  EXPECT_EQ(EpochsPerPage(*s), 6);
}

TEST(AnalysisRun, FiveHundredPagesAnalysedWithRefreshesAndTimer) {
  const int pages = 500, rate = 50;
  auto s = MakeRecording(rate, 30, pages * 30);
  AddChannel(*s, "X", 4, rate);
  AddChannel(*s, "Y", 4, rate);  // a channel no trace uses
  AddTrace(*s, kTypeAmp, "X", 4);
  AddTrace(*s, kTypeAmp, "X", 4, 4);  // same channel, shares its page buffer
  std::vector<int16_t> sig(size_t(pages) * 30 * rate), other(sig.size(), 123);
  // An epoch is 250 samples, so its level in counts equals its epoch number. The highest is 2999,
  // well within int16, and any shift between page and store would show up as a wrong value.
  for (size_t i = 0; i < sig.size(); ++i) sig[i] = int16_t(i / (5 * rate));  // one level per epoch
  const std::vector<std::vector<int16_t>> channels{sig, other};
  ASSERT_TRUE(StartRun(*s).started);
  int refreshes = 0, timers = 0;
  for (int p = 0; p < pages; ++p) {
    RunEffects fx = PlayPage(*s, p, channels);
    refreshes += fx.refreshDue;
    // startTimer is only a request to the host. The test plays the host by storing a timer id, and
    // the expiry must clear that id and post 502, once per page.
    if (fx.startTimer) {
      ++timers;
      s->pageTimerId = 800;
      const RunEffects t = OnPageTimer(*s);
      EXPECT_EQ(s->pageTimerId, 0);
      EXPECT_EQ(Notices(t), std::vector<RunAction>{Post(502)});
    }
    // Page index 4 is the fifth page, where the first refresh falls due; 5 * 30 = 150 s is the
    // time the cursor action carries. Over 500 pages this gives 100 refreshes.
    if (p == 4) {
      ASSERT_TRUE(fx.refreshDue);
      // 1126 code 10 and 1152 with the analysed time, per trace, after the range update
      EXPECT_EQ(fx.actions[0].kind, RunActionKind::RecomputeDisplayRanges);
      EXPECT_EQ(fx.actions[1], (RunAction{RunActionKind::TrendParam, 0, 10, 0}));
      EXPECT_EQ(fx.actions[2], (RunAction{RunActionKind::TrendCursor, 0, 1, 150}));
      EXPECT_EQ(fx.actions[3], (RunAction{RunActionKind::TrendParam, 1, 10, 4}));
    }
  }
  EXPECT_EQ(refreshes, pages / 5);
  EXPECT_EQ(timers, pages);
  EXPECT_EQ(s->analysedEpochEnd, pages * 6);
  EXPECT_EQ(s->analysedSeconds, pages * 30);
  EXPECT_EQ(s->resultsPresent, 1);
  EXPECT_EQ(s->resultsModified, 1);
  EXPECT_EQ(s->firstPageFlag, 0);
  EXPECT_TRUE(s->channels[1].pageSamples.empty() || s->channels[1].pageSamples[0] != 123);
  // The step of 97 leaves remainder 1 when divided by 6, so successive checks move through all six
  // epoch positions within a page. Each epoch is constant, so its mean in slot 8 and its maximum
  // in slot 12 are both e * 0.1.
  for (int e = 0; e < pages * 6; e += 97) {
    EXPECT_NEAR(StoreRecord(*s, e, 0)->Slot(8), e * 0.1, 1e-3) << e;
    EXPECT_NEAR(StoreRecord(*s, e, 1)->Slot(12), e * 0.1, 1e-3) << e;
  }
}

TEST(AnalysisRun, ChannelPageForAnUnusedChannelIsIgnored) {
  auto s = MakeRecording(100, 30, 600);
  AddChannel(*s, "X", 4, 100);
  AddChannel(*s, "Y", 4, 100);
  AddTrace(*s, kTypeAmp, "X", 4);
  ASSERT_TRUE(StartRun(*s).started);
  std::vector<int16_t> page(3000);
  // Neighbouring samples differ by 23 counts, so a shifted or partial copy would not compare
  // equal. Index 2729 reaches exactly 32767; beyond it the cast wraps to negative values, which
  // the copy must carry over unchanged.
  for (size_t i = 0; i < page.size(); ++i) page[i] = int16_t(int(i) * 23 - 30000);
  OnChannelPage(*s, 1, 100, page.data());
  OnChannelPage(*s, 64, 100, page.data());  // out of range
  OnChannelPage(*s, -1, 100, page.data());
  EXPECT_TRUE(s->channels[1].pageSamples.empty());
  EXPECT_FALSE(s->traces[0].run.pageFresh);
  OnChannelPage(*s, 0, 100, page.data());
  EXPECT_TRUE(s->traces[0].run.pageFresh);
  EXPECT_EQ(s->channels[0].pageSamples, page);  // every sample copied
}

TEST(AnalysisRun, TraceWithoutSamplesOnAPageKeepsItsEpochs) {
  auto s = MakeRecording(100, 30, 600);
  AddChannel(*s, "X", 4, 100);
  AddChannel(*s, "Y", 4, 100);
  AddTrace(*s, kTypeAmp, "X", 4);
  AddTrace(*s, kTypeAmp, "Y", 4);
  ASSERT_TRUE(StartRun(*s).started);
  std::vector<int16_t> x(3000, 50), y(3000, 70);
  OnChannelPage(*s, 0, 100, x.data());
  OnChannelPage(*s, 1, 100, y.data());
  OnPlayPosition(*s, 0);
  // The buffer of Y still holds the 70s of page 1. Only the lack of a fresh page keeps them from
  // being analysed again, which would put 7.0 into epoch 6 of the second trace.
  OnChannelPage(*s, 0, 100, x.data());  // Y delivers nothing on page 2
  OnPlayPosition(*s, 3000);
  EXPECT_NEAR(StoreRecord(*s, 6, 0)->Slot(8), 5.0, 1e-4);
  EXPECT_EQ(StoreRecord(*s, 6, 1)->Slot(8), 0.0f);
  EXPECT_NEAR(StoreRecord(*s, 0, 1)->Slot(8), 7.0, 1e-4);
}

TEST(AnalysisRun, ShortChannelPageYieldsOnlyTheEpochsItHolds) {
  auto s = MakeRecording(100, 30, 600);
  AddChannel(*s, "X", 4, 100);
  AddTrace(*s, kTypeAmp, "X", 4);
  ASSERT_TRUE(StartRun(*s).started);
  std::vector<int16_t> half(1500, 40);
  // The rate passed here tells how many samples the pointer holds: 30 s * 50 = 1500. Reading a
  // page at the trace's 100 Hz would run past the end of the array.
  OnChannelPage(*s, 0, 50, half.data());  // the host sends 50 samples/s for a 100-Hz trace
  OnPlayPosition(*s, 0);
  EXPECT_NEAR(StoreRecord(*s, 2, 0)->Slot(8), 4.0, 1e-4);  // 1500 samples: three 500-sample epochs
  EXPECT_EQ(StoreRecord(*s, 3, 0)->Slot(8), 0.0f);
  // The end of the analysed range moves by the whole page, even though this trace filled just
  // three of its six epochs.
  EXPECT_EQ(s->analysedEpochEnd, 6);
}

TEST(AnalysisRun, IdlePositionMovesTheCursorOnlyWhenResultsExist) {
  auto s = MakeRecording(100, 30, 600);
  AllocateTrendStore(*s);
  RunEffects fx = OnPlayPosition(*s, 4500);
  EXPECT_TRUE(fx.actions.empty());
  EXPECT_EQ(s->playSeconds, 45);
  // Set by hand in place of a run: a non-zero end is enough to make an idle position move the
  // cursor.
  s->analysedEpochEnd = 3;
  fx = OnPlayPosition(*s, 6000);
  // Sixteen cursor actions, one for each trace index 0 to 15 although this recording has no
  // traces, followed by one ShowCursorValues. The position 6000 at 100 Hz is 60 s.
  ASSERT_EQ(fx.actions.size(), 17u);
  EXPECT_EQ(fx.actions[15], (RunAction{RunActionKind::TrendCursor, 15, 1, 60}));
  EXPECT_EQ(fx.actions[16], (RunAction{RunActionKind::ShowCursorValues, 60}));
  EXPECT_EQ(s->cursorSeconds, 60);
}

TEST(AnalysisRun, StopRunsTheEndOfRunPassesInOrder) {
  auto s = MakeRecording(100, 30, 600);
  AddChannel(*s, "X", 4, 100);
  AddTrace(*s, kTypeHr, "X", 4);
  AddTrace(*s, kTypeAmp, "X", 4);
  AddTrace(*s, kTypePulseEx, "Y", 4);  // unbound: no pass
  static std::vector<std::string> calls;
  calls.clear();
  // The stage import asks the host's hypnogram first for its stage length.
  struct Hypnogram : HypnogramSource {
    int32_t Value(int32_t what, int32_t) override {
      if (what == 32) calls.push_back("stages");
      return 0;
    }
    int32_t Stage(int32_t) override { return 0; }
    int32_t SleepEpoch(int32_t, int32_t) override { return 0; }
  } hypnogram;
  TypeRows rows;
  for (AnalysisTypeRow& r : rows.rows) {
    if (r.steps.finish)
      r.steps.finish = [](PluginState&, int k, const RunEnv&) { calls.push_back("trace" + std::to_string(k)); };
    // Assigned on all rows, so its absence from the calls made by the stop proves that
    // demodulation is deferred: the stop only queues the wait display and the command, and
    // RunDemodulationCommand does the work later.
    r.steps.demodulate = [](PluginState&, int) { calls.push_back("demod"); };
  }
  RunEnv& h = rows.env;
  h.hypnogram = &hypnogram;
  h.saveResults = [](PluginState&) {
    calls.push_back("peaks");
    return true;
  };
  h.saveEventMarks = [](PluginState&) { calls.push_back("marks"); };
  ASSERT_TRUE(StartOrStopRun(*s, h).started);
  // Stands for a timer still pending when the stop arrives; the stop has to kill it first and
  // clear the id.
  s->pageTimerId = 800;
  const RunEffects fx = StartOrStopRun(*s, h);
  EXPECT_EQ(s->analysisState, 0);
  EXPECT_EQ(s->pageTimerId, 0);
  // Stage import comes first, then the finish step of the bound trace, then the results, and the
  // event marks last. Trace 1 is missing because the Amp row has no finish step, and trace 2
  // because no channel Y exists.
  EXPECT_EQ(calls, (std::vector<std::string>{"stages", "trace0", "peaks", "marks"}));
  ASSERT_GE(fx.actions.size(), 5u);
  EXPECT_EQ(fx.actions[0].kind, RunActionKind::KillPageTimer);
  EXPECT_EQ(fx.actions[1].kind, RunActionKind::ShowDemodWait);
  EXPECT_EQ(fx.actions[2].kind, RunActionKind::PostDemodCommand);
  EXPECT_EQ(fx.actions[3], Send(541));
  EXPECT_STREQ(s->messageText, TextById(kTextAnalysisFinished));
  const RunEffects d = RunDemodulationCommand(*s, h);
  EXPECT_EQ(calls.back(), "demod");
  EXPECT_EQ(d.actions.back().kind, RunActionKind::CloseDemodWait);
}

TEST(AnalysisRun, ClearEmptiesTheStoreAndTheSelections) {
  auto s = MakeRecording(100, 30, 600);
  AddChannel(*s, "X", 4, 100);
  AddTrace(*s, kTypeAmp, "X", 4);
  AddTrace(*s, kTypeAmp, "X", 4);
  static std::vector<int> saved;  // mark count at each save
  saved.clear();
  RunEnv h;
  h.saveEventMarks = [](PluginState& st) { saved.push_back(st.eventMarkCount); };
  ASSERT_TRUE(StartRun(*s, h).started);
  std::vector<int16_t> x(3000, 50), marks(3000, 0);
  marks[3] = 1;
  OnEventMarks(*s, 100, marks.data());
  PlayPage(*s, 0, {x});
  StopRun(*s, h);
  s->traces[1].run.selStartSeconds = 5;
  s->traces[1].run.selEndSeconds = 25;
  s->cursorSeconds = 20;
  // Makes sure the page really stored a value, so the zero found after the clear means something.
  ASSERT_NE(StoreRecord(*s, 1, 0)->Slot(8), 0.0f);
  const RunEffects fx = ClearTrends(*s, h);
  // The clear saves as well, but after emptying the marks, so the saved set is replaced by an
  // empty one.
  EXPECT_EQ(saved, (std::vector<int>{1, 0}));  // the stop saved one mark; the clear saves none
  EXPECT_EQ(s->analysedEpochEnd, 0);
  EXPECT_EQ(s->analysedSeconds, 0);
  EXPECT_EQ(s->resultsPresent, 0);
  EXPECT_EQ(s->cursorSeconds, 0);
  EXPECT_EQ(s->traces[1].run.selStartSeconds, 0);
  EXPECT_EQ(s->traces[1].run.selEndSeconds, 0);
  // The store stays allocated after a clear; its records are zeroed, not freed.
  ASSERT_NE(StoreRecord(*s, 1, 0), nullptr);
  EXPECT_EQ(StoreRecord(*s, 1, 0)->Slot(8), 0.0f);
  EXPECT_EQ(fx.actions[0], (RunAction{RunActionKind::TrendParam, 0, 9, 0}));
  EXPECT_EQ(fx.actions[1], (RunAction{RunActionKind::TrendParam, 1, 9, 0}));
  EXPECT_EQ(Notices(fx), std::vector<RunAction>{Post(508)});
}

TEST(AnalysisRun, PageThatReachesTheEndOfTheStoreStopsTheRun) {
  auto s = MakeRecording(100, 30, 60);  // E = (60 + 1 + 30) * 1000 / 5000 = 18, capacity 19
  AddChannel(*s, "X", 4, 100);
  AddTrace(*s, kTypeAmp, "X", 4);
  ASSERT_TRUE(StartRun(*s).started);
  ASSERT_EQ(s->epochCapacity, 19);
  // Must follow the start, which sized the store from the 60-s length. With the length at 0 the
  // cut at the end of the recording no longer applies, and the store's own end is what stops the
  // run.
  s->recordSamples = 0;  // pages past the store's end: a host that gave no length plays them
  std::vector<int16_t> sig(100 * 120, 10);
  PlayPage(*s, 2, {sig});  // epochs 12..17 fit
  EXPECT_EQ(s->analysedEpochEnd, 18);
  EXPECT_EQ(s->analysisState, 1);
  // The page is refused as a whole: epoch 18 would still fit into the capacity of 19, yet nothing
  // of the page is stored, the analysed end stays at 18 and the run goes idle.
  const RunEffects fx = PlayPage(*s, 3, {sig});  // epochs 18..23 do not
  EXPECT_EQ(s->analysisState, 0);
  EXPECT_EQ(s->analysedEpochEnd, 18);
  EXPECT_EQ(fx.pagesAnalysed, 0);
  EXPECT_EQ(StoreRecord(*s, 18, 0)->Slot(8), 0.0f);
  EXPECT_EQ(Count(fx, RunActionKind::TrendCursor), 16);
  EXPECT_EQ(Count(fx, RunActionKind::RefreshStatus), 1);
  const RunEffects t = OnPageTimer(*s);
  EXPECT_TRUE(Notices(t).empty());  // no further page is asked for
}

}  // namespace

// The host pads the last page with zeros: a 65-s recording in 30-s pages has 13 whole 5-s epochs,
// and the padded rest of page 3 is neither analysed nor counted.
TEST(AnalysisRun, EpochsPastTheEndOfTheRecordingAreNotAnalysed) {
  // 65 s gives 13 whole epochs with padding after them; 62 s gives 12, so the last 2 s are dropped
  // and the third page adds nothing; 90 s fills three pages exactly.
  for (const int recordSeconds : {65, 62, 90}) {
    SCOPED_TRACE(recordSeconds);
    auto s = MakeRecording(100, 30, recordSeconds);
    AddChannel(*s, "X", 4, 100);
    AddTrace(*s, kTypeAmp, "X", 4);
    ASSERT_TRUE(StartRun(*s).started);
    std::vector<int16_t> sig(9000, 0);
    // Real samples are 50 and the padding is 0, so a padded epoch that was analysed would pull the
    // analysed end beyond the whole epochs.
    for (size_t i = 0; i < size_t(recordSeconds) * 100; ++i) sig[i] = 50;
    for (int p = 0; p < 3; ++p) PlayPage(*s, p, {sig});
    const int whole = recordSeconds / 5;
    EXPECT_EQ(RecordEpochEnd(*s), whole);
    EXPECT_EQ(s->analysedEpochEnd, whole);
    EXPECT_EQ(s->analysedSeconds, whole * 5);
    EXPECT_NEAR(StoreRecord(*s, whole - 1, 0)->Slot(8), 5.0, 1e-4);
    // Three pages end at epoch 18, so the 90-s recording has no padded epoch to look at.
    if (whole < 18) EXPECT_EQ(StoreRecord(*s, whole, 0)->Slot(8), 0.0f) << "an epoch of padding was stored";
  }
  auto unknown = MakeRecording(100, 30, 0);  // no length given: nothing is cut
  EXPECT_EQ(RecordEpochEnd(*unknown), INT32_MAX);
}

// A 60-s gap (EDF+D) from 60 s to 120 s, given as host parameters 25 to 27, and a gap from 152.5 s
// to 157 s that touches two epochs: those epochs carry code 4 and no values in every trace, also
// after the end-of-run passes that write every epoch; the epochs around them keep theirs.
TEST(AnalysisRun, EpochsInAGapOfTheRecordingCarryNoValues) {
  auto s = MakeRecording(100, 30, 180);
  RunEffects hx;
  // The count goes in before the gap limits, because a limit whose index is not below the count is
  // ignored, as index 2 shows below.
  SetParam(*s, 25, 0, 2, hx);
  SetParam(*s, 26, 0, 6000, hx);
  SetParam(*s, 27, 0, 12000, hx);
  SetParam(*s, 26, 1, 15250, hx);
  SetParam(*s, 27, 1, 15700, hx);
  SetParam(*s, 27, 2, 1, hx);  // beyond the count: ignored
  EXPECT_EQ(GetParam(*s, 25, 0), 2);
  EXPECT_EQ(GetParam(*s, 27, 1), 15700);
  EXPECT_EQ(GetParam(*s, 27, 2), 0);
  AddChannel(*s, "X", 4, 100);
  AddTrace(*s, kTypeAmp, "X", 4);
  AddTrace(*s, kTypeHr, "X", 4);
  TypeRows rows;
  // The detector's passes fill every epoch they are given and every epoch at the end of the run.
  rows.rows[kTypeHr].steps.page = [](PluginState& st, int k, const PageWork& w, const RunEnv&) {
    for (int j = 0; j < w.epochs; ++j) StoreRecord(st, w.firstEpoch + j, k)->Slot(13) = 70.0f;
  };
  // The end-of-run pass (a moving average, a drop search) reads the gap as the values before it.
  static float gapSeenAs;
  gapSeenAs = -1;
  rows.rows[kTypeHr].steps.finish = [](PluginState& st, int k, const RunEnv&) {
    gapSeenAs = StoreRecord(st, 20, k)->Slot(13);
    for (int e = 0; e < st.analysedEpochEnd; ++e) StoreRecord(st, e, k)->Slot(13) = 71.0f;
  };
  const RunEnv& h = rows.env;
  ASSERT_TRUE(StartRun(*s, h).started);
  const std::vector<int16_t> sig(18000, 50);
  for (int p = 0; p < 6; ++p) PlayPage(*s, p, {sig}, h);
  EXPECT_EQ(s->analysedEpochEnd, 36);
  // The first gap covers epochs 60 / 5 = 12 up to but not including 120 / 5 = 24. The second
  // touches epoch 30 (150 to 155 s) and epoch 31 (155 to 160 s); a partial overlap is enough to
  // drop the whole epoch.
  auto isGap = [](int e) { return (e >= 12 && e < 24) || e == 30 || e == 31; };
  for (int e = 0; e < 36; ++e) {
    SCOPED_TRACE(e);
    EXPECT_EQ(StoreRecord(*s, e, 0)->rejection, isGap(e) ? kRejectedGap : kAccepted);
    EXPECT_FLOAT_EQ(StoreRecord(*s, e, 0)->Slot(8), isGap(e) ? 0.0f : 5.0f);
    EXPECT_FLOAT_EQ(StoreRecord(*s, e, 1)->Slot(13), isGap(e) ? 0.0f : 70.0f);
  }
  StopRun(*s, h);
  // After the pages the gap epochs read 0, yet the finish step saw 70 at epoch 20. The stop
  // therefore fills the gaps before the finish steps run and empties them again afterwards, which
  // is why the 71 written everywhere survives only outside the gaps.
  EXPECT_FLOAT_EQ(gapSeenAs, 70.0f);
  for (int e = 0; e < 36; ++e) EXPECT_FLOAT_EQ(StoreRecord(*s, e, 1)->Slot(13), isGap(e) ? 0.0f : 71.0f) << e;
  // A negative count is held at 0, which leaves the recording without gaps.
  SetParam(*s, 25, 0, -5, hx);
  EXPECT_EQ(GetParam(*s, 25, 0), 0);
}
