#pragma once
// Kernel of RealFft, written once over a small vector interface and compiled into one
// translation unit per instruction set (fft.cpp: SSE2, fft_avx2.cpp: AVX2 + FMA). Only plain
// pointers cross between them: no standard-library inline code is compiled with AVX enabled, so
// the linker can never pick an AVX copy of a shared function for a machine without AVX.
//
// Transform of N = 2m real samples:
//   1. z[j] = x[2j] + i x[2j+1] is loaded in bit-reversed order, the first two radix-2 stages
//      (twiddles 1 and -i) done on the way;
//   2. radix-4 decimation-in-time passes on split real and imaginary arrays (quarter span h =
//      4, 16, 64, ...; one radix-2 pass closes an odd number of stages);
//   3. the half spectrum is recovered from the even/odd split, two bins k and m - k per pair
//      of Z[k], Z[m - k], either as complex bins or directly as one-sided powers.
#include <cstddef>
#include <cstdint>

// The 32-bit Windows ABI promises only 4-byte stack alignment: the entry points realign the stack
// themselves so that vector spills inside the kernel are aligned whoever calls.
#if defined(__i386__) && (defined(__GNUC__) || defined(__clang__))
#define VEXA_FFT_ENTRY __attribute__((force_align_arg_pointer))
#else
#define VEXA_FFT_ENTRY
#endif

namespace vexa::dsp::fft_detail {

// Tables of one length, made by RealFft (arrays 32-byte aligned).
struct Plan {
  size_t m = 0;                     // complex length N / 2
  const uint32_t* order = nullptr;  // m/4 entries: q bit-reversed over log2(m/4) bits (m >= 4)
  const double* twiddles = nullptr; // per pass, in groups of 4: radix-4 w^2, w, w^3 (re, im), radix-2 w
  const double* splitRe = nullptr;  // cos(-2 pi k / N), k = 0..m/2
  const double* splitIm = nullptr;  // sin(-2 pi k / N)
  double* re = nullptr;             // work arrays of m values
  double* im = nullptr;
};

// out: 2 (m + 1) doubles (bins 0..m as re, im).
VEXA_FFT_ENTRY void ForwardSse2(const Plan& p, const double* in, double* out);
VEXA_FFT_ENTRY void ForwardAvx2(const Plan& p, const double* in, double* out);
// power[k] = scale * c_k * |X[k]|^2 for k = 0..m, c_k = 1 at 0 and m, else 2; acc[k] += power[k]
// (add) or acc[k] = power[k] (!add) when acc is not null.
VEXA_FFT_ENTRY void PowerSse2(const Plan& p, const double* in, double scale, double* power, double* acc, bool add);
VEXA_FFT_ENTRY void PowerAvx2(const Plan& p, const double* in, double scale, double* power, double* acc, bool add);

// out[i] = (s[i] - mean) * scale * window[i], i < count: the transform's input from int16 samples.
void WindowInt16Avx2(const int16_t* s, int count, double mean, double scale, const double* window, double* out);

}  // namespace vexa::dsp::fft_detail
