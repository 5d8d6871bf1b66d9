#include "engine/dsp/fft.h"

#include <unsupported/Eigen/FFT>

namespace vexa::dsp {

struct RealFft::Impl {
  Eigen::FFT<double> fft;
};

RealFft::RealFft() = default;
RealFft::RealFft(int log2) { SetLog2(log2); }
RealFft::~RealFft() = default;
RealFft::RealFft(RealFft&&) noexcept = default;
RealFft& RealFft::operator=(RealFft&&) noexcept = default;

bool RealFft::SetLog2(int log2) {
  if (log2 < 1 || log2 > 16) {
    impl_.reset();
    n_ = 0;
    return false;
  }
  if (!impl_) {
    impl_ = std::make_unique<Impl>();
    impl_->fft.SetFlag(Eigen::FFT<double>::HalfSpectrum);
  }
  n_ = size_t(1) << log2;
  return true;
}

void RealFft::Forward(const double* in, std::complex<double>* out) {
  if (!impl_ || n_ == 0) return;
  impl_->fft.fwd(out, in, static_cast<Eigen::Index>(n_));
}

}  // namespace vexa::dsp
