// Pulse wave: beat detection rules, epoch values, drop detection, stage tagging and the
// association with respiration and arousal events.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/analysis/pulse.h"
#include "engine/tables/trend_items.h"

namespace vexa {
namespace {

struct Store {
  std::vector<uint8_t> bytes;
  TraceEpochs ep;
  explicit Store(int32_t epochs) : bytes(size_t(epochs) * 128, 0) { ep = {bytes.data(), 128, epochs}; }
};

// A detector whose ring is full and whose level is known, as after learning.
struct PulseFeed {
  PulseDetector d;
  PulseFeed() {
    PulseReset(d, PulseCondition{}, NpvCondition{}, 100);
    Flat(300);
    d.threshold = 50;
    d.baseValue = 100;
  }
  void Push(int v) {
    const int16_t x = int16_t(v);
    DetectPulse(d, &x, 1);
  }
  void Flat(int n) {
    for (int i = 0; i < n; ++i) Push(100);
  }
  // Linear rise from 100 to 100 + a over 10 samples, fall back over 20.
  void Beat(int a) {
    for (int i = 1; i <= 10; ++i) Push(100 + a * i / 10);
    for (int i = 1; i <= 20; ++i) Push(100 + a - a * i / 20);
  }
};

TEST(PulseBeats, CandidateTooSoonAfterTheLastBeatIsIgnored) {
  // At 100 Hz a top less than 40 samples after the previous beat is not a beat.
  for (int gap : {0, 20}) {
    PulseFeed f;
    f.Beat(1000);  // first top after waiting only sets the reference
    f.Flat(70);
    f.Beat(1000);  // 100 samples later: accepted
    EXPECT_EQ(f.d.beatAmplitude, 1000);
    EXPECT_EQ(f.d.beatTop, 1100);
    EXPECT_EQ(f.d.beatBase, 100);
    f.Flat(gap);
    f.Beat(1500);  // top 30 + gap samples after the previous one
    EXPECT_EQ(f.d.beatAmplitude, gap == 0 ? 1000 : 1500) << gap;
  }
}

TEST(PulseBeats, SingleSampleRiseNeverFormsABeat) {
  PulseFeed f;
  f.Beat(1000);
  f.Flat(70);
  f.Beat(1000);
  ASSERT_EQ(f.d.beatAmplitude, 1000);
  f.Flat(70);
  f.Push(1700);  // one-sample jump and straight back down
  f.Flat(60);
  EXPECT_EQ(f.d.beatAmplitude, 1000);
}

TEST(PulseBeats, OutputsWaitForAFullRing) {
  PulseDetector d;
  PulseReset(d, PulseCondition{}, NpvCondition{}, 100);
  d.threshold = 50;
  d.beatAmplitude = 77;
  std::vector<int16_t> x(299, 100);
  DetectPulse(d, x.data(), 299);
  EXPECT_EQ(d.beatAmplitude, 0);
  EXPECT_EQ(d.ringFill, 299);
}

TEST(PulseLevel, ThresholdIgnoresOutlyingBlocks) {
  // 20 blocks of 2 s at 100 Hz: 19 with P-P 1000 and one with 9000, which lies beyond 2 sd.
  NpvCondition npv;
  npv.levelTableN = 20;
  PulseDetector d;
  PulseReset(d, PulseCondition{}, npv, 100);
  std::vector<int16_t> block(200, 100);
  for (int b = 0; b < 20; ++b) {
    block[50] = int16_t(b == 7 ? 9100 : 1100);
    PulseLearnLevel(d, block.data(), 200);
    if (b == 1) {
      EXPECT_EQ(d.threshold, 300);
      EXPECT_EQ(d.lastAmplitude, 300) << "first learned level";
      EXPECT_EQ(d.baseValue, 100);
    }
  }
  EXPECT_EQ(d.threshold, 300);
}

// Generated pulse wave at 100 Hz: base `base`, linear rise over 15 samples to base + amp[k],
// linear fall to base at the next beat (period `period` samples).
std::vector<int16_t> PulseWave(int32_t n, int32_t period, int32_t base, const std::vector<int32_t>& amp) {
  std::vector<int16_t> x(static_cast<size_t>(n), static_cast<int16_t>(base));
  for (int32_t k = 0; int64_t(k) * period < n; ++k) {
    const int32_t a = amp[size_t(k) % amp.size()];
    for (int32_t i = 0; i < period && k * period + i < n; ++i) {
      const int32_t v = i <= 15 ? base + a * i / 15 : base + a - a * (i - 15) / (period - 15);
      x[size_t(k * period + i)] = int16_t(v);
    }
  }
  return x;
}

TEST(PulsePage, SameAsLearningAndDetectingEverySample) {
  // PulsePage learns runs of samples inside a level block at once; the beats, the level and the
  // epoch amplitudes are those of learning and detecting sample by sample.
  const int32_t rate = 100, seconds = 120, n = seconds * rate;
  std::vector<int32_t> amp;
  for (int k = 0; k < 40; ++k) amp.push_back(600 + 97 * (k % 7) - 40 * (k % 3));
  const std::vector<int16_t> x = PulseWave(n, 83, 2000, amp);
  PulseDetector page, sample;
  PulseReset(page, PulseCondition{}, NpvCondition{}, rate);
  PulseReset(sample, PulseCondition{}, NpvCondition{}, rate);
  Store st(seconds + 10);
  TraceCondition cond;
  Calibration cal{1, 1, 0, 0};
  const int32_t per = rate;  // samples per 1-s epoch
  for (int32_t p = 0; p < seconds / 30; ++p) {
    PageInput in{x.data() + p * 30 * rate, 30 * rate, 30, 1000, p == 0, p * 30, 30};
    PulsePage(page, cond, cal, in, st.ep);
    for (int32_t e = 0; e < 30; ++e) {
      int64_t sum = 0;
      for (int32_t i = 0; i < per; ++i) {
        const int16_t* at = in.filtered + e * per + i;
        PulseLearnLevel(sample, at, 1);
        DetectPulse(sample, at, 1);
        sum += int16_t(uint16_t(sample.beatAmplitude & 0xFFFF));
      }
      ASSERT_EQ(st.ep.Get(p * 30 + e, kPulseAmp), float(cal.Phys(int32_t(sum / per)))) << p * 30 + e;
    }
    ASSERT_EQ(page.threshold, sample.threshold) << p;
    ASSERT_EQ(page.baseValue, sample.baseValue) << p;
    ASSERT_EQ(page.beatAmplitude, sample.beatAmplitude) << p;
    ASSERT_EQ(page.lastBeatTime, sample.lastBeatTime) << p;
    ASSERT_EQ(page.level.blockSum, sample.level.blockSum) << p;
    ASSERT_EQ(page.level.blockCount, sample.level.blockCount) << p;
    ASSERT_EQ(page.level.filled, sample.level.filled) << p;
  }
  EXPECT_GT(page.beatAmplitude, 0);
}

TEST(PulsePage, EpochValuesAndDiagnosticLine) {
  const int32_t n = 60 * 100;
  const std::vector<int16_t> x = PulseWave(n, 80, 2000, {1000});
  PulseDetector d;
  PulseReset(d, PulseCondition{}, NpvCondition{}, 100);
  TraceCondition cond;
  Calibration cal{1, 1, 0, 0};
  Store st(60);
  std::vector<std::string> lines;
  for (int page = 0; page < 2; ++page) {
    PageInput in{x.data() + page * 3000, 3000, 30, 1000, page == 0, page * 30, 30};
    PulsePage(d, cond, cal, in, st.ep, [&](const char* s) { lines.push_back(s); });
  }
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "PulseStep = 100  1  100  100  100");
  EXPECT_FLOAT_EQ(st.ep.Get(1, 10), 0.0f) << "no output before the ring is full and a level exists";
  for (int e = 10; e < 60; ++e) {
    EXPECT_FLOAT_EQ(st.ep.Get(e, 10), 1000.0f) << e;
    EXPECT_FLOAT_EQ(st.ep.Get(e, 12), 3000.0f) << e;
    EXPECT_FLOAT_EQ(st.ep.Get(e, 11), 2000.0f) << e;
    EXPECT_FLOAT_EQ(st.ep.Get(e, 8), 1000.0f) << e;
    EXPECT_FLOAT_EQ(st.ep.Get(e, 13), 1000.0f) << e;
  }
}

// ---------------------------------------------------------------- drops

// Amplitude trend (slot 13) of 500-ms epochs: alternating 100/101 with drops to 60.
struct DropTrend {
  Store st;
  std::vector<float> a;
  explicit DropTrend(int32_t n) : st(n + 10), a(size_t(n)) {
    for (int32_t i = 0; i < n; ++i) a[size_t(i)] = float(100 + (i & 1));
  }
  // Bump at s, `len` epochs at 60, overshoot to 105, back to 100.
  void Drop(int32_t s, int32_t len) {
    a[size_t(s)] = 103;
    for (int32_t i = 1; i <= len; ++i) a[size_t(s + i)] = 60;
    a[size_t(s + len + 1)] = 105;
    a[size_t(s + len + 2)] = 100;
  }
  void Write() {
    for (size_t i = 0; i < a.size(); ++i) st.ep.Set(int32_t(i), 13, a[i]);
  }
};

TEST(PulseDrops, DurationsDecideWhichDropsCount) {
  // 500-ms epochs: MinDur 10 s = 20 epochs, MaxDur 60 s = 120 epochs.
  PulseCondition c;
  c.minDur = 10;
  c.maxDur = 60;
  DropTrend t(3000);
  t.Drop(400, 18);   // recovers after 18 epochs: too short
  t.Drop(800, 30);   // counted
  t.Drop(1400, 125); // still below after MaxDur: discarded
  t.Drop(2200, 40);  // counted
  t.Write();
  PulseExData data;
  PulseExPrepare(data, 1500, 500);
  DetectDrops(data, c, t.st.ep, 3000, 1500);
  ASSERT_EQ(data.dropCount, 2);
  EXPECT_TRUE(data.unsaved);
  const struct { int32_t s, len; } expect[] = {{800, 30}, {2200, 40}};
  for (int k = 0; k < 2; ++k) {
    const PulseDropEvent& ev = data.drops[size_t(k)];
    EXPECT_EQ(ev.status, 2);
    EXPECT_EQ(ev.minEpoch, expect[k].s + 1);
    EXPECT_FLOAT_EQ(ev.minValue, 60.0f);
    EXPECT_EQ(ev.startEpoch, expect[k].s);
    EXPECT_FLOAT_EQ(ev.startValue, 103.0f);
    EXPECT_EQ(ev.endEpoch, expect[k].s + expect[k].len + 1);
    EXPECT_FLOAT_EQ(ev.endValue, 105.0f);
    EXPECT_EQ(ev.respIndex, -1);
    EXPECT_EQ(ev.arousalStart, -1);
  }
  // The baseline went to slot 14.
  EXPECT_GT(t.st.ep.Get(1000, 14), 90.0f);
  EXPECT_LT(t.st.ep.Get(815, 14), 100.0f);
}

TEST(PulseDrops, FullTableKeepsTheEventsItHolds) {
  // Capacity (recordSeconds + 1) / 10 + 1 = 2: the third drop finds no room and must not remove
  // the second one when it fails to end properly.
  PulseCondition c;
  c.minDur = 10;
  c.maxDur = 60;
  DropTrend t(3000);
  t.Drop(400, 30);
  t.Drop(900, 30);
  t.Drop(1400, 30);
  // The third one stays up without turning down until MaxDur has passed: it would be removed.
  for (int32_t i = 1431; i < 1600; ++i) t.a[size_t(i)] = 105;
  t.Write();
  PulseExData data;
  PulseExPrepare(data, 10, 500);
  DetectDrops(data, c, t.st.ep, 3000, 10);
  ASSERT_EQ(data.dropCount, 2);
  EXPECT_EQ(data.drops[1].minEpoch, 901);
  EXPECT_EQ(data.drops[1].endEpoch, 931);
}

// Hypnogram and event objects as the host libraries answer.
struct FakeHypno : HypnogramSource {
  int32_t epochSeconds = 30, startEpoch = 0, endEpoch = 0;
  std::vector<int32_t> stages;
  int32_t Value(int32_t what, int32_t) override {
    return what == 32 ? epochSeconds : what == 10 ? int32_t(stages.size()) : what == 4 ? 9 : 0;
  }
  int32_t Stage(int32_t j) override { return j >= 0 && j < int32_t(stages.size()) ? stages[size_t(j)] : 0; }
  int32_t SleepEpoch(int32_t which, int32_t kind) override {
    return which == 1 && kind == 2 ? startEpoch : which == 0 && kind == 3 ? endEpoch : 0;
  }
};

struct FakeEvents : RespEventSource {
  struct E { int32_t type, start, duration; };
  std::vector<E> lists[2];
  int32_t Count(int32_t list) override { return int32_t(lists[list].size()); }
  int32_t Get(int list, int32_t j, int32_t* s, int32_t* d, int32_t* x) {
    *s = lists[list][size_t(j)].start, *d = lists[list][size_t(j)].duration, *x = 0;
    return lists[list][size_t(j)].type;
  }
  int32_t RespEvent(int32_t j, int32_t* s, int32_t* d, int32_t* x) override { return Get(0, j, s, d, x); }
  int32_t ArousalEvent(int32_t j, int32_t* s, int32_t* d, int32_t* x) override { return Get(1, j, s, d, x); }
};

TEST(PulseStages, ImportFillsSecondsWithinTheSleepPeriod) {
  FakeHypno h;
  h.stages = {1, 1, 3, 4, 0x15, 2, 1, 1, 1, 1};  // 10 epochs of 30 s; 0x15 & 15 = 5
  h.startEpoch = 2;
  h.endEpoch = 15;  // beyond the score: the array is extended to 15 + 10 epochs
  StageTable st;
  ImportStages(st, &h);
  EXPECT_EQ(st.sleepStartSeconds, 60);
  EXPECT_EQ(st.sleepEndSeconds, 450);
  EXPECT_EQ(st.stages.size(), 25u * 30);
  EXPECT_EQ(st.hypnoValue4, 9);
  EXPECT_EQ(st.At(59), 0) << "before the sleep period";
  EXPECT_EQ(st.At(60), 3);
  EXPECT_EQ(st.At(149), 5);
  EXPECT_EQ(st.At(150), 2);
  EXPECT_EQ(st.At(449), 0) << "inside the period but past the score";
  EXPECT_EQ(st.At(100000), 0) << "beyond the array";

  StageTable keep = st;
  ImportStages(keep, nullptr);
  EXPECT_EQ(keep.stages.size(), st.stages.size()) << "no hypnogram: unchanged";
  FakeHypno bad;
  bad.epochSeconds = 0;
  ImportStages(keep, &bad);
  EXPECT_TRUE(keep.stages.empty()) << "a zero stage epoch length gives no stage array";
}

TEST(PulseStages, TaggingAndSleepPeriodExclusion) {
  StageTable st;
  st.stages.assign(1000, 4);
  st.sleepStartSeconds = 100;
  st.sleepEndSeconds = 800;
  PulseExData data;
  PulseExPrepare(data, 1000, 500);  // 2 epochs per second
  const struct { int32_t minEpoch; uint16_t before, after; } cases[] = {
      {150, 0, 1},   // second 75: before sleep start
      {198, 2, 2},   // disabled by the user stays disabled
      {200, 0, 0},   // second 100: inside
      {1600, 1, 0},  // second 800 is not after the end; a stale 1 is cleared
      {1602, 0, 1},  // second 801
  };
  data.dropCount = 5;
  for (int i = 0; i < 5; ++i) data.drops[size_t(i)].minEpoch = cases[i].minEpoch, data.drops[size_t(i)].exclusion = cases[i].before;
  TagDropStages(data, st);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(data.drops[size_t(i)].exclusion, cases[i].after) << i;
    EXPECT_EQ(data.drops[size_t(i)].stage, 4);
  }
}

TEST(PulseEvents, AssociationWindowBeforeTheMinimum) {
  // Drop minimum at epoch 1200 (500-ms epochs) = 600 s = 6000 tenths. Window -20 .. 0 s.
  PulseExData data;
  PulseExPrepare(data, 1000, 500);
  data.dropCount = 1;
  data.drops[0].minEpoch = 1200;
  FakeEvents ev;
  // Units of 0.2 s: end = (start + duration) * 2 tenths.
  ev.lists[0] = {{3, 3000, 30}, {4, 2900, 25}, {5, 2800, 25}};  // ends 6 s after, 15 s before, 35 s before
  ev.lists[1] = {{7, 2950, 50}, {8, 2950, 49}};                 // ends exactly at the minimum (excluded), 0.2 s before
  PulseCondition c;
  AssociateRespEvents(data, c, &ev);
  AssociateArousals(data, c, &ev);
  const PulseDropEvent& d = data.drops[0];
  EXPECT_EQ(d.respIndex, 1);
  EXPECT_EQ(d.respType, 4);
  EXPECT_EQ(d.respStart, 5800);
  EXPECT_EQ(d.respDuration, 50);
  EXPECT_EQ(d.arousalIndex, 1);
  EXPECT_EQ(d.arousalType, 8);
  EXPECT_EQ(d.arousalStart, 5900);
  EXPECT_EQ(d.arousalDuration, 98);

  // Nothing in the window clears an earlier association; no object leaves the drops unchanged.
  ev.lists[0] = {{3, 10, 5}};
  AssociateRespEvents(data, c, &ev);
  EXPECT_EQ(data.drops[0].respIndex, -1);
  EXPECT_EQ(data.drops[0].respType, 0);
  AssociateArousals(data, c, nullptr);
  EXPECT_EQ(data.drops[0].arousalIndex, 1);
}

TEST(PulseEx, GeneratedDropsAreFoundWithTheirStages) {
  // 900 s at 100 Hz, beats every 0.8 s with a little amplitude jitter; three 20-s drops to 40 %.
  const int32_t rate = 100, seconds = 900, n = seconds * rate, period = 80;
  const int32_t dropAt[] = {200, 400, 600};
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> jitter(-30, 30);
  std::vector<int32_t> amp(size_t(n / period + 1));
  for (size_t k = 0; k < amp.size(); ++k) {
    const int32_t sec = int32_t(k) * period / rate;
    bool low = false;
    for (int32_t s : dropAt) low |= sec >= s && sec < s + 20;
    amp[k] = (low ? 400 : 1000) + jitter(rng);
  }
  const std::vector<int16_t> x = PulseWave(n, period, 2000, amp);

  PulseCondition c;
  PulseDetector det;
  PulseReset(det, c, NpvCondition{}, rate);
  PulseExData data;
  PulseExPrepare(data, seconds, 500);
  const int32_t epochs = seconds * 2;
  Store st(epochs + 10);
  TraceCondition cond;
  Calibration cal{1, 1, 0, 0};
  for (int32_t p = 0; p < seconds / 30; ++p) {
    PageInput in{x.data() + p * 30 * rate, 30 * rate, 30, 500, p == 0, p * 60, 60};
    PulsePage(det, cond, cal, in, st.ep);
  }
  RemovePulseSpikes(data, st.ep, epochs);
  PulseSmoothTrend(st.ep, epochs, 500, c);
  DetectDrops(data, c, st.ep, epochs, seconds);

  // Sleep from 300 s; 30-s stage epochs with stage = 2 + epoch % 4.
  FakeHypno h;
  for (int j = 0; j < 30; ++j) h.stages.push_back(2 + j % 4);
  h.startEpoch = 10;
  h.endEpoch = 30;
  StageTable stages;
  ImportStages(stages, &h);
  TagDropStages(data, stages);

  ASSERT_EQ(data.dropCount, 3);
  for (int k = 0; k < 3; ++k) {
    const PulseDropEvent& ev = data.drops[size_t(k)];
    const int32_t second = ev.minEpoch / 2;
    EXPECT_GE(second, dropAt[k]) << k;
    EXPECT_LE(second, dropAt[k] + 22) << k;
    EXPECT_NEAR(ev.minValue, 400.0f, 60.0f) << k;
    EXPECT_EQ(ev.stage, k == 0 ? 0 : 2 + (second / 30) % 4) << k;
    EXPECT_EQ(ev.exclusion, k == 0 ? 1 : 0) << k;
    EXPECT_GT(ev.startEpoch, 0);
    EXPECT_LE(ev.startEpoch, ev.minEpoch);
  }
}

}  // namespace
}  // namespace vexa
