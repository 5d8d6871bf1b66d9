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

  // Samples [c0, c0 + len) of lanes 0 to 3 as doubles.
  template <bool kMagnitude>
  static void Load(const Lane* l, size_t c0, size_t len, D* x) {
    const int16_t* a = l[0].in + c0;
    const int16_t* b = l[1].in + c0;
    const int16_t* c = l[2].in + c0;
    const int16_t* d = l[3].in + c0;
    size_t k = 0;
    for (; k + 8 <= len; k += 8) {
      __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
      __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
      __m128i vc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + k));
      __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + k));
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
        x[k + 2 * j] = _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(q[j]));
        x[k + 2 * j + 1] = _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(_mm_unpackhi_epi64(q[j], q[j])));
      }
    }
    for (; k < len; ++k)
      x[k] = _mm256_set_pd(In<kMagnitude>(d[k]), In<kMagnitude>(c[k]), In<kMagnitude>(b[k]), In<kMagnitude>(a[k]));
  }

  // Rounds lane j into lane j's page.
  static void Store(const D* y, size_t len, const Lane* l, size_t c0) {
    int16_t* out[4] = {l[0].out + c0, l[1].out + c0, l[2].out + c0, l[3].out + c0};
    const __m256d lo = _mm256_set1_pd(-32768.0), hi = _mm256_set1_pd(32767.0);
    const __m256d half = _mm256_set1_pd(0.5), sign = _mm256_set1_pd(-0.0);
    auto round = [&](__m256d v) {
      v = _mm256_min_pd(_mm256_max_pd(v, lo), hi);
      return _mm256_cvttpd_epi32(_mm256_add_pd(v, _mm256_or_pd(half, _mm256_and_pd(v, sign))));  // a b c d
    };
    size_t k = 0;
    for (; k + 8 <= len; k += 8) {
      __m128i lane[2][4];  // [half][lane]: samples k..k+3 and k+4..k+7 of each lane
      for (int h = 0; h < 2; ++h) {
        const __m128i r0 = round(y[k + 4 * h]), r1 = round(y[k + 4 * h + 1]);
        const __m128i r2 = round(y[k + 4 * h + 2]), r3 = round(y[k + 4 * h + 3]);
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
    for (; k < len; ++k) {
      double t[4];
      _mm256_storeu_pd(t, y[k]);
      for (int j = 0; j < 4; ++j) out[j][k] = RoundOne(t[j]);
    }
  }
};

}  // namespace

void RunAvx(Form form, bool magnitude, const Lane* lanes, size_t count, size_t n) {
  RunAll<Avx>(form, magnitude, lanes, count, n);
}

}  // namespace vexa::dsp::lanes

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
