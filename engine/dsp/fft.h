#pragma once
// Real FFT of power-of-two length.
// forward() computes X[k] = sum_n x[n] exp(-2 pi i k n / N) for k = 0..N/2 (the N/2 + 1
// non-redundant bins of a real input); no scaling.
//
// The N real samples are packed as N/2 complex values z[m] = x[2m] + i x[2m+1], transformed by an
// iterative radix-2 complex FFT on separate real and imaginary arrays (so that the butterflies of a
// stage vectorise), and the half spectrum is recovered from the even/odd split. Twiddles, the
// bit-reversal order and the work arrays are made once per length, so Forward() allocates nothing.
#include <complex>
#include <cstddef>
#include <memory>

namespace vexa::dsp {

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

  // Re-plans for 2^log2 points; false (and an empty object) when log2 is outside 1..16.
  bool SetLog2(int log2);
  size_t Size() const { return n_; }

  // in: Size() samples; out: Size() / 2 + 1 bins. Does nothing on an empty object.
  void Forward(const double* in, std::complex<double>* out);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  size_t n_ = 0;
};

}  // namespace vexa::dsp
