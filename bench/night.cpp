// Whole-night workload of the analysis engine: an 8-hour recording at 500 Hz with 16 traces
// (8 Freq traces with 8 bands, 8 Amp traces), 30-s pages and 5-s epochs, played page by page
// through the run control as the host does; and one page of it.
//
// The recording is synthetic: a pool of distinct 30-s pages per channel, played in a cycle. With
// --pool_out=FILE the pool is written (int16, channel-major per page) so that the reference script
// computes its spectra on the same samples.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/analysis/run_control.h"
#include "engine/model/plugin_state.h"

namespace {

using namespace vexa;

constexpr int kRate = 500;
constexpr int kPageSeconds = 30;
constexpr int kNightSeconds = 8 * 3600;
constexpr int kPages = kNightSeconds / kPageSeconds;  // 960
constexpr int kChannels = 16;
constexpr int kPoolPages = 16;
constexpr int kPageSamples = kRate * kPageSeconds;

// pool[page][channel] : kPageSamples samples
std::vector<int16_t> MakePool() {
  std::vector<int16_t> pool(size_t(kPoolPages) * kChannels * kPageSamples);
  uint32_t lcg = 12345;
  for (int p = 0; p < kPoolPages; ++p)
    for (int c = 0; c < kChannels; ++c) {
      int16_t* out = pool.data() + (size_t(p) * kChannels + c) * kPageSamples;
      const double alpha = 400 + 80 * ((p + c) % 5), theta = 300 + 50 * (c % 3), beta = 120;
      for (int i = 0; i < kPageSamples; ++i) {
        const double t = double(p * kPageSamples + i) / kRate;
        lcg = lcg * 1664525u + 1013904223u;
        const double noise = (double(lcg >> 8) / double(1u << 24) - 0.5) * 400;
        const double v = alpha * std::sin(2 * M_PI * (9.5 + 0.1 * c) * t) + theta * std::sin(2 * M_PI * 6.2 * t) +
                         beta * std::sin(2 * M_PI * 21.0 * t + c) + noise;
        out[i] = int16_t(std::lround(v));
      }
    }
  return pool;
}

const std::vector<int16_t>& Pool() {
  static const std::vector<int16_t> pool = MakePool();
  return pool;
}

const int16_t* PoolPage(int page, int channel) {
  return Pool().data() + (size_t(page % kPoolPages) * kChannels + channel) * kPageSamples;
}

// The recording and its traces: channels 0..7 Freq, 8..15 Amp (freqTraces of them used).
// bandFilters: every trace with a 0.5 Hz high-pass and a 30 Hz low-pass; otherwise the condition
// defaults (both stages off, only the envelope smoothing of the Amp traces runs).
std::unique_ptr<PluginState> MakeNight(int freqTraces, int ampTraces, bool bandFilters) {
  auto s = std::make_unique<PluginState>();
  s->baseRate = kRate;
  s->pageSeconds = kPageSeconds;
  s->recordSamples = kNightSeconds * kRate;
  s->recordSeconds = kNightSeconds;
  s->recordingOpen = 1;
  s->cond.analysisUnitMs = 5000;
  s->cond.fftPoints = 512;
  s->cond.windowType = 2;  // Hanning
  s->channelCount = kChannels;
  s->refreshPages = 5;
  for (int c = 0; c < kChannels; ++c) {
    ChannelSlot& ch = s->channels[c];
    std::snprintf(ch.label, sizeof ch.label, "EEG%d", c);
    ch.signalType = 4;
    ch.sampleRate = kRate;
    ch.calPhys = 100;
    ch.calRaw = 1000;
  }
  static const int32_t bands[8][2] = {{50, 400}, {400, 800}, {800, 1000}, {1000, 1300},
                                      {1300, 1600}, {1600, 2000}, {2000, 2500}, {2500, 3000}};
  for (int b = 0; b < 8; ++b) {
    s->freqBands[b].enable = 1;
    s->freqBands[b].low = bands[b][0];
    s->freqBands[b].high = bands[b][1];
  }
  int k = 0;
  auto add = [&](int channel, uint16_t type) {
    TraceCondition& c = s->traces[k++].cond;
    c.analysisType = type;
    c.signalType = 4;
    std::snprintf(c.channelLabel, sizeof c.channelLabel, "EEG%d", channel);
    c.lff = bandFilters ? 50 : 0;     // 0.5 Hz
    c.hff = bandFilters ? 3000 : 0;   // 30 Hz
    c.trendItem = type == kTypeFreq ? 9 : 1;
  };
  for (int i = 0; i < freqTraces; ++i) add(i, kTypeFreq);
  for (int i = 0; i < ampTraces; ++i) add(8 + i, kTypeAmp);
  s->traceCount() = uint16_t(k);
  return s;
}

void PlayOnePage(PluginState& s, int page) {
  for (int c = 0; c < kChannels; ++c) OnChannelPage(s, c, kRate, PoolPage(page, c));
  benchmark::DoNotOptimize(OnPlayPosition(s, page * kPageSamples));
  s.pageTimerId = 0;
}

double PeakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;
}

void Night(benchmark::State& state, int freqTraces, int ampTraces, bool bandFilters, int pages = kPages) {
  Pool();
  for (auto _ : state) {
    auto s = MakeNight(freqTraces, ampTraces, bandFilters);
    if (!StartRun(*s).started) {
      state.SkipWithError("run refused");
      return;
    }
    for (int p = 0; p < pages; ++p) PlayOnePage(*s, p);
    StopRun(*s);
    benchmark::DoNotOptimize(s->trendStore.bytes.data());
    if (s->analysedEpochEnd != pages * 6) state.SkipWithError("not every epoch analysed");
  }
  state.counters["pages"] = pages;
  state.counters["peak_MB"] = PeakMegabytes();
}

void BM_Night16(benchmark::State& state) { Night(state, 8, 8, false); }
void BM_Night16Filtered(benchmark::State& state) { Night(state, 8, 8, true); }
void BM_NightFreq8(benchmark::State& state) { Night(state, 8, 0, false); }
// The first 2, 4 and 8 hours of the night: the cost must grow linearly with the length.
void BM_NightHours(benchmark::State& state) {
  Night(state, 8, 8, false, int(state.range(0)) * 3600 / kPageSeconds);
  state.SetComplexityN(state.range(0));
}

void BM_Page16(benchmark::State& state) {
  auto s = MakeNight(8, 8, state.range(0) != 0);
  if (!StartRun(*s).started) {
    state.SkipWithError("run refused");
    return;
  }
  int page = 0;
  for (auto _ : state) {
    PlayOnePage(*s, page);
    page = (page + 1) % kPages;
  }
  state.counters["peak_MB"] = PeakMegabytes();
}

BENCHMARK(BM_Night16)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Night16Filtered)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NightFreq8)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NightHours)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3)->Complexity();
BENCHMARK(BM_Page16)->Arg(0)->Arg(1)->ArgName("filtered")->Unit(benchmark::kMillisecond)->MinTime(2.0);

bool WritePool(const char* path) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const std::vector<int16_t>& pool = Pool();
  const bool ok = std::fwrite(pool.data(), sizeof(int16_t), pool.size(), f) == pool.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--pool_out=", 11) == 0) {
      if (!WritePool(argv[i] + 11)) {
        std::fprintf(stderr, "cannot write %s\n", argv[i] + 11);
        return 1;
      }
      continue;
    }
    args.push_back(argv[i]);
  }
  int n = int(args.size());
  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
