// Real FFT against a direct DFT, for each kernel the processor supports.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "engine/dsp/fft.h"

namespace vexa::dsp {
namespace {

// Evaluates one bin straight from the definition, the sum of x[i] * exp(-2*pi*i*k/n) without
// scaling, so Forward has to use the same sign and no normalisation to agree.
std::complex<double> DirectBin(const std::vector<double>& x, size_t k) {
  std::complex<double> s = 0;
  const size_t n = x.size();
  for (size_t i = 0; i < n; ++i) {
    // The phase is reduced modulo n while still an integer, which keeps the angle within one turn
    // and its rounding small. The largest product here, 32768 * 65535 = 2147450880, also fits a
    // 32-bit size_t.
    const double a = -2 * std::numbers::pi * double((k * i) % n) / double(n);
    s += x[i] * std::complex<double>(std::cos(a), std::sin(a));
  }
  return s;
}

// SSE2 is listed unconditionally and AVX2 only where the processor has it, so the loops over this
// list never ask SetIsa for a kernel it must refuse.
std::vector<FftIsa> Kernels() {
  std::vector<FftIsa> k{FftIsa::Sse2};
  if (RealFft::Avx2Supported()) k.push_back(FftIsa::Avx2);
  return k;
}

const char* Name(FftIsa isa) { return isa == FftIsa::Avx2 ? "AVX2" : "SSE2"; }

std::vector<double> Noise(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> g(0, 100);
  std::vector<double> x(n);
  for (double& v : x) v = g(rng);
  x[0] += 50;  // a DC part
  return x;
}

TEST(DspFft, MatchesDirectDft) {
  for (FftIsa isa : Kernels()) {
    SCOPED_TRACE(Name(isa));
    RealFft fft;
    ASSERT_TRUE(fft.SetIsa(isa));
    for (int log2 = 1; log2 <= 16; ++log2) {
      SCOPED_TRACE(log2);
      ASSERT_TRUE(fft.SetLog2(log2));  // one object re-planned for every length
      const size_t n = size_t(1) << log2;
      ASSERT_EQ(fft.Size(), n);
      const std::vector<double> x = Noise(n, 3 + unsigned(log2));
      // The transform writes n/2 + 1 bins; the one extra element holds a marker that must survive.
      // For n = 8, bins 0 to 4 are written and index 5 stays (7, 7).
      std::vector<std::complex<double>> out(n / 2 + 2, {7.0, 7.0});
      fft.Forward(x.data(), out.data());
      EXPECT_EQ(out[n / 2 + 1], std::complex<double>(7.0, 7.0)) << "wrote past the last bin";
      // Every bin for short lengths; for long ones the edges, both sides of N/4 and a spread.
      std::vector<size_t> bins;
      if (n <= 1024) {
        for (size_t k = 0; k <= n / 2; ++k) bins.push_back(k);
      } else {
        bins = {0, 1, 2, 3, 4, 5, n / 4 - 1, n / 4, n / 4 + 1, n / 2 - 2, n / 2 - 1, n / 2};
        // Each direct bin costs n sine and cosine pairs, so long lengths are sampled. For n = 2048
        // the stride is 55, which adds 19 bins.
        for (size_t k = 6; k < n / 2; k += n / 37) bins.push_back(k);
      }
      // The bound grows with the length and the noise deviation of 100: about 1e-6 for n = 1024.
      const double tol = 1e-11 * 100 * double(n);
      for (size_t k : bins) {
        const std::complex<double> d = DirectBin(x, k);
        ASSERT_NEAR(out[k].real(), d.real(), tol) << "bin " << k;
        ASSERT_NEAR(out[k].imag(), d.imag(), tol) << "bin " << k;
      }
    }
  }
}

// Powers straight from the transform equal scale * c_k * |X[k]|^2 of the complex bins, and the
// accumulation adds exactly those powers.
TEST(DspFft, PowerSpectrumMatchesBins) {
  for (FftIsa isa : Kernels()) {
    SCOPED_TRACE(Name(isa));
    for (int log2 : {1, 2, 3, 4, 5, 6, 9, 10, 14}) {
      SCOPED_TRACE(log2);
      RealFft fft(log2);
      ASSERT_TRUE(fft.SetIsa(isa));
      const size_t n = fft.Size(), half = n / 2;
      const std::vector<double> x = Noise(n, 40 + unsigned(log2));
      std::vector<std::complex<double>> bins(half + 1);
      fft.Forward(x.data(), bins.data());
      const double scale = 0.37;
      // acc starts at acc[k] = k, so overwriting instead of adding would show; the last element of
      // both arrays is a guard.
      std::vector<double> power(half + 2, -1.0), acc(half + 2);
      for (size_t k = 0; k < acc.size(); ++k) acc[k] = double(k);
      fft.PowerSpectrum(x.data(), scale, power.data(), acc.data());
      EXPECT_EQ(power[half + 1], -1.0);
      EXPECT_EQ(acc[half + 1], double(half + 1));
      for (size_t k = 0; k <= half; ++k) {
        // An inner bin also carries the power of its mirror bin n - k, hence the 2. Bins 0 and n/2
        // have no mirror; for n = 2 both bins weigh 1.
        const double c = (k == 0 || k == half) ? 1.0 : 2.0;
        const double want = scale * c * std::norm(bins[k]);
        ASSERT_NEAR(power[k], want, 1e-12 * (want + 1)) << "bin " << k;
        ASSERT_NEAR(acc[k], double(k) + power[k], 1e-12 * (acc[k] + 1)) << "bin " << k;
      }
      // The huge start value would swamp the sum if the final false argument failed to replace the
      // old contents.
      std::vector<double> again(half + 1), first(half + 1, 1e300);
      fft.PowerSpectrum(x.data(), scale, again.data(), nullptr);  // no accumulation
      for (size_t k = 0; k <= half; ++k) ASSERT_EQ(again[k], power[k]) << "bin " << k;
      fft.PowerSpectrum(x.data(), scale, again.data(), first.data(), false);  // starts a sum
      for (size_t k = 0; k <= half; ++k) ASSERT_EQ(first[k], power[k]) << "bin " << k;
    }
  }
}

TEST(DspFft, SineLandsInItsBin) {
  for (FftIsa isa : Kernels()) {
    SCOPED_TRACE(Name(isa));
    RealFft fft(9);
    ASSERT_TRUE(fft.SetIsa(isa));
    std::vector<double> x(512);
    // Exactly 37 cycles fit into 512 samples, so nothing leaks into other bins. The unscaled peak
    // is amplitude * n / 2 = 3 * 256 = 768.
    for (size_t i = 0; i < x.size(); ++i) x[i] = 3.0 * std::cos(2 * std::numbers::pi * 37 * double(i) / 512);
    std::vector<std::complex<double>> out(257);
    fft.Forward(x.data(), out.data());
    for (size_t k = 0; k <= 256; ++k) EXPECT_NEAR(std::abs(out[k]), k == 37 ? 3.0 * 256 : 0.0, 1e-9) << k;
  }
}

#if defined(__i386__) && defined(__GNUC__)
// Calls fn(arg) with the stack 8 bytes off the 16-byte alignment GCC's 32-bit code assumes (the
// 32-bit Windows ABI promises only 4): the kernels must realign for their vector spills.
extern "C" void VexaCallMisaligned(void (*fn)(void*), void* arg);
#if defined(_WIN32)
// 32-bit Windows prefixes C symbols with an underscore, and the assembler label must match the
// name the compiler calls.
#define VEXA_SYM "_VexaCallMisaligned"
#else
#define VEXA_SYM "VexaCallMisaligned"
#endif
// After the alignment to 16, the 4 bytes subtracted and the 4-byte argument leave esp 8 off at the
// call. ebp keeps the old stack pointer, which undoes the alignment on return.
asm(".text\n.globl " VEXA_SYM "\n" VEXA_SYM ":\n"
    "  push %ebp\n  mov %esp, %ebp\n  and $-16, %esp\n  sub $4, %esp\n"
    "  push 12(%ebp)\n  call *8(%ebp)\n  mov %ebp, %esp\n  pop %ebp\n  ret\n");

// Bundles the call's arguments behind the single void* that the assembly passes on; the pointers
// are borrowed and must outlive the call.
struct MisalignedRun {
  RealFft* fft;
  const double* in;
  double* power;
};
void RunPower(void* p) {
  auto* r = static_cast<MisalignedRun*>(p);
  r->fft->PowerSpectrum(r->in, 1.0, r->power, nullptr);
}

TEST(DspFft, KernelsRunOnAMisalignedStack) {
  for (FftIsa isa : Kernels()) {
    SCOPED_TRACE(Name(isa));
    RealFft fft(10);
    ASSERT_TRUE(fft.SetIsa(isa));
    const std::vector<double> x = Noise(1024, 7);
    std::vector<double> want(513), got(513);
    fft.PowerSpectrum(x.data(), 1.0, want.data(), nullptr);
    MisalignedRun run{&fft, x.data(), got.data()};
    VexaCallMisaligned(RunPower, &run);
    // Exact equality is intended: same object, kernel and input, so stack alignment must not
    // change a bit.
    EXPECT_EQ(got, want);
  }
}
#endif

TEST(DspFft, KernelSelection) {
  RealFft fft(9);
  // A new object takes the best kernel of the machine; SSE2 can always be forced.
  EXPECT_EQ(fft.Isa(), RealFft::Avx2Supported() ? FftIsa::Avx2 : FftIsa::Sse2);
  EXPECT_TRUE(fft.SetIsa(FftIsa::Sse2));
  EXPECT_EQ(fft.Isa(), FftIsa::Sse2);
  // Without AVX2 the request returns false and the SSE2 choice made above stays in force.
  EXPECT_EQ(fft.SetIsa(FftIsa::Avx2), RealFft::Avx2Supported());
  EXPECT_EQ(fft.Isa(), RealFft::Avx2Supported() ? FftIsa::Avx2 : FftIsa::Sse2);
}

TEST(DspFft, InvalidLengthLeavesEmptyObject) {
  for (int log2 : {0, -1, 17, 30}) {
    // Starting from a valid length of 512 shows that a refused length also discards the earlier
    // plan.
    RealFft fft(9);
    EXPECT_FALSE(fft.SetLog2(log2));
    EXPECT_EQ(fft.Size(), 0u);
    std::complex<double> sentinel(7, 7);
    // Single-element buffers suffice only because an empty object neither reads nor writes them.
    double in = 1, power = 5;
    fft.Forward(&in, &sentinel);  // no-op
    fft.PowerSpectrum(&in, 1.0, &power, nullptr);
    EXPECT_EQ(sentinel, std::complex<double>(7, 7));
    EXPECT_EQ(power, 5.0);
  }
}

}  // namespace
}  // namespace vexa::dsp
