// AVX2 + FMA instance of the RealFft kernel. Everything after the target switch is this file's
// own (the kernel's templates live in an unnamed namespace); the standard headers come before it.
#include <cstddef>
#include <cstdint>

#if (defined(__i386__) || defined(__x86_64__)) && (defined(__GNUC__) || defined(__clang__))
#define VEXA_FFT_HAVE_AVX2 1
#include <immintrin.h>
#endif

#include "engine/dsp/fft_kernel.h"

#ifdef VEXA_FFT_HAVE_AVX2

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif

#include "engine/dsp/fft_kernel_body.h"

namespace vexa::dsp::fft_detail {
namespace {

struct Avx2 {
  using V = __m256d;
  static constexpr size_t W = 4;
  static V Load(const double* p) { return _mm256_loadu_pd(p); }
  static void Store(double* p, V v) { _mm256_storeu_pd(p, v); }
  static V Set1(double x) { return _mm256_set1_pd(x); }
  static V Add(V a, V b) { return _mm256_add_pd(a, b); }
  static V Sub(V a, V b) { return _mm256_sub_pd(a, b); }
  static V Mul(V a, V b) { return _mm256_mul_pd(a, b); }
  static V MulAdd(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }  // a b + c
  static V MulSub(V a, V b, V c) { return _mm256_fmsub_pd(a, b, c); }  // a b - c
  static V Reverse(V v) { return _mm256_permute4x64_pd(v, 0x1B); }
  // z[q..q+3] of interleaved complex values at p, lanes in the order q, q+2, q+1, q+3 (what the
  // in-lane unpacks give without a cross-lane permute).
  static constexpr size_t kLaneQ[W] = {0, 2, 1, 3};
  static void LoadDeinterleaved(const double* p, V& r, V& i) {
    const V a = _mm256_loadu_pd(p), b = _mm256_loadu_pd(p + 4);
    r = _mm256_unpacklo_pd(a, b);
    i = _mm256_unpackhi_pd(a, b);
  }
  // Lane l of o0..o3 to base + l stride + 0..3 (a 4 x 4 transpose).
  static void StoreGroups(double* base, size_t stride, V o0, V o1, V o2, V o3) {
    const V t0 = _mm256_unpacklo_pd(o0, o1), t1 = _mm256_unpackhi_pd(o0, o1);
    const V t2 = _mm256_unpacklo_pd(o2, o3), t3 = _mm256_unpackhi_pd(o2, o3);
    _mm256_storeu_pd(base, _mm256_permute2f128_pd(t0, t2, 0x20));
    _mm256_storeu_pd(base + stride, _mm256_permute2f128_pd(t1, t3, 0x20));
    _mm256_storeu_pd(base + 2 * stride, _mm256_permute2f128_pd(t0, t2, 0x31));
    _mm256_storeu_pd(base + 3 * stride, _mm256_permute2f128_pd(t1, t3, 0x31));
  }
  static void Interleave(V r, V i, double* out) {
    const V lo = _mm256_unpacklo_pd(r, i), hi = _mm256_unpackhi_pd(r, i);  // (r0 i0 r2 i2), (r1 i1 r3 i3)
    _mm256_storeu_pd(out, _mm256_permute2f128_pd(lo, hi, 0x20));
    _mm256_storeu_pd(out + 4, _mm256_permute2f128_pd(lo, hi, 0x31));
  }
};

}  // namespace

// Products in the order of the plain loop (no fused multiply-add), so both give the same values.
VEXA_FFT_ENTRY void WindowInt16Avx2(const int16_t* s, int count, double mean, double scale, const double* window,
                                    double* out) {
  const __m256d mv = _mm256_set1_pd(mean), sv = _mm256_set1_pd(scale);
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m256i w = _mm256_cvtepi16_epi32(v);
    const __m256d lo = _mm256_cvtepi32_pd(_mm256_castsi256_si128(w));
    const __m256d hi = _mm256_cvtepi32_pd(_mm256_extracti128_si256(w, 1));
    _mm256_storeu_pd(out + i, _mm256_mul_pd(_mm256_mul_pd(_mm256_sub_pd(lo, mv), sv), _mm256_loadu_pd(window + i)));
    _mm256_storeu_pd(out + i + 4,
                     _mm256_mul_pd(_mm256_mul_pd(_mm256_sub_pd(hi, mv), sv), _mm256_loadu_pd(window + i + 4)));
  }
  for (; i < count; ++i) out[i] = (double(s[i]) - mean) * scale * window[i];
}

VEXA_FFT_ENTRY void ForwardAvx2(const Plan& p, const double* in, double* out) { ForwardBody<Avx2>(p, in, out); }
VEXA_FFT_ENTRY void PowerAvx2(const Plan& p, const double* in, double scale, double* power, double* acc,
                              bool add) {
  PowerBody<Avx2>(p, in, scale, power, acc, add);
}

}  // namespace vexa::dsp::fft_detail

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else  // no AVX2 on this processor family: never selected (Avx2Supported() is false)

namespace vexa::dsp::fft_detail {
void WindowInt16Avx2(const int16_t* s, int count, double mean, double scale, const double* window, double* out) {
  for (int i = 0; i < count; ++i) out[i] = (double(s[i]) - mean) * scale * window[i];
}
void ForwardAvx2(const Plan& p, const double* in, double* out) { ForwardSse2(p, in, out); }
void PowerAvx2(const Plan& p, const double* in, double scale, double* power, double* acc, bool add) {
  PowerSse2(p, in, scale, power, acc, add);
}
}  // namespace vexa::dsp::fft_detail

#endif
