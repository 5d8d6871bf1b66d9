// Whole-night workload of the analysis engine (night_work.h) under Google Benchmark: the night
// with and without band filters, the Freq traces alone, the first 2, 4 and 8 hours, and one page.
// bench/run times the nights against the references with once/night_once.cpp instead, which runs
// in both builds; this program gives the per-page figure and the growth with the length.
//
// With --pool_out=FILE the pool is written (int16, channel-major per page) for the references.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstring>
#include <vector>

#include "bench/night_work.h"

namespace {

using namespace vexa;
using namespace vexa::bench;

double PeakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;
}

void Night(benchmark::State& state, int freqTraces, int ampTraces, bool bandFilters, int pages = kPages) {
  Pool();
  for (auto _ : state) {
    auto s = MakeNight(freqTraces, ampTraces, bandFilters);
    if (!PlayNight(*s, pages)) {
      state.SkipWithError("run refused or not every epoch analysed");
      return;
    }
    benchmark::DoNotOptimize(s->trendStore.bytes.data());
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
