#include "engine/dsp/fft.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace vexa::dsp {

namespace {

// One group of radix-2 butterflies: (u, v) <- (u + w v, u - w v) over h points (h a multiple of 4;
// the four halves never overlap, which lets the loop vectorise without run-time checks).
inline void Butterflies(double* __restrict ur, double* __restrict ui, double* __restrict vr,
                        double* __restrict vi, const double* __restrict wr, const double* __restrict wi,
                        size_t h) {
  for (size_t j = 0; j < h; ++j) {
    const double tr = wr[j] * vr[j] - wi[j] * vi[j];
    const double ti = wr[j] * vi[j] + wi[j] * vr[j];
    const double xr = ur[j], xi = ui[j];
    vr[j] = xr - tr;
    vi[j] = xi - ti;
    ur[j] = xr + tr;
    ui[j] = xi + ti;
  }
}

}  // namespace

struct RealFft::Impl {
  size_t m = 0;                    // complex length N / 2
  std::vector<uint32_t> order;     // bit-reversed index of each complex position
  std::vector<double> twRe, twIm;  // stage with half-span h: entries [h, 2h) hold exp(-2 pi i j / 2h)
  std::vector<double> spRe, spIm;  // split twiddles exp(-2 pi i k / N), k = 0..m
  std::vector<double> re, im;      // work arrays of m values

  void Plan(int log2) {
    const size_t n = size_t(1) << log2;
    m = n / 2;
    const int bits = log2 - 1;
    order.assign(m, 0);
    for (size_t j = 0; j < m; ++j) {
      uint32_t r = 0;
      for (int b = 0; b < bits; ++b)
        if (j & (size_t(1) << b)) r |= uint32_t(1) << (bits - 1 - b);
      order[j] = r;
    }
    twRe.assign(m, 0.0);
    twIm.assign(m, 0.0);
    for (size_t h = 1; h < m; h *= 2)
      for (size_t j = 0; j < h; ++j) {
        const double a = -std::numbers::pi * double(j) / double(h);
        twRe[h + j] = std::cos(a);
        twIm[h + j] = std::sin(a);
      }
    spRe.assign(m + 1, 0.0);
    spIm.assign(m + 1, 0.0);
    for (size_t k = 0; k <= m; ++k) {
      const double a = -2 * std::numbers::pi * double(k) / double(n);
      spRe[k] = std::cos(a);
      spIm[k] = std::sin(a);
    }
    re.assign(m, 0.0);
    im.assign(m, 0.0);
  }

  // Loads z[j] = x[2j] + i x[2j+1] in bit-reversed order and runs the half-spans 1 and 2
  // (twiddles 1 and -i) as one radix-4 pass on the way.
  void Load(const double* in) {
    double* __restrict r = re.data();
    double* __restrict i = im.data();
    const uint32_t* o = order.data();
    if (m < 4) {
      for (size_t j = 0; j < m; ++j) {
        r[j] = in[2 * size_t(o[j])];
        i[j] = in[2 * size_t(o[j]) + 1];
      }
      if (m == 2) {
        const double tr = r[1], ti = i[1];
        r[1] = r[0] - tr;
        i[1] = i[0] - ti;
        r[0] += tr;
        i[0] += ti;
      }
      return;
    }
    for (size_t b = 0; b < m; b += 4) {
      const double* z0 = in + 2 * size_t(o[b]);
      const double* z1 = in + 2 * size_t(o[b + 1]);
      const double* z2 = in + 2 * size_t(o[b + 2]);
      const double* z3 = in + 2 * size_t(o[b + 3]);
      const double a0r = z0[0] + z1[0], a0i = z0[1] + z1[1];
      const double a1r = z0[0] - z1[0], a1i = z0[1] - z1[1];
      const double a2r = z2[0] + z3[0], a2i = z2[1] + z3[1];
      const double a3r = z2[0] - z3[0], a3i = z2[1] - z3[1];
      r[b] = a0r + a2r;
      i[b] = a0i + a2i;
      r[b + 2] = a0r - a2r;
      i[b + 2] = a0i - a2i;
      // a1 +/- (-i) a3
      r[b + 1] = a1r + a3i;
      i[b + 1] = a1i - a3r;
      r[b + 3] = a1r - a3i;
      i[b + 3] = a1i + a3r;
    }
  }

  void Transform() {
    double* r = re.data();
    double* i = im.data();
    for (size_t h = 4; h < m; h *= 2) {
      const double* __restrict wr = twRe.data() + h;
      const double* __restrict wi = twIm.data() + h;
      for (size_t b = 0; b < m; b += 2 * h) Butterflies(r + b, i + b, r + b + h, i + b + h, wr, wi, h);
    }
  }

  void Forward(const double* in, std::complex<double>* out) {
    Load(in);
    Transform();
    const double* r = re.data();
    const double* i = im.data();
    // X[k] = E[k] + W^k O[k] with E = (Z[k] + conj Z[m-k]) / 2, O = (Z[k] - conj Z[m-k]) / 2i.
    out[0] = {r[0] + i[0], 0.0};
    out[m] = {r[0] - i[0], 0.0};
    for (size_t k = 1; k < m; ++k) {
      const double a = r[k], b = i[k], c = r[m - k], d = i[m - k];
      const double er = 0.5 * (a + c), ei = 0.5 * (b - d);
      const double orr = 0.5 * (b + d), oi = -0.5 * (a - c);
      const double wr = spRe[k], wi = spIm[k];
      out[k] = {er + wr * orr - wi * oi, ei + wr * oi + wi * orr};
    }
  }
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
  const size_t n = size_t(1) << log2;
  if (!impl_) impl_ = std::make_unique<Impl>();
  if (n_ != n || impl_->m != n / 2) impl_->Plan(log2);
  n_ = n;
  return true;
}

void RealFft::Forward(const double* in, std::complex<double>* out) {
  if (!impl_ || n_ == 0) return;
  impl_->Forward(in, out);
}

}  // namespace vexa::dsp
