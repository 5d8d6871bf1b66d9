// Real FFT against a direct DFT.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "engine/dsp/fft.h"

namespace vexa::dsp {
namespace {

std::complex<double> DirectBin(const std::vector<double>& x, size_t k) {
  std::complex<double> s = 0;
  const size_t n = x.size();
  for (size_t i = 0; i < n; ++i) {
    const double a = -2 * std::numbers::pi * double((k * i) % n) / double(n);
    s += x[i] * std::complex<double>(std::cos(a), std::sin(a));
  }
  return s;
}

TEST(DspFft, MatchesDirectDft) {
  std::mt19937 rng(3);
  std::normal_distribution<double> g(0, 100);
  RealFft fft;
  for (int log2 = 1; log2 <= 16; ++log2) {
    SCOPED_TRACE(log2);
    ASSERT_TRUE(fft.SetLog2(log2));  // one object re-planned for every length
    const size_t n = size_t(1) << log2;
    ASSERT_EQ(fft.Size(), n);
    std::vector<double> x(n);
    for (double& v : x) v = g(rng);
    x[0] += 50;  // a DC part
    std::vector<std::complex<double>> out(n / 2 + 1);
    fft.Forward(x.data(), out.data());
    // Every bin for short lengths; for long ones the edges and a spread of bins.
    std::vector<size_t> bins;
    if (n <= 1024) {
      for (size_t k = 0; k <= n / 2; ++k) bins.push_back(k);
    } else {
      bins = {0, 1, 2, n / 2 - 1, n / 2};
      for (size_t k = 3; k < n / 2; k += n / 37) bins.push_back(k);
    }
    const double tol = 1e-11 * 100 * double(n);
    for (size_t k : bins) {
      const std::complex<double> d = DirectBin(x, k);
      ASSERT_NEAR(out[k].real(), d.real(), tol) << "bin " << k;
      ASSERT_NEAR(out[k].imag(), d.imag(), tol) << "bin " << k;
    }
  }
}

TEST(DspFft, SineLandsInItsBin) {
  RealFft fft(9);
  std::vector<double> x(512);
  for (size_t i = 0; i < x.size(); ++i) x[i] = 3.0 * std::cos(2 * std::numbers::pi * 37 * double(i) / 512);
  std::vector<std::complex<double>> out(257);
  fft.Forward(x.data(), out.data());
  for (size_t k = 0; k <= 256; ++k) EXPECT_NEAR(std::abs(out[k]), k == 37 ? 3.0 * 256 : 0.0, 1e-9) << k;
}

TEST(DspFft, InvalidLengthLeavesEmptyObject) {
  for (int log2 : {0, -1, 17, 30}) {
    RealFft fft(9);
    EXPECT_FALSE(fft.SetLog2(log2));
    EXPECT_EQ(fft.Size(), 0u);
    std::complex<double> sentinel(7, 7);
    double in = 1;
    fft.Forward(&in, &sentinel);  // no-op
    EXPECT_EQ(sentinel, std::complex<double>(7, 7));
  }
}

}  // namespace
}  // namespace vexa::dsp
