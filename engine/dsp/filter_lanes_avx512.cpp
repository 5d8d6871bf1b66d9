// The AVX-512 lane kernels (eight lanes per vector). Everything after the target switch is
// compiled for AVX-512 and is this file's own (unnamed namespace) but RunAvx512 and RunBandAvx512,
// which run only where Avx512Available() says so; the headers come before the switch. Products
// and sums stay separate operations (no fused multiply-add): the lanes must round as the
// single-channel path does.
#include "engine/dsp/filter_lanes.h"

#if defined(VEXA_LANES_AVX)
#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512vl,avx512bw,avx512dq"))), apply_to = function)
#pragma clang fp contract(off)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512vl,avx512bw,avx512dq")
// No predictive commoning: it carried the band pass's block outputs from one iteration to the
// next through stack copies (the 32-bit build has eight vector registers), besides the buffer.
#pragma GCC optimize("fp-contract=off", "no-predictive-commoning")
#endif

namespace vexa::dsp::lanes {
namespace {

#include "engine/dsp/filter_lanes_kernels.h"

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
  // 2 a on the multipliers: in the band pass the adders are the busier units (sums, differences,
  // rounding and clamps run there), and the product is exact as a + a is. The empty statement
  // keeps the compiler from turning the product back into that sum.
  static D Twice(D a) {
    D two = _mm512_set1_pd(2.0);
    __asm__("" : "+v"(two));
    return _mm512_mul_pd(a, two);
  }

  // Eight samples from pos of lanes 0 to 7, without conversion instructions: the rows of four
  // lanes in a register each, offset by 32768 (to 0 .. 65535), and per sample one word
  // permutation that puts lane j's word into the low 16 bits of the double 2^52 (its other words
  // come from the pattern), which leaves 2^52 + 32768 + x; the subtraction is exact.
  template <bool kMagnitude>
  static void Load8(const Lane* l, size_t pos, D* x) {
    auto row = [&](int j) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(l[j].in + pos)); };
    __m512i a = _mm512_inserti32x4(_mm512_castsi128_si512(row(0)), row(1), 1);
    a = _mm512_inserti64x4(a, _mm256_inserti128_si256(_mm256_castsi128_si256(row(2)), row(3), 1), 1);
    __m512i b = _mm512_inserti32x4(_mm512_castsi128_si512(row(4)), row(5), 1);
    b = _mm512_inserti64x4(b, _mm256_inserti128_si256(_mm256_castsi128_si256(row(6)), row(7), 1), 1);
    if constexpr (kMagnitude) {
      a = _mm512_max_epi16(a, _mm512_subs_epi16(_mm512_setzero_si512(), a));
      b = _mm512_max_epi16(b, _mm512_subs_epi16(_mm512_setzero_si512(), b));
    }
    const __m512i offset = _mm512_set1_epi16(INT16_MIN);
    a = _mm512_xor_si512(a, offset);
    b = _mm512_xor_si512(b, offset);
    // Word 4 j of the pattern of sample k picks word 8 j + k of (a, b); words 4 j + 1 .. 4 j + 3
    // are 0, 0, 0x4330 (the exponent of 2^52).
    alignas(64) static constexpr int16_t kPattern[8][32] = {
#define VEXA_LANE(j, k) int16_t(8 * (j) + (k)), 0, 0, 0x4330
#define VEXA_SAMPLE(k) {VEXA_LANE(0, k), VEXA_LANE(1, k), VEXA_LANE(2, k), VEXA_LANE(3, k), \
                        VEXA_LANE(4, k), VEXA_LANE(5, k), VEXA_LANE(6, k), VEXA_LANE(7, k)}
        VEXA_SAMPLE(0), VEXA_SAMPLE(1), VEXA_SAMPLE(2), VEXA_SAMPLE(3),
        VEXA_SAMPLE(4), VEXA_SAMPLE(5), VEXA_SAMPLE(6), VEXA_SAMPLE(7),
#undef VEXA_SAMPLE
#undef VEXA_LANE
    };
    const D bias = _mm512_set1_pd(4503599627370496.0 + 32768.0);  // 2^52 + 32768
    for (int k = 0; k < 8; ++k) {
      const __m512i bits = _mm512_mask2_permutex2var_epi16(a, _mm512_load_si512(kPattern[k]), __mmask32(0x11111111), b);
      x[k] = _mm512_sub_pd(_mm512_castsi512_pd(bits), bias);
    }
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
  // The rounding of Round to 32-bit integers in [-32768, 32768], which saturate to its values:
  // the clamp is one range operation, the smaller magnitude of v and 32768 with the sign of v.
  // Up to 32767 and from -32768 on the values are those of Round; above, every value truncates
  // to 32767 or 32768, which saturates to 32767; a NaN stays NaN and truncates to INT32_MIN,
  // which saturates to -32768 as Round's clamp makes it.
  static __m256i RoundWide(D v) {
    v = _mm512_range_pd(v, _mm512_set1_pd(32768.0), 0x2);  // smaller magnitude, sign of the first
    const __m512i half = _mm512_ternarylogic_epi64(_mm512_castpd_si512(_mm512_set1_pd(0.5)), _mm512_castpd_si512(v),
                                                   _mm512_set1_epi64(INT64_MIN), 0xF8);
    return _mm512_cvttpd_epi32(_mm512_add_pd(v, _mm512_castsi512_pd(half)));
  }
  // The same rounding with the result as a double, without a trip through the integers and
  // back (conversions are slow, and this value is on the path into the band pass's second-order
  // recursion): add +/-0.5 by the sign, truncate in place, then clamp (the same values as
  // clamping first, NaN included: max(NaN, -32768) is -32768). One difference from the integer
  // path: truncating (-1, 0) gives -0.0 instead of 0.0. Sums, differences and products of a
  // signed zero differ from those of the other zero at most in the sign of a zero result, so
  // every value that follows differs at most so, and every int16 output is the same.
  static D RoundToDouble(D v) {
    const __m512i half = _mm512_ternarylogic_epi64(_mm512_castpd_si512(_mm512_set1_pd(0.5)), _mm512_castpd_si512(v),
                                                   _mm512_set1_epi64(INT64_MIN), 0xF8);
    const D t = _mm512_roundscale_pd(_mm512_add_pd(v, _mm512_castsi512_pd(half)), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    // The upper clamp is a minimum of the bit patterns as signed integers, off the adders: those
    // of non-negative doubles order as their values, and every negative double (-0.0 too) has a
    // negative pattern, below that of 32767, so it stays, as the floating-point minimum keeps it.
    const __m512i low = _mm512_castpd_si512(_mm512_max_pd(t, _mm512_set1_pd(-32768.0)));
    return _mm512_castsi512_pd(_mm512_min_epi64(low, _mm512_castpd_si512(_mm512_set1_pd(32767.0))));
  }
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
      StoreLow4(l[2 * j].out + pos, q[j]);
      StoreHigh4(l[2 * j + 1].out + pos, q[j]);
    }
  }
  static void Store1(D y, const Lane* l, size_t pos) {
    double t[8];
    _mm512_storeu_pd(t, y);
    for (int j = 0; j < 8; ++j) l[j].out[pos] = RoundOne(t[j]);
  }

  // Rounds lane j into lane j's page. Eight samples at a time: their 32-bit values two vectors
  // to a register, packed to int16 (word 8 i + 4 h + (j & 3) of a holds lane j of sample
  // k = (i >> 1) + 2 h, and the same word of b sample k + 4, where i = 2 (k & 1) + (j >> 2)), then
  // put in lane order by two word permutations, four lanes of eight samples each.
  static void Store(const D* y, size_t len, const Lane* l, size_t c0) {
    alignas(64) static constexpr int16_t kOrder[2][32] = {
#define VEXA_ORDER(j, k) int16_t(((k) & 4 ? 32 : 0) + 8 * (2 * ((k) & 1) + ((j) >> 2)) + 4 * (((k) & 3) >> 1) + ((j) & 3))
#define VEXA_LANE(j) VEXA_ORDER(j, 0), VEXA_ORDER(j, 1), VEXA_ORDER(j, 2), VEXA_ORDER(j, 3), \
                     VEXA_ORDER(j, 4), VEXA_ORDER(j, 5), VEXA_ORDER(j, 6), VEXA_ORDER(j, 7)
        {VEXA_LANE(0), VEXA_LANE(1), VEXA_LANE(2), VEXA_LANE(3)},
        {VEXA_LANE(4), VEXA_LANE(5), VEXA_LANE(6), VEXA_LANE(7)},
#undef VEXA_LANE
#undef VEXA_ORDER
    };
    size_t k = 0;
    for (; k + 8 <= len; k += 8) {
      __m512i z[4];
      for (int j = 0; j < 4; ++j)
        z[j] = _mm512_inserti64x4(_mm512_castsi256_si512(RoundWide(y[k + 2 * j])), RoundWide(y[k + 2 * j + 1]), 1);
      const __m512i a = _mm512_packs_epi32(z[0], z[1]), b = _mm512_packs_epi32(z[2], z[3]);
      for (int h = 0; h < 2; ++h) {
        const __m512i q = _mm512_permutex2var_epi16(a, _mm512_load_si512(kOrder[h]), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(l[4 * h].out + c0 + k), _mm512_castsi512_si128(q));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(l[4 * h + 1].out + c0 + k), _mm512_extracti32x4_epi32(q, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(l[4 * h + 2].out + c0 + k), _mm512_extracti32x4_epi32(q, 2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(l[4 * h + 3].out + c0 + k), _mm512_extracti32x4_epi32(q, 3));
      }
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
