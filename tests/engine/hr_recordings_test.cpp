// The detectors on real recordings: heart rate against annotated beats, pulse and breathing
// rates on recordings with ECG, pulse wave and respiration.
//
// The band filter of the run is replaced here by a plain difference of moving averages, which
// is all the detectors need from it (a signal without its slow baseline).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/analysis/hr.h"
#include "engine/analysis/pulse.h"
#include "engine/analysis/resp.h"
#include "engine/edf/edf_reader.h"
#include "tests/engine/test_data.h"

namespace vexa {
namespace {

struct Channel {
  std::vector<int16_t> raw;
  int32_t rate = 0;
};

Channel ReadChannel(const char* file, const char* label) {
  Channel c;
  edf::EdfReader r;
  if (!r.Open(testing::DataPath(file))) return c;
  for (int s : r.dataSignals()) {
    if (r.signals()[size_t(s)].label != label) continue;
    c.rate = int32_t(std::lround(r.signals()[size_t(s)].rate));
    c.raw.resize(size_t(r.SampleCount(s)));
    if (!r.ReadRaw(s, 0, int64_t(c.raw.size()), c.raw.data())) c.raw.clear();
    break;
  }
  return c;
}

// Moving average over `w` samples ending at each sample.
std::vector<double> Trailing(const std::vector<int16_t>& x, int w) {
  std::vector<double> m(x.size());
  double sum = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    sum += x[i];
    if (i >= size_t(w)) sum -= x[i - size_t(w)];
    m[i] = sum / double(std::min<size_t>(i + 1, size_t(w)));
  }
  return m;
}

// Band pass: short average minus long average (gain `gain`).
std::vector<int16_t> BandPass(const std::vector<int16_t>& x, int shortW, int longW, double gain = 1.0) {
  const std::vector<double> a = Trailing(x, shortW), b = Trailing(x, longW);
  std::vector<int16_t> y(x.size());
  for (size_t i = 0; i < x.size(); ++i)
    y[i] = int16_t(std::clamp(std::lround((a[i] - b[i]) * gain), -32768L, 32767L));
  return y;
}

struct Store {
  std::vector<uint8_t> bytes;
  TraceEpochs ep;
  explicit Store(int32_t epochs) : bytes(size_t(epochs) * 128, 0) { ep = {bytes.data(), 128, epochs}; }
};

// HR trace over a whole channel in 30-s pages with 5-s epochs; returns the epochs analysed.
int32_t RunHr(const std::vector<int16_t>& f, int32_t rate, Store& st) {
  HrDetector d;
  HrShared shared;
  HrReset(d, HrCondition{}, rate, 4);
  TraceCondition cond;
  Calibration cal{10, 1000, 0, 0};
  const int32_t pageSamples = 30 * rate, pages = int32_t(f.size()) / pageSamples;
  for (int32_t p = 0; p < pages; ++p) {
    PageInput in{f.data() + size_t(p) * pageSamples, pageSamples, 30, 5000, p == 0, p * 6, 6};
    HrPage(d, shared, cond, cal, in, st.ep);
  }
  return pages * 6;
}

std::vector<int32_t> ReadBeats(const char* file) {
  std::vector<int32_t> beats;
  std::ifstream in(testing::DataPath(file));
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    const size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    const std::string sym = line.substr(comma + 1);
    // Beat annotations only (not rhythm, noise or signal-quality marks).
    if (sym.empty() || std::string("NLRBAaJSVrFejnE/fQ").find(sym[0]) == std::string::npos) continue;
    beats.push_back(std::stoi(line.substr(0, comma)));
  }
  return beats;
}

// Per-epoch reference: mean over the epoch's 36-Hz series times of 60 / (latest annotated RR).
struct Agreement {
  int32_t compared = 0, within2 = 0;
  double meanAbs = 0;
};
Agreement CompareWithBeats(const Store& st, int32_t epochs, const std::vector<int32_t>& beats, int32_t rate) {
  Agreement a;
  const int32_t k = rate / HrAnalysisRate(rate), n = HrAnalysisRate(rate) * 5;
  size_t b = 0;
  for (int32_t e = 1; e < epochs; ++e) {
    double sum = 0;
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i) {
      const int64_t t = (int64_t(e) * n + i) * k;
      while (b + 1 < beats.size() && beats[b + 1] <= t) ++b;
      if (b == 0 || beats[b] > t) continue;
      sum += 60.0 * rate / double(beats[b] - beats[b - 1]);
      ++count;
    }
    if (count < n) continue;
    const double diff = std::fabs(st.ep.Get(e, 8) - sum / count);
    ++a.compared;
    a.within2 += diff <= 2.0;
    a.meanAbs += diff;
  }
  if (a.compared) a.meanAbs /= a.compared;
  return a;
}

TEST(HrRecordings, Mitdb100AgreesWithAnnotatedBeats) {
  VEXA_REQUIRE_DATA("mitdb-100.edf");
  const Channel c = ReadChannel("mitdb-100.edf", "MLII");
  ASSERT_EQ(c.rate, 360);
  ASSERT_GT(c.raw.size(), 600000u);
  const std::vector<int16_t> f = BandPass(c.raw, 5, 37, 4.0);
  Store st(400);
  const int32_t epochs = RunHr(f, c.rate, st);
  const Agreement a = CompareWithBeats(st, epochs, ReadBeats("mitdb-100-beats.csv"), c.rate);
  std::printf("mitdb-100: %d epochs compared, %d within 2 bpm (%.1f %%), mean |diff| %.2f bpm\n", a.compared,
              a.within2, 100.0 * a.within2 / std::max(1, a.compared), a.meanAbs);
  ASSERT_GT(a.compared, 300);
  EXPECT_GE(a.within2 * 100, a.compared * 90);
  EXPECT_LT(a.meanAbs, 1.5);
}

TEST(HrRecordings, Mitdb105NoisyRecordingRuns) {
  VEXA_REQUIRE_DATA("mitdb-105.edf");
  const Channel c = ReadChannel("mitdb-105.edf", "MLII");
  ASSERT_EQ(c.rate, 360);
  const std::vector<int16_t> f = BandPass(c.raw, 5, 37, 4.0);
  Store st(400);
  const int32_t epochs = RunHr(f, c.rate, st);
  RemoveHrSpikes(st.ep, epochs, 5000);
  HrSmoothTrend(st.ep, epochs, 5000, 5000);
  const Agreement a = CompareWithBeats(st, epochs, ReadBeats("mitdb-105-beats.csv"), c.rate);
  std::printf("mitdb-105: %d epochs compared, %d within 2 bpm (%.1f %%), mean |diff| %.2f bpm\n", a.compared,
              a.within2, 100.0 * a.within2 / std::max(1, a.compared), a.meanAbs);
  for (int32_t e = 0; e < epochs; ++e) {
    ASSERT_GE(st.ep.Get(e, 8), 0.0f) << e;
    ASSERT_LE(st.ep.Get(e, 8), 330.0f) << e;
  }
  EXPECT_GT(a.compared, 300);
}

// Beats the pulse detector accepts over a whole channel, as beats per minute.
double PulseRate(const std::vector<int16_t>& x, int32_t rate) {
  PulseDetector d;
  PulseReset(d, PulseCondition{}, NpvCondition{}, rate);
  int32_t beats = 0, lastTop = 0, lastBase = 0;
  for (int16_t v : x) {
    PulseLearnLevel(d, &v, 1);
    DetectPulse(d, &v, 1);
    if (d.beatAmplitude > 0 && (d.beatTop != lastTop || d.beatBase != lastBase)) ++beats;
    lastTop = d.beatTop, lastBase = d.beatBase;
  }
  return beats * 60.0 * rate / double(x.size() - size_t(5 * rate));  // outputs start after about 5 s
}

struct Recording {
  const char* file;
  const char *ecg, *ppg, *resp;
  // False for the damaged cinc2015 record: its samples wrap at +-2048 in every channel, and the
  // wrap spikes reset the pulse detector's refractory period. It stays a damaged-signal case
  // (no crash, rates in a plausible range), not one of accuracy.
  bool pulseFollowsEcg;
};

class DetectorRecordings : public ::testing::TestWithParam<Recording> {};

TEST_P(DetectorRecordings, PlausiblePulseAndBreathingRates) {
  const Recording r = GetParam();
  VEXA_REQUIRE_DATA(r.file);
  const Channel ecg = ReadChannel(r.file, r.ecg), ppg = ReadChannel(r.file, r.ppg), rsp = ReadChannel(r.file, r.resp);
  ASSERT_FALSE(ecg.raw.empty());
  ASSERT_FALSE(ppg.raw.empty());
  ASSERT_FALSE(rsp.raw.empty());
  const int32_t seconds = int32_t(rsp.raw.size()) / rsp.rate;

  // Heart rate from the ECG as the reference for the pulse rate.
  const int32_t qrsShort = std::max(1, ecg.rate / 50), qrsLong = ecg.rate / 12;
  Store hr(seconds / 5 + 10);
  const int32_t hrEpochs = RunHr(BandPass(ecg.raw, qrsShort, qrsLong, 4.0), ecg.rate, hr);
  double hrSum = 0;
  int32_t hrCount = 0;
  for (int32_t e = 2; e < hrEpochs; ++e) hrSum += hr.ep.Get(e, 8), ++hrCount;
  const double meanHr = hrSum / std::max(1, hrCount);

  // Pulse wave: baseline removed over 1.5 s and the wave lifted clear of 0, which the detector
  // reads as "no signal"; PulseEx epoch values over 500-ms epochs.
  std::vector<int16_t> pf = BandPass(ppg.raw, std::max(1, ppg.rate / 25), ppg.rate * 3 / 2, 0.5);
  for (int16_t& v : pf) v = int16_t(std::clamp(v + 16384, 1, 32767));
  const double pulseRate = PulseRate(pf, ppg.rate);
  PulseDetector pd;
  PulseReset(pd, PulseCondition{}, NpvCondition{}, ppg.rate);
  PulseExData pex;
  PulseExPrepare(pex, seconds, 500);
  const int32_t pulseEpochs = seconds / 30 * 60;
  Store pst(pulseEpochs + 10);
  TraceCondition cond;
  Calibration one{1, 1, 0, 0};
  for (int32_t p = 0; p < seconds / 30; ++p) {
    PageInput in{pf.data() + size_t(p) * 30 * ppg.rate, 30 * ppg.rate, 30, 500, p == 0, p * 60, 60};
    PulsePage(pd, cond, one, in, pst.ep);
  }
  RemovePulseSpikes(pex, pst.ep, pulseEpochs);
  PulseSmoothTrend(pst.ep, pulseEpochs, 500, PulseCondition{});
  DetectDrops(pex, PulseCondition{}, pst.ep, pulseEpochs, seconds);
  double ampSum = 0;
  for (int32_t e = 20; e < pulseEpochs; ++e) ampSum += pst.ep.Get(e, 13);

  // Respiration: on-line Resp and the whole-recording breath table.
  const std::vector<int16_t> rf = BandPass(rsp.raw, std::max(1, rsp.rate / 5), rsp.rate * 10, 1.0);
  RespDetector rd;
  RespReset(rd, RespCondition{}, rsp.rate);
  RespExData rex;
  RespExAllocate(rex, seconds, rsp.rate);
  const int32_t respEpochs = seconds / 30 * 6;
  Store rst(respEpochs + 10), xst(respEpochs + 10);
  Calibration rc{1, 1, 0, 0};
  for (int32_t p = 0; p < seconds / 30; ++p) {
    const int16_t* page = rf.data() + size_t(p) * 30 * rsp.rate;
    RespPage(rd, cond, rc, {page, 30 * rsp.rate, 30, 5000, p == 0, p * 6, 6}, rst.ep);
    CollectRespEx(rex, page, 30 * rsp.rate, p * 30 * 1000, 1000, 30);
  }
  RespCondition rcond;
  DetectBreaths(rex, rcond);
  DeriveBreathSeries(rex, rcond, {5000, 0, 1.0f, respEpochs}, xst.ep);
  double onlineSum = 0, exSum = 0, ieSum = 0;
  int32_t onlineCount = 0, exCount = 0;
  for (int32_t e = 4; e < respEpochs; ++e) {
    if (rst.ep.Get(e, 9) > 0) onlineSum += rst.ep.Get(e, 9), ++onlineCount;
    if (xst.ep.Get(e, 9) > 0) exSum += xst.ep.Get(e, 9), ieSum += xst.ep.Get(e, 30), ++exCount;
  }
  const double tableRate = rex.breathCount * 60.0 / seconds;
  std::printf("%s: ECG HR %.1f bpm, pulse beats %.1f /min, pulse amplitude %.1f, %d drops; "
              "Resp %.1f /min, RespEx %.1f /min (%d breaths = %.1f /min), I/E %.2f\n",
              r.file, meanHr, pulseRate, ampSum / std::max(1, pulseEpochs - 20), pex.dropCount,
              onlineSum / std::max(1, onlineCount), exSum / std::max(1, exCount), rex.breathCount, tableRate,
              ieSum / std::max(1, exCount));

  EXPECT_GT(meanHr, 40.0);
  EXPECT_LT(meanHr, 140.0);
  EXPECT_GT(pulseRate, 30.0);
  EXPECT_LT(pulseRate, 140.0);
  if (r.pulseFollowsEcg) {
    EXPECT_NEAR(pulseRate, meanHr, 0.05 * meanHr) << "every heart beat is one pulse beat";
  }
  EXPECT_GT(ampSum, 0.0);
  EXPECT_GT(exCount, 0);
  const double exRate = exSum / std::max(1, exCount);
  EXPECT_GT(exRate, 6.0);
  EXPECT_LT(exRate, 30.0);
  EXPECT_NEAR(tableRate, exRate, 0.35 * exRate);
}

INSTANTIATE_TEST_SUITE_P(Recordings, DetectorRecordings,
                         ::testing::Values(Recording{"cinc2015-v102s.edf", "II", "PLETH", "RESP", false},
                                           Recording{"ecg-ppg-rsp-resting-5min-100hz.edf", "ECG", "PPG", "RSP", true}));

}  // namespace
}  // namespace vexa
