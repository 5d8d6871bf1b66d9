// Value lists of the analysis set-up dialog, what its Cancel restores, and the band range rules.
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include "engine/view/setup_rules.h"

using namespace vexa;

// The first items follow the base rate: 0.05 s is 10 whole samples at 200 Hz but would be 12.8 at
// 256 Hz, where the list starts at 0.125 s, 32 samples. Values are milliseconds, and the padding
// spaces in the texts are part of the comparison.
TEST(SetupRulesTest, AnalysisTimeListDependsOnBaseRate) {
  const auto at256 = AnalysisTimeChoices(256);
  ASSERT_EQ(at256.size(), 11u);
  EXPECT_EQ(at256[0].text, " 0.125sec ");
  EXPECT_EQ(at256[0].value, 125);
  EXPECT_EQ(at256[1].value, 250);
  // 50 ms is the first item of the 200 Hz list, so a value kept from one base rate can be missing
  // from the list of another.
  EXPECT_EQ(ChoiceIndex(at256, 50), -1);

  const auto at200 = AnalysisTimeChoices(200);
  ASSERT_EQ(at200.size(), 12u);
  EXPECT_EQ(at200[0].text, " 0.05sec");
  EXPECT_EQ(at200[2].value, 200);
  EXPECT_EQ(at200[3].text, " 0.5sec ");
  EXPECT_EQ(at200.back().text, "  60sec ");
  EXPECT_EQ(at200.back().value, 60000);
  EXPECT_EQ(ChoiceIndex(at200, 5000), 7);
  EXPECT_EQ(ChoiceIndex(at200, 125), -1) << "a value that matches no item leaves the list without selection";
}

TEST(SetupRulesTest, FixedListsHoldTheirValuesInOrder) {
  struct Case {
    std::vector<ChoiceItem> items;
    size_t count;
    const char* firstText;
    int32_t firstValue;
    const char* lastText;
    int32_t lastValue;
  };
  // Frequencies are held in hundredths of a hertz, so "0.1Hz" is 10 and "200Hz" is 20000. The
  // lower limits run downwards from 5 Hz, the upper limits upwards from 5 Hz.
  const Case cases[] = {
      {TraceCountChoices(), 16, " 1 ", 1, " 16 ", 16},
      {FftPointChoices(), 8, "   128 ", 128, " 16384 ", 16384},
      {FreqMinChoices(), 9, "  5Hz", 500, "0.1Hz", 10},
      {FreqMaxChoices(), 12, "  5Hz", 500, "200Hz", 20000},
      {EdgePercentChoices(), 18, "10", 10, "95", 95},
      {WindowTypeChoices(), 4, "Rectangle", 0, "Blackman", 3},
  };
  for (const Case& c : cases) {
    // A wrong count ends the test here, before front() and back() could be called on an empty
    // list.
    ASSERT_EQ(c.items.size(), c.count) << c.firstText;
    EXPECT_EQ(c.items.front().text, c.firstText);
    EXPECT_EQ(c.items.front().value, c.firstValue);
    EXPECT_EQ(c.items.back().text, c.lastText);
    EXPECT_EQ(c.items.back().value, c.lastValue);
  }
  EXPECT_EQ(ChoiceIndex(FreqMinChoices(), 150), 4);
  // The percentages go in steps of 5 from 10, so 80 sits at (80 - 10) / 5 = 14.
  EXPECT_EQ(ChoiceIndex(EdgePercentChoices(), 80), 14);
}

TEST(SetupRulesTest, CancelRestoresSharedConditionsAndBandsButNotTraces) {
  auto s = std::make_unique<PluginState>();
  s->cond.traceCount = 4;
  s->cond.fMin = 5000;  // a pair out of order, as a condition file may give it
  s->cond.fMax = 2000;
  std::strcpy(s->cond.condTitle, "Night");
  s->freqBands[3].low = 800;
  s->freqBands[3].enable = 1;
  std::strcpy(s->freqBands[3].label, "alpha");
  // Fields not assigned before this point are saved with their defaults. The checks after the
  // restore therefore expect 5000 ms, window 0, 512 points and 80 percent.
  const SetupSnapshot snap = TakeSetupSnapshot(*s);

  s->cond.traceCount = 10;
  s->cond.fMin = 500;
  s->cond.fMax = 500;
  s->cond.analysisUnitMs = 1000;
  s->cond.windowType = 3;
  s->cond.fftPoints = 4096;
  s->cond.edgePercent = 95;
  s->cond.logScaleASw = s->cond.logScalePSw = s->cond.fftFreqStdSw = s->cond.dcTrendSw = 1;
  StoreConditionTitle(*s, "Changed");
  s->freqBands[3] = FreqBand{};
  // These two edits lie outside the snapshot and must survive the restore, unlike the band cleared
  // just above.
  s->traces[2].cond.analysisType = 3;
  s->cdmBands[0][0].centre = 1234;

  RestoreSetupSnapshot(*s, snap);
  EXPECT_EQ(s->cond.traceCount, 4);
  EXPECT_EQ(s->cond.fMin, 2000) << "restored as the smaller of the saved pair";
  EXPECT_EQ(s->cond.fMax, 5000);
  EXPECT_EQ(s->cond.analysisUnitMs, 5000);
  EXPECT_EQ(s->cond.windowType, 0);
  EXPECT_EQ(s->cond.fftPoints, 512);
  EXPECT_EQ(s->cond.edgePercent, 80);
  EXPECT_EQ(s->cond.logScaleASw + s->cond.logScalePSw + s->cond.fftFreqStdSw + s->cond.dcTrendSw, 0);
  EXPECT_STREQ(s->cond.condTitle, "Night");
  EXPECT_EQ(s->freqBands[3].low, 800);
  EXPECT_EQ(s->freqBands[3].enable, 1);
  EXPECT_STREQ(s->freqBands[3].label, "alpha");
  EXPECT_EQ(s->traces[2].cond.analysisType, 3) << "trace rows stay as edited";
  EXPECT_EQ(s->cdmBands[0][0].centre, 1234) << "demodulation bands are not restored";
}

TEST(SetupRulesTest, ConditionTitleKeepsSixtyBytesWithoutSplittingACharacter) {
  auto s = std::make_unique<PluginState>();
  StoreConditionTitle(*s, std::string(70, 'x'));
  EXPECT_EQ(std::strlen(s->cond.condTitle), 60u);
  // 59 single bytes and a double-byte character: the character would end past byte 60.
  StoreConditionTitle(*s, std::string(59, 'a') + "\x88\x9f" + "z");
  // 59 + 2 bytes would make 61, so the whole character is dropped. The "z" after it is not pulled
  // forward into the free byte either.
  EXPECT_EQ(std::strlen(s->cond.condTitle), 59u);
  StoreConditionTitle(*s, "");
  EXPECT_STREQ(s->cond.condTitle, "");
}

TEST(SetupRulesTest, EffectiveBandEdgesAreWholeFftBins) {
  auto s = std::make_unique<PluginState>();
  EXPECT_EQ(EffectiveBandText(*s, 700, 1200), " -- ") << "no recording open";
  s->recordingOpen = 1;
  EXPECT_EQ(EffectiveBandText(*s, 700, 1200), " -- ") << "no base rate";
  s->baseRate = 200;
  s->cond.fftPoints = 512;
  // The edges are cut down to a bin, not rounded: one bin is 0.390625 Hz, 7 Hz is 17.92 bins and
  // becomes 17, 12 Hz is 30.72 bins and becomes 30.
  EXPECT_EQ(EffectiveBandText(*s, 700, 1200), "6.64～11.72");  // 17 and 30 bins of 200/512 Hz
  // With zero points there is no bin width, so the text falls back to the same dashes as with no
  // recording.
  s->cond.fftPoints = 0;
  EXPECT_EQ(EffectiveBandText(*s, 700, 1200), " -- ");
}

TEST(SetupRulesTest, BandHandlesAreLimitedWidenedAndOrdered) {
  struct Case {
    int32_t baseRate, low, high, wantLow, wantHigh;
  };
  const Case cases[] = {
      {200, 700, 700, 700, 750},      // dragged onto the same value: 0.5 Hz wide
      {200, 1200, 700, 700, 1200},    // reversed ends are swapped
      {200, 5000, 9000, 5000, 6666},  // a third of the base rate at most
      {200, 8000, 9000, 6666, 6716},  // both limited, then widened
      {0, 8000, 9000, 8000, 9000},    // unknown base rate: no limit
  };
  for (const Case& c : cases) {
    int32_t lo = c.low, hi = c.high;
    // Both ends are changed in place, so the case values are copied first. The limit comes before
    // the widening, which is why 6716 may end up 50 above the limit of 20000 / 3 = 6666.
    LimitMovedBand(c.baseRate, lo, hi);
    EXPECT_EQ(lo, c.wantLow) << c.low << ".." << c.high;
    EXPECT_EQ(hi, c.wantHigh) << c.low << ".." << c.high;
  }
  // OrderBand takes no base rate and applies no limit; it swaps reversed ends and widens equal
  // ones by 50.
  int32_t lo = 9000, hi = 9000;
  OrderBand(lo, hi);
  EXPECT_EQ(lo, 9000);
  EXPECT_EQ(hi, 9050);
  lo = 3000, hi = 100;
  OrderBand(lo, hi);
  EXPECT_EQ(lo, 100);
  EXPECT_EQ(hi, 3000);
}
