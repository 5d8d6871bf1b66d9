#pragma once
// Real FFT of power-of-two length.
// Forward() computes X[k] = sum_n x[n] exp(-2 pi i k n / N) for k = 0..N/2 (the N/2 + 1
// non-redundant bins of a real input); no scaling. PowerSpectrum() gives the one-sided powers
// of the same bins without writing the complex bins.
//
// The N real samples are packed as N/2 complex values z[m] = x[2m] + i x[2m+1], transformed by a
// radix-4 complex FFT on separate real and imaginary arrays, and the half spectrum is recovered
// from the even/odd split (fft_kernel.h). The kernel exists for SSE2 and for AVX2 with FMA; a new
// object uses AVX2 where the processor and the system support it. Twiddles and work arrays are
// made once per length, so the transforms allocate nothing.
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace vexa::dsp {

enum class FftIsa : uint8_t { Sse2, Avx2 };

class RealFft {
 public:
  RealFft();
  // log2 of the length, 1..16; another value leaves the object empty (Size() == 0).
  explicit RealFft(int log2);
  ~RealFft();
  RealFft(RealFft&&) noexcept;
  RealFft& operator=(RealFft&&) noexcept;
  RealFft(const RealFft&) = delete;
  RealFft& operator=(const RealFft&) = delete;

  // True when the processor has AVX2 and FMA and the system saves their registers.
  static bool Avx2Supported();
  // Selects the kernel; Avx2 is refused (false, selection unchanged) where unsupported.
  bool SetIsa(FftIsa isa);
  FftIsa Isa() const { return isa_; }

  // Re-plans for 2^log2 points; false (and an empty object) when log2 is outside 1..16.
  bool SetLog2(int log2);
  size_t Size() const { return n_; }

  // in: Size() samples; out: Size() / 2 + 1 bins. Does nothing on an empty object.
  void Forward(const double* in, std::complex<double>* out);
  // power[k] = scale * c_k * |X[k]|^2 for k = 0..Size()/2, c_k = 1 at 0 and Size()/2, else 2;
  // accumulate (may be null) gets power[k] added, or with add == false set to it (the first block
  // of a sum). Does nothing on an empty object.
  void PowerSpectrum(const double* in, double scale, double* power, double* accumulate, bool add = true);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  size_t n_ = 0;
  FftIsa isa_ = FftIsa::Sse2;
};

}  // namespace vexa::dsp
