// Per-page cost of the filter banks and the demodulator (one 30 s page at 200 Hz).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/dsp/demodulator.h"
#include "engine/dsp/filter_bank.h"

namespace {

constexpr int kRate = 200;
// 30 s at 200 Hz gives 6000 samples, the length of each filter call and of each demodulator call.
constexpr int kPage = 30 * kRate;

void BM_BandAndEnvelopePage(benchmark::State& state) {
  vexa::dsp::FilterBank band;
  vexa::dsp::EnvelopeBank env;
  band.Configure(1);
  env.Configure(1);
  band.SetParameter(0, 10, kRate);
  band.SetParameter(0, 21, 50);
  band.SetParameter(0, 22, 3000);
  env.SetParameter(0, 10, kRate);
  env.SetParameter(0, 22, vexa::dsp::EnvelopeCornerFromTimeConstant(500));
  band.Apply();
  env.Apply();
  std::mt19937 rng(2);
  std::normal_distribution<double> g(0, 500);
  std::vector<int16_t> page(kPage), filtered(kPage), envelope(kPage);
  // The fixed seed repeats the same noise in each run, and a deviation of 500 stays far inside the
  // int16 range, so the narrowing only drops the fraction.
  for (int16_t& v : page) v = int16_t(g(rng));
  for (auto _ : state) {
    // The high-pass writes to a separate buffer, so page keeps the same input for the next
    // iteration; the later filters work in place.
    band.HighPass(0, true, page.data(), filtered.data(), kPage);
    band.LowPass(0, true, filtered.data(), filtered.data(), kPage);
    for (int i = 0; i < kPage; ++i) envelope[size_t(i)] = int16_t(std::abs(filtered[size_t(i)]));
    env.LowPass(0, true, envelope.data(), envelope.data(), kPage);
    benchmark::DoNotOptimize(envelope.data());
  }
}
BENCHMARK(BM_BandAndEnvelopePage);

// Both band stages of 16 traces at 500 Hz in one call (as the run filters a page group), over
// pages of range(0) samples: 15000 is the 30-s page of the benchmark night, 1024 a page whose
// buffers stay in the first-level cache. range(1) = 1 keeps to four lanes per vector (AVX).
void BM_BandJobs16(benchmark::State& state) {
  const size_t n = size_t(state.range(0));
  constexpr int kTraces = 16;
  std::vector<vexa::dsp::FilterBank> banks(kTraces);
  std::vector<std::vector<int16_t>> in(kTraces, std::vector<int16_t>(n)), out = in;
  std::vector<vexa::dsp::BandJob> jobs;
  std::mt19937 rng(3);
  std::normal_distribution<double> g(0, 500);
  for (int t = 0; t < kTraces; ++t) {
    banks[size_t(t)].Configure(1);
    banks[size_t(t)].SetParameter(0, 10, 500);
    banks[size_t(t)].SetParameter(0, 21, 50);
    banks[size_t(t)].SetParameter(0, 22, 3000);
    banks[size_t(t)].Apply();
    for (int16_t& v : in[size_t(t)]) v = int16_t(g(rng));
    jobs.push_back({&banks[size_t(t)], 0, in[size_t(t)].data(), out[size_t(t)].data()});
  }
  for (auto _ : state) {
    vexa::dsp::FilterBank::RunBandJobs(jobs.data(), jobs.size(), n, state.range(1) ? vexa::dsp::FilterBank::LaneIsa::Avx : vexa::dsp::FilterBank::LaneIsa::Best);
    benchmark::DoNotOptimize(out[0].data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kTraces * int64_t(n));
}
BENCHMARK(BM_BandJobs16)->Args({1024, 0})->Args({15000, 0})->Args({1024, 1})->Args({15000, 1});

// Eight bands, each optionally divided into state.range(0) sub-bands.
void BM_DemodulatorPage(benchmark::State& state) {
  vexa::dsp::Demodulator d(8);
  for (int b = 0; b < 8; ++b) {
    vexa::dsp::DemodBandSetup s;
    s.enabled = true;
    s.rateMilliHz = kRate * 1000;
    // Centres run from 2 to 16 Hz in 2 Hz steps. With the 0.5 Hz half-width, band 0 spans 1.5 to
    // 2.5 Hz and band 1 starts at 3.5 Hz, so bands never overlap.
    s.centreMilliHz = 2000 + 2000 * b;
    s.halfWidthMilliHz = 500;
    s.subBands = int32_t(state.range(0));
    s.combine = vexa::dsp::SubBandCombine::Average;
    d.SetBand(b, s);
    d.PrepareBand(b);
  }
  std::mt19937 rng(3);
  std::normal_distribution<float> g(0, 20);
  std::vector<float> buf(2 * kPage);
  for (float& v : buf) v = g(rng);
  // This first pass over the bands stays outside the timed loop, which measures only the calls
  // with 2.
  for (int b = 0; b < 8; ++b) d.Process(1, b, buf.data(), kPage, d.BandValue(b));
  for (auto _ : state) {
    // One iteration covers all eight bands, so the reported time is not per band.
    for (int b = 0; b < 8; ++b) benchmark::DoNotOptimize(d.Process(2, b, buf.data(), kPage, d.BandValue(b)));
  }
}
BENCHMARK(BM_DemodulatorPage)->Arg(0)->Arg(4);

}  // namespace

BENCHMARK_MAIN();
