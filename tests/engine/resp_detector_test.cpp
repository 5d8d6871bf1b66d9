// Respiration: the on-line Resp detector, RespEx collection, whole-recording breath detection and
// the derived breath series, on generated breathing with known breath times.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/analysis/resp.h"

namespace vexa {
namespace {

struct Store {
  std::vector<uint8_t> bytes;
  TraceEpochs ep;
  explicit Store(int32_t epochs) : bytes(size_t(epochs) * 128, 0) { ep = {bytes.data(), 128, epochs}; }
};

// 15 breaths per minute at rates that are and are not multiples of 5: at 128 and 256 Hz the
// fifth-of-a-second steps are 25.6 and 51.2 samples, and no sample may be left out of the clock.
TEST(RespOnline, SineAt15BreathsPerMinute) {
  for (const int32_t rate : {100, 128, 256}) {
    SCOPED_TRACE(rate);
    const int32_t seconds = 120;
    std::vector<int16_t> x(size_t(rate * seconds));
    for (size_t i = 0; i < x.size(); ++i)
      x[i] = int16_t(std::lround(1000 * std::sin(2 * M_PI * double(i) / (4.0 * rate))));
    RespDetector d;
    RespReset(d, RespCondition{}, rate);
    Calibration cal{1, 10, 0, 0};
    TraceCondition cond;
    Store st(30);
    for (int page = 0; page < 4; ++page) {
      PageInput in{x.data() + page * 30 * rate, 30 * rate, 30, 5000, page == 0, page * 6, 6};
      RespPage(d, cond, cal, in, st.ep);
    }
    EXPECT_FLOAT_EQ(st.ep.Get(0, 9), 0.0f) << "no threshold before two 5-s blocks";
    for (int e = 4; e < 24; ++e) {
      EXPECT_NEAR(st.ep.Get(e, 9), 15.0f, 15.0f * 5e-4f) << e;
      EXPECT_NEAR(st.ep.Get(e, 11), 15.0f, 15.0f * 5e-4f) << e;
      EXPECT_NEAR(st.ep.Get(e, 12), 15.0f, 15.0f * 5e-4f) << e;
      EXPECT_NEAR(st.ep.Get(e, 24), 200.0f, 0.2f) << e;  // 2000 counts x 1/10
    }
    EXPECT_EQ(st.ep.Code(8), 0);
  }
}

// Triangle breathing: bottom -1000 at each onset, linear rise to +1000 at the top, linear fall to
// the next onset. Before the first onset and after the last top the signal is held.
struct Breath { int32_t onset, top; };
std::vector<int16_t> Triangles(int32_t n, const std::vector<Breath>& b, int noise = 0, uint32_t seed = 1) {
  std::vector<int16_t> x(size_t(n), -1000);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> jitter(-noise, noise);
  for (size_t k = 0; k < b.size(); ++k) {
    for (int32_t i = b[k].onset; i <= b[k].top && i < n; ++i)
      x[size_t(i)] = int16_t(-1000 + 2000 * (i - b[k].onset) / std::max(1, b[k].top - b[k].onset));
    const int32_t next = k + 1 < b.size() ? b[k + 1].onset : n;
    for (int32_t i = b[k].top; i < next && i < n; ++i)
      x[size_t(i)] = int16_t(1000 - 2000 * (i - b[k].top) / std::max(1, next - b[k].top));
  }
  if (noise)
    for (int16_t& v : x) v = int16_t(v + jitter(rng));
  return x;
}

std::vector<Breath> Regular(int32_t first, int32_t ti, int32_t te, int32_t end) {
  std::vector<Breath> b;
  for (int32_t o = first; o + ti < end; o += ti + te) b.push_back({o, o + ti});
  return b;
}

// Fills a RespEx trace page by page, as the run does, and detects.
RespExData Detect(const std::vector<int16_t>& x, int32_t rate, const RespCondition& cond) {
  RespExData d;
  const int32_t seconds = int32_t(x.size()) / rate;
  RespExAllocate(d, seconds, rate);
  for (int32_t s = 0; s < seconds; s += 30) {
    const int32_t len = std::min<int32_t>(30, seconds - s) * rate;
    CollectRespEx(d, x.data() + s * rate, len, s * 200, 200, 30);  // base rate 200 Hz
  }
  d.respSampleEnd = int32_t(x.size());
  DetectBreaths(d, cond);
  return d;
}

TEST(RespExCollect, PagesLandAtTheirTimeAndNeverOverflow) {
  RespExData d;
  RespExAllocate(d, 10, 100);  // room for (10 + 600) s
  std::vector<int16_t> page(3000, 7);
  CollectRespEx(d, page.data(), 3000, 200 * 30, 200, 30);
  EXPECT_EQ(d.respSampleEnd, 6000);
  EXPECT_EQ(d.samples[3000], 7);
  EXPECT_EQ(d.samples[2999], 0);
  EXPECT_TRUE(d.unsaved);
  // A page reaching past the buffer is cut at its end; one beyond it is ignored.
  CollectRespEx(d, page.data(), 3000, 200 * 600, 200, 30);
  EXPECT_EQ(d.respSampleEnd, 61000);
  CollectRespEx(d, page.data(), 3000, 200 * 700, 200, 30);
  EXPECT_EQ(d.respSampleEnd, 61000);
}

TEST(RespExBreaths, SecondRangesEqualTheRangeOfEveryWindow) {
  struct Case { int32_t n, rate; int64_t w; int32_t seconds; };
  // Windows shorter and longer than a second, not a whole number of seconds, clipped at either
  // end or both, empty (w 0), and samples ending before the last second.
  const Case cases[] = {{1000, 10, 25, 100}, {1000, 10, 5, 100}, {997, 7, 3, 150}, {300, 10, 400, 30},
                        {500, 25, 0, 20}, {200, 10, 50, 40}, {5, 1, 2, 5}, {4000, 50, 125, 80}};
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    std::vector<int16_t> s(size_t(c.n));
    // Long monotonic runs as well as noise, so the queues fill and empty.
    for (int32_t i = 0; i < c.n; ++i)
      s[size_t(i)] = int16_t(i % 97 < 60 ? (i % 97) * 300 - 9000 : int32_t(rng() % 65536) - 32768);
    std::vector<int32_t> got(size_t(c.seconds), -1);
    SecondRanges(s.data(), c.n, c.rate, c.w, c.seconds, got.data());
    for (int32_t sec = 0; sec < c.seconds; ++sec) {
      const int64_t lo = std::max<int64_t>(0, int64_t(sec) * c.rate - c.w);
      const int64_t hi = std::min<int64_t>(c.n, int64_t(sec) * c.rate + c.w);
      int32_t want = 0;
      if (lo < hi) {
        int32_t mn = s[size_t(lo)], mx = mn;
        for (int64_t i = lo; i < hi; ++i) mn = std::min<int32_t>(mn, s[size_t(i)]), mx = std::max<int32_t>(mx, s[size_t(i)]);
        want = mx - mn;
      }
      ASSERT_EQ(got[size_t(sec)], want) << "n " << c.n << " rate " << c.rate << " w " << c.w << " second " << sec;
    }
  }
}

TEST(RespExBreaths, KnownBreathTimesGiveTheTable) {
  // Varying breaths with a little noise; every top and onset is found near its true sample.
  const int32_t rate = 100, n = 300 * rate;
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> ti(100, 200), te(200, 350);
  std::vector<Breath> truth;
  for (int32_t o = 300; o + 600 < n;) {
    const int32_t a = ti(rng), b = te(rng);
    truth.push_back({o, o + a});
    o += a + b;
  }
  const std::vector<int16_t> x = Triangles(n, truth, 20);
  for (uint16_t mode : {uint16_t(0), uint16_t(1)}) {
    RespCondition cond;
    cond.respDetectMode = mode;
    RespExData d = Detect(x, rate, cond);
    ASSERT_EQ(d.breathCount, int32_t(truth.size())) << "mode " << mode;
    for (size_t k = 0; k < truth.size(); ++k) {
      const BreathRecord& r = d.breaths[k];
      EXPECT_EQ(r.valid, 1);
      EXPECT_EQ(r.kind, 0);
      EXPECT_NEAR(r.topIndex, truth[k].top, 3) << k;
      EXPECT_NEAR(r.onsetIndex, truth[k].onset, mode == 0 ? 3 : 6) << k << " mode " << mode;
      EXPECT_EQ(r.onsetValue, x[size_t(r.onsetIndex)]);
      EXPECT_EQ(r.topValue, x[size_t(r.topIndex)]);
    }
    // Per-breath I/E ratio from the table against the truth (tolerance 0.05).
    const std::vector<SeriesStep> ie = BreathSeriesSteps(d, cond, kSeriesIeRatio);
    ASSERT_GE(ie.size(), truth.size() - 2);
    for (size_t k = 1; k + 1 < truth.size(); ++k) {
      const double expect = double(truth[k].top - truth[k].onset) / double(truth[k + 1].onset - truth[k].top);
      // Breath k's measure holds from its onset on.
      int32_t held = -1;
      for (const SeriesStep& s : ie)
        if (s.start <= truth[k].onset + 10 && truth[k].onset + 10 < s.end) held = s.value;
      EXPECT_NEAR(held * 0.001, expect, 0.05) << k;
    }
  }
}

TEST(RespExSeries, EpochValuesOfRegularBreathing) {
  struct Case { int32_t ti, te; float ie, rate, up, down; };
  for (Case t : {Case{150, 300, 0.5f, 13.33f, 1.5f, 3.0f}, Case{100, 300, 0.333f, 15.0f, 1.0f, 3.0f}}) {
    const int32_t rate = 100, n = 120 * rate;
    const std::vector<int16_t> x = Triangles(n, Regular(200, t.ti, t.te, n - 300));
    RespCondition cond;
    RespExData d = Detect(x, rate, cond);
    ASSERT_GT(d.breathCount, 20);
    Store st(30);
    DeriveBreathSeries(d, cond, {5000, 0, 0.5f, 24}, st.ep);
    for (int e = 4; e < 20; ++e) {
      EXPECT_NEAR(st.ep.Get(e, 30), t.ie, 1e-6) << e;
      EXPECT_NEAR(st.ep.Get(e, 9), t.rate, 1e-4) << e;
      EXPECT_NEAR(st.ep.Get(e, 28), t.up, 1e-6) << e;
      EXPECT_NEAR(st.ep.Get(e, 29), t.down, 1e-6) << e;
      EXPECT_NEAR(st.ep.Get(e, 10), 1000 * 0.5f, 1e-3) << e;   // top amplitude x scale
      EXPECT_NEAR(st.ep.Get(e, 8), -1000 * 0.5f, 1e-3) << e;   // bottom amplitude
      EXPECT_NEAR(st.ep.Get(e, 11), 2000 * 0.5f, 1e-3) << e;   // up amplitude
      EXPECT_NEAR(st.ep.Get(e, 12), 2000 * 0.5f, 1e-3) << e;   // down amplitude
      // The rise is the steeper part, so its speed is the larger one.
      EXPECT_GT(st.ep.Get(e, 26), st.ep.Get(e, 27)) << e;
      EXPECT_GT(st.ep.Get(e, 25), 0.0f);
    }
    EXPECT_FLOAT_EQ(st.ep.Get(24, 9), 0.0f) << "epochs past the analysed end are untouched";
  }
}

TEST(RespExSeries, WithoutOnsetRefinementOnlyTheRateHasValues) {
  const int32_t rate = 100, n = 120 * rate;
  const std::vector<int16_t> x = Triangles(n, Regular(200, 100, 300, n - 300));
  RespCondition cond;
  cond.autoRespBottomDiv = 1;
  RespExData d = Detect(x, rate, cond);
  ASSERT_GT(d.breathCount, 20);
  for (int32_t k = 0; k < d.breathCount; ++k) EXPECT_EQ(d.breaths[size_t(k)].onsetIndex, 0);
  Store st(30);
  DeriveBreathSeries(d, cond, {5000, 0, 1.0f, 24}, st.ep);
  EXPECT_NEAR(st.ep.Get(10, 9), 15.0f, 1e-4);
  for (int slot : {8, 10, 11, 12, 25, 26, 27, 28, 29, 30}) EXPECT_FLOAT_EQ(st.ep.Get(10, slot), 0.0f) << slot;
}

TEST(RespExSeries, FewerThanThreeBreathsWriteNothing) {
  // A hand-made table: with two breaths nothing is derived, with three the rate of the first is.
  RespExData d;
  RespExAllocate(d, 60, 100);
  d.respSampleEnd = 6000;
  const BreathRecord b[3] = {{1, 0, {}, 900, 1000, -5, 5, {}}, {1, 0, {}, 1300, 1400, -5, 5, {}},
                             {1, 0, {}, 1700, 1800, -5, 5, {}}};
  d.breaths[0] = b[0];
  d.breaths[1] = b[1];
  d.breaths[2] = b[2];
  RespCondition cond;
  for (int32_t count : {2, 3}) {
    d.breathCount = count;
    Store st(12);
    DeriveBreathSeries(d, cond, {5000, 0, 1.0f, 12}, st.ep);
    EXPECT_FLOAT_EQ(st.ep.Get(2, 9), count == 3 ? 15.0f : 0.0f) << count;
  }
}

TEST(RespExBreaths, MinimumSpacingBetweenStoredTops) {
  // 100 Hz, AutoRespInterval 500: tops closer than 150 samples to the previous stored top are skipped.
  for (int32_t gap : {149, 150}) {
    const int32_t rate = 100, n = 60 * rate;
    std::vector<Breath> b = {{1000, 1150}, {1150 + gap / 2, 1150 + gap}, {2000, 2150}, {2600, 2750}};
    RespCondition cond;
    RespExData d = Detect(Triangles(n, b), rate, cond);
    std::vector<int32_t> tops;
    for (int32_t k = 0; k < d.breathCount; ++k) tops.push_back(d.breaths[size_t(k)].topIndex);
    const bool stored = std::find(tops.begin(), tops.end(), 1150 + gap) != tops.end();
    EXPECT_EQ(stored, gap == 150) << gap;
    EXPECT_NE(std::find(tops.begin(), tops.end(), 2150), tops.end());
  }
}

TEST(RespExBreaths, NoTopBeforeSample20) {
  // With AutoRespInterval 100 the spacing allows early tops; sample 20 is still the first possible.
  for (int32_t first : {18, 22}) {
    const int32_t rate = 100, n = 60 * rate;
    std::vector<Breath> b = {{0, first}};
    for (int32_t o = first + 200; o + 150 < n - 200; o += 450) b.push_back({o, o + 150});
    RespCondition cond;
    cond.autoRespInterval = 100;
    RespExData d = Detect(Triangles(n, b), rate, cond);
    ASSERT_GT(d.breathCount, 0);
    EXPECT_EQ(d.breaths[0].topIndex == first, first == 22) << first;
  }
}

TEST(RespExBreaths, TenSecondsWithoutBottomRestartTheScan) {
  // A fall to a plateau: the bottom is decided only when the signal rises again. When that is 10 s
  // or more after the top, the scan has gone back to waiting and the bottom is not recorded.
  for (int32_t plateau : {850, 1000}) {
    const int32_t rate = 100, n = 120 * rate;
    std::vector<Breath> b = Regular(200, 150, 300, 3000);
    const int32_t top = b.back().top;
    const int32_t next = top + 50 + plateau;
    b.push_back({next, next + 150});
    for (int32_t o = next + 450; o + 150 < n - 300; o += 450) b.push_back({o, o + 150});
    RespCondition cond;
    cond.autoRespBottomDiv = 0;  // keep the scan's own onset values
    cond.respBaseTime = 60;
    const std::vector<int16_t> x = Triangles(n, b);
    RespExData d = Detect(x, rate, cond);
    int32_t k = 0;
    while (k < d.breathCount && d.breaths[size_t(k)].topIndex != next + 150) ++k;
    ASSERT_LT(k, d.breathCount) << plateau;
    EXPECT_EQ(d.breaths[size_t(k)].onsetValue, plateau < 931 ? -1000 : 0) << plateau;
  }
}

TEST(RespExBreaths, TableCapacityIsNeverExceeded) {
  // 20 s of breaths every 0.5 s: 40 tops, room for 20 (one per recorded second).
  const int32_t rate = 100, n = 20 * rate;
  RespCondition cond;
  cond.autoRespInterval = 100;
  const std::vector<int16_t> x = Triangles(n, Regular(0, 25, 25, n));
  RespExData d = Detect(x, rate, cond);
  EXPECT_EQ(d.breathCount, 20);
  for (size_t k = 20; k < d.breaths.size(); ++k) EXPECT_EQ(d.breaths[k].valid, 0) << k;
}

TEST(RespExBreaths, TopDivisorOffDetectsNothing) {
  const int32_t rate = 100, n = 60 * rate;
  RespCondition cond;
  cond.autoRespTopDiv = 0;
  RespExData d = Detect(Triangles(n, Regular(200, 150, 300, n - 300)), rate, cond);
  EXPECT_EQ(d.breathCount, 0);
}

}  // namespace
}  // namespace vexa
