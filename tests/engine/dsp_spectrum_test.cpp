// Block-averaged spectrum: lengths, normalisation per window, read-outs, block splitting.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "engine/dsp/spectrum.h"
#include "tests/engine/ref/spectrum_ref.h"

namespace vexa::dsp {
namespace {

constexpr double kRate = 100;

std::vector<float> Sines(int n, std::initializer_list<std::pair<double, double>> freqAmp, double offset = 0) {
  std::vector<float> x(static_cast<size_t>(n), static_cast<float>(offset));
  for (int i = 0; i < n; ++i)
    for (auto [f, a] : freqAmp) x[size_t(i)] += float(a * std::sin(2 * std::numbers::pi * f * i / kRate + 0.3));
  return x;
}

Spectrum Make(int fftPoints, uint16_t window) {
  Spectrum s;
  EXPECT_TRUE(s.Create(Spectrum::Log2For(fftPoints)));
  s.SetWindow(window);
  s.SetAveraging(true);
  s.SetSamplingRate(kRate);
  s.StartAverage();
  return s;
}

// Bin of a frequency for the read-outs, as callers compute it.
int Bin(const Spectrum& s, double hz) { return int(hz / s.FrequencyStep()); }

TEST(DspSpectrum, SupportedLengthsAndBlocks) {
  const int table[][3] = {{128, 7, 125},   {256, 8, 250},   {512, 9, 500},    {1024, 10, 1000},
                          {2048, 11, 2000}, {4096, 12, 4000}, {8192, 13, 8000}, {16384, 14, 16000}};
  for (auto& row : table) {
    EXPECT_EQ(Spectrum::Log2For(row[0]), row[1]);
    EXPECT_EQ(Spectrum::BlockLengthFor(row[0]), row[2]);
    Spectrum s;
    ASSERT_TRUE(s.Create(row[1]));
    EXPECT_EQ(s.FftPoints(), row[0]);
    EXPECT_EQ(s.BlockLength(), row[2]);
  }
  for (int bad : {0, 64, 100, 500, 513, 32768, -512}) {
    EXPECT_EQ(Spectrum::Log2For(bad), -1) << bad;
    EXPECT_EQ(Spectrum::BlockLengthFor(bad), 0) << bad;
  }
  Spectrum s;
  EXPECT_FALSE(s.Create(6));
  EXPECT_FALSE(s.Create(15));
  EXPECT_FALSE(s.Valid());
  float x[10] = {};
  EXPECT_EQ(s.AddBlock(x, 10), 0);
  EXPECT_EQ(s.FrequencyStep(), 0.0);
  EXPECT_EQ(s.Power(0, 100), 0.0);
}

TEST(DspSpectrum, ParsevalAndSinePowerForEachWindow) {
  std::mt19937 rng(11);
  std::normal_distribution<double> noise(0, 3);
  for (uint16_t w = 0; w <= 3; ++w) {
    SCOPED_TRACE(w);
    Spectrum s = Make(512, w);
    std::vector<float> x = Sines(500, {{10.0, 50.0}}, 700);
    for (float& v : x) v += float(noise(rng));
    ASSERT_EQ(s.AddBlock(x.data(), 500), 1);
    // Sum of the one-sided bins = weighted mean square of the mean-free block.
    const std::vector<double> win = MakeWindow(WindowType(w), 500);
    double mean = 0, num = 0, den = 0;
    for (float v : x) mean += v;
    mean /= 500;
    for (int i = 0; i < 500; ++i) {
      num += (x[size_t(i)] - mean) * (x[size_t(i)] - mean) * win[size_t(i)] * win[size_t(i)];
      den += win[size_t(i)] * win[size_t(i)];
    }
    EXPECT_NEAR(s.Power(0, 256), num / den, 1e-9 * num / den);
    // The sine's power A^2 / 2 = 1250 lies around 10 Hz; leakage of the rectangle is widest.
    const double inBand = s.Power(Bin(s, 8.0), Bin(s, 12.0));
    // Expected: the sine plus the noise share of 4 Hz out of 50 Hz.
    EXPECT_NEAR(inBand, 1250 + 9.0 * 4 / 50, w == 0 ? 30 : 20);
    EXPECT_LT(s.Power(Bin(s, 20.0), Bin(s, 40.0)), w == 0 ? 15.0 : 5.0);
    EXPECT_NEAR(s.MeanFrequency(Bin(s, 5.0), Bin(s, 15.0)), 10.0, 0.1);
  }
}

TEST(DspSpectrum, MatchesScipyPeriodogram) {
  namespace ref = vexa::testing::spectrum_ref;
  std::vector<FftIsa> kernels{FftIsa::Sse2};
  if (RealFft::Avx2Supported()) kernels.push_back(FftIsa::Avx2);
  for (int c = 0; c < 4 * int(kernels.size()); ++c) {
    const uint16_t w = uint16_t(c % 4);
    const FftIsa isa = kernels[size_t(c / 4)];
    SCOPED_TRACE(::testing::Message() << "window " << w << (isa == FftIsa::Avx2 ? " AVX2" : " SSE2"));
    Spectrum s;
    ASSERT_TRUE(s.Create(Spectrum::Log2For(ref::kFftPoints)));
    ASSERT_TRUE(s.SetFftIsa(isa));
    s.SetWindow(w);
    s.SetSamplingRate(ref::kRate);
    s.StartAverage();
    ASSERT_EQ(s.AddBlock(ref::kInput, ref::kBlock), 1);
    double peak = 0;
    for (double v : ref::kBinPower[w]) peak = std::max(peak, v);
    for (int k = 0; k <= ref::kFftPoints / 2; ++k)
      ASSERT_NEAR(s.BinPower()[size_t(k)], ref::kBinPower[w][k], 1e-9 * peak) << "bin " << k;
  }
}

TEST(DspSpectrum, WindowShapes) {
  const std::vector<double> r = MakeWindow(WindowType::Rectangle, 5), hm = MakeWindow(WindowType::Hamming, 5),
                            hn = MakeWindow(WindowType::Hanning, 5), bl = MakeWindow(WindowType::Blackman, 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(r[size_t(i)], 1.0);
  EXPECT_NEAR(hm[0], 0.08, 1e-12);
  EXPECT_NEAR(hm[2], 1.0, 1e-12);
  EXPECT_NEAR(hn[0], 0.0, 1e-12);
  EXPECT_NEAR(hn[1], 0.5, 1e-12);
  EXPECT_NEAR(bl[0], 0.0, 1e-12);
  EXPECT_NEAR(bl[2], 1.0, 1e-12);
  EXPECT_NEAR(bl[1], 0.34, 1e-12);
  Spectrum s;
  s.SetWindow(9);  // unknown type: rectangle
  EXPECT_EQ(s.Window(), WindowType::Rectangle);
  s.SetWindow(3);
  EXPECT_EQ(s.Window(), WindowType::Blackman);
}

TEST(DspSpectrum, MeanAndEdgeFrequency) {
  Spectrum s = Make(512, 2);
  // Equal sines at 5, 10, 15 and 20 Hz: a quarter of the power each.
  std::vector<float> x = Sines(500, {{5.0, 20.0}, {10.0, 20.0}, {15.0, 20.0}, {20.0, 20.0}});
  s.AddBlock(x.data(), 500);
  const int lo = Bin(s, 1.0), hi = Bin(s, 30.0);
  EXPECT_NEAR(s.MeanFrequency(lo, hi), 12.5, 0.05);
  // Half of each peak's power lies below its centre: 12.5 % is reached at 5 Hz, 37.5 % at 10 Hz ...
  const struct {
    int percent;
    double hz;
  } edges[] = {{13, 5.0}, {38, 10.0}, {63, 15.0}, {88, 20.0}};
  for (auto e : edges) EXPECT_NEAR(s.EdgeFrequency(lo, hi, e.percent), e.hz, 0.35) << e.percent;
  // 80 % lies between the peaks at 15 and 20 Hz.
  EXPECT_GT(s.EdgeFrequency(lo, hi, 80), 15.3);
  EXPECT_LT(s.EdgeFrequency(lo, hi, 80), 20.0);
  EXPECT_LE(s.EdgeFrequency(lo, hi, 100), (hi + 0.5) * s.FrequencyStep());
  EXPECT_GE(s.EdgeFrequency(lo, hi, 0), lo * s.FrequencyStep() - s.FrequencyStep());
  // A band without power reads 0, as does an empty range.
  std::vector<float> zero(500, 3.0f);
  Spectrum z = Make(512, 2);
  z.AddBlock(zero.data(), 500);
  EXPECT_EQ(z.MeanFrequency(lo, hi), 0.0);
  EXPECT_EQ(z.EdgeFrequency(lo, hi, 80), 0.0);
  EXPECT_EQ(s.Power(hi, lo), 0.0);
  EXPECT_EQ(s.Power(0, 100000), s.Power(0, 256));  // upper bin limited to N/2
  EXPECT_EQ(s.Power(-5, 10), s.Power(0, 10));
}

TEST(DspSpectrum, EpochBlockSplitting) {
  struct Case {
    int samples, blocks;
  } cases[] = {{1000, 2}, {1200, 2}, {1250, 3}, {500, 1}, {499, 1}, {250, 1}, {249, 0}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.samples);
    Spectrum s = Make(512, 0);
    std::vector<int16_t> x(size_t(c.samples) + 1, 5);
    EXPECT_EQ(s.AddEpoch(x.data(), c.samples), c.blocks);
    EXPECT_EQ(s.FrequencyStep(), c.blocks ? kRate / 512 : 0.0);  // no block: step 0 and zero read-outs
  }
  // The blocks are the epoch's consecutive slices: the skipped 200-sample tail carries no weight.
  Spectrum a = Make(512, 1), b = Make(512, 1);
  std::vector<float> first = Sines(500, {{10.0, 30.0}}), second = Sines(500, {{20.0, 10.0}});
  std::vector<float> epoch(first);
  epoch.insert(epoch.end(), second.begin(), second.end());
  epoch.insert(epoch.end(), 200, 5000.0f);
  a.AddEpoch(epoch.data(), 1200);
  b.AddBlock(first.data(), 500);
  b.AddBlock(second.data(), 500);
  for (int k = 0; k <= 256; ++k) ASSERT_NEAR(a.BinPower()[size_t(k)], b.BinPower()[size_t(k)], 1e-9) << k;
  // The short last block is padded with zeros, not with what the full blocks before it left there.
  std::vector<int16_t> ramp(1250);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = int16_t(int(i * 37 % 2001) - 1000);
  Spectrum c = Make(512, 2), d = Make(512, 2);
  c.SetAveraging(false);
  d.SetAveraging(false);
  ASSERT_EQ(c.AddEpoch(ramp.data(), 1250), 3);
  d.AddBlock(ramp.data() + 1000, 250);
  for (int k = 0; k <= 256; ++k) ASSERT_EQ(c.BinPower()[size_t(k)], d.BinPower()[size_t(k)]) << k;
}

TEST(DspSpectrum, AveragingCalibrationAndDensity) {
  std::vector<float> big = Sines(500, {{10.0, 40.0}}), small = Sines(500, {{10.0, 20.0}});
  Spectrum s = Make(512, 1);
  s.AddBlock(big.data(), 500);
  const double pBig = s.Power(0, 256);
  s.AddBlock(small.data(), 500);
  EXPECT_EQ(s.BlockCount(), 2);
  const double pAvg = s.Power(0, 256);
  EXPECT_NEAR(pAvg, pBig * (1 + 0.25) / 2, 1e-6 * pBig);
  s.SetAveraging(false);  // last block only
  EXPECT_NEAR(s.Power(0, 256), pBig * 0.25, 1e-6 * pBig);
  s.SetAveraging(true);

  s.StartAverage();
  EXPECT_EQ(s.BlockCount(), 0);
  EXPECT_EQ(s.Power(0, 256), 0.0);
  for (bool averaging : {false, true}) {  // no block of the new average: every bin reads 0
    s.SetAveraging(averaging);
    for (double p : s.BinPower()) ASSERT_EQ(p, 0.0);
  }
  // The first block of a new average replaces the old sums.
  s.AddBlock(small.data(), 500);
  EXPECT_NEAR(s.Power(0, 256), pBig * 0.25, 1e-6 * pBig);

  // Calibration scales samples: powers by (calPhys / calRaw)^2.
  Spectrum c = Make(512, 1);
  c.SetCalibration(100, 1000);
  c.AddBlock(big.data(), 500);
  EXPECT_NEAR(c.Power(0, 256), pBig * 0.01, 1e-9 * pBig);
  c.SetCalibration(0, 1000);  // off
  c.StartAverage();
  c.AddBlock(big.data(), 500);
  EXPECT_NEAR(c.Power(0, 256), pBig, 1e-9 * pBig);

  // Standard density: mean power per Hz over the bins.
  const int lo = 40, hi = 60;
  const double band = c.Power(lo, hi);
  c.SetStandardDensity(true);
  EXPECT_NEAR(c.Power(lo, hi), band / ((hi - lo + 1) * kRate / 512), 1e-9 * band);
  const double mf = c.MeanFrequency(lo, hi);
  c.SetStandardDensity(false);
  EXPECT_EQ(c.MeanFrequency(lo, hi), mf);
}

TEST(DspSpectrum, OffsetAndBadBlocksAddNothing) {
  std::vector<float> x = Sines(500, {{7.0, 25.0}}), shifted = Sines(500, {{7.0, 25.0}}, 1500);
  Spectrum a = Make(512, 0), b = Make(512, 0);
  a.AddBlock(x.data(), 500);
  b.AddBlock(shifted.data(), 500);
  EXPECT_NEAR(a.Power(0, 256), b.Power(0, 256), 1e-6 * a.Power(0, 256));  // float rounding of the offset
  EXPECT_NEAR(b.Power(0, 0), 0.0, 1e-9);  // the offset does not reach bin 0
  std::vector<float> longer(600, 1.0f);
  EXPECT_EQ(b.AddBlock(longer.data(), 513), 1);  // more than the FFT length
  EXPECT_EQ(b.AddBlock(longer.data(), 0), 1);
  EXPECT_EQ(b.AddBlock(static_cast<const float*>(nullptr), 10), 1);
  EXPECT_EQ(b.AddBlock(longer.data(), 512), 2);  // exactly N is fine
}

}  // namespace
}  // namespace vexa::dsp
