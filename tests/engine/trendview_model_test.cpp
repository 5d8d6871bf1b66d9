// Trend window model: parameter codes, refresh kinds, cursor scrolling, value at cursor,
// selection statistics and the feature trend.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/analysis/trend_store.h"
#include "engine/view/trend_view.h"
#include "tests/engine/analysis_fixture.h"

using namespace vexa;
using namespace vexa::testing;

namespace {

TEST(TrendViewModel, ParameterCodesSetAndGet) {
  TrendView v;
  EXPECT_EQ(GetTrendParam(v, 1, 0), 0);
  EXPECT_EQ(GetTrendParam(v, 31, 5), 100);
  EXPECT_EQ(GetTrendParam(v, 12, 0), 0xE9F2FF);
  EXPECT_FALSE(SetTrendParam(v, 5, 0, 7));  // not a code
  EXPECT_EQ(v.paramsSet, 0);
  EXPECT_TRUE(SetTrendParam(v, 11, 0, 0));  // ignored value, but counts as a set
  EXPECT_EQ(v.valueDivisions, 4);
  EXPECT_EQ(GetTrendParam(v, 1, 0), 1);
  struct Case { uint16_t code, j; int32_t value; };
  for (const Case c : {Case{2, 0, 3}, Case{3, 0, 9}, Case{4, 0, 2}, Case{8, 0, 1800}, Case{9, 0, 60}, Case{10, 0, 11},
                       Case{11, 0, 6}, Case{12, 15, 0x123456}, Case{16, 0, 900}, Case{30, 31, -50}, Case{31, 0, 500}}) {
    EXPECT_TRUE(SetTrendParam(v, c.code, c.j, c.value)) << c.code;
    EXPECT_EQ(GetTrendParam(v, c.code, c.j), c.value) << c.code;
  }
  EXPECT_FALSE(SetTrendParam(v, 30, 32, 1));
  EXPECT_FALSE(SetTrendParam(v, 12, 16, 1));
  EXPECT_EQ(GetTrendParam(v, 30, 32), 0);
  EXPECT_EQ(GetTrendParam(v, 31, 40), 0);
  EXPECT_EQ(GetTrendParam(v, 12, 16), 0);
  EXPECT_EQ(GetTrendParam(v, 99, 0), 0);
}

TEST(TrendViewModel, RefreshKindsAsStateChanges) {
  auto s = MakeRecording(100, 30, 600);
  AddTrace(*s, kTypeAmp, "X", 4, 4);
  AllocateTrendStore(*s);
  s->analysedSeconds = 300;
  TrendView v;
  v.stateHandle = s.get();
  v.charWidth = 9;
  v.charHeight = 16;
  v.viewStartSeconds = 120;
  // Analysed length shorter than the view: a full refresh starts at 0.
  EXPECT_EQ(RefreshTrend(v, 0, 0), (TrendRefresh{true, true, true, false}));
  EXPECT_EQ(v.viewStartSeconds, 0);
  EXPECT_EQ(v.trendItem, 4);
  EXPECT_EQ(v.leftMargin, 45);
  EXPECT_EQ(v.rightMargin, 4);
  EXPECT_EQ(v.topMargin, 21);
  EXPECT_EQ(v.bottomMargin, 16);
  v.viewStartSeconds = 120;
  EXPECT_EQ(RefreshTrend(v, 0, 1), (TrendRefresh{true, false, true, false}));
  EXPECT_EQ(RefreshTrend(v, 0, 2), (TrendRefresh{true, false, false, true}));
  EXPECT_EQ(RefreshTrend(v, 0, 3), (TrendRefresh{true, false, false, true}));
  EXPECT_EQ(v.viewStartSeconds, 120);
  EXPECT_EQ(RefreshTrend(v, 0, 10), (TrendRefresh{true, true, false, false}));
  EXPECT_EQ(v.viewStartSeconds, 0);
  EXPECT_EQ(RefreshTrend(v, 0, 4), TrendRefresh{});
  s->analysedSeconds = 3000;
  v.viewStartSeconds = 120;
  RefreshTrend(v, 0, 0);
  EXPECT_EQ(v.viewStartSeconds, 120);
}

TEST(TrendViewModel, SetCursorScrollsAtTheEdges) {
  TrendView v;  // no state: refreshes change only the view
  v.viewStartSeconds = 100;
  v.viewSeconds = 600;
  // Exactly at the right edge: the window stays, the time is its right edge.
  EXPECT_EQ(SetTrendCursor(v, 0, 1, 700), (TrendRefresh{true, false, true, false}));
  EXPECT_EQ(v.viewStartSeconds, 100);
  EXPECT_EQ(v.cursorSeconds, 700);
  EXPECT_EQ(v.extentSeconds, 700);
  EXPECT_EQ(SetTrendCursor(v, 0, 1, 1000), (TrendRefresh{true, true, true, false}));
  EXPECT_EQ(v.viewStartSeconds, 400);
  EXPECT_EQ(SetTrendCursor(v, 0, 1, 50), (TrendRefresh{true, true, true, false}));
  EXPECT_EQ(v.viewStartSeconds, 50);
  EXPECT_EQ(v.extentSeconds, 1000);  // only raised
  EXPECT_EQ(SetTrendCursor(v, 0, 0, 5000).dropBackground, false);  // no scrolling without the flag
  EXPECT_EQ(v.viewStartSeconds, 50);
  EXPECT_EQ(GetTrendCursor(v), 5000);
}

std::unique_ptr<PluginState> StoreWith(uint16_t type, int item) {
  auto s = MakeRecording(100, 30, 3600);
  AddTrace(*s, type, "X", 4, item);
  AllocateTrendStore(*s);
  s->resultsPresent = 1;
  return s;
}

TEST(TrendViewModel, ValueAtCursor) {
  auto s = StoreWith(kTypeHr, 0);
  TrendView v;
  v.stateHandle = s.get();
  v.cursorSeconds = 12;  // epoch 2
  StoreRecord(*s, 2, 0)->Slot(8) = 70.9f;
  StoreRecord(*s, 2, 0)->Slot(13) = 66.7f;
  StoreRecord(*s, 2, 0)->Slot(10) = -2.7f;
  EXPECT_EQ(TrendValueAtCursor(v, 0), 0);  // nothing analysed yet
  s->analysedEpochEnd = 3;
  EXPECT_EQ(TrendValueAtCursor(v, 0), 66);  // HR Mean reads the moving average
  v.trendItem = 5;
  EXPECT_EQ(TrendValueAtCursor(v, 0), -2);  // truncated toward zero
  v.trendItem = 9;
  EXPECT_EQ(TrendValueAtCursor(v, 0), 0);   // Power gives 0
  v.trendItem = 0;
  s->traces[0].cond.analysisType = kTypeAmp;
  EXPECT_EQ(TrendValueAtCursor(v, 0), 70);
  v.cursorSeconds = 15;  // epoch 3 = analysedEpochEnd
  EXPECT_EQ(TrendValueAtCursor(v, 0), 0);
}

TEST(TrendViewModel, SelectionStatistics) {
  auto s = StoreWith(kTypeFreq, 10);
  for (auto& b : s->freqBands) SetBand(b, false, 0, 0);
  SetBand(s->freqBands[0], true, 800, 1200);
  SetBand(s->freqBands[1], false, 100, 400);
  for (int e = 0; e < 4; ++e) {
    EpochRecord* r = StoreRecord(*s, e, 0);
    r->Slot(19) = e == 2 ? 0.0f : 200.0f;  // epoch 2 has no total power
    r->Slot(24) = float(20 * (e + 1));
    r->Slot(25) = 10;
    r->Slot(17) = float(e);
    r->Slot(18) = float(10 + e);
  }
  TraceRun& run = s->traces[0].run;
  run.selStartSeconds = 0;
  run.selEndSeconds = 19;  // epochs 0..3
  TrendView v;
  v.stateHandle = s.get();
  RefreshTrend(v, 0, 0);
  EXPECT_EQ(v.selectionPresent, 1);
  // Contain of band 1: 10 + 20 + (nothing) + 40 percent over four epochs; band 2 is disabled.
  EXPECT_FLOAT_EQ(run.selBandMean[0], 70.0f / 4);
  EXPECT_FLOAT_EQ(run.selBandMean[1], 0.0f);
  s->traces[0].cond.trendItem = 9;
  RefreshTrend(v, 0, 0);
  EXPECT_FLOAT_EQ(run.selBandMean[0], 50.0f);
  EXPECT_FLOAT_EQ(run.selBandMean[1], 10.0f);
  s->traces[0].cond.trendItem = 11;
  RefreshTrend(v, 0, 0);
  EXPECT_FLOAT_EQ(run.selMean, 1.5f);
  EXPECT_FLOAT_EQ(run.selMean2, 11.5f);

  // Start equal to end: no selection, every mean back to 0.
  run.selEndSeconds = run.selStartSeconds;
  run.selBandMean[3] = 5;
  RefreshTrend(v, 0, 0);
  EXPECT_EQ(v.selectionPresent, 0);
  EXPECT_EQ(run.selMean, 0.0f);
  EXPECT_EQ(run.selMean2, 0.0f);
  for (float m : run.selBandMean) EXPECT_EQ(m, 0.0f);
}

TEST(TrendViewModel, FeatureTrendOfAnAmplitudeTrace) {
  auto s = StoreWith(kTypeAmp, 0);  // 3600 s
  s->analysedEpochEnd = 200;
  s->traces[0].cond.featureLineTime = 0;
  // Feature epoch 300 s = 60 epochs; epochs 0..59 have mean e, epoch 7 rejected.
  for (int e = 0; e < 120; ++e) {
    EpochRecord* r = StoreRecord(*s, e, 0);
    r->Slot(8) = float(e);
    r->Slot(9) = float(e % 10);
    r->Slot(11) = -float(e);
    r->rejection = e == 7 ? 1 : 0;
  }
  TrendView v;
  v.stateHandle = s.get();
  RefreshTrend(v, 0, 0);
  EXPECT_EQ(s->traces[0].cond.featureLineTime, 300);
  ASSERT_EQ(v.featureCount, 3600 / 300 + 1);
  ASSERT_EQ(v.featureBuffer.size(), 13u);
  const FeatureRecord& f0 = v.featureBuffer[0];
  EXPECT_EQ(f0.seconds, 0);
  EXPECT_EQ(f0.count, 59);
  double sum = 0, sq = 0;
  for (int e = 0; e < 60; ++e) if (e != 7) sum += e;
  const double mean = sum / 59;
  for (int e = 0; e < 60; ++e) if (e != 7) sq += (e - mean) * (e - mean);
  EXPECT_NEAR(f0.group[kFeatMean][kStatMean], mean, 1e-4);
  EXPECT_NEAR(f0.group[kFeatMean][kStatSd], std::sqrt(sq / 59), 1e-4);
  EXPECT_EQ(f0.group[kFeatMean][kStatMin], 0.0f);
  EXPECT_EQ(f0.group[kFeatMean][kStatMax], 59.0f);
  EXPECT_EQ(f0.group[kFeatAbsMean][kStatMax], 9.0f);
  EXPECT_EQ(f0.group[kFeatMin][kStatMin], -59.0f);
  EXPECT_EQ(f0.group[kFeatEnvelope][kStatMean], 0.0f);
  EXPECT_EQ(v.featureBuffer[1].seconds, 300);
  EXPECT_NEAR(v.featureBuffer[1].group[kFeatMean][kStatMean], 89.5, 1e-4);
  // A feature epoch without analysed values: no valid epoch keeps the start values.
  const FeatureRecord& f5 = v.featureBuffer[5];
  EXPECT_EQ(f5.seconds, 1500);
  EXPECT_EQ(f5.count, 60);  // zero records of unanalysed epochs are accepted ones
  EXPECT_EQ(v.featureBuffer[12].seconds, 0);  // 3600 is not below L: never filled

  // Another type: no feature trend, and the existing buffer survives while large enough.
  s->traces[0].cond.analysisType = kTypeFreq;
  RefreshTrend(v, 0, 0);
  EXPECT_EQ(v.featureBuffer.size(), 13u);
  s->traces[0].cond.featureLineTime = 60;  // needs 61 records
  RefreshTrend(v, 0, 0);
  EXPECT_TRUE(v.featureBuffer.empty());
  EXPECT_EQ(v.featureCount, 0);
}

TEST(TrendViewModel, FeatureRecordsWithNoAcceptedEpochKeepTheStartValues) {
  auto s = StoreWith(kTypeAmp, 0);
  s->analysedEpochEnd = 60;
  s->traces[0].cond.featureLineTime = 300;
  for (int e = 0; e < 60; ++e) StoreRecord(*s, e, 0)->rejection = 3;
  TrendView v;
  v.stateHandle = s.get();
  RefreshTrend(v, 0, 0);
  const FeatureRecord& f = v.featureBuffer[0];
  EXPECT_EQ(f.count, 0);
  EXPECT_EQ(f.group[kFeatMean][kStatMean], 0.0f);
  EXPECT_EQ(f.group[kFeatMean][kStatMin], 1000000.0f);
  EXPECT_EQ(f.group[kFeatMean][kStatMax], -1000000.0f);
  EXPECT_EQ(f.group[kFeatPP][kStatMax], 0.0f);
}

}  // namespace
