// Epoch features: raw-count rejection, amplitude values, Mean/Thin modes, spectra and bands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "engine/analysis/amp_sums.h"
#include "engine/analysis/epoch_features.h"
#include "engine/analysis/run_control.h"
#include "engine/analysis/trend_store.h"
#include "engine/dsp/cpu_features.h"
#include "engine/dsp/spectrum.h"
#include "tests/engine/analysis_fixture.h"

using namespace vexa;
using namespace vexa::testing;

namespace {

// Checks the numbers that epoch analysis writes to the trend store, at two levels. The direct
// tests call RejectionCode or ReduceSeries, or hand AmpEpochs a PageWork on a state from
// DirectAmpState, which allocates the store itself. The others go through the run: StartRun first,
// then PlayPage for each page. Both read results back with StoreRecord(state, epoch, trace) and
// numbered slots. For Amp, 8 is the mean, 9 the mean magnitude, 10 the span, 11 and 12 the
// extremes and 20 the envelope; for Freq, 24 onwards are band powers.
struct RejCase {
  uint16_t mode;
  int32_t calPhys, physOffset, rawZero;
  int16_t lo, hi;
  int32_t expected;
};

TEST(AnalysisEpochs, RejectionCodeAtTheExactLimits) {
  const RejCase cases[] = {
      // level -1000..1000 tenths with calPhys 100, calRaw 1000: -1000..1000 counts
      {1, 100, 0, 0, -1000, 1000, 0},
      {1, 100, 0, 0, -1000, 1001, 2},
      {1, 100, 0, 0, -1001, 1000, 1},
      {1, 100, 0, 0, -1001, 1001, 2},  // high wins over low
      // offsets: lowRaw = (-1000 - 50) * 1000 / 1000 + 100 = -950, highRaw = 1050
      {1, 100, 5, 100, -950, 1050, 0},
      {1, 100, 5, 100, -951, 0, 1},
      {1, 100, 5, 100, 0, 1051, 2},
      // integer division truncates toward zero: -1000 * 1000 / 310 = -3225
      {1, 31, 0, 0, -3225, 0, 0},
      {1, 31, 0, 0, -3226, 0, 1},
      // peak-to-peak 2000 tenths: 2000 counts
      {2, 100, 0, 0, -1000, 1000, 0},
      {2, 100, 0, 0, -1001, 1000, 3},
      // rejection off accepts anything
      {0, 100, 0, 0, -32768, 32767, 0},
  };
  for (const RejCase& c : cases) {
    TraceCondition cond;
    // Only the mode is set, so the levels are the defaults of TraceCondition. Both limits are
    // inclusive: 1000 counts passes and 1001 gives code 2.
    cond.rejMode = c.mode;
    TraceRun run;
    run.cal.calPhys = c.calPhys;
    run.cal.calRaw = 1000;
    run.cal.physOffset = c.physOffset;
    run.cal.rawZero = c.rawZero;
    const int16_t raw[4] = {0, c.lo, c.hi, 0};
    EXPECT_EQ(RejectionCode(raw, 4, RawRejectionLimits(cond, run.cal)), c.expected)
        << "mode " << c.mode << " calPhys " << c.calPhys << " lo " << c.lo << " hi " << c.hi;
  }
}

TEST(AnalysisEpochs, SeriesReductionMeanAndThin) {
  // The mean is 12 / 4 = 3 and the first element is 4, so the two modes cannot be confused. An
  // empty series must give 0, not a division by zero.
  const float v[4] = {4, 1, 2, 5};
  EXPECT_DOUBLE_EQ(ReduceSeries(v, 4, 0), 3.0);
  EXPECT_DOUBLE_EQ(ReduceSeries(v, 4, 1), 4.0);
  EXPECT_DOUBLE_EQ(ReduceSeries(v, 0, 0), 0.0);
}

// A state with one Amp trace whose run calibration is set by hand, for direct AmpEpochs calls.
std::unique_ptr<PluginState> DirectAmpState(int32_t rawZero, int32_t physOffset) {
  auto s = MakeRecording(100, 30, 600);
  AddTrace(*s, kTypeAmp, "X", 4);
  // The direct tests skip StartRun, so the store has to be allocated here before AmpEpochs writes
  // to it.
  AllocateTrendStore(*s);
  TraceRun& r = s->traces[0].run;
  // 100 over 1000 makes one count 0.1 unit. A count becomes (count - rawZero) * 0.1 + physOffset.
  r.cal.calPhys = 100;
  r.cal.calRaw = 1000;
  r.cal.rawZero = rawZero;
  r.cal.physOffset = physOffset;
  return s;
}

TEST(AnalysisEpochs, ThinModeUsesTheFirstSampleOfEachEpoch) {
  auto s = DirectAmpState(2, 1);
  s->traces[0].cond.sampleMode = 1;
  // The filler differs from the first samples, so averaging would show. The filtered mean of epoch
  // 0 is (-5 + 9 * 7) / 10 = 5.8 counts, or 1.38 units, while its first sample gives 0.3.
  std::vector<int16_t> raw(20, 0), f(20, 7), e(20, 90);
  f[0] = -5;
  e[0] = 40;
  f[10] = 3;
  // Twenty samples at ten per epoch make two epochs, starting at epoch 0.
  PageWork w{raw.data(), f.data(), e.data(), 20, 10, 0, 2, {}};
  AmpEpochs(*s, 0, w);
  const EpochRecord* r0 = StoreRecord(*s, 0, 0);
  ASSERT_NE(r0, nullptr);
  EXPECT_NEAR(r0->Slot(8), (-5 - 2) * 0.1 + 1, 1e-5);   // phys(-5)
  EXPECT_NEAR(r0->Slot(9), (5 - 2) * 0.1 + 1, 1e-5);    // phys(|-5|)
  EXPECT_NEAR(r0->Slot(20), (40 - 2) * 0.1 + 1, 1e-5);  // first envelope sample
  EXPECT_NEAR(r0->Slot(11), (-5 - 2) * 0.1 + 1, 1e-5);  // minimum over the whole epoch
  EXPECT_NEAR(r0->Slot(12), (7 - 2) * 0.1 + 1, 1e-5);
  // The span is a difference, so rawZero and physOffset cancel: 7 - (-5) = 12 counts, or 1.2
  // units.
  EXPECT_NEAR(r0->Slot(10), 12 * 0.1, 1e-5);
  EXPECT_NEAR(StoreRecord(*s, 1, 0)->Slot(8), (3 - 2) * 0.1 + 1, 1e-5);
}

// Amp sums at the limits of int16 (INT16_MIN's magnitude is 32768) over epochs shorter than one
// vector step, with a ragged end, and long enough that unchunked 32-bit sums would overflow, against
// 64-bit sums taken sample by sample.
TEST(AnalysisEpochs, AmpSumsAtTheInt16Limits) {
  for (size_t n : {size_t(7), size_t(8), size_t(21), size_t(100003)}) {
    SCOPED_TRACE(n);
    auto s = DirectAmpState(0, 0);
    std::vector<int16_t> raw(n, 0), f(n), e(n);
    for (size_t i = 0; i < n; ++i) {
      // Out of every five samples three are -32768 and one is 32767, so the signed sum does not
      // cancel. At 100003 samples the magnitudes add up to about 2.6e9, beyond the 2147483647 a
      // signed 32-bit sum can hold.
      f[i] = int16_t(i % 5 == 4 ? int(i % 113) - 56 : i % 5 == 1 ? 32767 : -32768);
      e[i] = int16_t(i % 3 ? 32767 : 5);
    }
    PageWork w{raw.data(), f.data(), e.data(), n, int32_t(n), 0, 1, {}};
    AmpEpochs(*s, 0, w);
    int64_t sum = 0, abs = 0, env = 0;
    int lo = f[0], hi = f[0];
    for (size_t i = 0; i < n; ++i) {
      sum += f[i];
      abs += std::abs(int(f[i]));
      env += e[i];
      lo = std::min<int>(lo, f[i]);
      hi = std::max<int>(hi, f[i]);
    }
    const EpochRecord* r = StoreRecord(*s, 0, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_FLOAT_EQ(r->Slot(8), float(double(sum) / double(n) * double(0.1f)));
    EXPECT_FLOAT_EQ(r->Slot(9), float(double(abs) / double(n) * double(0.1f)));
    // The envelope mean is an integer division before scaling. For n = 7 the sum is 131083, which
    // gives 18726 counts and not 18726.14.
    EXPECT_FLOAT_EQ(r->Slot(20), float(double(env / int64_t(n)) * double(0.1f)));
    EXPECT_FLOAT_EQ(r->Slot(11), float(lo * double(0.1f)));
    EXPECT_FLOAT_EQ(r->Slot(12), float(hi * double(0.1f)));
  }
}

// The vector paths of the Amp sums (AVX2 where the processor has it, and SSE2) against sums taken
// sample by sample: a lone minimum and maximum at every position of short lengths (each lane of
// both halves of a vector step, the scalar tail), lengths around the vector widths, and more than
// one 32768-sample chunk.
TEST(AnalysisEpochs, AmpSumPathsAgreeWithPlainSums) {
  std::vector<bool> paths{false};
  if (Cpu().avx2) paths.push_back(true);
  for (bool avx2 : paths)
    for (size_t n : {size_t(1), size_t(15), size_t(16), size_t(17), size_t(39), size_t(70001)})
      for (size_t at = 0; at < n; at = n <= 64 ? at + 1 : at + 9973) {
        SCOPED_TRACE(::testing::Message() << "avx2 " << avx2 << " n " << n << " at " << at);
        std::vector<int16_t> f(n), e(n);
        for (size_t i = 0; i < n; ++i) {
          f[i] = int16_t(int(i * 37 % 2001) - 1000);
          e[i] = int16_t(i % 7 ? 32767 : -32768);
        }
        f[at] = -32768;
        f[n - 1 - at] = f[n - 1 - at] == -32768 ? f[n - 1 - at] : int16_t(32767);
        AmpSumsResult want;
        want.lo = want.hi = f[0];
        for (size_t i = 0; i < n; ++i) {
          want.lo = std::min<int32_t>(want.lo, f[i]);
          want.hi = std::max<int32_t>(want.hi, f[i]);
          want.sum += f[i];
          want.absSum += std::abs(int(f[i]));
          want.envSum += e[i];
        }
        const AmpSumsResult got = AmpSums(f.data(), e.data(), n, avx2);
        EXPECT_EQ(got.lo, want.lo);
        EXPECT_EQ(got.hi, want.hi);
        EXPECT_EQ(got.sum, want.sum);
        EXPECT_EQ(got.absSum, want.absSum);
        EXPECT_EQ(got.envSum, want.envSum);
      }
}

TEST(AnalysisEpochs, RejectedAmpEpochRepeatsTheLastAcceptedValues) {
  auto s = DirectAmpState(0, 0);
  TraceCondition& c = s->traces[0].cond;
  c.rejMode = 1;  // -1000..1000 counts
  const int n = 10;
  std::vector<int16_t> raw(4 * n, 0), f(4 * n), e(4 * n);
  for (int i = 0; i < 4 * n; ++i) {
    const int j = i / n;
    // Epoch 2 has its own levels, 99 counts filtered and 250 in the envelope. Had it been computed
    // and not copied, slot 8 would read 9.9 and slot 20 would read 25. Only the raw samples exceed
    // the limit, so the rejection must come from them.
    f[i] = int16_t(j == 0 ? 10 + i % 2 : j == 1 ? 20 + i % 3 : j == 2 ? 99 : 30);
    e[i] = int16_t(j * 100 + 50);
  }
  raw[2 * n + 4] = 5000;  // epoch 2 goes above the upper level
  PageWork w{raw.data(), f.data(), e.data(), size_t(4 * n), n, 0, 4, RawRejectionLimits(c, s->traces[0].run.cal)};
  AmpEpochs(*s, 0, w);
  const EpochRecord* r1 = StoreRecord(*s, 1, 0);
  const EpochRecord* r2 = StoreRecord(*s, 2, 0);
  const EpochRecord* r3 = StoreRecord(*s, 3, 0);
  EXPECT_EQ(r1->rejection, 0);
  EXPECT_EQ(r2->rejection, 2);
  for (int slot : {8, 9, 10, 11, 12, 20}) EXPECT_EQ(r2->Slot(slot), r1->Slot(slot)) << "slot " << slot;
  EXPECT_NEAR(r1->Slot(8), std::accumulate(f.begin() + n, f.begin() + 2 * n, 0.0) / n * 0.1, 1e-5);
  EXPECT_NEAR(r1->Slot(10), 0.2, 1e-6);
  EXPECT_NEAR(r1->Slot(20), 150 * 0.1, 1e-5);  // integer mean of the envelope
  // Rejection does not stick: epoch 3 is accepted and gets its own mean, 30 * 0.1 = 3.
  EXPECT_EQ(r3->rejection, 0);
  EXPECT_NEAR(r3->Slot(8), 3.0, 1e-5);
  EXPECT_NEAR(r3->Slot(20), 35.0, 1e-5);
}

TEST(AnalysisEpochs, AmpValuesOfAKnownSineThroughTheRun) {
  auto s = MakeRecording(500, 30, 60);
  AddChannel(*s, "EEG", 4, 500);  // scale 0.1 unit per count
  AddTrace(*s, kTypeAmp, "EEG", 4);
  // At 500 Hz a 5-s epoch holds 2500 samples, which is 50 whole cycles of 10 Hz. The sine
  // therefore averages out and leaves the offset of 200 counts, or 20 units.
  const std::vector<int16_t> sig = Sine(500 * 60, 500, 10, 1000, 200);
  ASSERT_TRUE(StartRun(*s).started);
  PlayPage(*s, 0, {sig});
  PlayPage(*s, 1, {sig});
  ASSERT_EQ(s->analysedEpochEnd, 12);
  const int n = 2500;
  for (int e = 0; e < 12; ++e) {
    double sum = 0, abs = 0;
    int lo = 32767, hi = -32768;
    for (int i = e * n; i < (e + 1) * n; ++i) {
      sum += sig[i];
      abs += std::abs(sig[i]);
      lo = std::min<int>(lo, sig[i]);
      hi = std::max<int>(hi, sig[i]);
    }
    const EpochRecord* r = StoreRecord(*s, e, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_NEAR(r->Slot(8), sum / n * 0.1, 1e-3) << e;
    EXPECT_NEAR(r->Slot(9), abs / n * 0.1, 1e-3) << e;
    EXPECT_NEAR(r->Slot(11), lo * 0.1, 1e-4) << e;
    EXPECT_NEAR(r->Slot(12), hi * 0.1, 1e-4) << e;
    EXPECT_NEAR(r->Slot(10), (hi - lo) * 0.1, 1e-4) << e;
    // analytic values of 200 + 1000 sin: mean 20, min -80, max 120
    EXPECT_NEAR(r->Slot(8), 20.0, 0.05);
    EXPECT_NEAR(r->Slot(11), -80.0, 0.3);  // the sampled peak is 998 counts
    EXPECT_NEAR(r->Slot(12), 120.0, 0.3);
    // the smoothed envelope settles at the mean of |signal|
    if (e >= 2) {
      EXPECT_NEAR(r->Slot(20), r->Slot(9), 0.03 * r->Slot(9)) << e;
    }
  }
}

// Freq set-up: 500 Hz, 5-s epochs, 512 points, band 1 8-12 Hz, band 2 20-30 Hz, band 3 off.
std::unique_ptr<PluginState> FreqRecording(int rate, int seconds) {
  auto s = MakeRecording(rate, 30, seconds);
  AddChannel(*s, "EEG", 4, rate);
  AddTrace(*s, kTypeFreq, "EEG", 4, 9);
  s->cond.windowType = 2;
  s->cond.fftPoints = 512;
  // Frequencies are in hundredths of a hertz, so this range is 1 to 30 Hz.
  s->cond.fMin = 100;
  s->cond.fMax = 3000;
  for (auto& b : s->freqBands) SetBand(b, false, 0, 0);
  SetBand(s->freqBands[0], true, 800, 1200);
  SetBand(s->freqBands[1], true, 2000, 3000);
  // The limits equal those of band 1 but the band is off, so its slot must stay 0 even with a tone
  // at 10 Hz.
  SetBand(s->freqBands[2], false, 800, 1200);
  return s;
}

TEST(AnalysisEpochs, FreqBandPowersOfAKnownSine) {
  auto s = FreqRecording(500, 30);
  const std::vector<int16_t> sig = Sine(500 * 30, 500, 10, 1000);
  ASSERT_TRUE(StartRun(*s).started);
  PlayPage(*s, 0, {sig});
  ASSERT_EQ(s->analysedEpochEnd, 6);
  // 1000 counts * 0.1 = 100 units: A^2 / 2 = 5000 units^2 in the band around 10 Hz
  for (int e = 0; e < 6; ++e) {
    const EpochRecord* r = StoreRecord(*s, e, 0);
    EXPECT_FLOAT_EQ(r->Slot(16), 500.0f / 512.0f);
    EXPECT_NEAR(r->Slot(24), 5000.0, 150.0) << e;
    EXPECT_LT(r->Slot(25), 50.0) << e;
    EXPECT_EQ(r->Slot(26), 0.0f) << e;  // disabled band
    EXPECT_NEAR(r->Slot(19), 5000.0, 150.0) << e;
    EXPECT_NEAR(r->Slot(17), 10.0, 0.3) << e;
    EXPECT_GT(r->Slot(18), 9.5) << e;
    EXPECT_LT(r->Slot(18), 11.5) << e;
  }
}

TEST(AnalysisEpochs, FreqBlocksShorterThanHalfABlockAreSkipped) {
  // Samples per epoch 1000 (blocks 500, 500), 1200 (500, 500, 200: the tail is skipped) and
  // 1250 (500, 500, 250: the tail counts). The signal lies only in the last 200 or 250 samples.
  struct Case { int rate; int tail; bool counted; };
  // Exactly half a block is enough: a tail of 250 counts against blocks of 500, and 200 does not.
  // At 200 Hz the tone lies inside the second full block, so it counts as well.
  for (const Case c : {Case{200, 200, true}, Case{240, 200, false}, Case{250, 250, true}}) {
    auto s = FreqRecording(c.rate, 30);
    const int n = c.rate * 5;
    std::vector<int16_t> sig(size_t(c.rate) * 30, 0);
    const std::vector<int16_t> tone = Sine(size_t(c.tail), c.rate, 10, 1000);
    for (int e = 0; e < 6; ++e) std::copy(tone.begin(), tone.end(), sig.begin() + e * n + (n - c.tail));
    ASSERT_TRUE(StartRun(*s).started) << c.rate;
    PlayPage(*s, 0, {sig});
    const EpochRecord* r = StoreRecord(*s, 2, 0);
    if (c.counted) {
      EXPECT_GT(r->Slot(24), 10.0) << c.rate;
    } else {
      // The two full blocks are silent, so with the tail skipped the power is exactly 0.
      EXPECT_EQ(r->Slot(24), 0.0f) << c.rate;
    }
  }
}

TEST(AnalysisEpochs, BandFromZeroHzStartsAtBinOne) {
  auto s = FreqRecording(500, 30);
  SetBand(s->freqBands[0], true, 0, 300);
  // A curved slow drift leaves power in bin 0 even after the block mean is removed.
  std::vector<int16_t> sig(500 * 30);
  for (size_t i = 0; i < sig.size(); ++i) {
    const double x = double(i % 2500) / 2500.0 - 0.5;
    sig[i] = int16_t(std::lround(8000 * x * x + 300 * std::sin(2 * M_PI * 1.5 * double(i) / 500)));
  }
  ASSERT_TRUE(StartRun(*s).started);
  PlayPage(*s, 0, {sig});

  dsp::Spectrum ref;
  // 2 to the power 9 is 512, the FFT length of the recording, and the window is the same too, so
  // the reference is comparable with the stored value.
  ASSERT_TRUE(ref.Create(9));
  ref.SetWindow(2);
  ref.SetAveraging(true);
  ref.SetSamplingRate(500);
  ref.StartAverage();
  ref.SetCalibration(100, 1000);
  for (int b = 0; b < 5; ++b) ref.AddBlock(sig.data() + 2500 + b * 500, 500);  // epoch 1
  // A bin is 97.66 hundredths of a hertz wide, so 300 / 97.66 = 3.07 truncates to bin 3 and the
  // band covers bins 1 to 3.
  const int hi = int(300 / (100 * 500.0 / 512));
  ASSERT_GT(ref.Power(0, 0), 0.01 * ref.Power(0, hi));  // bin 0 matters for this signal
  EXPECT_NEAR(StoreRecord(*s, 1, 0)->Slot(24), ref.Power(1, hi), 1e-3 * ref.Power(1, hi));
}

TEST(AnalysisEpochs, RejectedFreqEpochRepeatsTheLastSpectrum) {
  auto s = FreqRecording(500, 30);
  s->traces[0].cond.rejMode = 2;  // P-P 2000 counts
  std::vector<int16_t> sig = Sine(500 * 30, 500, 10, 500);
  // Doubling epoch 2 alone keeps it near 1996 counts peak to peak, within the limit. The extra
  // 1500 at sample 7 lifts that sample to 2270, a span of 3268, which gives code 3. The doubled
  // tone would have about four times the power, so a spectrum computed afresh could not match
  // epoch 1.
  for (int i = 0; i < 2500; ++i) sig[2 * 2500 + i] = int16_t(sig[2 * 2500 + i] * 2 + (i == 7 ? 1500 : 0));
  ASSERT_TRUE(StartRun(*s).started);
  PlayPage(*s, 0, {sig});
  const EpochRecord* r1 = StoreRecord(*s, 1, 0);
  const EpochRecord* r2 = StoreRecord(*s, 2, 0);
  EXPECT_EQ(r1->rejection, 0);
  EXPECT_EQ(r2->rejection, 3);
  for (int slot : {16, 17, 18, 19, 24, 25, 26, 27, 28, 29, 30, 31}) EXPECT_EQ(r2->Slot(slot), r1->Slot(slot)) << slot;
}

TEST(AnalysisEpochs, UnsupportedFftLengthLeavesSpectralSlotsZero) {
  auto s = FreqRecording(500, 30);
  // A length of 1000 is not a power of two. The run still starts and counts its epochs, but the
  // spectral slots remain 0.
  s->cond.fftPoints = 1000;
  ASSERT_TRUE(StartRun(*s).started);  // not refused on that account
  PlayPage(*s, 0, {Sine(500 * 30, 500, 10, 1000)});
  EXPECT_EQ(s->analysedEpochEnd, 6);
  EXPECT_EQ(StoreRecord(*s, 1, 0)->Slot(24), 0.0f);
  EXPECT_EQ(StoreRecord(*s, 1, 0)->Slot(16), 0.0f);
}

}  // namespace
