// Real FFT (RealFft, packed half-length radix-2) against a textbook radix-2 complex FFT of the same real input,
// and the per-epoch cost of the spectrum object.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "engine/dsp/fft.h"
#include "engine/dsp/spectrum.h"

namespace {

std::vector<double> Noise(size_t n) {
  std::mt19937 rng(1);
  std::normal_distribution<double> g(0, 100);
  std::vector<double> x(n);
  for (double& v : x) v = g(rng);
  return x;
}

// Reference: iterative radix-2 decimation-in-time FFT on the input as complex numbers.
void Radix2(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double ang = -2 * std::numbers::pi / double(len);
    const std::complex<double> wl(std::cos(ang), std::sin(ang));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w(1);
      for (size_t j = 0; j < len / 2; ++j) {
        const std::complex<double> u = a[i + j], v = a[i + j + len / 2] * w;
        a[i + j] = u + v;
        a[i + j + len / 2] = u - v;
        w *= wl;
      }
    }
  }
}

void BM_RealFft(benchmark::State& state) {
  const int log2 = int(state.range(0));
  vexa::dsp::RealFft fft(log2);
  const std::vector<double> x = Noise(fft.Size());
  std::vector<std::complex<double>> out(fft.Size() / 2 + 1);
  for (auto _ : state) {
    fft.Forward(x.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(fft.Size()));
}
BENCHMARK(BM_RealFft)->DenseRange(7, 14, 1);

void BM_Radix2Reference(benchmark::State& state) {
  const size_t n = size_t(1) << state.range(0);
  const std::vector<double> x = Noise(n);
  std::vector<std::complex<double>> a(n);
  for (auto _ : state) {
    for (size_t i = 0; i < n; ++i) a[i] = x[i];
    Radix2(a);
    benchmark::DoNotOptimize(a.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(n));
}
BENCHMARK(BM_Radix2Reference)->DenseRange(7, 14, 1);

// One Freq epoch as the epoch pass computes it: 5 s at 200 Hz (1000 samples), 512 points, Hanning,
// block splitting, mean and edge frequency, total and eight band powers.
void BM_SpectrumEpoch(benchmark::State& state) {
  vexa::dsp::Spectrum s;
  s.Create(9);
  s.SetWindow(2);
  s.SetSamplingRate(200);
  const std::vector<double> noise = Noise(1000);
  std::vector<int16_t> epoch(1000);
  for (size_t i = 0; i < epoch.size(); ++i) epoch[i] = int16_t(noise[i]);
  for (auto _ : state) {
    s.StartAverage();
    s.AddEpoch(epoch.data(), int(epoch.size()));
    double v = s.MeanFrequency(2, 77) + s.EdgeFrequency(2, 77, 80) + s.Power(2, 77);
    for (int b = 0; b < 8; ++b) v += s.Power(1 + 8 * b, 8 + 8 * b);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_SpectrumEpoch);

}  // namespace

BENCHMARK_MAIN();
