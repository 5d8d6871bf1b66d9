// The AVX-512 lane kernels (eight lanes per vector). Everything after the target switch is
// compiled for AVX-512 and is this file's own (unnamed namespace) but RunAvx512 and RunBandAvx512,
// which run only where Avx512Available() says so; the headers come before the switch. Products
// and sums stay separate operations (no fused multiply-add): the lanes must round as the
// single-channel path does.
#include "engine/dsp/filter_lanes.h"

#if defined(VEXA_LANES_AVX)
#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512vl"))), apply_to = function)
#pragma clang fp contract(off)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512vl")
#pragma GCC optimize("fp-contract=off")
#endif

namespace vexa::dsp::lanes {
namespace {

#include "engine/dsp/filter_lanes_kernels.h"

// Transposes eight rows of eight int16 values in place (row j, column k to row k, column j).
inline void Transpose8(__m128i* r) {
  __m128i a[8], b[8];
  for (int j = 0; j < 4; ++j) {
    a[2 * j] = _mm_unpacklo_epi16(r[2 * j], r[2 * j + 1]);
    a[2 * j + 1] = _mm_unpackhi_epi16(r[2 * j], r[2 * j + 1]);
  }
  // a[0] = r0,r1 columns 0-3; a[1] = r0,r1 columns 4-7; a[2], a[3] the same for r2,r3; ...
  for (int h = 0; h < 2; ++h)
    for (int q = 0; q < 2; ++q) {
      const __m128i x = a[4 * h + q], y = a[4 * h + 2 + q];
      b[4 * h + 2 * q] = _mm_unpacklo_epi32(x, y);      // rows 4h..4h+3, columns 4q, 4q+1
      b[4 * h + 2 * q + 1] = _mm_unpackhi_epi32(x, y);  // columns 4q+2, 4q+3
    }
  for (int c = 0; c < 4; ++c) {
    r[2 * c] = _mm_unpacklo_epi64(b[c], b[4 + c]);
    r[2 * c + 1] = _mm_unpackhi_epi64(b[c], b[4 + c]);
  }
}

struct Avx512 {
  using D = __m512d;
  static constexpr int kLanes = 8;
#if defined(__x86_64__)
  static constexpr int kMaxVectors = 4;
#else
  static constexpr int kMaxVectors = 2;
#endif
  static D Set(const double* v) { return _mm512_loadu_pd(v); }
  static void Get(D x, double* v) { _mm512_storeu_pd(v, x); }
  static D Add(D a, D b) { return _mm512_add_pd(a, b); }
  static D Sub(D a, D b) { return _mm512_sub_pd(a, b); }
  static D Mul(D a, D b) { return _mm512_mul_pd(a, b); }
  static D Neg(D a) {
    return _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(a), _mm512_set1_epi64(INT64_MIN)));
  }

  // Eight samples from pos of lanes 0 to 7.
  template <bool kMagnitude>
  static void Load8(const Lane* l, size_t pos, D* x) {
    __m128i r[8];
    for (int j = 0; j < 8; ++j) {
      r[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l[j].in + pos));
      if constexpr (kMagnitude) r[j] = Magnitude8(r[j]);
    }
    Transpose8(r);
    for (int k = 0; k < 8; ++k) x[k] = _mm512_cvtepi32_pd(_mm256_cvtepi16_epi32(r[k]));
  }
  template <bool kMagnitude>
  static D Load1(const Lane* l, size_t pos) {
    double v[8];
    for (int j = 0; j < 8; ++j) v[j] = In<kMagnitude>(l[j].in[pos]);
    return _mm512_loadu_pd(v);
  }

  // Clamp, add +/-0.5 by the sign, truncate: the eight lanes as 32-bit integers.
  static __m256i Round(D v) {
    v = _mm512_min_pd(_mm512_max_pd(v, _mm512_set1_pd(-32768.0)), _mm512_set1_pd(32767.0));
    // 0.5 | (v & -0.0): one half with the sign of v.
    const __m512i half = _mm512_ternarylogic_epi64(_mm512_castpd_si512(_mm512_set1_pd(0.5)), _mm512_castpd_si512(v),
                                                   _mm512_set1_epi64(INT64_MIN), 0xF8);
    return _mm512_cvttpd_epi32(_mm512_add_pd(v, _mm512_castsi512_pd(half)));
  }
  static D RoundToDouble(D v) { return _mm512_cvtepi32_pd(Round(v)); }
  // The eight lanes rounded to int16 (the values are in range: the clamp saturated them).
  static __m128i Round16(D v) { return _mm256_cvtsepi32_epi16(Round(v)); }

  // Samples pos .. pos + 3 of the eight lanes.
  static void Store4(const D* y, const Lane* l, size_t pos) {
    const __m128i s0 = Round16(y[0]), s1 = Round16(y[1]), s2 = Round16(y[2]), s3 = Round16(y[3]);
    const __m128i lo01 = _mm_unpacklo_epi16(s0, s1), hi01 = _mm_unpackhi_epi16(s0, s1);  // a0 a1 b0 b1 .., e0 e1 ..
    const __m128i lo23 = _mm_unpacklo_epi16(s2, s3), hi23 = _mm_unpackhi_epi16(s2, s3);
    const __m128i q[4] = {_mm_unpacklo_epi32(lo01, lo23), _mm_unpackhi_epi32(lo01, lo23),  // a0-3 b0-3, c0-3 d0-3
                          _mm_unpacklo_epi32(hi01, hi23), _mm_unpackhi_epi32(hi01, hi23)};
    for (int j = 0; j < 4; ++j) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(l[2 * j].out + pos), q[j]);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(l[2 * j + 1].out + pos), _mm_unpackhi_epi64(q[j], q[j]));
    }
  }
  static void Store1(D y, const Lane* l, size_t pos) {
    double t[8];
    _mm512_storeu_pd(t, y);
    for (int j = 0; j < 8; ++j) l[j].out[pos] = RoundOne(t[j]);
  }

  // Rounds lane j into lane j's page.
  static void Store(const D* y, size_t len, const Lane* l, size_t c0) {
    size_t k = 0;
    for (; k + 8 <= len; k += 8) {
      __m128i r[8];
      for (int j = 0; j < 8; ++j) r[j] = Round16(y[k + j]);
      Transpose8(r);
      for (int j = 0; j < 8; ++j) _mm_storeu_si128(reinterpret_cast<__m128i*>(l[j].out + c0 + k), r[j]);
    }
    for (; k < len; ++k) Store1(y[k], l, c0 + k);
  }
};

}  // namespace

void RunAvx512(Form form, bool magnitude, const Lane* lanes, size_t count, size_t n) {
  RunAll<Avx512>(form, magnitude, lanes, count, n);
}

void RunBandAvx512(const Lane* hp, const Lane* lp, size_t count, size_t n) { RunBandLanes<Avx512>(hp, lp, count, n); }

}  // namespace vexa::dsp::lanes

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
