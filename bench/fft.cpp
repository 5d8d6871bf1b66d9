// Real FFT (RealFft: SSE2 and AVX2 kernels, complex bins and powers) against FFTW's real transform
// of the same input (when FFTW is installed) and a textbook radix-2 complex FFT, and the per-epoch
// cost of the spectrum object. Second argument of the RealFft cases: 0 SSE2, 1 AVX2.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "engine/dsp/fft.h"
#include "engine/dsp/spectrum.h"

#ifdef VEXA_HAVE_FFTW
#include <fftw3.h>
#endif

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

bool Select(benchmark::State& state, vexa::dsp::RealFft& fft) {
  const auto isa = state.range(1) ? vexa::dsp::FftIsa::Avx2 : vexa::dsp::FftIsa::Sse2;
  if (fft.SetIsa(isa)) return true;
  state.SkipWithError("kernel not supported here");
  return false;
}

void BM_RealFft(benchmark::State& state) {
  vexa::dsp::RealFft fft(int(state.range(0)));
  if (!Select(state, fft)) return;
  const std::vector<double> x = Noise(fft.Size());
  std::vector<std::complex<double>> out(fft.Size() / 2 + 1);
  for (auto _ : state) {
    fft.Forward(x.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(fft.Size()));
}
BENCHMARK(BM_RealFft)->ArgsProduct({benchmark::CreateDenseRange(7, 14, 1), {0, 1}});

// Powers of the bins added to an average, as the spectrum object uses the transform.
void BM_RealFftPower(benchmark::State& state) {
  vexa::dsp::RealFft fft(int(state.range(0)));
  if (!Select(state, fft)) return;
  const std::vector<double> x = Noise(fft.Size());
  std::vector<double> power(fft.Size() / 2 + 1), acc(fft.Size() / 2 + 1);
  for (auto _ : state) {
    fft.PowerSpectrum(x.data(), 1e-3, power.data(), acc.data());
    benchmark::DoNotOptimize(acc.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(fft.Size()));
}
BENCHMARK(BM_RealFftPower)->ArgsProduct({{9, 12}, {0, 1}});

#ifdef VEXA_HAVE_FFTW
// FFTW's real-to-complex transform, planned with FFTW_MEASURE (it picks its SIMD kernels at run
// time), on the same input; the Power case also forms and accumulates the same powers.
void Fftw(benchmark::State& state, bool power) {
  const int n = 1 << state.range(0);
  double* in = fftw_alloc_real(size_t(n));
  fftw_complex* out = fftw_alloc_complex(size_t(n / 2 + 1));
  fftw_plan plan = fftw_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
  const std::vector<double> x = Noise(size_t(n));
  std::copy(x.begin(), x.end(), in);
  std::vector<double> p(size_t(n / 2 + 1)), acc(size_t(n / 2 + 1));
  for (auto _ : state) {
    fftw_execute(plan);
    if (power) {
      const double scale = 1e-3;
      for (int k = 0; k <= n / 2; ++k) {
        const double c = (k == 0 || k == n / 2) ? scale : 2 * scale;
        p[size_t(k)] = (out[k][0] * out[k][0] + out[k][1] * out[k][1]) * c;
        acc[size_t(k)] += p[size_t(k)];
      }
      benchmark::DoNotOptimize(acc.data());
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(n));
  fftw_destroy_plan(plan);
  fftw_free(out);
  fftw_free(in);
}
void BM_FftwReference(benchmark::State& state) { Fftw(state, false); }
void BM_FftwPowerReference(benchmark::State& state) { Fftw(state, true); }
BENCHMARK(BM_FftwReference)->DenseRange(7, 14, 1);
BENCHMARK(BM_FftwPowerReference)->Arg(9)->Arg(12);
#endif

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
