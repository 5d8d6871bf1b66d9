#include "engine/analysis/amp_sums.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vexa {

// Integer sums are exact. They run in 32 bits over chunks of at most 32768 samples (each
// partial sum stays within +/-2^30) and the chunks add up in 64 bits. With SSE2 eight samples at
// a time: 16-bit minimum and maximum, and pairwise products with +/-1 (pmaddwd) for the sums, the
// magnitude as x times its sign (32768 for INT16_MIN, exact in the 32-bit product). Two passes over
// each chunk (minimum, maximum and sum; then magnitudes and the envelope): one pass with five
// accumulators does not fit the eight vector registers of the 32-bit build, which then keeps two
// of them on the stack and waits on a store and a load every eight samples.
AmpSumsResult AmpSums(const int16_t* f, const int16_t* e, size_t n, bool avx2) {
  AmpSumsResult r;
  int32_t lo = f[0], hi = f[0];
  int64_t sum = 0, absSum = 0, envSum = 0;
  for (size_t c0 = 0; c0 < n; c0 += amp_detail::kChunk) {
    const size_t c1 = std::min(n, c0 + amp_detail::kChunk);
    if (avx2) {
      amp_detail::ChunkSums c{lo, hi, 0, 0, 0};
      amp_detail::ChunkAvx2(f + c0, e + c0, c1 - c0, c);
      lo = c.lo;
      hi = c.hi;
      sum += c.sum;
      absSum += c.absSum;
      envSum += c.envSum;
      continue;
    }
    int32_t s32 = 0, a32 = 0, e32 = 0, lo32 = lo, hi32 = hi;
    size_t i = c0;
#if defined(__SSE2__)
    if (c1 - c0 >= 8) {
      const __m128i ones = _mm_set1_epi16(1);
      __m128i vlo = _mm_set1_epi16(int16_t(lo32)), vhi = _mm_set1_epi16(int16_t(hi32));
      __m128i vs = _mm_setzero_si128(), va = vs, ve = vs;
      const size_t end = c0 + (c1 - c0) / 8 * 8;
      for (i = c0; i < end; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + i));
        vlo = _mm_min_epi16(vlo, x);
        vhi = _mm_max_epi16(vhi, x);
        vs = _mm_add_epi32(vs, _mm_madd_epi16(x, ones));
      }
      for (i = c0; i < end; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + i));
        va = _mm_add_epi32(va, _mm_madd_epi16(x, _mm_or_si128(_mm_srai_epi16(x, 15), ones)));
        ve = _mm_add_epi32(ve, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(e + i)), ones));
      }
      alignas(16) int16_t l16[8], h16[8];
      alignas(16) int32_t s4[4], a4[4], e4[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(l16), vlo);
      _mm_store_si128(reinterpret_cast<__m128i*>(h16), vhi);
      _mm_store_si128(reinterpret_cast<__m128i*>(s4), vs);
      _mm_store_si128(reinterpret_cast<__m128i*>(a4), va);
      _mm_store_si128(reinterpret_cast<__m128i*>(e4), ve);
      for (int j = 0; j < 8; ++j) {
        lo32 = std::min<int32_t>(lo32, l16[j]);
        hi32 = std::max<int32_t>(hi32, h16[j]);
      }
      for (int j = 0; j < 4; ++j) {
        s32 += s4[j];
        a32 += a4[j];
        e32 += e4[j];
      }
    }
#endif
    for (; i < c1; ++i) {
      const int32_t x = f[i];
      lo32 = std::min(lo32, x);
      hi32 = std::max(hi32, x);
      s32 += x;
      a32 += x < 0 ? -x : x;
      e32 += e[i];
    }
    lo = lo32;
    hi = hi32;
    sum += s32;
    absSum += a32;
    envSum += e32;
  }
  r.lo = lo;
  r.hi = hi;
  r.sum = sum;
  r.absSum = absSum;
  r.envSum = envSum;
  return r;
}

}  // namespace vexa
