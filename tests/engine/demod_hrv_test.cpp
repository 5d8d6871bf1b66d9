// HR(CDM): the RR series of a run, its LF and HF demodulation at the end of the run, and the
// trends against Welch band powers of the same series (tests/engine/ref/hrv_welch_ref.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "analysis_fixture.h"
#include "engine/analysis/demod_pass.h"
#include "engine/analysis/trend_store.h"
#include "test_data.h"

using namespace vexa;
using namespace vexa::testing;

namespace {

constexpr char kBeats[] = "nsr2db-nsr001-beats.csv";
constexpr int kBeatRate = 128;

std::vector<int64_t> ReadBeats() {
  std::vector<int64_t> beats;
  std::ifstream in(DataPath(kBeats));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) beats.push_back(std::stoll(line.substr(0, line.find(','))));
  return beats;
}

// The RR series as the pass holds it (the same rules as the reference script): 10 values per
// second, each the RR interval (ms) of the latest beat at or before it, 0 before the second beat;
// intervals outside 300..2000 ms are not taken.
std::vector<float> RrSeries(const std::vector<int64_t>& beats, size_t n) {
  std::vector<float> x(n, 0.0f);
  double rr = 0;
  size_t next = 0;  // first value not yet written
  for (size_t k = 1; k < beats.size(); ++k) {
    const size_t first = std::min(n, size_t((beats[k] * 10 + kBeatRate - 1) / kBeatRate));
    for (; next < first; ++next) x[next] = float(rr);
    if (first >= n) break;
    const double interval = double(beats[k] - beats[k - 1]) * 1000.0 / kBeatRate;
    if (interval >= 300.0 && interval <= 2000.0) rr = interval;
  }
  for (; next < n; ++next) x[next] = float(rr);
  return x;
}

struct WelchRow {
  int window;
  double lf, hf;
};
std::vector<WelchRow> ReadWelch() {
  std::vector<WelchRow> rows;
  std::ifstream in(SourcePath("tests/engine/ref/hrv_welch_ref.csv"));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    WelchRow r{};
    double start = 0;
    if (std::sscanf(line.c_str(), "%d,%lf,%lf,%lf", &r.window, &start, &r.lf, &r.hf) == 4) rows.push_back(r);
  }
  return rows;
}

double Pearson(const std::vector<double>& a, const std::vector<double>& b) {
  const double n = double(a.size());
  const double ma = std::accumulate(a.begin(), a.end(), 0.0) / n;
  const double mb = std::accumulate(b.begin(), b.end(), 0.0) / n;
  double sab = 0, saa = 0, sbb = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  return sab / std::sqrt(saa * sbb);
}

// A recording at the beat rate with one HR(CDM) trace on its ECG, 30-s pages, 5-s epochs.
std::unique_ptr<PluginState> HrCdmRecording(int seconds) {
  auto s = MakeRecording(kBeatRate, 30, seconds);
  AddChannel(*s, "ECG", 7, kBeatRate);
  AddTrace(*s, kTypeHrCdm, "ECG", 7, 14);
  return s;
}

// Runs the end-of-run pass over a series handed over as the pages would have left it.
void FinishWithSeries(PluginState& s, const std::vector<float>& x) {
  TraceDemod& d = s.traces[0].demod;
  ASSERT_GE(d.input.size(), x.size());
  std::copy(x.begin(), x.end(), d.input.begin());
  d.held = int32_t(x.size());
  DemodulateTraces(s);
}

// Window means of the squared epoch amplitudes / 2 (the power of a band signal of that amplitude).
std::vector<double> WindowPower(PluginState& s, int slot, const std::vector<WelchRow>& rows) {
  std::vector<double> p;
  for (const WelchRow& r : rows) {
    double sum = 0;
    for (int e = r.window * 60; e < (r.window + 1) * 60; ++e) {
      const double a = StoreRecord(s, e, 0)->Slot(slot);
      sum += a * a / 2;
    }
    p.push_back(sum / 60);
  }
  return p;
}

std::vector<double> Logs(std::vector<double> v) {
  for (double& x : v) x = std::log(x);
  return v;
}

}  // namespace

TEST(DemodHrv, TrendsFollowWelchBandPowersOfAWholeRecord) {
  VEXA_REQUIRE_DATA(kBeats);
  const std::vector<WelchRow> rows = ReadWelch();
  ASSERT_GE(rows.size(), 40u) << "reference CSV";
  const int seconds = 4 * 3600;
  auto s = HrCdmRecording(seconds);
  RunEnv h;
  ASSERT_TRUE(StartRun(*s, h).started);
  FinishWithSeries(*s, RrSeries(ReadBeats(), size_t(seconds) * 10));

  const std::vector<double> welchLf = [&] { std::vector<double> v; for (auto& r : rows) v.push_back(r.lf); return v; }();
  const std::vector<double> welchHf = [&] { std::vector<double> v; for (auto& r : rows) v.push_back(r.hf); return v; }();
  const std::vector<double> lf = WindowPower(*s, 8, rows), hf = WindowPower(*s, 9, rows);
  const double rLf = Pearson(lf, welchLf), rHf = Pearson(hf, welchHf);
  const double rLogLf = Pearson(Logs(lf), Logs(welchLf)), rLogHf = Pearson(Logs(hf), Logs(welchHf));
  std::printf("HR(CDM) vs Welch over %zu 5-min windows: LF r=%.3f (log %.3f), HF r=%.3f (log %.3f)\n",
              rows.size(), rLf, rLogLf, rHf, rLogHf);
  EXPECT_GT(rLf, 0.85);
  EXPECT_GT(rHf, 0.85);
  EXPECT_GT(rLogLf, 0.85);
  EXPECT_GT(rLogHf, 0.85);
  // Same scale: the demodulated band power is of the order of Welch's (a band-pass of the same
  // width), not off by a factor of the units or of the amplitude convention.
  std::vector<double> ratio;
  for (size_t i = 0; i < rows.size(); ++i) ratio.push_back(hf[i] / welchHf[i]);
  std::nth_element(ratio.begin(), ratio.begin() + ratio.size() / 2, ratio.end());
  std::printf("median HF power ratio demodulation / Welch: %.2f\n", ratio[ratio.size() / 2]);
  EXPECT_GT(ratio[ratio.size() / 2], 0.5);
  EXPECT_LT(ratio[ratio.size() / 2], 2.0);
  // LF/HF is the epoch mean of the per-sample ratio: positive wherever HF is.
  for (int e = 60; e < 120; ++e) EXPECT_GT(StoreRecord(*s, e, 0)->Slot(10), 0.0f) << "epoch " << e;
}

TEST(DemodHrv, EcgThroughTheRunGivesTheAnnotatedSeries) {
  VEXA_REQUIRE_DATA(kBeats);
  const std::vector<int64_t> beats = ReadBeats();
  const int seconds = 40 * 60;
  const size_t samples = size_t(seconds) * kBeatRate;
  // R waves of 1200 counts, three samples wide, on a flat line with tiny noise.
  std::vector<int16_t> ecg(samples, 0);
  uint32_t lcg = 1;
  for (int16_t& v : ecg) {
    lcg = lcg * 1664525u + 1013904223u;
    v = int16_t(int(lcg >> 30) - 2 + 1);  // -1..2
  }
  for (int64_t b : beats) {
    if (b + 2 >= int64_t(samples)) break;
    ecg[size_t(b)] += 1200;
    ecg[size_t(b - 1)] += 600;
    ecg[size_t(b + 1)] += 600;
  }
  auto s = HrCdmRecording(seconds);
  RunEnv h;
  ASSERT_TRUE(StartRun(*s, h).started);
  for (int p = 0; p < seconds / 30; ++p) PlayPage(*s, p, {ecg}, h);

  // Until the end of the run the epochs show the placeholders.
  for (int e : {0, 100, 479}) {
    const EpochRecord* r = StoreRecord(*s, e, 0);
    EXPECT_EQ(r->rejection, 0);
    EXPECT_EQ(r->Slot(8), 10.0f);
    EXPECT_EQ(r->Slot(9), 10.0f);
    EXPECT_EQ(r->Slot(10), 1.0f);
  }
  const TraceDemod& d = s->traces[0].demod;
  const std::vector<float> truth = RrSeries(beats, size_t(seconds) * 10);
  ASSERT_EQ(d.held, int32_t(truth.size()));
  // From the first beats on the series is the annotated one. A value holds the detector's state
  // after its tenth of a second, so at a beat it may already show what the reference shows one
  // value later.
  size_t compared = 0, same = 0;
  for (size_t i = size_t(beats[2] * 10 / kBeatRate) + 10; i + 1 < truth.size(); ++i) {
    ++compared;
    if (std::fabs(d.input[i] - truth[i]) <= 1.0f || std::fabs(d.input[i] - truth[i + 1]) <= 1.0f) ++same;
  }
  const double share = double(same) / double(compared);
  std::printf("RR series from the ECG: %.2f %% of %zu values as annotated\n", 100 * share, compared);
  EXPECT_GT(share, 0.99);

  StopRun(*s, h);
  RunDemodulationCommand(*s, h);
  EXPECT_TRUE(s->traces[0].demod.input.empty());
  // The trends match those of the annotated series run through the same pass.
  auto ref = HrCdmRecording(seconds);
  ASSERT_TRUE(StartRun(*ref, h).started);
  FinishWithSeries(*ref, truth);
  std::vector<double> a, b;
  for (int e = 60; e < 470; ++e) {
    a.push_back(StoreRecord(*s, e, 0)->Slot(9));
    b.push_back(StoreRecord(*ref, e, 0)->Slot(9));
  }
  EXPECT_GT(Pearson(a, b), 0.95) << "HF trend from the ECG against the annotated series";
}

TEST(DemodHrv, BeatlessStartAndMissingHfBand) {
  const int seconds = 600;
  // A steady 800 ms rhythm whose first minute has no beat (RR 0): nothing to demodulate.
  std::vector<float> x(size_t(seconds) * 10, 800.0f);
  std::fill(x.begin(), x.begin() + 600, 0.0f);
  auto s = HrCdmRecording(seconds);
  RunEnv h;
  ASSERT_TRUE(StartRun(*s, h).started);
  const std::vector<int16_t> flat(size_t(seconds) * kBeatRate, 0);
  for (int p = 0; p < seconds / 30; ++p) PlayPage(*s, p, {flat}, h);  // placeholders everywhere
  FinishWithSeries(*s, x);
  for (int e = 0; e < 120; ++e) {
    EXPECT_LT(StoreRecord(*s, e, 0)->Slot(8), 0.01f) << "LF, epoch " << e;
    EXPECT_LT(StoreRecord(*s, e, 0)->Slot(9), 0.01f) << "HF, epoch " << e;
  }

  // An HF band without width gives no output: the placeholders stay.
  auto t = HrCdmRecording(seconds);
  t->hrv.hfMinFreq = t->hrv.hfMaxFreq = 200;
  ASSERT_TRUE(StartRun(*t, h).started);
  PlayPage(*t, 0, {flat}, h);
  for (size_t i = 0; i < x.size(); ++i) x[i] = 800.0f + 30.0f * float(std::sin(0.25 * 2 * M_PI * double(i) / 10));
  FinishWithSeries(*t, x);
  EXPECT_EQ(StoreRecord(*t, 3, 0)->Slot(8), 10.0f);
  EXPECT_EQ(StoreRecord(*t, 3, 0)->Slot(9), 10.0f);
  EXPECT_EQ(StoreRecord(*t, 3, 0)->Slot(10), 1.0f);
}

TEST(DemodHrv, LfAndHfBandsFromTheHrvSettings) {
  auto s = HrCdmRecording(600);
  s->hrv.hrCdmDivTrendSw = 1;
  s->hrv.lfDivFreq = 1;  // average mode, but one sub-band: LF is not divided
  s->hrv.hfDivFreq = 4;
  RunEnv h;
  ASSERT_TRUE(StartRun(*s, h).started);
  FinishWithSeries(*s, std::vector<float>(6000, 800.0f));
  const TraceDemod& d = s->traces[0].demod;
  ASSERT_TRUE(d.object.has_value());
  ASSERT_EQ(d.object->Bands(), 2);
  const dsp::DemodBandSetup* lf = d.object->Setup(0);
  const dsp::DemodBandSetup* hf = d.object->Setup(1);
  EXPECT_EQ(lf->rateMilliHz, 10000);
  EXPECT_EQ(lf->centreMilliHz, 95);  // (40 + 150) / 2
  EXPECT_EQ(lf->halfWidthMilliHz, 55);
  EXPECT_EQ(lf->combine, dsp::SubBandCombine::None);
  EXPECT_EQ(hf->centreMilliHz, 275);
  EXPECT_EQ(hf->halfWidthMilliHz, 125);
  EXPECT_EQ(hf->subBands, 4);
  EXPECT_EQ(hf->combine, dsp::SubBandCombine::Average);
}

TEST(DemodHrv, BaselineLeavesOutBeatlessValues) {
  // Values at or below 200 ms are not averaged; a window without any gives 0.
  const std::vector<float> x = {0, 0, 0, 0, 900, 600, 900, 600, 900, 600, 150, 600};
  const std::vector<float> b = RrBaseline(x.data(), int32_t(x.size()), 5);
  const std::vector<float> want = {0, 0, 900, 750, 800, 750, 780, 720, 750, 675, 700, 600};
  ASSERT_EQ(b.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_FLOAT_EQ(b[i], want[i]) << "value " << i;
  EXPECT_EQ(RrBaseline(x.data(), int32_t(x.size()), 2), x) << "a window below 3 copies the series";
}

TEST(DemodHrv, EpochValuesAndRatioWhereHfIsPositive) {
  // 5-s epochs at 10 Hz: 50 values each.
  std::vector<float> lf(120), hf(120);
  for (int i = 0; i < 120; ++i) {
    lf[size_t(i)] = 2.0f + float(i % 2);       // 2, 3, 2, 3 ...
    hf[size_t(i)] = i < 50 ? (i % 2 ? 1.0f : 0.0f) : 0.0f;
  }
  HrvEpoch e0, e1;
  ASSERT_TRUE(HrvEpochValues(lf.data(), hf.data(), 120, 5000, 0, e0));
  EXPECT_FLOAT_EQ(e0.lf, 2.5f);
  EXPECT_FLOAT_EQ(e0.hf, 0.5f);
  EXPECT_FLOAT_EQ(e0.ratio, 3.0f) << "only the values with HF > 0 (the odd ones, LF 3)";
  ASSERT_TRUE(HrvEpochValues(lf.data(), hf.data(), 120, 5000, 1, e1));
  EXPECT_EQ(e1.ratio, 0.0f) << "no HF above 0";
  EXPECT_FALSE(HrvEpochValues(lf.data(), hf.data(), 120, 5000, 2, e1)) << "epoch 2 is not complete";
}
