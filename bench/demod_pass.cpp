// HR(CDM) over a night: the per-page RR series from a 200 Hz ECG, and the end-of-run pass
// (baseline, LF and HF demodulation, epochs) over 8 hours of RR values, without and with
// four integral sub-bands per band.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/analysis/demod_pass.h"
#include "engine/analysis/epoch_features.h"
#include "engine/analysis/run_control.h"
#include "engine/analysis/trend_store.h"
#include "engine/model/plugin_state.h"

namespace {

constexpr int kRate = 200;
constexpr int kPageSeconds = 30;
constexpr int kNightSeconds = 8 * 3600;

std::unique_ptr<vexa::PluginState> NightState(uint16_t divSwitch) {
  auto s = std::make_unique<vexa::PluginState>();
  s->baseRate = kRate;
  s->pageSeconds = kPageSeconds;
  s->recordSeconds = kNightSeconds;
  s->recordSamples = kNightSeconds * kRate;
  s->cond.analysisUnitMs = 5000;
  s->traceCount() = 1;
  s->channelCount = 1;
  vexa::ChannelSlot& ch = s->channels[0];
  std::strcpy(ch.label, "ECG");
  ch.signalType = 7;
  ch.sampleRate = kRate;
  ch.cal.calPhys = 100;
  ch.cal.calRaw = 1000;
  vexa::TraceCondition& c = s->traces[0].cond;
  c.analysisType = vexa::kTypeHrCdm;
  c.signalType = 7;
  std::strcpy(c.channelLabel, "ECG");
  s->hrv.hrCdmDivTrendSw = divSwitch;
  vexa::PrepareRun(*s);
  vexa::AllocateTrendStore(*s);
  vexa::StartTraces(*s);
  return s;
}

// 8 hours of RR values: 850 ms with a 0.1 Hz and a 0.25 Hz modulation.
std::vector<float> NightSeries() {
  std::vector<float> x(size_t(kNightSeconds) * 10);
  for (size_t i = 0; i < x.size(); ++i) {
    const double t = double(i) / 10;
    x[i] = float(850 + 40 * std::sin(2 * M_PI * 0.1 * t) + 25 * std::sin(2 * M_PI * 0.25 * t));
  }
  return x;
}

void Finish(benchmark::State& state, uint16_t divSwitch) {
  auto s = NightState(divSwitch);
  const std::vector<float> x = NightSeries();
  for (auto _ : state) {
    state.PauseTiming();
    vexa::StartTraces(*s);
    std::copy(x.begin(), x.end(), s->traces[0].demod.input.begin());
    s->traces[0].demod.held = int32_t(x.size());
    state.ResumeTiming();
    vexa::DemodulateTraces(*s);
  }
  benchmark::DoNotOptimize(vexa::StoreRecord(*s, 100, 0)->Slot(8));
  state.counters["night_s"] = kNightSeconds;
}

void BM_HrCdmFinishNight(benchmark::State& state) { Finish(state, 0); }
void BM_HrCdmFinishNightSubBands(benchmark::State& state) { Finish(state, 2); }
BENCHMARK(BM_HrCdmFinishNight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HrCdmFinishNightSubBands)->Unit(benchmark::kMillisecond);

// One 30-s page of a 200 Hz ECG (R waves every 0.85 s) into the RR series.
void BM_HrCdmPage(benchmark::State& state) {
  auto s = NightState(0);
  const int n = kPageSeconds * kRate;
  std::vector<int16_t> ecg(size_t(n), 0);
  for (int i = 0; i < n; i += 170) ecg[size_t(i)] = 1000;
  vexa::PageWork w;
  w.raw = ecg.data();
  w.filtered = ecg.data();
  w.envelope = ecg.data();
  w.samples = size_t(n);
  w.epochs = vexa::EpochsPerPage(*s);
  int page = 0;
  const int pages = kNightSeconds / kPageSeconds - 1;
  for (auto _ : state) {
    s->playPosition = page * n;
    w.firstEpoch = vexa::PageStartEpoch(*s, s->playPosition);
    vexa::HrCdmPage(*s, 0, w);
    page = (page + 1) % pages;
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_HrCdmPage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
