// Heart-rate detector: decimation, level learning, R-wave rules, epoch values, end-of-run passes,
// and the centred moving averages.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/analysis/hr.h"
#include "engine/analysis/moving_average.h"
#include "engine/model/state_groups.h"

namespace vexa {
namespace {

TEST(HrDecimation, AnalysisRateAndBlockSize) {
  struct Case { int32_t c, rate, k; };
  for (Case t : {Case{500, 50, 10}, Case{256, 32, 8}, Case{125, 25, 5}, Case{333, 333, 1}, Case{360, 36, 10},
                 Case{200, 20, 10}, Case{40, 4, 10}, Case{24, 3, 8}}) {
    HrDetector d;
    HrReset(d, HrCondition{}, t.c, 4);
    EXPECT_EQ(d.analysisRate, t.rate) << t.c;
    EXPECT_EQ(d.k, t.k) << t.c;
  }
}

// A detector with a known threshold, fed with narrow spikes at chosen times.
struct BeatFeed {
  HrDetector d;
  HrShared shared;
  int32_t time = 0;
  explicit BeatFeed(int32_t rate = 500, int32_t signalType = 4, HrCondition cond = {}) {
    HrReset(d, cond, rate, signalType);
    d.threshold = 100;
    d.baseline = 0;
  }
  // Flat signal up to `peak`, then a spike of `width` samples (value 1000) ending at peak + width - 1.
  void SpikeAt(int32_t peak, int32_t width = 3) {
    std::vector<int16_t> x;
    for (; time < peak; ++time) x.push_back(0);
    for (int i = 0; i < width; ++i, ++time) x.push_back(int16_t(1000 + i));  // highest at the end
    DetectBeats(d, shared, x.data(), int32_t(x.size()));
  }
  void Flat(int32_t n) {
    std::vector<int16_t> x(size_t(n), 0);
    time += n;
    DetectBeats(d, shared, x.data(), n);
  }
};

TEST(HrBeats, RrOf500SamplesAt500HzIs60Bpm) {
  BeatFeed f;
  f.SpikeAt(1000);
  f.SpikeAt(1500);
  f.Flat(10);
  EXPECT_EQ(f.d.hrOut, 6000);
  EXPECT_EQ(f.d.rrOut, 1000);
  EXPECT_EQ(f.shared.latestHr, 6000);
}

TEST(HrBeats, CandidateStartsAtTheFirstSampleAtTheLevel) {
  // Level 100 over baseline 20: wherever the first sample at the level falls in a call (samples
  // below it are passed over in groups), the candidate starts there; 119 is one short of it.
  for (int32_t pol : {1, -1}) {
    for (int32_t at = 0; at < 44; ++at) {
      SCOPED_TRACE(testing::Message() << "polarity " << pol << ", sample " << at);
      HrCondition c;
      c.analyPol = pol;
      BeatFeed f(500, 4, c);
      f.d.baseline = 20;
      f.d.clock = 7;
      std::vector<int16_t> x(45, int16_t(pol * 119));
      x[size_t(at)] = int16_t(pol * 120);
      x[size_t(at) + 1] = int16_t(pol * (pol > 0 ? 32767 : -32768));
      DetectBeats(f.d, f.shared, x.data(), int32_t(x.size()));
      EXPECT_EQ(f.d.onsetTime, 7 + at);
      EXPECT_EQ(f.d.peakTime, 7 + at + 1);
      EXPECT_EQ(f.d.clock, 7 + 45);
    }
  }
}

TEST(HrBeats, ShortestRrIsInclusive) {
  // MinRRInterval 300 ms at 500 Hz = 150 samples.
  for (int32_t rr : {149, 150}) {
    BeatFeed f;
    f.SpikeAt(1000);
    f.SpikeAt(1000 + rr);
    f.Flat(10);
    EXPECT_EQ(f.d.hrOut, rr == 150 ? 500 * 6000 / 150 : 0) << rr;
  }
}

TEST(HrBeats, LongestRrIsInclusive) {
  // MaxRRInterval 2000 ms at 500 Hz = 1000 samples.
  for (int32_t rr : {1000, 1001}) {
    BeatFeed f;
    f.SpikeAt(1000);
    f.SpikeAt(1000 + rr);
    f.Flat(10);
    EXPECT_EQ(f.d.hrOut, rr == 1000 ? 3000 : 0) << rr;
  }
}

TEST(HrBeats, RrJumpRule) {
  // At 500 Hz: jumpDown 100, jumpUp 125 samples. After two RRs of 500 the third differs by `delta`.
  struct Case { int32_t delta; bool output; };
  for (Case t : {Case{-110, false}, Case{-100, true}, Case{125, true}, Case{126, false}}) {
    BeatFeed f;
    f.SpikeAt(1000);
    f.SpikeAt(1500);
    f.SpikeAt(2000);
    f.SpikeAt(2500 + t.delta);
    f.Flat(10);
    const int32_t rr = 500 + t.delta;
    EXPECT_EQ(f.d.hrOut, t.output ? 500 * 6000 / rr : 6000) << t.delta;
    // The rejected beat becomes the new reference: the next normal RR is measured from it.
    f.SpikeAt(2500 + t.delta + rr);
    f.Flat(10);
    EXPECT_EQ(f.d.hrOut, 500 * 6000 / rr) << t.delta;
  }
}

TEST(HrBeats, TooWideCandidateClearsTheReference) {
  // maxWidth at 500 Hz is 25 samples for ordinary types and 150 for types 10 and 13.
  for (int32_t type : {4, 10}) {
    BeatFeed f(500, type);
    f.SpikeAt(1000);
    f.SpikeAt(1500, 40);  // 40 samples above threshold before it falls
    f.SpikeAt(2000);
    f.Flat(10);
    if (type == 4) {
      EXPECT_EQ(f.d.hrOut, 0);  // the wide one broke the chain; 2000 is only a new first beat
      f.SpikeAt(2500);
      f.Flat(10);
      EXPECT_EQ(f.d.hrOut, 6000);
    } else {
      EXPECT_NE(f.d.hrOut, 0);
    }
  }
}

TEST(HrBeats, NoThresholdGivesZeroAndStopsTheClock) {
  HrDetector d;
  HrShared s;
  HrReset(d, HrCondition{}, 500, 4);
  d.hrOut = 1234;
  std::vector<int16_t> x(100, 500);
  DetectBeats(d, s, x.data(), 100);
  EXPECT_EQ(d.hrOut, 0);
  EXPECT_EQ(d.clock, 0);
}

TEST(HrLevel, ThresholdFromTwoBlocksOfSpikes) {
  // 100 Hz: blocks of 200 samples, one spike of 1000 per block: max - mean = 1000 - 5 = 995.
  struct Case { int32_t type, amplitude, threshold; };
  for (Case t : {Case{4, 1000, 995 * 60 / 100}, Case{13, 1000, 995 * 40 / 100}, Case{4, 5, 4}}) {
    HrDetector d;
    HrReset(d, HrCondition{}, 100, t.type);
    std::vector<int16_t> block(200, 0);
    block[50] = int16_t(t.amplitude);
    LearnLevel(d, block.data(), 200);
    EXPECT_EQ(d.threshold, -100) << "one block is not enough";
    LearnLevel(d, block.data(), 200);
    EXPECT_EQ(d.threshold, t.threshold) << t.type << " " << t.amplitude;
    EXPECT_EQ(d.baseline, t.amplitude / 200);
  }
}

TEST(HrLevel, OutlyingBlockIsLeftOutOfTheThreshold) {
  // Five blocks: four with max - mean = 100 and one with 995. m = 279, sd = 358: the last one
  // lies outside m +- sd, so the threshold is 60 % of 100 rather than of the mean of all five.
  HrDetector d;
  HrReset(d, HrCondition{}, 100, 4);
  std::vector<int16_t> block(200, 0);
  for (int b = 0; b < 5; ++b) {
    block[20] = int16_t(b == 4 ? 1000 : 100);
    LearnLevel(d, block.data(), 200);
  }
  EXPECT_EQ(d.threshold, 60);
  EXPECT_EQ(d.baseline, 0);
}

TEST(HrLevel, PolarityFlipsTheSignal) {
  HrCondition c;
  c.analyPol = -1;
  HrDetector d;
  HrReset(d, c, 100, 4);
  std::vector<int16_t> block(200, 0);
  block[10] = -1000;  // a negative R wave becomes a positive one
  LearnLevel(d, block.data(), 200);
  LearnLevel(d, block.data(), 200);
  EXPECT_EQ(d.threshold, 995 * 60 / 100);
  c.analyPol = 0;  // a stored 0 reads as 1
  HrReset(d, c, 100, 4);
  EXPECT_EQ(d.cond.analyPol, 1);
}

TEST(HrLevel, LearningAnySplitEqualsAddingEveryValue) {
  // The rings and the threshold after LearnLevel are those of adding every value times the
  // polarity with LevelRings::Add, however the samples are split into calls; the values reach the
  // 16-bit extremes, whose sign flip leaves 16 bits.
  std::vector<int16_t> x(5000);
  uint32_t seed = 12345;
  for (int16_t& v : x) {
    seed = seed * 1103515245u + 12345u;
    v = int16_t(seed >> 16);
  }
  for (size_t i = 300; i < 320; ++i) x[i] = -32768;
  for (size_t i = 2100; i < 2110; ++i) x[i] = 32767;
  for (int32_t pol : {1, -1, 3}) {
    int32_t threshold = -1, baseline = 0;
    for (int32_t split : {1, 10, 997, 5000}) {
      SCOPED_TRACE(testing::Message() << "polarity " << pol << ", calls of " << split);
      HrCondition c;
      c.analyPol = pol;
      HrDetector d;
      HrReset(d, c, 100, 4);  // blocks of 200 values
      LevelRings ref = d.level;
      for (size_t i = 0; i < x.size(); i += size_t(split))
        LearnLevel(d, x.data() + i, int32_t(std::min(x.size() - i, size_t(split))));
      for (int16_t v : x) ref.Add(int32_t(v) * pol);
      const LevelRings& r = d.level;
      EXPECT_EQ(r.filled, ref.filled);
      EXPECT_EQ(r.ringIndex, ref.ringIndex);
      EXPECT_EQ(r.blockCount, ref.blockCount);
      EXPECT_EQ(r.blockSum, ref.blockSum);
      EXPECT_EQ(r.blockMin, ref.blockMin);
      EXPECT_EQ(r.blockMax, ref.blockMax);
      for (int j = 0; j < ref.filled; ++j) {
        EXPECT_EQ(r.ringMin[j], ref.ringMin[j]) << j;
        EXPECT_EQ(r.ringMax[j], ref.ringMax[j]) << j;
        EXPECT_EQ(r.ringMean[j], ref.ringMean[j]) << j;
        EXPECT_EQ(r.ringPP[j], ref.ringPP[j]) << j;
      }
      if (threshold < 0) threshold = d.threshold, baseline = d.baseline;
      EXPECT_GT(d.threshold, 0);
      EXPECT_EQ(d.threshold, threshold);
      EXPECT_EQ(d.baseline, baseline);
    }
  }
}

// Synthetic ECG: baseline 0 with a 3-sample spike per beat.
std::vector<int16_t> SpikeTrain(int32_t rate, int32_t seconds, const std::vector<int32_t>& beats) {
  std::vector<int16_t> x(size_t(rate) * seconds, 0);
  for (int32_t b : beats)
    for (int i = 0; i < 3 && b + i < int32_t(x.size()); ++i) x[size_t(b + i)] = int16_t(800 + 100 * (i == 1));
  return x;
}

TEST(HrLevel, StepsTogetherEqualOneStepAtATime) {
  // HrSteps over many runs gives, run by run, the heart rate and RR interval of HrStep on each
  // run, and leaves the same detector: also across level blocks that complete inside a run, before
  // the first threshold exists, with the opposite polarity and with runs that do not divide the
  // level block.
  std::vector<int32_t> beats;
  for (int32_t t = 300, i = 0; t < 500 * 58; t += 380 + 37 * (i % 5) - 60 * (i % 3), ++i) beats.push_back(t);
  std::vector<int16_t> x = SpikeTrain(500, 60, beats);
  for (size_t i = 0; i < x.size(); ++i) x[i] = int16_t(x[i] + int32_t(i * 7919 % 41) - 20);
  for (int32_t pol : {1, -1}) {
    std::vector<int16_t> sig = x;
    if (pol < 0)
      for (int16_t& v : sig) v = int16_t(-v);
    for (int32_t k : {10, 7}) {
      for (int32_t chunk : {1, 13, 400}) {
        SCOPED_TRACE(testing::Message() << "polarity " << pol << ", k " << k << ", " << chunk << " runs per call");
        HrCondition c;
        c.analyPol = pol;
        HrDetector one, many;
        HrShared sharedOne, sharedMany;
        HrReset(one, c, 500, 4);
        HrReset(many, c, 500, 4);
        const int32_t runs = int32_t(sig.size()) / k;
        std::vector<int32_t> hrOne, rrOne, hrMany(static_cast<size_t>(runs)), rrMany(static_cast<size_t>(runs));
        for (int32_t r = 0; r < runs; ++r) {
          HrStep(one, sharedOne, sig.data() + size_t(r) * size_t(k), k);
          hrOne.push_back(one.hrOut);
          rrOne.push_back(one.rrOut);
        }
        for (int32_t r = 0; r < runs; r += chunk) {
          const int32_t steps = std::min(chunk, runs - r);
          HrSteps(many, sharedMany, sig.data() + size_t(r) * size_t(k), steps, k, hrMany.data() + r, rrMany.data() + r);
        }
        EXPECT_EQ(hrMany, hrOne);
        EXPECT_EQ(rrMany, rrOne);
        EXPECT_GT(*std::max_element(hrOne.begin(), hrOne.end()), 0);  // beats were found
        EXPECT_EQ(many.threshold, one.threshold);
        EXPECT_EQ(many.baseline, one.baseline);
        EXPECT_EQ(many.clock, one.clock);
        EXPECT_EQ(many.state, one.state);
        EXPECT_EQ(many.lastBeatTime, one.lastBeatTime);
        EXPECT_EQ(many.previousRR, one.previousRR);
        EXPECT_EQ(many.level.blockSum, one.level.blockSum);
        EXPECT_EQ(many.level.blockCount, one.level.blockCount);
        EXPECT_EQ(many.level.filled, one.level.filled);
        EXPECT_EQ(sharedMany.latestHr, sharedOne.latestHr);
      }
    }
  }
}

struct Store {
  std::vector<uint8_t> bytes;
  TraceEpochs ep;
  explicit Store(int32_t epochs) : bytes(size_t(epochs) * 128, 0) { ep = {bytes.data(), 128, epochs}; }
};

TEST(HrPage, EpochValuesAndRejection) {
  // 500 Hz, 1-s epochs, 30-s page: 60 bpm for 15 s, then 100 bpm.
  const int32_t c = 500;
  std::vector<int32_t> beats;
  for (int32_t t = 100; t < 15 * c; t += 500) beats.push_back(t);
  for (int32_t t = beats.back() + 300; t < 30 * c; t += 300) beats.push_back(t);
  const std::vector<int16_t> x = SpikeTrain(c, 30, beats);

  TraceCondition cond;
  cond.rejMode = 1;
  cond.rejLevelMin = -1000;
  cond.rejLevelMax = 800;  // 80.0 bpm
  Calibration cal{10, 1000, 0, 0};
  HrDetector d;
  HrShared shared;
  HrReset(d, HrCondition{}, c, 4);
  Store st(40);
  PageInput page{x.data(), int32_t(x.size()), 30, 1000, true, 0, 30};
  HrPage(d, shared, cond, cal, page, st.ep);

  // Threshold after 4 s of the first half page; beats from then on.
  EXPECT_FLOAT_EQ(st.ep.Get(10, 8), 60.0f);
  EXPECT_EQ(st.ep.Code(10), 0);
  EXPECT_FLOAT_EQ(st.ep.Get(10, 13), st.ep.Get(10, 8));
  EXPECT_FLOAT_EQ(st.ep.Get(10, 10), 0.0f);
  // At 100 bpm the series exceeds the 80-bpm level: code 2, values of epoch 14 (the last at 60).
  const int32_t last60 = 14;
  EXPECT_EQ(st.ep.Code(last60), 0);
  for (int e = 17; e < 30; ++e) {
    EXPECT_EQ(st.ep.Code(e), 2) << e;
    for (int s = 8; s <= 13; ++s) EXPECT_FLOAT_EQ(st.ep.Get(e, s), st.ep.Get(last60, s)) << e << " " << s;
  }
  EXPECT_EQ(shared.latestHr, 10000);
}

TEST(HrSpikes, RemovalWithThreeEpochWindow) {
  struct Case { std::vector<float> in, out; };
  const std::vector<Case> cases = {
      {{60, 60, 80, 80, 60}, {60, 60, 60, 60, 60}},      // two-epoch rise: a spike
      {{60, 80, 80, 80, 80}, {60, 80, 80, 80, 80}},      // three epochs: the new level
      {{60, 75, 75, 60, 60}, {60, 75, 75, 60, 60}},      // exactly 15.0 is no excursion
      {{60, 40, 40, 60, 60}, {60, 60, 60, 60, 60}},      // a fall likewise
      {{60, 80, 40, 60, 60}, {60, 60, 60, 60, 60}},      // rise turning into a fall
  };
  for (const Case& t : cases) {
    Store st(12);
    for (size_t i = 0; i < t.in.size(); ++i) st.ep.Set(int32_t(i), 8, t.in[i]);
    RemoveHrSpikes(st.ep, int32_t(t.in.size()), 1000);
    for (size_t i = 0; i < t.in.size(); ++i) {
      EXPECT_FLOAT_EQ(st.ep.Get(int32_t(i), 8), t.out[i]) << i;
      EXPECT_FLOAT_EQ(st.ep.Get(int32_t(i), 9), t.out[i]) << i;
    }
  }
}

TEST(HrSpikes, SmallStoreIsLeftAlone) {
  Store st(9);
  const float v[] = {60, 60, 80, 80, 60};
  for (int i = 0; i < 5; ++i) st.ep.Set(i, 8, v[i]);
  RemoveHrSpikes(st.ep, 5, 1000);
  HrSmoothTrend(st.ep, 5, 1000, 5000);
  EXPECT_FLOAT_EQ(st.ep.Get(2, 8), 80.0f);
  EXPECT_FLOAT_EQ(st.ep.Get(2, 13), 0.0f);
}

TEST(HrSmooth, SlotsAfterTheEndOfRun) {
  Store st(10);
  const float v[] = {1, 2, 3};
  for (int i = 0; i < 3; ++i) st.ep.Set(i, 8, v[i]);
  HrSmoothTrend(st.ep, 3, 1000, 3000);  // W = 3
  EXPECT_NEAR(st.ep.Get(0, 13), 4.0 / 3, 1e-6);
  EXPECT_NEAR(st.ep.Get(1, 13), 2.0, 1e-6);
  EXPECT_NEAR(st.ep.Get(2, 13), 8.0 / 3, 1e-6);
  EXPECT_FLOAT_EQ(st.ep.Get(2, 9), 3.0f);
  EXPECT_FLOAT_EQ(st.ep.Get(3, 13), 0.0f) << "epochs past the analysed end stay untouched";
}

TEST(MovingAverage, FloatAndIntegerForms) {
  const float a[] = {1, 2, 3};
  float m[3];
  CentredMovingAverage(a, m, 3, 3);
  EXPECT_NEAR(m[0], 4.0 / 3, 1e-6);
  EXPECT_NEAR(m[1], 2.0, 1e-6);
  EXPECT_NEAR(m[2], 8.0 / 3, 1e-6);
  CentredMovingAverage(a, m, 3, 2);  // W < 3: unchanged
  EXPECT_FLOAT_EQ(m[0], 1.0f);
  EXPECT_FLOAT_EQ(m[2], 3.0f);

  // Even window W = 4, h = 2: m[i] = mean(a[i-2] .. a[i+1]), clamped.
  const int32_t b[] = {0, 10, 20, 30, 40};
  int32_t mi[5];
  CentredMovingAverageInt(b, mi, 5, 4);
  const int32_t expect[] = {(0 + 0 + 0 + 10) / 4, (0 + 0 + 10 + 20) / 4, (0 + 10 + 20 + 30) / 4,
                            (10 + 20 + 30 + 40) / 4, (20 + 30 + 40 + 40) / 4};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(mi[i], expect[i]) << i;
  // Truncation toward zero for negative sums, in place.
  int32_t neg[] = {-1, -1, 0};
  CentredMovingAverageInt(neg, neg, 3, 3);
  EXPECT_EQ(neg[0], -1);  // (-1 - 1 - 1) / 3
  EXPECT_EQ(neg[1], 0);   // -2 / 3 truncates to 0
  EXPECT_EQ(neg[2], 0);   // (-1 + 0 + 0) / 3
  // A window longer than the series only repeats the end values.
  const float one[] = {7};
  float mo[1];
  CentredMovingAverage(one, mo, 1, 9);
  EXPECT_FLOAT_EQ(mo[0], 7.0f);
}

}  // namespace
}  // namespace vexa
