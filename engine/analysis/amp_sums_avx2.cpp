// AVX2 loops of the Amp sums: sixteen samples a step. Nothing of the standard library is
// compiled with AVX here (only plain code after the target switch), so the linker can never
// take an AVX copy of a shared inline function for a processor without AVX.
#include <cstddef>
#include <cstdint>

#if (defined(__i386__) || defined(__x86_64__)) && (defined(__GNUC__) || defined(__clang__))
#define VEXA_AMP_HAVE_AVX2 1
#include <immintrin.h>
#endif

#include "engine/analysis/amp_sums.h"

namespace vexa::amp_detail {

#ifdef VEXA_AMP_HAVE_AVX2

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

// The 32-bit Windows ABI promises only a 4-byte aligned stack: realigned here for the spills.
#if defined(__i386__)
__attribute__((force_align_arg_pointer))
#endif
void ChunkAvx2(const int16_t* f, const int16_t* e, size_t n, ChunkSums& s) {
  const size_t end = n / 16 * 16;
  int32_t lo = s.lo, hi = s.hi, sum = 0, absSum = 0, envSum = 0;
  if (end) {
    // Two passes, as the SSE2 loops: minimum, maximum and sum; then magnitudes (x times its
    // sign, 32768 for INT16_MIN) and the envelope. The second reads f from the first-level cache.
    const __m256i ones = _mm256_set1_epi16(1);
    __m256i vlo = _mm256_set1_epi16(int16_t(lo)), vhi = _mm256_set1_epi16(int16_t(hi));
    __m256i vs = _mm256_setzero_si256();
    for (size_t i = 0; i < end; i += 16) {
      const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(f + i));
      vlo = _mm256_min_epi16(vlo, x);
      vhi = _mm256_max_epi16(vhi, x);
      vs = _mm256_add_epi32(vs, _mm256_madd_epi16(x, ones));
    }
    __m256i va = _mm256_setzero_si256(), ve = va;
    for (size_t i = 0; i < end; i += 16) {
      const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(f + i));
      va = _mm256_add_epi32(va, _mm256_madd_epi16(x, _mm256_or_si256(_mm256_srai_epi16(x, 15), ones)));
      ve = _mm256_add_epi32(ve, _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(e + i)), ones));
    }
    // Both halves folded into one 128-bit vector, then the lanes one by one.
    const __m128i l8 = _mm_min_epi16(_mm256_castsi256_si128(vlo), _mm256_extracti128_si256(vlo, 1));
    const __m128i h8 = _mm_max_epi16(_mm256_castsi256_si128(vhi), _mm256_extracti128_si256(vhi, 1));
    const __m128i s4 = _mm_add_epi32(_mm256_castsi256_si128(vs), _mm256_extracti128_si256(vs, 1));
    const __m128i a4 = _mm_add_epi32(_mm256_castsi256_si128(va), _mm256_extracti128_si256(va, 1));
    const __m128i e4 = _mm_add_epi32(_mm256_castsi256_si128(ve), _mm256_extracti128_si256(ve, 1));
    int16_t l16[8], h16[8];
    int32_t ss[4], aa[4], ee[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(l16), l8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h16), h8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ss), s4);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(aa), a4);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ee), e4);
    for (int j = 0; j < 8; ++j) {
      lo = l16[j] < lo ? l16[j] : lo;
      hi = h16[j] > hi ? h16[j] : hi;
    }
    for (int j = 0; j < 4; ++j) {
      sum += ss[j];
      absSum += aa[j];
      envSum += ee[j];
    }
  }
  for (size_t i = end; i < n; ++i) {
    const int32_t x = f[i];
    lo = x < lo ? x : lo;
    hi = x > hi ? x : hi;
    sum += x;
    absSum += x < 0 ? -x : x;
    envSum += e[i];
  }
  s.lo = lo;
  s.hi = hi;
  s.sum = sum;
  s.absSum = absSum;
  s.envSum = envSum;
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else  // no AVX2 on this processor family: never selected (Cpu().avx2 is false)

void ChunkAvx2(const int16_t* f, const int16_t* e, size_t n, ChunkSums& s) {
  s.sum = s.absSum = s.envSum = 0;
  for (size_t i = 0; i < n; ++i) {
    const int32_t x = f[i];
    s.lo = x < s.lo ? x : s.lo;
    s.hi = x > s.hi ? x : s.hi;
    s.sum += x;
    s.absSum += x < 0 ? -x : x;
    s.envSum += e[i];
  }
}

#endif

}  // namespace vexa::amp_detail
