// Review editor models: the breath and drop working copies with their edit operations, commit and
// take-over, the view scales and the hit test, the score strip picture, and the end-of-edit passes
// on a whole plug-in state (derived series, reruns, stage re-tagging, result files).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/analysis/detector_passes.h"
#include "engine/analysis/trend_store.h"
#include "engine/model/plugin_state.h"
#include "engine/results/file_io.h"
#include "engine/results/result_files.h"
#include "engine/view/editor_commit.h"
#include "engine/view/pulse_edit.h"
#include "engine/view/resp_edit.h"
#include "engine/view/score_strip.h"
#include "results_test_util.h"

using namespace vexa;
using namespace vexa::testing;

namespace {

// ---------------------------------------------------------------- fixtures

// Breath k (k = 0 .. count - 1) every 50 samples at 10 Hz: onset at 50k + 5, top at 50k + 25,
// over a wave whose troughs and crests lie there.
constexpr int32_t kRate = 10, kPeriod = 50;
RespExData Breaths(int count, int seconds = 300) {
  RespExData rx;
  rx.channelRate = kRate;
  rx.recordSeconds = seconds;
  rx.samples.assign(size_t(seconds + 600) * kRate, 0);
  rx.respSampleEnd = seconds * kRate;
  for (int32_t i = 0; i < rx.respSampleEnd; ++i)
    rx.samples[size_t(i)] = int16_t(std::lround(-400 * std::cos(2 * M_PI * (i - 5) / 40.0)));
  rx.breathCapacity = seconds;
  rx.breaths.assign(size_t(seconds) + 32, BreathRecord{});
  for (int k = 0; k < count; ++k) {
    BreathRecord& b = rx.breaths[size_t(k)];
    b.valid = 1;
    b.onsetIndex = kPeriod * k + 5;
    b.topIndex = kPeriod * k + 25;
    b.onsetValue = rx.samples[size_t(b.onsetIndex)];
    b.topValue = rx.samples[size_t(b.topIndex)];
  }
  rx.breathCount = count;
  return rx;
}

PulseDropEvent Drop(int32_t minEpoch, int32_t start = 0, int32_t end = 0) {
  PulseDropEvent e;
  e.status = (start > 0 || end > 0) ? 2 : 1;
  e.minEpoch = minEpoch;
  e.startEpoch = start;
  e.endEpoch = end;
  e.stage = 4;
  return e;
}

PulseExData DropTable(std::vector<PulseDropEvent> drops, int32_t capacity = 100) {
  PulseExData px;
  px.analysisUnitMs = 1000;
  px.epochsPerSecond = 1;
  px.tableExists = true;
  px.dropCapacity = capacity;
  px.drops.assign(size_t(capacity) + 8, PulseDropEvent{});
  for (size_t i = 0; i < drops.size(); ++i) px.drops[i] = drops[i];
  px.dropCount = int32_t(drops.size());
  return px;
}

// Trend records of one trace, slot 13 = 100 + epoch (a ramp the tests can read values from).
struct Epochs {
  std::vector<EpochRecord> rec;
  explicit Epochs(int n) : rec(size_t(n)) {
    for (int e = 0; e < n; ++e) rec[size_t(e)].Slot(13) = 100.0f + float(e);
  }
  TraceEpochs View() {
    TraceEpochs ep;
    ep.base = reinterpret_cast<uint8_t*>(rec.data());
    ep.strideBytes = 128;
    ep.capacity = int32_t(rec.size());
    return ep;
  }
};

}  // namespace

// ---------------------------------------------------------------- scale and hit test

TEST(EditView, HitToleranceIsThreePixelsAndTheOrderFollowsTheView) {
  const std::vector<EditMarker> markers = {{{200, 180, 0}, 4}, {{300, 290, 310}, 5}};
  struct Case {
    int32_t x, cursorX;
    bool lineMajor;
    EditHit want;
  } cases[] = {
      {203, -1, true, {2, 4}},    // 3 px right of a top
      {197, -1, true, {2, 4}},    // 3 px left
      {204, -1, true, {}},        // 4 px: nothing
      {196, -1, true, {}},
      {183, -1, true, {3, 4}},    // onset line
      {184, -1, true, {}},
      {202, 200, true, {1, -1}},  // the cursor line comes first
      {204, 201, true, {1, -1}},
      {293, -1, true, {3, 5}},    // within 3 px of marker 5's onset only
      {297, -1, true, {2, 5}},    // 3 px from its top
      {307, -1, false, {4, 5}},   // marker-major: the end line of marker 5
      {313, -1, false, {4, 5}},
      {314, -1, false, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EditHitTest(c.x, c.cursorX, markers, 3, c.lineMajor), c.want) << c.x << " cursor " << c.cursorX;
  // A line that was not drawn (column 0 or -1) is never hit.
  EXPECT_EQ(EditHitTest(1, -1, {{{0, -1, 0}, 1}}, 3, true), EditHit{});
}

TEST(EditView, DraggedTopMovesByTheSamplesUnderThePixels) {
  // 60 s at 20 Hz = 1200 samples over an inner area with 600 columns (left 100, right 699):
  // two samples per pixel.
  RespExData rx = Breaths(0, 600);
  rx.channelRate = 20;
  BreathWorkCopy w;
  BindBreaths(w, rx);
  ASSERT_TRUE(AddBreathTop(w, rx, 5000));  // the breath before, on the left edge
  ASSERT_TRUE(AddBreathTop(w, rx, 5400));
  ASSERT_TRUE(AddBreathTop(w, rx, 6300));  // the breath after, past the right edge
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(AddBreathOnset(w, rx, k, w.table[size_t(k)].topIndex - 10));
  RespViewInput in;
  in.inner = {100, 10, 699, 200};
  in.viewStartSample = 5000;
  in.viewSeconds = 60;
  in.rate = 20;
  const EditScale sc = RespViewScale(in);
  const RespPicture pic = BuildRespPicture(in, rx, w);
  ASSERT_EQ(pic.markers.size(), 1u);
  const int32_t grabX = pic.markers[0].x[0];
  ASSERT_EQ(grabX, 100 + 400 * 599 / 1200);
  const EditHit hit = EditHitTest(grabX + 2, -1, pic.markers, 2, true);
  ASSERT_EQ(hit, (EditHit{2, 1}));
  for (int dx : {25, -40}) {
    BreathWorkCopy moved = w;
    const int32_t n = int32_t(in.viewStartSample) + sc.OffsetAt(grabX + dx);
    ASSERT_TRUE(MoveBreathTop(moved, rx, hit.record, n));
    EXPECT_EQ(moved.table[1].topIndex - (5000 + sc.OffsetAt(grabX)), 2 * dx);
  }
  // Onto the neighbour's top: refused, the record stays.
  BreathWorkCopy stuck = w;
  EXPECT_FALSE(MoveBreathTop(stuck, rx, 1, 5000));
  EXPECT_EQ(stuck.table[1].topIndex, 5400);
  EXPECT_EQ(sc.OffsetAt(99), -1);
  EXPECT_EQ(sc.OffsetAt(700), -1);
}

TEST(EditView, GridLabels) {
  const EditRect inner{0, 0, 600, 100};
  auto labelled = [](const std::vector<EditGridLine>& g) {
    int n = 0;
    for (const auto& l : g) n += !l.label.empty();
    return n;
  };
  EXPECT_EQ(labelled(RespGridLines(inner, 60, 0, true, 0)), 11);   // every 5 s
  EXPECT_EQ(labelled(RespGridLines(inner, 20, 0, true, 0)), 19);   // every second
  EXPECT_EQ(labelled(PulseGridLines(inner, 300, 0, true, 0)), 9);  // every 30 s
  EXPECT_EQ(labelled(PulseGridLines(inner, 900, 0, true, 0)), 14); // every minute
  const auto g = RespGridLines(inner, 60, 100, false, 23 * 3600 + 59 * 60 + 50);
  EXPECT_EQ(g[4].label, "0:01:35");  // 23:59:50 + 105 s, hours modulo 24
  EXPECT_EQ(g[4].x, 600 * 5 / 60);
  EXPECT_TRUE(g[4].strong);
  EXPECT_EQ(PulseGridLines(inner, 300, 0, true, 0)[2].label, "30");
}

// ---------------------------------------------------------------- breath working copy

TEST(BreathWorkCopy, EditsStayInTheCopyUntilCommitted) {
  RespExData rx = Breaths(850, 5000);
  const std::vector<BreathRecord> before(rx.breaths);
  BreathWorkCopy w;
  BindBreaths(w, rx);
  EXPECT_EQ(w.capacity, 1200);
  EXPECT_EQ(w.count, 850);

  // A top between breaths 2 and 3 goes in topIndex order as an invalid record; its bottom makes it valid.
  ASSERT_TRUE(AddBreathTop(w, rx, 150));
  EXPECT_EQ(w.table[3].topIndex, 150);
  EXPECT_EQ(w.table[3].valid, 0);
  EXPECT_EQ(w.table[3].topValue, rx.samples[150]);
  EXPECT_EQ(w.table[4].topIndex, 175);
  EXPECT_FALSE(AddBreathOnset(w, rx, 3, 150)) << "a bottom at the top";
  ASSERT_TRUE(AddBreathOnset(w, rx, 3, 140));
  EXPECT_EQ(w.table[3].valid, 1);
  EXPECT_EQ(w.table[3].onsetValue, rx.samples[140]);

  // Drag bounds: strictly between the neighbours' tops; onsets between the previous onset and the top.
  EXPECT_FALSE(MoveBreathTop(w, rx, 5, w.table[4].topIndex));
  EXPECT_FALSE(MoveBreathTop(w, rx, 5, w.table[6].topIndex));
  EXPECT_TRUE(MoveBreathTop(w, rx, 5, w.table[6].topIndex - 1));
  EXPECT_FALSE(MoveBreathOnset(w, rx, 6, w.table[5].onsetIndex));
  EXPECT_FALSE(MoveBreathOnset(w, rx, 6, w.table[6].topIndex));
  EXPECT_TRUE(MoveBreathOnset(w, rx, 6, w.table[6].topIndex - 1));
  EXPECT_TRUE(SetBreathKind(w, 7, 1));
  EXPECT_TRUE(DeleteBreath(w, 0));
  EXPECT_EQ(w.count, 850);
  EXPECT_FALSE(DeleteBreath(w, 850));
  EXPECT_FALSE(SetBreathKind(w, -1, 1));

  // Nothing reached the trace yet (a cancelled editor drops the copy).
  EXPECT_EQ(rx.breathCount, 850);
  EXPECT_EQ(0, std::memcmp(rx.breaths.data(), before.data(), before.size() * sizeof(BreathRecord)));
  EXPECT_FALSE(rx.unsaved);

  ASSERT_TRUE(CommitBreaths(w, rx));
  EXPECT_EQ(rx.breathCapacity, 1300);
  EXPECT_EQ(rx.breaths.size(), 1332u);
  EXPECT_EQ(rx.breathCount, 850);
  EXPECT_TRUE(rx.unsaved);
  EXPECT_EQ(rx.breaths[2].topIndex, 150);
  EXPECT_EQ(rx.breaths[6].kind, 1);
  EXPECT_FALSE(CommitBreaths(w, rx)) << "an unmodified copy commits nothing";
}

TEST(BreathWorkCopy, FullTableRefusesAnotherTop) {
  RespExData rx = Breaths(1200, 7000);
  BreathWorkCopy w;
  BindBreaths(w, rx);
  EXPECT_FALSE(AddBreathTop(w, rx, 30));
  EXPECT_FALSE(w.modified);
}

TEST(BreathWorkCopy, PictureDrawsValidBreathsSolidExcludedDashedAndLoneTopsDotted) {
  RespExData rx = Breaths(10);
  BreathWorkCopy w;
  BindBreaths(w, rx);
  ASSERT_TRUE(SetBreathKind(w, 2, 1));
  ASSERT_TRUE(AddBreathTop(w, rx, 140));  // index 3, no onset
  RespViewInput in;
  in.inner = {80, 10, 680, 210};
  in.viewStartSample = 0;
  in.viewSeconds = 60;
  in.rate = kRate;
  const RespPicture p = BuildRespPicture(in, rx, w);
  ASSERT_EQ(p.markers.size(), 11u);
  EXPECT_EQ(p.markers[0].x[0], 80 + 25);
  EXPECT_EQ(p.markers[0].x[1], 80 + 5);
  EXPECT_EQ(p.markers[3].x[1], -1);
  auto penOf = [&](int32_t x) {
    for (const EditLine& l : p.lines)
      if (l.x == x) return l.pen;
    return EditPen::Grey1;
  };
  EXPECT_EQ(penOf(80 + 25), EditPen::Solid2);
  EXPECT_EQ(penOf(80 + 125), EditPen::Dashed1);
  EXPECT_EQ(penOf(80 + 140), EditPen::Dotted1);
  // At 1/1 the visible peak-to-peak fills two thirds of the height around the middle.
  EXPECT_EQ(p.shownRange, 800);
  int32_t top = 1000, bottom = 0;
  for (const EditPoint& q : p.curve) top = std::min(top, q.y), bottom = std::max(bottom, q.y);
  EXPECT_NEAR(bottom - top, 200 * 2 / 3, 2);
}

// ---------------------------------------------------------------- derived series after edits

TEST(BreathWorkCopy, DeletingABreathLowersTheRateOfItsEpochs) {
  ScratchDir dir;
  auto s = std::make_unique<PluginState>();
  std::strcpy(s->recordingBasePath, dir.Base("night").c_str());
  std::strcpy(s->trendFilePath, dir.File("night.TNDCDM").c_str());
  s->traceCount() = 1;
  s->baseRate = kRate;
  s->recordSamples = 300 * kRate;
  s->pageSeconds = 10;
  s->cond.analysisUnitMs = 10000;  // 100 samples per epoch
  AllocateTrendStore(*s);
  s->analysedEpochEnd = 30;
  TrendTrace& tr = s->traces[0];
  tr.cond.analysisType = kTypeRespEx;
  tr.run.slotIndex = 0;
  tr.run.cal = {1, 1, 0, 0};
  tr.det.respEx = Breaths(40);
  ASSERT_TRUE(RespEditable(*s, 0));
  DeriveTraceBreathSeries(*s, 0);
  const EpochRecord* r2 = StoreRecord(*s, 2, 0);
  // Breaths every 5 s: 12 per minute; Ti 2 s, Te 3 s.
  EXPECT_FLOAT_EQ(r2->Slot(9), 12.0f);
  EXPECT_NEAR(r2->Slot(30), 0.666, 1e-6);

  // Breath 5 (top 275) of epoch 2 [200, 300) is deleted: breath 4 (onset 205) is followed by
  // breath 6 10 s later, 6 per minute from 205 on; Te of breath 4 becomes 8 s.
  BreathWorkCopy w;
  BindBreaths(w, tr.det.respEx);
  ASSERT_TRUE(DeleteBreath(w, 5));
  ConfirmRespEditor(*s, [&](int t) { CommitBreaths(w, s->traces[t].det.respEx); });
  EXPECT_NEAR(r2->Slot(9), (5 * 12.0 + 95 * 6.0) / 100, 1e-5);
  EXPECT_NEAR(r2->Slot(30), (5 * 0.666 + 95 * 0.250) / 100, 1e-5);
  EXPECT_FLOAT_EQ(StoreRecord(*s, 5, 0)->Slot(9), 12.0f) << "epochs away from the edit keep their rate";
  EXPECT_EQ(s->resultsModified, 1);

  // The confirmed table is what the respiration peak file gives back.
  tr.det.respEx = RespExData{};
  LoadRespFiles(*s);
  ASSERT_EQ(tr.det.respEx.breathCount, 39);
  EXPECT_EQ(tr.det.respEx.breaths[5].topIndex, 6 * kPeriod + 25);
}

// ---------------------------------------------------------------- drop working copy

TEST(DropWorkCopy, EditOperationsAndTheirBounds) {
  PulseExData px = DropTable({Drop(100, 90, 120), Drop(200, 190, 230), Drop(300)});
  Epochs ep(600);
  DropWorkCopy w;
  BindDrops(w, px, ep.View(), 500, 1000);
  EXPECT_EQ(w.capacity, 1200);
  EXPECT_EQ(w.amplitudes.size(), 1500u);

  ASSERT_TRUE(AddDropBottom(w, 150));
  const PulseDropEvent& added = w.table[1];
  EXPECT_EQ(added.minEpoch, 150);
  EXPECT_FLOAT_EQ(added.minValue, 250.0f);
  EXPECT_EQ(added.status, 1);
  EXPECT_EQ(added.respIndex, -1);
  EXPECT_EQ(added.arousalStart, -1);
  EXPECT_FALSE(AddDropBottom(w, 500)) << "past the analysed epochs";

  EXPECT_FALSE(AddDropStart(w, 1, 150)) << "a start must lie before the minimum";
  ASSERT_TRUE(AddDropStart(w, 1, 140));
  EXPECT_EQ(w.table[1].status, 1) << "no end yet";
  ASSERT_TRUE(AddDropEnd(w, 1, 170));
  EXPECT_EQ(w.table[1].status, 2);
  EXPECT_FLOAT_EQ(w.table[1].endValue, 270.0f);

  // Minimum between the neighbours' minima; start between the previous start and its own end;
  // end between its start and the next start.
  EXPECT_FALSE(MoveDropMinimum(w, 2, 150));
  EXPECT_TRUE(MoveDropMinimum(w, 2, 210));
  EXPECT_FLOAT_EQ(w.table[2].minValue, 310.0f);
  EXPECT_FALSE(MoveDropStart(w, 2, 140));
  EXPECT_TRUE(MoveDropStart(w, 2, 141));
  EXPECT_FALSE(MoveDropEnd(w, 0, 140)) << "the next drop starts at 140";
  EXPECT_TRUE(MoveDropEnd(w, 0, 139));
  EXPECT_FALSE(MoveDropStart(w, 3, 295)) << "a drop without an end keeps its start";
  EXPECT_TRUE(MoveDropEnd(w, 3, 400)) << "the last end is bounded by the analysed epochs";
  EXPECT_FALSE(MoveDropEnd(w, 3, 500));

  EXPECT_TRUE(SetDropExclusion(w, 0, 2));
  EXPECT_TRUE(DeleteDrop(w, 3));
  EXPECT_EQ(w.count, 3);
  EXPECT_EQ(px.dropCount, 3) << "the trace keeps its table until the commit";
  EXPECT_EQ(px.drops[1].minEpoch, 200);

  ASSERT_TRUE(CommitDrops(w, px));
  EXPECT_EQ(px.dropCapacity, 1300);
  EXPECT_EQ(px.drops.size(), 1308u);
  EXPECT_EQ(px.dropCount, 3);
  EXPECT_TRUE(px.unsaved);
  EXPECT_EQ(px.drops[1].startEpoch, 140);
  EXPECT_EQ(px.drops[1].endEpoch, 170);

  // The user's disabling survives stage tagging; "outside the sleep period" follows the stages.
  StageTable st;
  st.stages.assign(1000, 3);
  st.sleepStartSeconds = 120;
  st.sleepEndSeconds = 900;
  TagDropStages(px, st);
  EXPECT_EQ(px.drops[0].exclusion, 2);
  EXPECT_EQ(px.drops[1].exclusion, 0);
  px.drops[0].exclusion = 0;  // enabled again by the user: outside the sleep period it is 1 again
  TagDropStages(px, st);
  EXPECT_EQ(px.drops[0].exclusion, 1);
}

TEST(DropWorkCopy, TargetsComeFromTheMarkersOfTheLastPaint) {
  const std::vector<EditMarker> m = {{{200, 180, 230}, 3}, {{300, 260, 340}, 4}};
  EXPECT_EQ(DropStartTarget(m, 150), 3);
  EXPECT_EQ(DropStartTarget(m, 250), 4);
  EXPECT_EQ(DropStartTarget(m, 301), -1);
  EXPECT_EQ(DropEndTarget(m, 240), 3) << "the drop before the next start";
  EXPECT_EQ(DropEndTarget(m, 350), 4) << "after the last start: the last drop drawn";
  EXPECT_EQ(DropEndTarget({}, 10), -1);
  EXPECT_EQ(DropSearchHalfWindow(1000), 1);
  EXPECT_EQ(DropSearchHalfWindow(500), 3);
  const float a[] = {5, 4, 3, 4, 5, 6, 2, 7};
  EXPECT_EQ(EditAutoSearch(a, 8, 3, 2, false), 2);
  EXPECT_EQ(EditAutoSearch(a, 8, 4, 2, false), 4) << "the lowest value on the window's edge leaves n";
}

TEST(DropWorkCopy, PictureGreysExcludedAndUnscoredDrops) {
  std::vector<PulseDropEvent> d = {Drop(100, 90, 120), Drop(150, 140, 0), Drop(200), Drop(250, 240, 260)};
  d[2].stage = 1;
  d[3].exclusion = 2;
  PulseExData px = DropTable(d);
  Epochs ep(600);
  DropWorkCopy w;
  BindDrops(w, px, ep.View(), 600, 1000);
  PulseViewInput in;
  in.inner = {80, 10, 380, 210};
  in.viewStartEpoch = 60;
  in.viewSeconds = 300;
  in.analysisUnitMs = 1000;
  const PulsePicture p = BuildPulsePicture(in, w);
  ASSERT_EQ(p.markers.size(), 4u);
  EXPECT_EQ(p.markers[0].x[0], 80 + 40);
  EXPECT_EQ(p.markers[1].x[2], 0) << "no end";
  std::vector<EditPen> minPens;
  for (const EditLine& l : p.lines)
    if (l.kind == 0) minPens.push_back(l.pen);
  EXPECT_EQ(minPens, (std::vector<EditPen>{EditPen::Solid2, EditPen::Solid2, EditPen::Grey2, EditPen::Grey2}));
  // Five-second epochs: a 300-s view spans 60 epochs.
  in.analysisUnitMs = 5000;
  in.viewStartEpoch = EpochAtSecond(300, 5000);
  EXPECT_EQ(in.viewStartEpoch, 60);
  EXPECT_EQ(PulseViewScale(in).span, 60);
}

// ---------------------------------------------------------------- pulse state passes

namespace {

// A PulseEx trace over `seconds` one-second epochs: amplitude 100 with a small ripple, and drops
// of 24 s every 150 s from 100 s on, alternately 45 deep and 14 deep.
std::unique_ptr<PluginState> PulseNight(int seconds, int drops) {
  auto s = std::make_unique<PluginState>();
  s->recordingOpen = 1;
  s->traceCount() = 1;
  s->baseRate = 100;
  s->recordSamples = seconds * 100;
  s->pageSeconds = 10;
  s->cond.analysisUnitMs = 1000;
  AllocateTrendStore(*s);
  s->analysedEpochEnd = seconds;
  TrendTrace& tr = s->traces[0];
  tr.cond.analysisType = kTypePulseEx;
  tr.run.slotIndex = 0;
  PulseExPrepare(tr.det.pulseEx, seconds, 1000);
  for (int e = 0; e < seconds; ++e) {
    double a = 100 + 2 * std::sin(2 * M_PI * e / 7.0);
    const int k = (e - 100) / 150, inDrop = (e - 100) % 150;
    if (e >= 100 && k < drops && inDrop < 24) {
      const double depth = (k % 2 == 0) ? 45 : 14;
      const double shape = inDrop < 4 ? inDrop / 4.0 : inDrop >= 20 ? (24 - inDrop) / 4.0 : 1.0;
      a -= depth * shape;
    }
    StoreRecord(*s, e, 0)->Slot(10) = float(a);
  }
  return s;
}

}  // namespace

TEST(PulseEditorPasses, RerunWithAnotherDivisionChangesTheDropCount) {
  auto s = PulseNight(1300, 8);
  PulseExData& px = s->traces[0].det.pulseEx;
  DropWorkCopy w;
  int takeOvers = 0;
  auto takeOver = [&](int t) {
    ++takeOvers;
    TakeOverDrops(w, s->traces[t].det.pulseEx);
  };
  // A coarse division (level = mean / 2 / 2, about 25) sees only the four deep drops; 1/8 sees all.
  s->detectorCond.pulse.setupDetectDiv = 2;
  BindDrops(w, px, TraceEpochsOf(*s, 0), s->analysedEpochEnd, 1000);
  RerunPulseEditor(*s, PulseRerun::Detect, nullptr, nullptr, takeOver);
  EXPECT_EQ(w.count, 4);
  for (int k = 0; k < w.count; ++k) EXPECT_NEAR(w.table[size_t(k)].minEpoch, 112 + 300 * k, 10) << k;
  EXPECT_EQ(px.dropCount, 0) << "the trace keeps the table it had when the editor opened";

  s->detectorCond.pulse.setupDetectDiv = 8;
  RerunPulseEditor(*s, PulseRerun::Detect, nullptr, nullptr, takeOver);
  EXPECT_EQ(w.count, 8);
  EXPECT_EQ(takeOvers, 2);
  ASSERT_TRUE(CommitDrops(w, px));
  EXPECT_EQ(px.dropCount, 8);
}

TEST(PulseEditorPasses, NewStagesRetagWithoutTouchingTheAssociations) {
  auto s = PulseNight(1300, 2);
  RedoPulsePasses(*s, nullptr, PulseRedo::Detect);
  PulseExData& px = s->traces[0].det.pulseEx;
  ASSERT_EQ(px.dropCount, 2);
  px.drops[0].respIndex = 7;  // as the user's association left it
  px.drops[0].respStart = 1000;
  px.drops[0].exclusion = 1;  // outside the old sleep period
  px.drops[1].exclusion = 2;  // disabled by the user
  px.unsaved = false;
  s->stageTable.stages.assign(1300, 4);
  s->stageTable.sleepStartSeconds = 0;
  s->stageTable.sleepEndSeconds = 1300;
  RedoPulsePasses(*s, nullptr, PulseRedo::Tag);
  EXPECT_EQ(px.drops[0].respIndex, 7);
  EXPECT_EQ(px.drops[0].respStart, 1000);
  EXPECT_EQ(px.drops[0].stage, 4);
  // The new sleep period holds the drop: "outside the sleep period" no longer applies.
  EXPECT_EQ(px.drops[0].exclusion, 0);
  EXPECT_EQ(px.drops[1].exclusion, 2);
  EXPECT_TRUE(px.unsaved) << "the re-tagged table is written again";
  px.unsaved = false;
  RedoPulsePasses(*s, nullptr, PulseRedo::Tag);
  EXPECT_FALSE(px.unsaved) << "nothing changed";
}

TEST(PulseEditorPasses, ConfirmedEditsSurviveThePeakFile) {
  ScratchDir dir;
  auto s = PulseNight(1300, 2);
  std::strcpy(s->recordingBasePath, dir.Base("night").c_str());
  std::strcpy(s->trendFilePath, dir.File("night.TNDCDM").c_str());
  RedoPulsePasses(*s, nullptr, PulseRedo::Detect);
  PulseExData& px = s->traces[0].det.pulseEx;
  ASSERT_EQ(px.dropCount, 2);
  ASSERT_TRUE(PulseEditable(*s, 0));
  DropWorkCopy w;
  BindDrops(w, px, TraceEpochsOf(*s, 0), s->analysedEpochEnd, 1000);
  ASSERT_GT(w.table[1].endEpoch, 0);
  ASSERT_TRUE(MoveDropStart(w, 1, w.table[1].startEpoch - 3));
  ASSERT_TRUE(MoveDropEnd(w, 1, w.table[1].endEpoch + 2));
  const PulseDropEvent edited = w.table[1];
  EXPECT_TRUE(ConfirmPulseEditor(*s, [&](int t) { CommitDrops(w, s->traces[t].det.pulseEx); }));
  EXPECT_TRUE(Exists(dir.File("night.TNDCDM")));

  px = PulseExData{};
  LoadPulsePeaks(*s);
  ASSERT_EQ(px.dropCount, 2);
  EXPECT_EQ(px.drops[1].startEpoch, edited.startEpoch);
  EXPECT_EQ(px.drops[1].endEpoch, edited.endEpoch);
  EXPECT_FLOAT_EQ(px.drops[1].endValue, edited.endValue);

  // The confirm saves the peak and trend files as one set: with the folder read-only after the
  // set's first rename the save is reported failed, and both files are left to its journal.
  BindDrops(w, px, TraceEpochsOf(*s, 0), s->analysedEpochEnd, 1000);
  ASSERT_TRUE(MoveDropEnd(w, 1, w.table[1].endEpoch + 1));
  const PulseDropEvent again = w.table[1];
  SetFolderReadOnlyAfterRenames(1);
  EXPECT_FALSE(ConfirmPulseEditor(*s, [&](int t) { CommitDrops(w, s->traces[t].det.pulseEx); }));
  const std::string journal = ReadText(dir.File("night.TNDSET"));
  SetFolderReadOnlyAfterRenames(-1);
  EXPECT_NE(journal.find("night.TNDCDM\t"), std::string::npos) << journal;
  EXPECT_NE(journal.find("night.TNDPLSPK1\t"), std::string::npos) << journal;
  px = PulseExData{};
  LoadPulsePeaks(*s);
  ASSERT_EQ(px.dropCount, 2);
  EXPECT_EQ(px.drops[1].endEpoch, again.endEpoch);
  EXPECT_FALSE(Exists(dir.File("night.TNDSET")));
}

// ---------------------------------------------------------------- score strip

namespace {

class Events : public RespEventSource {
 public:
  std::vector<std::pair<int32_t, int32_t>> resp, arousal;  // start, duration in 0.2 s
  int32_t Count(int32_t list) override { return int32_t(list == 0 ? resp.size() : arousal.size()); }
  int32_t RespEvent(int32_t i, int32_t* s, int32_t* d, int32_t*) override { return Get(resp, i, s, d); }
  int32_t ArousalEvent(int32_t i, int32_t* s, int32_t* d, int32_t*) override { return Get(arousal, i, s, d); }

 private:
  static int32_t Get(const std::vector<std::pair<int32_t, int32_t>>& v, int32_t i, int32_t* s, int32_t* d) {
    *s = v[size_t(i)].first;
    *d = v[size_t(i)].second;
    return 0x201;
  }
};

}  // namespace

TEST(ScoreStrip, StageLabelsSitOnTheirEpochs) {
  StageTable st;
  st.stageEpochSeconds = 30;
  st.stages.assign(1200, 0);
  const uint16_t codes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 12};
  for (int j = 0; j < 11; ++j)
    for (int i = 0; i < 30; ++i) st.stages[size_t(600 + 30 * j + i)] = codes[j];
  ScoreStripInput in;
  in.inner = {80, 0, 380, 90};  // 300 px for 300 s
  in.firstSecond = 600;
  in.viewSeconds = 300;
  in.stageEpochSeconds = 30;
  in.stages = &st;
  in.hypnogram = true;
  const ScorePicture p = BuildScorePicture(in);
  std::vector<std::string> labels;
  for (const ScoreLabel& l : p.stageLabels) labels.push_back(l.text);
  EXPECT_EQ(labels, (std::vector<std::string>{"W", "R", "1", "2", "3", "4", "M", "1R", "AD"}));
  EXPECT_EQ(p.stageLabels[0].centreX, 80 + 15);
  EXPECT_EQ(p.stageLabels[8].centreX, 80 + 8 * 30 + 15);
  EXPECT_EQ(p.stageLabels[0].centreY, (0 + 28) / 2);
  EXPECT_EQ(p.epochLines.size(), 9u);
  EXPECT_EQ(p.epochLines[0], 80 + 30);
  EXPECT_EQ(p.bands[1], (EditRect{80, 30, 380, 58}));

  // A stage epoch of 0 s is drawn as 30-s epochs; without a hypnogram there are no labels.
  in.stageEpochSeconds = 0;
  EXPECT_EQ(BuildScorePicture(in).epochLines.size(), 9u);
  in.hypnogram = false;
  EXPECT_TRUE(BuildScorePicture(in).stageLabels.empty());
}

TEST(ScoreStrip, EventBoxesAtTheirTimesCutAtTheEdges) {
  Events ev;
  // In 0.2 s units: starts 590 s (before the view), 700 s, 880 s (runs past the end at 900 s), 950 s.
  ev.resp = {{2950, 100}, {3500, 75}, {4400, 150}, {4750, 50}};
  ev.arousal = {{3750, 25}};
  ScoreStripInput in;
  in.inner = {80, 0, 380, 90};
  in.firstSecond = 600;
  in.viewSeconds = 300;
  in.events = &ev;
  const ScorePicture p = BuildScorePicture(in);
  ASSERT_EQ(p.respBoxes.size(), 3u);
  EXPECT_EQ(p.respBoxes[0], (EditRect{80, 31, 80 + 10, 57}));  // 590..610 s from the left edge
  EXPECT_EQ(p.respBoxes[1], (EditRect{80 + 100, 31, 80 + 115, 57}));
  EXPECT_EQ(p.respBoxes[2], (EditRect{80 + 280, 31, 380, 57}));  // cut at 900 s
  ASSERT_EQ(p.arousalBoxes.size(), 1u);
  EXPECT_EQ(p.arousalBoxes[0], (EditRect{80 + 150, 61, 80 + 155, 87}));
  in.events = nullptr;
  EXPECT_TRUE(BuildScorePicture(in).respBoxes.empty());
}
