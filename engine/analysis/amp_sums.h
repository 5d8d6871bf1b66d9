#pragma once
// Integer sums of the Amp epochs: minimum, maximum, sum and sum of magnitudes of the filtered
// samples and the sum of the envelope samples. Exact, so every instruction set gives the same.
#include <cstddef>
#include <cstdint>

namespace vexa {

struct AmpSumsResult {
  int32_t lo = 0, hi = 0;
  int64_t sum = 0, absSum = 0, envSum = 0;
};

// Over f[0, n) and e[0, n), n > 0. avx2 takes the AVX2 loops (only where Cpu().avx2),
// else SSE2 where the build has it, else plain loops.
AmpSumsResult AmpSums(const int16_t* f, const int16_t* e, size_t n, bool avx2);

namespace amp_detail {

// At most this many samples per chunk: each 32-bit partial sum then stays within +/-2^30.
inline constexpr size_t kChunk = 32768;

// One chunk (n <= kChunk) as AmpSums does it: lo and hi come in as the extremes so far, the
// sums are of the chunk alone (32 bits).
struct ChunkSums {
  int32_t lo, hi, sum, absSum, envSum;
};
void ChunkAvx2(const int16_t* f, const int16_t* e, size_t n, ChunkSums& s);

}  // namespace amp_detail

}  // namespace vexa
