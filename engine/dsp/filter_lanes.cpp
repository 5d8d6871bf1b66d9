#include "engine/dsp/filter_lanes.h"

#include <emmintrin.h>

#include "engine/dsp/cpu_features.h"

namespace vexa::dsp::lanes {
namespace {

#include "engine/dsp/filter_lanes_kernels.h"

struct Sse2 {
  using D = __m128d;
  static constexpr int kLanes = 2;
  // i686 has 8 vector registers, x86-64 16.
#if defined(__x86_64__)
  static constexpr int kMaxVectors = 4;
#else
  static constexpr int kMaxVectors = 2;
#endif
  static D Set(const double* v) { return _mm_loadu_pd(v); }
  static void Get(D x, double* v) { _mm_storeu_pd(v, x); }
  static D Add(D a, D b) { return _mm_add_pd(a, b); }
  static D Sub(D a, D b) { return _mm_sub_pd(a, b); }
  static D Mul(D a, D b) { return _mm_mul_pd(a, b); }
  static D Neg(D a) { return _mm_xor_pd(a, _mm_set1_pd(-0.0)); }
  static D Twice(D a) { return _mm_add_pd(a, a); }

  // Eight samples from pos of lanes 0 and 1.
  template <bool kMagnitude>
  static void Load8(const Lane* l, size_t pos, D* x) {
    __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l[0].in + pos));
    __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l[1].in + pos));
    if constexpr (kMagnitude) {
      va = Magnitude8(va);
      vb = Magnitude8(vb);
    }
    const __m128i lo = _mm_unpacklo_epi16(va, vb), hi = _mm_unpackhi_epi16(va, vb);  // a0 b0 a1 b1 ...
    // Sign extension to 32 bits: each 16-bit value doubled into a 32-bit word, shifted down.
    const __m128i w0 = _mm_srai_epi32(_mm_unpacklo_epi16(lo, lo), 16);  // a0 b0 a1 b1
    const __m128i w1 = _mm_srai_epi32(_mm_unpackhi_epi16(lo, lo), 16);  // a2 b2 a3 b3
    const __m128i w2 = _mm_srai_epi32(_mm_unpacklo_epi16(hi, hi), 16);
    const __m128i w3 = _mm_srai_epi32(_mm_unpackhi_epi16(hi, hi), 16);
    x[0] = _mm_cvtepi32_pd(w0);
    x[1] = _mm_cvtepi32_pd(_mm_unpackhi_epi64(w0, w0));
    x[2] = _mm_cvtepi32_pd(w1);
    x[3] = _mm_cvtepi32_pd(_mm_unpackhi_epi64(w1, w1));
    x[4] = _mm_cvtepi32_pd(w2);
    x[5] = _mm_cvtepi32_pd(_mm_unpackhi_epi64(w2, w2));
    x[6] = _mm_cvtepi32_pd(w3);
    x[7] = _mm_cvtepi32_pd(_mm_unpackhi_epi64(w3, w3));
  }
  template <bool kMagnitude>
  static D Load1(const Lane* l, size_t pos) {
    return _mm_set_pd(In<kMagnitude>(l[1].in[pos]), In<kMagnitude>(l[0].in[pos]));
  }

  // Clamp, add +/-0.5 by the sign, truncate: lanes 0 and 1 as 32-bit integers, then two zeros.
  static __m128i Round(D v) {
    v = _mm_min_pd(_mm_max_pd(v, _mm_set1_pd(-32768.0)), _mm_set1_pd(32767.0));
    return _mm_cvttpd_epi32(_mm_add_pd(v, _mm_or_pd(_mm_set1_pd(0.5), _mm_and_pd(v, _mm_set1_pd(-0.0)))));
  }
  // The rounded value of each lane as a double (exact: the int16 range).
  static D RoundToDouble(D v) { return _mm_cvtepi32_pd(Round(v)); }
  // Samples pos .. pos + 3 of both lanes.
  static void Store4(const D* y, const Lane* l, size_t pos) {
    const __m128i q01 = _mm_unpacklo_epi32(Round(y[0]), Round(y[1]));  // a0 a1 b0 b1
    const __m128i q23 = _mm_unpacklo_epi32(Round(y[2]), Round(y[3]));  // a2 a3 b2 b3
    const __m128i p = _mm_packs_epi32(_mm_unpacklo_epi64(q01, q23), _mm_unpackhi_epi64(q01, q23));
    StoreLow4(l[0].out + pos, p);
    StoreHigh4(l[1].out + pos, p);
  }
  static void Store1(D y, const Lane* l, size_t pos) {
    double t[2];
    _mm_storeu_pd(t, y);
    l[0].out[pos] = RoundOne(t[0]);
    l[1].out[pos] = RoundOne(t[1]);
  }

  // Rounds lane 0 into lane 0's page and lane 1 into lane 1's.
  static void Store(const D* y, size_t len, const Lane* l, size_t c0) {
    int16_t* a = l[0].out + c0;
    int16_t* b = l[1].out + c0;
    size_t k = 0;
    for (; k + 8 <= len; k += 8) {
      __m128i r[8];
      for (int j = 0; j < 8; ++j) r[j] = Round(y[k + j]);
      // 32-bit transposes: a0 a1 b0 b1 from r0 and r1, and so on.
      const __m128i q01 = _mm_unpacklo_epi32(r[0], r[1]), q23 = _mm_unpacklo_epi32(r[2], r[3]);
      const __m128i q45 = _mm_unpacklo_epi32(r[4], r[5]), q67 = _mm_unpacklo_epi32(r[6], r[7]);
      const __m128i a03 = _mm_unpacklo_epi64(q01, q23), b03 = _mm_unpackhi_epi64(q01, q23);
      const __m128i a47 = _mm_unpacklo_epi64(q45, q67), b47 = _mm_unpackhi_epi64(q45, q67);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(a + k), _mm_packs_epi32(a03, a47));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(b + k), _mm_packs_epi32(b03, b47));
    }
    for (; k < len; ++k) Store1(y[k], l, c0 + k);
  }
};

}  // namespace

bool AvxAvailable() {
#if defined(VEXA_LANES_AVX)
  return Cpu().avx;
#else
  return false;
#endif
}

bool Avx512Available() {
#if defined(VEXA_LANES_AVX)
  return Cpu().avx512;
#else
  return false;
#endif
}

void Run(Isa isa, Form form, bool magnitude, const Lane* lanes, size_t count, size_t n) {
#if defined(VEXA_LANES_AVX)
  if (isa == Isa::Avx512) return RunAvx512(form, magnitude, lanes, count, n);
  if (isa == Isa::Avx) return RunAvx(form, magnitude, lanes, count, n);
#endif
  RunAll<Sse2>(form, magnitude, lanes, count, n);
}

void RunBand(Isa isa, const Lane* hp, const Lane* lp, size_t count, size_t n) {
#if defined(VEXA_LANES_AVX)
  if (isa == Isa::Avx512) return RunBandAvx512(hp, lp, count, n);
  if (isa == Isa::Avx) return RunBandAvx(hp, lp, count, n);
#endif
  RunBandLanes<Sse2>(hp, lp, count, n);
}

}  // namespace vexa::dsp::lanes
