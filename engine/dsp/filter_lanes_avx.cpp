// The AVX lane kernels. Everything after the target switch is compiled for AVX and is this file's
// own (unnamed namespace) but RunAvx, which runs only where AvxAvailable() says so; the headers
// come before the switch.
#include "engine/dsp/filter_lanes.h"

#if defined(VEXA_LANES_AVX)
#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx")
#endif

namespace vexa::dsp::lanes {
namespace {

#include "engine/dsp/filter_lanes_kernels.h"

struct Avx {
  using D = __m256d;
  static constexpr int kLanes = 4;
#if defined(__x86_64__)
  static constexpr int kMaxVectors = 4;
#else
  static constexpr int kMaxVectors = 2;
#endif
  static D Set(const double* v) { return _mm256_loadu_pd(v); }
  static void Get(D x, double* v) { _mm256_storeu_pd(v, x); }
  static D Add(D a, D b) { return _mm256_add_pd(a, b); }
  static D Sub(D a, D b) { return _mm256_sub_pd(a, b); }
  static D Mul(D a, D b) { return _mm256_mul_pd(a, b); }
  static D Neg(D a) { return _mm256_xor_pd(a, _mm256_set1_pd(-0.0)); }
  static D Twice(D a) { return _mm256_add_pd(a, a); }

  // Eight samples from pos of lanes 0 to 3.
  template <bool kMagnitude>
  static void Load8(const Lane* l, size_t pos, D* x) {
    __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l[0].in + pos));
    __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l[1].in + pos));
    __m128i vc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l[2].in + pos));
    __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l[3].in + pos));
    if constexpr (kMagnitude) {
      va = Magnitude8(va);
      vb = Magnitude8(vb);
      vc = Magnitude8(vc);
      vd = Magnitude8(vd);
    }
    const __m128i ab0 = _mm_unpacklo_epi16(va, vb), ab1 = _mm_unpackhi_epi16(va, vb);  // a0 b0 a1 b1 ...
    const __m128i cd0 = _mm_unpacklo_epi16(vc, vd), cd1 = _mm_unpackhi_epi16(vc, vd);
    const __m128i q[4] = {_mm_unpacklo_epi32(ab0, cd0), _mm_unpackhi_epi32(ab0, cd0),  // a0 b0 c0 d0 a1 b1 c1 d1
                          _mm_unpacklo_epi32(ab1, cd1), _mm_unpackhi_epi32(ab1, cd1)};
    for (int j = 0; j < 4; ++j) {
      x[2 * j] = _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(q[j]));
      x[2 * j + 1] = _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(_mm_unpackhi_epi64(q[j], q[j])));
    }
  }
  template <bool kMagnitude>
  static D Load1(const Lane* l, size_t pos) {
    return _mm256_set_pd(In<kMagnitude>(l[3].in[pos]), In<kMagnitude>(l[2].in[pos]), In<kMagnitude>(l[1].in[pos]),
                         In<kMagnitude>(l[0].in[pos]));
  }

  // Clamp, add +/-0.5 by the sign, truncate: the four lanes as 32-bit integers.
  static __m128i Round(D v) {
    v = _mm256_min_pd(_mm256_max_pd(v, _mm256_set1_pd(-32768.0)), _mm256_set1_pd(32767.0));
    return _mm256_cvttpd_epi32(_mm256_add_pd(v, _mm256_or_pd(_mm256_set1_pd(0.5), _mm256_and_pd(v, _mm256_set1_pd(-0.0)))));
  }
  // The rounded value of each lane as a double (exact: the int16 range).
  static D RoundToDouble(D v) { return _mm256_cvtepi32_pd(Round(v)); }
  // Samples pos .. pos + 3 of the four lanes (a 4 x 4 transpose of the rounded vectors).
  static void Store4(const D* y, const Lane* l, size_t pos) {
    const __m128i r0 = Round(y[0]), r1 = Round(y[1]), r2 = Round(y[2]), r3 = Round(y[3]);
    const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpacklo_epi32(r2, r3);  // a0 a1 b0 b1, a2 a3 b2 b3
    const __m128i t2 = _mm_unpackhi_epi32(r0, r1), t3 = _mm_unpackhi_epi32(r2, r3);  // c0 c1 d0 d1, c2 c3 d2 d3
    const __m128i ab = _mm_packs_epi32(_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1));
    const __m128i cd = _mm_packs_epi32(_mm_unpacklo_epi64(t2, t3), _mm_unpackhi_epi64(t2, t3));
    StoreLow4(l[0].out + pos, ab);
    StoreHigh4(l[1].out + pos, ab);
    StoreLow4(l[2].out + pos, cd);
    StoreHigh4(l[3].out + pos, cd);
  }
  static void Store1(D y, const Lane* l, size_t pos) {
    double t[4];
    _mm256_storeu_pd(t, y);
    for (int j = 0; j < 4; ++j) l[j].out[pos] = RoundOne(t[j]);
  }

  // Rounds lane j into lane j's page.
  static void Store(const D* y, size_t len, const Lane* l, size_t c0) {
    int16_t* out[4] = {l[0].out + c0, l[1].out + c0, l[2].out + c0, l[3].out + c0};
    size_t k = 0;
    for (; k + 8 <= len; k += 8) {
      __m128i lane[2][4];  // [half][lane]: samples k..k+3 and k+4..k+7 of each lane
      for (int h = 0; h < 2; ++h) {
        const __m128i r0 = Round(y[k + 4 * h]), r1 = Round(y[k + 4 * h + 1]);
        const __m128i r2 = Round(y[k + 4 * h + 2]), r3 = Round(y[k + 4 * h + 3]);
        const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpacklo_epi32(r2, r3);  // a0 a1 b0 b1, a2 a3 b2 b3
        const __m128i t2 = _mm_unpackhi_epi32(r0, r1), t3 = _mm_unpackhi_epi32(r2, r3);  // c0 c1 d0 d1, c2 c3 d2 d3
        lane[h][0] = _mm_unpacklo_epi64(t0, t1);
        lane[h][1] = _mm_unpackhi_epi64(t0, t1);
        lane[h][2] = _mm_unpacklo_epi64(t2, t3);
        lane[h][3] = _mm_unpackhi_epi64(t2, t3);
      }
      for (int j = 0; j < 4; ++j)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out[j] + k), _mm_packs_epi32(lane[0][j], lane[1][j]));
    }
    for (; k < len; ++k) Store1(y[k], l, c0 + k);
  }
};

}  // namespace

void RunAvx(Form form, bool magnitude, const Lane* lanes, size_t count, size_t n) {
  RunAll<Avx>(form, magnitude, lanes, count, n);
}

void RunBandAvx(const Lane* hp, const Lane* lp, size_t count, size_t n) { RunBandLanes<Avx>(hp, lp, count, n); }

}  // namespace vexa::dsp::lanes

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
