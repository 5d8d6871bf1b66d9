// Filter banks against scipy's butter + sosfilt (ref/make_filter_ref.py), page continuity,
// stage switches and invalid set-ups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/dsp/filter_bank.h"
#include "tests/engine/ref/filter_ref.h"

namespace vexa::dsp {
namespace {

namespace ref = vexa::testing::filter_ref;

struct RefCase {
  const char* name;
  bool envelope;
  int32_t lff, hff;  // band bank: 0.01 Hz; envelope bank: hff in 0.001 Hz
  const double* expected;
};

const RefCase kRefCases[] = {
    {"HighPass50", false, 50, 0, ref::kHighPass50},
    {"HighPass500", false, 500, 0, ref::kHighPass500},
    {"LowPass3000", false, 0, 3000, ref::kLowPass3000},
    {"LowPass80", false, 0, 80, ref::kLowPass80},
    {"Band400to1500", false, 400, 1500, ref::kBand400to1500},
    {"Envelope318", true, 0, 318, ref::kEnvelope318},
};

// One channel (index 2 of 4, to catch channel indexing faults) set up for a case.
void Prepare(FilterBank& bank, const RefCase& c) {
  bank.Configure(4);
  ASSERT_TRUE(bank.SetParameter(2, kFilterParamRate, ref::kRate));
  ASSERT_TRUE(bank.SetParameter(2, kFilterParamHighPass, c.lff));
  ASSERT_TRUE(bank.SetParameter(2, kFilterParamLowPass, c.hff));
  bank.Apply();
}

template <typename T>
void Filter(FilterBank& bank, const RefCase& c, const T* in, T* out, size_t n) {
  bank.HighPass(2, c.lff != 0, in, out, n);
  bank.LowPass(2, c.hff != 0, out, out, n);
}

TEST(DspFilterBank, MatchesScipyButterworth) {
  for (const RefCase& c : kRefCases) {
    SCOPED_TRACE(c.name);
    FilterBank band;
    EnvelopeBank env;
    FilterBank& bank = c.envelope ? static_cast<FilterBank&>(env) : band;

    // Float path: double arithmetic, float output; error bound is float rounding of |y| < 8000.
    Prepare(bank, c);
    std::vector<float> fin(ref::kInput, ref::kInput + ref::kSamples), fout(ref::kSamples);
    Filter(bank, c, fin.data(), fout.data(), fin.size());
    double worst = 0;
    for (int i = 0; i < ref::kSamples; ++i) worst = std::max(worst, std::fabs(fout[size_t(i)] - c.expected[i]));
    EXPECT_LT(worst, 2e-3);

    // int16 path: each stage rounds to the nearest count, so the cascade may differ by one count per stage.
    Prepare(bank, c);
    std::vector<int16_t> iout(ref::kSamples);
    Filter(bank, c, ref::kInput, iout.data(), iout.size());
    const double stages = (c.lff != 0) + (c.hff != 0);
    for (int i = 0; i < ref::kSamples; ++i)
      ASSERT_LE(std::fabs(iout[size_t(i)] - c.expected[i]), 0.5 * stages + 1e-3) << "sample " << i;
  }
}

TEST(DspFilterBank, PageByPageEqualsOnePass) {
  const RefCase& c = kRefCases[4];  // both stages
  FilterBank whole, paged;
  Prepare(whole, c);
  Prepare(paged, c);
  std::vector<int16_t> one(ref::kSamples), pages(ref::kInput, ref::kInput + ref::kSamples);
  Filter(whole, c, ref::kInput, one.data(), one.size());
  // Uneven pages, filtered in place as the run does.
  const size_t cuts[] = {1, 37, 100, 199, 263};
  size_t pos = 0;
  for (size_t len : cuts) {
    Filter(paged, c, pages.data() + pos, pages.data() + pos, len);
    pos += len;
  }
  ASSERT_EQ(pos, size_t(ref::kSamples));
  EXPECT_EQ(one, pages);
}

TEST(DspFilterBank, SwitchedOffStageCopiesAndKeepsState) {
  const RefCase& c = kRefCases[4];
  FilterBank a, b;
  Prepare(a, c);
  Prepare(b, c);
  const size_t half = ref::kSamples / 2;
  std::vector<int16_t> ya(ref::kSamples), yb(ref::kSamples);
  Filter(a, c, ref::kInput, ya.data(), ya.size());

  Filter(b, c, ref::kInput, yb.data(), half);
  std::vector<int16_t> noise(50, 12345), copy(50);
  b.HighPass(2, false, noise.data(), copy.data(), copy.size());
  EXPECT_EQ(copy, noise);
  b.LowPass(2, false, noise.data(), copy.data(), copy.size());
  EXPECT_EQ(copy, noise);
  Filter(b, c, ref::kInput + half, yb.data() + half, ref::kSamples - half);
  EXPECT_EQ(ya, yb);
}

TEST(DspFilterBank, ChannelsKeepSeparateStates) {
  FilterBank bank;
  bank.Configure(2);
  for (int ch = 0; ch < 2; ++ch) {
    bank.SetParameter(ch, kFilterParamRate, ref::kRate);
    bank.SetParameter(ch, kFilterParamLowPass, ch == 0 ? 3000 : 80);
  }
  bank.Apply();
  std::vector<float> in(ref::kInput, ref::kInput + ref::kSamples), y0(in.size()), y1(in.size());
  for (size_t pos = 0; pos < in.size(); pos += 100) {  // interleaved pages
    bank.LowPass(0, true, in.data() + pos, y0.data() + pos, 100);
    bank.LowPass(1, true, in.data() + pos, y1.data() + pos, 100);
  }
  for (int i = 0; i < ref::kSamples; ++i) {
    ASSERT_NEAR(y0[size_t(i)], ref::kLowPass3000[i], 2e-3);
    ASSERT_NEAR(y1[size_t(i)], ref::kLowPass80[i], 2e-3);
  }
}

TEST(DspFilterBank, ResetAndApplyClearState) {
  const RefCase& c = kRefCases[4];
  FilterBank bank;
  Prepare(bank, c);
  std::vector<int16_t> first(ref::kSamples), again(ref::kSamples);
  Filter(bank, c, ref::kInput, first.data(), first.size());
  bank.Reset();
  Filter(bank, c, ref::kInput, again.data(), again.size());
  EXPECT_EQ(first, again);
  bank.Apply();
  Filter(bank, c, ref::kInput, again.data(), again.size());
  EXPECT_EQ(first, again);
}

TEST(DspFilterBank, InvalidSetUpCopiesInput) {
  struct Case {
    const char* what;
    int32_t rate, lff, hff;
    int channel;
  } cases[] = {
      {"low-pass above Nyquist (1000 Hz at 200 Hz)", 200, 0, 100000, 0},
      {"low-pass at Nyquist", 200, 0, 10000, 0},
      {"high-pass at Nyquist", 200, 10000, 0, 0},
      {"no sampling rate", 0, 50, 3000, 0},
      {"negative corners", 200, -50, -3000, 0},
      {"channel out of range", 200, 50, 3000, 5},
      {"negative channel", 200, 50, 3000, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FilterBank bank;
    bank.Configure(1);
    bank.SetParameter(0, kFilterParamRate, c.rate);
    bank.SetParameter(0, kFilterParamHighPass, c.lff);
    bank.SetParameter(0, kFilterParamLowPass, c.hff);
    bank.Apply();
    std::vector<int16_t> out(ref::kSamples);
    bank.HighPass(c.channel, true, ref::kInput, out.data(), out.size());
    bank.LowPass(c.channel, true, out.data(), out.data(), out.size());
    EXPECT_EQ(out, std::vector<int16_t>(ref::kInput, ref::kInput + ref::kSamples));
  }
  FilterBank bank;
  bank.Configure(1);
  EXPECT_FALSE(bank.SetParameter(0, 99, 1));
  EXPECT_FALSE(bank.SetParameter(1, kFilterParamRate, 200));
}

TEST(DspFilterBank, Int16OutputSaturates) {
  // A full-scale square wave through the 2nd-order low-pass overshoots by about 4 %.
  FilterBank bank;
  bank.Configure(1);
  bank.SetParameter(0, kFilterParamRate, 200);
  bank.SetParameter(0, kFilterParamLowPass, 2000);
  bank.Apply();
  std::vector<int16_t> in(400), out(400);
  for (size_t i = 0; i < in.size(); ++i) in[i] = (i / 100) % 2 ? int16_t(-32768) : int16_t(32767);
  bank.LowPass(0, true, in.data(), out.data(), out.size());
  bool clippedHigh = false, clippedLow = false;
  for (size_t i = 1; i < out.size(); ++i) {
    // No wrap-around: the output never jumps across the range between neighbours.
    ASSERT_LT(std::abs(int(out[i]) - int(out[i - 1])), 40000) << i;
    clippedHigh |= out[i] == 32767;
    clippedLow |= out[i] == -32768;
  }
  EXPECT_TRUE(clippedHigh);
  EXPECT_TRUE(clippedLow);
}

// Several channels through RunJobs (SIMD lanes) against the same channels one by one through
// HighPass/LowPass: bit for bit equal outputs over several pages of uneven length (chunk and
// block boundaries, page continuity of the lane states). Each channel has its own rate and corners
// so a lane that takes its neighbour's coefficients or state shows; odd channel counts leave one
// channel without a partner; stages switched off, bad channel indexes, magnitude inputs with
// INT16_MIN and saturating outputs are mixed in. Both the two-lane kernels and the widest the
// processor has. Band banks run either stage by stage (RunJobs twice, the second in place) or both
// stages in one pass (RunBandJobs), where a channel with only its low-pass on runs beside the
// channels that take the one-pass lanes.
TEST(DspFilterBank, LanesEqualChannelByChannel) {
  struct Case {
    const char* what;
    int channels;
    bool envelope;     // envelope banks (first-order low-pass, magnitude input) instead of band banks
    bool inPlace;
    bool oneBandPass = false;  // band banks through RunBandJobs
  } cases[] = {
      {"one channel", 1, false, false},
      {"a pair", 2, false, true},
      {"three channels", 3, false, false},
      {"nine channels (more than one pass of vectors)", 9, false, true},
      {"twenty-one channels (passes of vectors, idle lanes)", 21, false, false},
      {"five envelopes", 5, true, true},
      {"eleven envelopes", 11, true, false},
      {"one channel, one band pass", 1, false, false, true},
      {"seven channels, one band pass", 7, false, true, true},
      {"seventeen channels, one band pass", 17, false, false, true},
  };
  const size_t pages[] = {1, 7, 256, 257, 300, 1030, 5};
  size_t total = 0;
  for (size_t p : pages) total += p;
  std::mt19937 rng(7);
  for (FilterBank::LaneIsa isa : {FilterBank::LaneIsa::Best, FilterBank::LaneIsa::Avx, FilterBank::LaneIsa::Sse2}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(std::to_string(FilterBank::LanesPerVector(isa)) + " lanes per vector");
      const int n = c.channels;
      FilterBank* seq = nullptr;
      FilterBank* lanes = nullptr;
      FilterBank bandSeq, bandLanes;
      EnvelopeBank envSeq, envLanes;
      seq = c.envelope ? static_cast<FilterBank*>(&envSeq) : &bandSeq;
      lanes = c.envelope ? static_cast<FilterBank*>(&envLanes) : &bandLanes;
      for (FilterBank* b : {seq, lanes}) {
        b->Configure(n);
        for (int ch = 0; ch < n; ++ch) {
          b->SetParameter(ch, kFilterParamRate, 100 + 50 * (ch % 7));
          // Channel 3 has both stages off (corners above Nyquist): a copy amid lanes.
          // With one band pass, channel 5 has only its low-pass on.
          b->SetParameter(ch, kFilterParamHighPass, ch == 3 || (c.oneBandPass && ch == 5) ? 100000 : 10 + 37 * ch);
          b->SetParameter(ch, kFilterParamLowPass, ch == 3 ? 10000000 : (c.envelope ? 200 + 150 * ch : 1500 + 211 * ch));
        }
        b->Apply();
      }
      // Inputs: noise of full scale with runs at the int16 limits (saturation, INT16_MIN magnitude).
      std::vector<std::vector<int16_t>> in(size_t(n), std::vector<int16_t>(total, 0));
      for (int ch = 0; ch < n; ++ch)
        for (size_t i = 0; i < total; ++i) {
          const int r = int(rng() % 65536) - 32768;
          in[size_t(ch)][i] = int16_t(i % 97 < 10 ? (ch % 2 ? -32768 : 32767) : r / (1 + ch % 4));
        }
      std::vector<std::vector<int16_t>> ySeq(size_t(n), std::vector<int16_t>(total, 0)), yLanes = ySeq;
      size_t pos = 0;
      for (size_t len : pages) {
        if (c.oneBandPass) {
          std::vector<BandJob> bands;
          for (int ch = 0; ch < n; ++ch) {
            const int16_t* x = in[size_t(ch)].data() + pos;
            int16_t* ys = ySeq[size_t(ch)].data() + pos;
            int16_t* yl = yLanes[size_t(ch)].data() + pos;
            seq->HighPass(ch, true, x, ys, len);
            seq->LowPass(ch, true, ys, ys, len);
            if (c.inPlace) std::copy(x, x + len, yl);
            bands.push_back(BandJob{lanes, ch, c.inPlace ? yl : x, yl});
          }
          std::vector<int16_t> stray(len), strayOut(len);
          for (size_t i = 0; i < len; ++i) stray[i] = int16_t(i * 31);
          bands.push_back(BandJob{lanes, n + 2, stray.data(), strayOut.data()});
          FilterBank::RunBandJobs(bands.data(), bands.size(), len, isa);
          ASSERT_EQ(strayOut, stray);
          pos += len;
          continue;
        }
        std::vector<StageJob> jobs;
        for (int ch = 0; ch < n; ++ch) {
          const int16_t* x = in[size_t(ch)].data() + pos;
          int16_t* ys = ySeq[size_t(ch)].data() + pos;
          int16_t* yl = yLanes[size_t(ch)].data() + pos;
          if (c.envelope) {
            for (size_t i = 0; i < len; ++i) ys[i] = x[i] == INT16_MIN ? INT16_MAX : int16_t(std::abs(x[i]));
            seq->LowPass(ch, true, ys, ys, len);
            if (c.inPlace) std::copy(x, x + len, yl);
            jobs.push_back(StageJob{lanes, ch, false, true, c.inPlace ? yl : x, yl});
          } else {
            seq->HighPass(ch, true, x, ys, len);
            if (c.inPlace) std::copy(x, x + len, yl);
            jobs.push_back(StageJob{lanes, ch, true, false, c.inPlace ? yl : x, yl});
          }
        }
        // A job of a channel the bank does not have copies its input.
        std::vector<int16_t> stray(len), strayOut(len);
        for (size_t i = 0; i < len; ++i) stray[i] = int16_t(i * 31);
        jobs.push_back(StageJob{lanes, n + 2, true, false, stray.data(), strayOut.data()});
        FilterBank::RunJobs(jobs.data(), jobs.size(), len, isa);
        ASSERT_EQ(strayOut, stray);
        if (!c.envelope) {
          // Second stage in place on the first one's output, as the run does.
          jobs.clear();
          for (int ch = 0; ch < n; ++ch) {
            int16_t* ys = ySeq[size_t(ch)].data() + pos;
            int16_t* yl = yLanes[size_t(ch)].data() + pos;
            seq->LowPass(ch, true, ys, ys, len);
            jobs.push_back(StageJob{lanes, ch, false, false, yl, yl});
          }
          FilterBank::RunJobs(jobs.data(), jobs.size(), len, isa);
        }
        pos += len;
      }
      for (int ch = 0; ch < n; ++ch) ASSERT_EQ(yLanes[size_t(ch)], ySeq[size_t(ch)]) << "channel " << ch;
      // The outputs are filtered, not copies: the test would pass for a kernel that did nothing.
      EXPECT_NE(ySeq[0], in[0]);
    }
  }
}

TEST(DspFilterBank, EnvelopeCornerFromTimeConstant) {
  EXPECT_EQ(EnvelopeCornerFromTimeConstant(500), 318);   // 0.318 Hz = 1 / (2 pi 0.5 s)
  EXPECT_EQ(EnvelopeCornerFromTimeConstant(100), 1591);
  EXPECT_EQ(EnvelopeCornerFromTimeConstant(0), 0);
  EXPECT_EQ(EnvelopeCornerFromTimeConstant(-3), 0);
}

}  // namespace
}  // namespace vexa::dsp
