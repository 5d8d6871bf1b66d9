/*
 * Transforms a real block of n = 2^log2 doubles, or takes its power spectrum, through tables made
 * for m = n / 2 complex points. SetLog2 builds the tables for a size, and Forward and
 * PowerSpectrum hand them to the AVX2 or the baseline kernel, as isa_ says. Without a valid size
 * both return and write nothing. The instruction set can change before or after the size, since
 * the tables do not depend on it.
 */
#include "engine/dsp/fft.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "engine/dsp/cpu_features.h"
#include "engine/dsp/fft_kernel.h"
#include "engine/dsp/fft_kernel_body.h"

namespace vexa::dsp {

namespace fft_detail {
namespace {

#if defined(__SSE2__)
// Vector operations that ForwardBody and PowerBody take as a template argument; the scalar version
// below has to offer the same names. Loads and stores are the unaligned forms, so arrays need no
// 16-byte alignment.
struct Sse2 {
  using V = __m128d;
  static constexpr size_t W = 2;
  static V Load(const double* p) { return _mm_loadu_pd(p); }
  static void Store(double* p, V v) { _mm_storeu_pd(p, v); }
  static V Set1(double x) { return _mm_set1_pd(x); }
  static V Add(V a, V b) { return _mm_add_pd(a, b); }
  static V Sub(V a, V b) { return _mm_sub_pd(a, b); }
  static V Mul(V a, V b) { return _mm_mul_pd(a, b); }
  static V MulAdd(V a, V b, V c) { return _mm_add_pd(_mm_mul_pd(a, b), c); }  // a b + c
  static V MulSub(V a, V b, V c) { return _mm_sub_pd(_mm_mul_pd(a, b), c); }  // a b - c
  static V Reverse(V v) { return _mm_shuffle_pd(v, v, 1); }
  // z[q], z[q+1] of interleaved complex values at p.
  static constexpr size_t kLaneQ[W] = {0, 1};
  // For p = {1, 2, 3, 4} this gives r = {1, 3} and i = {2, 4}.
  static void LoadDeinterleaved(const double* p, V& r, V& i) {
    const V a = _mm_loadu_pd(p), b = _mm_loadu_pd(p + 2);
    r = _mm_unpacklo_pd(a, b);
    i = _mm_unpackhi_pd(a, b);
  }
  // Lane l of o0..o3 to base + l stride + 0..3.
  static void StoreGroups(double* base, size_t stride, V o0, V o1, V o2, V o3) {
    _mm_storeu_pd(base, _mm_unpacklo_pd(o0, o1));
    _mm_storeu_pd(base + 2, _mm_unpacklo_pd(o2, o3));
    _mm_storeu_pd(base + stride, _mm_unpackhi_pd(o0, o1));
    _mm_storeu_pd(base + stride + 2, _mm_unpackhi_pd(o2, o3));
  }
  static void Interleave(V r, V i, double* out) {
    _mm_storeu_pd(out, _mm_unpacklo_pd(r, i));
    _mm_storeu_pd(out + 2, _mm_unpackhi_pd(r, i));
  }
};
#else
// Without SSE2 (other processors) the same kernel runs on single doubles.
struct Sse2 {
  using V = double;
  static constexpr size_t W = 1;
  static V Load(const double* p) { return *p; }
  static void Store(double* p, V v) { *p = v; }
  static V Set1(double x) { return x; }
  static V Add(V a, V b) { return a + b; }
  static V Sub(V a, V b) { return a - b; }
  static V Mul(V a, V b) { return a * b; }
  static V MulAdd(V a, V b, V c) { return a * b + c; }
  static V MulSub(V a, V b, V c) { return a * b - c; }
  static V Reverse(V v) { return v; }
  static constexpr size_t kLaneQ[W] = {0};
  static void LoadDeinterleaved(const double* p, V& r, V& i) {
    r = p[0];
    i = p[1];
  }
  // One lane means one group, so the stride has no use here.
  static void StoreGroups(double* base, size_t /*stride*/, V o0, V o1, V o2, V o3) {
    double* g = base;
    g[0] = o0;
    g[1] = o1;
    g[2] = o2;
    g[3] = o3;
  }
  static void Interleave(V r, V i, double* out) {
    out[0] = r;
    out[1] = i;
  }
};
#endif

}  // namespace

VEXA_FFT_ENTRY void ForwardSse2(const Plan& p, const double* in, double* out) { ForwardBody<Sse2>(p, in, out); }
VEXA_FFT_ENTRY void PowerSse2(const Plan& p, const double* in, double scale, double* power, double* acc,
                              bool add) {
  PowerBody<Sse2>(p, in, scale, power, acc, add);
}

}  // namespace fft_detail

namespace {

// Arrays of the plan start on 64-byte boundaries inside one allocation.
constexpr size_t kAlignDoubles = 8;
// Rounds up to a multiple of 8 doubles (9 gives 16, 24 stays 24), so an array placed after a
// padded one keeps the 64-byte alignment.
size_t Padded(size_t n) { return (n + kAlignDoubles - 1) / kAlignDoubles * kAlignDoubles; }

}  // namespace

// The plan points into store and order, so a memberwise copy would still refer to the source's
// arrays.
struct RealFft::Impl {
  std::vector<double> store;
  std::vector<uint32_t> order;
  fft_detail::Plan plan;

  void Plan(int log2) {
    const size_t n = size_t(1) << log2;
    const size_t m = n / 2;
    const int bits = log2 - 1;
    order.assign(m >= 4 ? m / 4 : 0, 0);
    // Each entry is the bit reversal of 4t over log2(m) bits. With m = 16 the entries are 0, 2, 1,
    // 3: t = 1 gives j = 0100, reversed 0010. The two low bits of j are zero, so entries stay
    // below m / 4.
    for (size_t t = 0; t < order.size(); ++t) {
      const size_t j = 4 * t;
      uint32_t r = 0;
      for (int b = 0; b < bits; ++b)
        if (j & (size_t(1) << b)) r |= uint32_t(1) << (bits - 1 - b);
      order[t] = r;
    }
    // Twiddles of the passes in the order the kernel runs them, in groups of four j.
    std::vector<double> tw;
    size_t h = 4;
    // Radix-4 passes, h growing fourfold. The loop leaves h at m, or at m / 2 when log2(m) is odd,
    // and then the radix-2 pass below completes the length. For m = 32 that is one pass at h = 4
    // (24 doubles) and a radix-2 pass at h = 16 (32 doubles).
    for (; 4 * h <= m; h *= 4) {
      const size_t at = tw.size();
      tw.resize(at + 6 * h);
      for (size_t j = 0; j < h; ++j) {
        const double a = -2 * std::numbers::pi * double(j) / double(4 * h);
        // Four j share a block of 24 doubles, six rows of four: j = 5 puts cos(2a) at 25 and
        // sin(2a) at 29 from the start of the pass.
        double* g = tw.data() + at + (j / 4) * 24 + j % 4;
        g[0] = std::cos(2 * a);
        g[4] = std::sin(2 * a);
        g[8] = std::cos(a);
        g[12] = std::sin(a);
        g[16] = std::cos(3 * a);
        g[20] = std::sin(3 * a);
      }
    }
    if (m >= 4 && h < m) {
      const size_t at = tw.size();
      tw.resize(at + 2 * h);
      for (size_t j = 0; j < h; ++j) {
        const double a = -std::numbers::pi * double(j) / double(h);
        double* g = tw.data() + at + (j / 4) * 8 + j % 4;
        g[0] = std::cos(a);
        g[4] = std::sin(a);
      }
    }
    // The factor for m - k is that for k with the cosine negated, so k = 0 to m / 2 covers the
    // whole range.
    const size_t nsplit = m / 2 + 1;
    const size_t total = Padded(tw.size()) + 2 * Padded(nsplit) + 2 * Padded(m) + kAlignDoubles;
    store.assign(total, 0.0);
    // The vector guarantees only the alignment of a double; at most 7 steps are needed, which the
    // extra kAlignDoubles in total covers.
    double* base = store.data();
    while (reinterpret_cast<uintptr_t>(base) % (kAlignDoubles * sizeof(double)) != 0) ++base;
    double* twiddles = base;
    std::copy(tw.begin(), tw.end(), twiddles);
    double* splitRe = twiddles + Padded(tw.size());
    double* splitIm = splitRe + Padded(nsplit);
    for (size_t k = 0; k < nsplit; ++k) {
      const double a = -2 * std::numbers::pi * double(k) / double(n);
      splitRe[k] = std::cos(a);
      splitIm[k] = std::sin(a);
    }
    plan.m = m;
    plan.order = order.data();
    plan.twiddles = twiddles;
    plan.splitRe = splitRe;
    plan.splitIm = splitIm;
    plan.re = splitIm + Padded(nsplit);
    plan.im = plan.re + Padded(m);
  }
};

RealFft::RealFft() : isa_(Avx2Supported() ? FftIsa::Avx2 : FftIsa::Sse2) {}
RealFft::RealFft(int log2) : RealFft() { SetLog2(log2); }
RealFft::~RealFft() = default;
RealFft::RealFft(RealFft&&) noexcept = default;
RealFft& RealFft::operator=(RealFft&&) noexcept = default;

bool RealFft::Avx2Supported() { return Cpu().avx2 && Cpu().fma; }

bool RealFft::SetIsa(FftIsa isa) {
  if (isa == FftIsa::Avx2 && !Avx2Supported()) return false;
  isa_ = isa;
  return true;
}

bool RealFft::SetLog2(int log2) {
  if (log2 < 1 || log2 > 16) {
    impl_.reset();
    n_ = 0;
    return false;
  }
  const size_t n = size_t(1) << log2;
  if (!impl_) impl_ = std::make_unique<Impl>();
  // A repeated size keeps its tables. The plan's own m is checked too, because a new Impl has no
  // tables even if n_ already matches.
  if (n_ != n || impl_->plan.m != n / 2) impl_->Plan(log2);
  n_ = n;
  return true;
}

void RealFft::Forward(const double* in, std::complex<double>* out) {
  if (!impl_ || n_ == 0) return;
  // std::complex<double> is laid out as two doubles, real part first.
  double* o = reinterpret_cast<double*>(out);
  if (isa_ == FftIsa::Avx2) fft_detail::ForwardAvx2(impl_->plan, in, o);
  else fft_detail::ForwardSse2(impl_->plan, in, o);
}

void RealFft::PowerSpectrum(const double* in, double scale, double* power, double* accumulate, bool add) {
  if (!impl_ || n_ == 0) return;
  if (isa_ == FftIsa::Avx2) fft_detail::PowerAvx2(impl_->plan, in, scale, power, accumulate, add);
  else fft_detail::PowerSse2(impl_->plan, in, scale, power, accumulate, add);
}

}  // namespace vexa::dsp
