// Complex demodulator: envelope of an AM sine, suppression outside the band, sub-band
// combination, page streaming against one call, start modes and band values.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "engine/dsp/demodulator.h"

namespace vexa::dsp {
namespace {

constexpr int kRate = 20;    // Hz
constexpr int kPage = 600;   // 30 s pages
constexpr int kPages = 6;
constexpr int kTotal = kPage * kPages;

DemodBandSetup Band(int32_t centre, int32_t half, int32_t sub = 0, SubBandCombine c = SubBandCombine::None) {
  DemodBandSetup s;
  s.enabled = true;
  s.rateMilliHz = kRate * 1000;
  s.centreMilliHz = centre;
  s.halfWidthMilliHz = half;
  s.subBands = sub;
  s.combine = c;
  return s;
}

std::vector<float> Tone(double hz, double amp, int n = kTotal) {
  std::vector<float> x(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) x[size_t(i)] = float(amp * std::sin(2 * std::numbers::pi * hz * i / kRate + 0.7));
  return x;
}

// Streams x page by page the way the channel pass does: a buffer of two pages whose second half
// receives each new page; mode 1 on the first call; Finish for the last page.
std::vector<float> Stream(Demodulator& d, int band, const std::vector<float>& x, int page) {
  std::vector<float> buf(size_t(2 * page), 0.0f), out;
  const int32_t value = d.BandValue(band);
  for (size_t pos = 0; pos < x.size(); pos += size_t(page)) {
    std::copy(buf.begin() + page, buf.end(), buf.begin());
    std::copy(x.begin() + std::ptrdiff_t(pos), x.begin() + std::ptrdiff_t(pos) + page, buf.begin() + page);
    const int r = d.Process(pos == 0 ? 1 : 2, band, buf.data(), page, value);
    EXPECT_EQ(r, pos == 0 ? 0 : page);
    if (r > 0) out.insert(out.end(), d.Output(band).begin(), d.Output(band).end());
  }
  EXPECT_EQ(d.Finish(band), page);
  out.insert(out.end(), d.Output(band).begin(), d.Output(band).end());
  return out;
}

std::vector<float> Block(Demodulator& d, int band, const std::vector<float>& x) {
  EXPECT_EQ(d.ProcessBlock(band, x.data(), int(x.size()), d.BandValue(band)), int(x.size()));
  return d.Output(band);
}

TEST(DspDemodulator, AmSineAtCentreGivesItsEnvelope) {
  Demodulator d(2);
  ASSERT_TRUE(d.SetBand(0, Band(1000, 100)));
  ASSERT_NE(d.PrepareBand(0), 0);
  ASSERT_LT(d.AlignmentDelay(0), kPage);
  std::vector<float> x(kTotal), env(kTotal);
  for (int i = 0; i < kTotal; ++i) {
    const double t = double(i) / kRate;
    env[size_t(i)] = float(10.0 * (1 + 0.5 * std::sin(2 * std::numbers::pi * 0.01 * t)));
    x[size_t(i)] = float(env[size_t(i)] * std::sin(2 * std::numbers::pi * 1.0 * t));
  }
  for (bool paged : {false, true}) {
    SCOPED_TRACE(paged ? "paged" : "one call");
    const std::vector<float> y = paged ? Stream(d, 0, x, kPage) : Block(d, 0, x);
    ASSERT_EQ(y.size(), x.size());
    // After settling (20 s) and away from the end (20 s): within 1 % of the envelope's mean of 10,
    // which also shows the output is not delayed (a 4 s delay would be off by up to 1.3).
    double worst = 0;
    for (int i = 20 * kRate; i < kTotal - 20 * kRate; ++i) worst = std::max(worst, double(std::fabs(y[size_t(i)] - env[size_t(i)])));
    EXPECT_LT(worst, 0.1);
    // The reflected continuation keeps the last samples near the envelope too.
    EXPECT_NEAR(y.back(), env.back(), 0.5);
  }
}

TEST(DspDemodulator, ResponseAcrossTheBand) {
  struct Case {
    double hz, expected, tol;
  } cases[] = {
      {1.0, 10.0, 0.05},              // centre
      {0.9, 10.0 / std::sqrt(2.0), 0.1},  // band edge: the low-pass corner, -3 dB
      {1.1, 10.0 / std::sqrt(2.0), 0.1},
      {1.5, 0.0, 0.05},               // 5 half widths away: below 0.5 %
      {0.4, 0.0, 0.05},
      {3.0, 0.0, 0.01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hz);
    Demodulator d(1);
    d.SetBand(0, Band(1000, 100));
    ASSERT_NE(d.PrepareBand(0), 0);
    const std::vector<float> y = Block(d, 0, Tone(c.hz, 10.0));
    double mean = 0;
    const int from = 40 * kRate, to = kTotal - 40 * kRate;
    for (int i = from; i < to; ++i) mean += y[size_t(i)];
    EXPECT_NEAR(mean / (to - from), c.expected, c.tol);
  }
}

TEST(DspDemodulator, SubBandsAverageAndIntegral) {
  // Band 0.9 .. 1.1 Hz in four sub-bands of 50 mHz: centres 925, 975, 1025, 1075 mHz, half width 25.
  std::mt19937 rng(5);
  std::normal_distribution<double> g(0, 1);
  std::vector<float> x = Tone(0.975, 8.0);
  const std::vector<float> t2 = Tone(1.06, 3.0);
  for (size_t i = 0; i < x.size(); ++i) x[i] += t2[i] + float(g(rng));

  std::vector<std::vector<float>> parts;
  for (int32_t c : {925, 975, 1025, 1075}) {
    Demodulator one(1);
    one.SetBand(0, Band(c, 25));
    ASSERT_NE(one.PrepareBand(0), 0);
    parts.push_back(Block(one, 0, x));
  }
  Demodulator avg(1), integ(1);
  avg.SetBand(0, Band(1000, 100, 4, SubBandCombine::Average));
  integ.SetBand(0, Band(1000, 100, 4, SubBandCombine::Integral));
  ASSERT_NE(avg.PrepareBand(0), 0);
  ASSERT_NE(integ.PrepareBand(0), 0);
  const std::vector<float> ya = Block(avg, 0, x), yi = Block(integ, 0, x);
  for (size_t i = 0; i < x.size(); i += 7) {
    double s = 0, s2 = 0;
    for (const auto& p : parts) {
      s += p[i];
      s2 += double(p[i]) * p[i];
    }
    ASSERT_NEAR(ya[i], s / 4, 1e-4) << i;
    ASSERT_NEAR(yi[i], std::sqrt(s2), 1e-4) << i;
  }
  // A lone sine at a sub-band centre: the integral gives about its amplitude, the average a quarter
  // plus the neighbours' skirts.
  Demodulator a1(1), i1(1);
  a1.SetBand(0, Band(1000, 100, 4, SubBandCombine::Average));
  i1.SetBand(0, Band(1000, 100, 4, SubBandCombine::Integral));
  a1.PrepareBand(0);
  i1.PrepareBand(0);
  const std::vector<float> sine = Tone(0.975, 8.0);
  const float la = Block(a1, 0, sine)[kTotal / 2], li = Block(i1, 0, sine)[kTotal / 2];
  EXPECT_NEAR(li, 8.0, 0.1);
  EXPECT_GT(la, 2.0);
  EXPECT_LT(la, 2.6);
  // Without a combine mode, or with fewer than two sub-bands, the band is not divided.
  for (auto [sub, mode] : {std::pair{4, SubBandCombine::None}, std::pair{1, SubBandCombine::Integral}}) {
    Demodulator p(1), whole(1);
    p.SetBand(0, Band(1000, 100, sub, mode));
    whole.SetBand(0, Band(1000, 100));
    p.PrepareBand(0);
    whole.PrepareBand(0);
    EXPECT_EQ(Block(p, 0, sine), Block(whole, 0, sine));
  }
}

TEST(DspDemodulator, PageByPageEqualsOneCall) {
  std::mt19937 rng(9);
  std::normal_distribution<double> g(0, 5);
  // The long series is many times what one call keeps of its mixed samples for the reflection at
  // the end, so the one call trims them as it goes.
  for (int total : {kTotal, 40 * kPage}) {
    std::vector<float> x(static_cast<size_t>(total));
    for (float& v : x) v = float(g(rng));
    for (const DemodBandSetup& s : {Band(1000, 100), Band(2500, 400, 3, SubBandCombine::Integral)}) {
      SCOPED_TRACE(total);
      Demodulator d(1);
      d.SetBand(0, s);
      ASSERT_NE(d.PrepareBand(0), 0);
      const std::vector<float> one = Block(d, 0, x), paged = Stream(d, 0, x, kPage);
      ASSERT_EQ(one.size(), paged.size());
      for (size_t i = 0; i < one.size(); ++i) ASSERT_NEAR(one[i], paged[i], 1e-5f * (1 + std::fabs(one[i]))) << i;
      // A second whole-series call on the same band gives the same output again.
      const std::vector<float> again = Block(d, 0, x);
      ASSERT_EQ(again, one);
    }
  }
}

TEST(DspDemodulator, StartModesAndEndOfData) {
  Demodulator d(1);
  d.SetBand(0, Band(1000, 100));
  const int32_t v = d.PrepareBand(0);
  std::vector<float> buf(2 * kPage, 1.0f);
  EXPECT_EQ(d.Finish(0), 0);                                // nothing held yet
  EXPECT_EQ(d.Process(2, 0, buf.data(), kPage, v), 0);      // mode 2 without a start starts
  EXPECT_EQ(d.Process(2, 0, buf.data(), kPage, v), kPage);
  EXPECT_EQ(d.Output(0).size(), size_t(kPage));
  EXPECT_EQ(d.Process(1, 0, buf.data(), kPage, v), 0);      // mode 1 restarts
  EXPECT_EQ(d.Process(2, 0, buf.data(), kPage / 2, v), 0);  // another page length restarts
  EXPECT_EQ(d.Process(2, 0, buf.data(), kPage / 2, v), kPage / 2);
  EXPECT_EQ(d.Finish(0), kPage / 2);
  EXPECT_EQ(d.Finish(0), 0);                                // stream ended
  EXPECT_EQ(d.Process(2, 0, buf.data(), kPage, v), 0);      // so the next call starts again
}

TEST(DspDemodulator, BandValuesAndInvalidSetUps) {
  Demodulator d(8);
  EXPECT_EQ(d.Bands(), 8);
  d.SetBand(0, Band(1000, 100));
  d.SetBand(1, Band(2000, 100));
  const int32_t v0 = d.PrepareBand(0), v1 = d.PrepareBand(1);
  EXPECT_NE(v0, 0);
  EXPECT_NE(v1, 0);
  EXPECT_NE(v0, v1);
  EXPECT_EQ(d.BandValue(0), v0);
  std::vector<float> buf(2 * kPage, 0.0f);
  EXPECT_EQ(d.Process(1, 0, buf.data(), kPage, v1), -1);  // another band's value
  EXPECT_EQ(d.Process(1, 0, buf.data(), kPage, 0), 0);    // 0: not checked
  // Re-preparing changes the value; the old one is refused.
  EXPECT_NE(d.PrepareBand(0), v0);
  EXPECT_EQ(d.Process(1, 0, buf.data(), kPage, v0), -1);
  EXPECT_EQ(d.ProcessBlock(0, buf.data(), kPage, v0), -1);

  struct Bad {
    const char* what;
    DemodBandSetup s;
  } bad[] = {
      {"disabled", [] { auto s = Band(1000, 100); s.enabled = false; return s; }()},
      {"no rate", [] { auto s = Band(1000, 100); s.rateMilliHz = 0; return s; }()},
      {"no width", Band(1000, 0)},
      {"negative centre", Band(-1000, 100)},
      {"reaches Nyquist", Band(9950, 50)},
      {"above Nyquist", Band(12000, 100)},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    d.SetBand(2, b.s);
    EXPECT_EQ(d.PrepareBand(2), 0);
    EXPECT_EQ(d.Process(1, 2, buf.data(), kPage, 0), -1);
    EXPECT_EQ(d.ProcessBlock(2, buf.data(), kPage, 0), -1);
  }
  EXPECT_EQ(d.PrepareBand(8), 0);
  EXPECT_EQ(d.Process(1, 8, buf.data(), kPage, 0), -1);
  EXPECT_EQ(d.Process(1, 0, nullptr, kPage, 0), -1);
  EXPECT_EQ(d.Process(1, 0, buf.data(), 0, 0), -1);
  EXPECT_TRUE(d.Output(8).empty());
}

TEST(DspDemodulator, ParametersByNumber) {
  Demodulator byNumber(1), bySetup(1);
  ASSERT_TRUE(byNumber.SetParameter(0, kDemodParamEnable, 1));
  ASSERT_TRUE(byNumber.SetParameter(0, kDemodParamRate, kRate * 1000));
  ASSERT_TRUE(byNumber.SetParameter(0, kDemodParamCentre, 1000));
  ASSERT_TRUE(byNumber.SetParameter(0, kDemodParamHalfWidth, 100));
  ASSERT_TRUE(byNumber.SetParameter(0, kDemodParamSubBands, 2));
  ASSERT_TRUE(byNumber.SetParameter(0, kDemodParamCombine, 10));
  EXPECT_FALSE(byNumber.SetParameter(0, 99, 1));
  EXPECT_FALSE(byNumber.SetParameter(1, kDemodParamEnable, 1));
  EXPECT_EQ(byNumber.Setup(0)->combine, SubBandCombine::Integral);
  bySetup.SetBand(0, Band(1000, 100, 2, SubBandCombine::Integral));
  byNumber.PrepareBand(0);
  bySetup.PrepareBand(0);
  const std::vector<float> x = Tone(1.02, 4.0, kPage);
  EXPECT_EQ(Block(byNumber, 0, x), Block(bySetup, 0, x));
}

TEST(DspDemodulator, CentreToneKeepsItsAmplitudeOverLongSeries) {
  // A sine at a (sub-)band centre, mixed to 0 Hz: the amplitude stays at the sine's even after
  // millions of samples, so the mixing phase neither drifts nor jumps where it wraps. The last
  // case has a rate whose mixing phase has no cycle below 2^31 samples.
  struct Case {
    const char* what;
    int64_t rateMilliHz;
    int32_t centre, half, sub;
    SubBandCombine combine;
    double toneMilliHz;
    int n;
  } cases[] = {
      {"RR series, 8 h at 10 Hz", 10000, 95, 55, 0, SubBandCombine::None, 95, 288000},
      {"500 Hz, 70 min", 500000, 10123, 500, 0, SubBandCombine::None, 10123, 1 << 21},
      {"500 Hz, 16 sub-bands", 500000, 10000, 800, 16, SubBandCombine::Integral, 9750, 1 << 19},
      {"prime rate in mHz", 2147483659, 42949673, 2000000, 0, SubBandCombine::None, 42949673, 20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Demodulator d(1);
    DemodBandSetup s = Band(c.centre, c.half, c.sub, c.combine);
    s.rateMilliHz = c.rateMilliHz;
    d.SetBand(0, s);
    ASSERT_NE(d.PrepareBand(0), 0);
    std::vector<float> x(size_t(c.n));
    const double turnsPerSample = c.toneMilliHz / double(c.rateMilliHz);
    for (int i = 0; i < c.n; ++i) {
      const double turns = std::fmod(turnsPerSample * i, 1.0);
      x[size_t(i)] = float(5.0 * std::sin(2 * std::numbers::pi * turns + 0.7));
    }
    const std::vector<float> y = Block(d, 0, x);
    double worst = 0;
    for (int i = c.n / 4; i < c.n - c.n / 8; ++i) worst = std::max(worst, std::fabs(y[size_t(i)] - 5.0));
    EXPECT_LT(worst, 0.05);
  }
}

TEST(DspDemodulator, SubBandBelowZeroHertz) {
  // Centre 50 mHz, half width 100, four sub-bands: centres -25, 25, 75, 125 mHz. Of a real signal
  // the sub-band at -25 mHz has the amplitude of the one at +25 mHz.
  std::mt19937 rng(3);
  std::normal_distribution<double> g(0, 1);
  std::vector<float> x = Tone(0.03, 6.0);
  for (float& v : x) v += float(g(rng));
  std::vector<std::vector<float>> parts;
  for (int32_t c : {25, 75, 125}) {
    Demodulator one(1);
    one.SetBand(0, Band(c, 25));
    ASSERT_NE(one.PrepareBand(0), 0);
    parts.push_back(Block(one, 0, x));
  }
  Demodulator integ(1);
  integ.SetBand(0, Band(50, 100, 4, SubBandCombine::Integral));
  ASSERT_NE(integ.PrepareBand(0), 0);
  const std::vector<float> y = Block(integ, 0, x);
  for (size_t i = 0; i < x.size(); i += 5) {
    const double s2 = 2.0 * parts[0][i] * parts[0][i] + double(parts[1][i]) * parts[1][i] +
                      double(parts[2][i]) * parts[2][i];
    ASSERT_NEAR(y[i], std::sqrt(s2), 1e-4 * (1 + y[i])) << i;
  }
}

}  // namespace
}  // namespace vexa::dsp
