#pragma once
// Filter stages of several channels side by side in SIMD lanes, for FilterBank::RunJobs. Each lane
// is one channel's section with its own coefficients and state; per lane the operations and their
// order are those of the single-channel path in filter_bank.cpp, so the outputs are the same bit
// for bit.
#include <cstddef>
#include <cstdint>

// The four-lane (AVX) kernels exist where the compiler can build them for a chosen function.
#if (defined(__i386__) || defined(__x86_64__)) && (defined(__GNUC__) || defined(__clang__))
#define VEXA_LANES_AVX 1
#endif

namespace vexa::dsp::lanes {

// One lane: a first-order section (b2 = a2 = 0, s2 = 0) or a second-order one, its state and page.
struct Lane {
  double b0, b1, b2, a1, a2;
  double* s1;
  double* s2;
  const int16_t* in;
  int16_t* out;
};

enum class Form { FirstOrder, SecondOrder };

// Instruction sets of the lane kernels: SSE2 (2 lanes per vector, every build), AVX (4 lanes) and
// AVX-512 (8 lanes), each used when the processor and the system support it.
enum class Isa { Sse2, Avx, Avx512 };
bool AvxAvailable();
bool Avx512Available();  // AVX-512 F, VL, BW and DQ
// Lanes per vector of an instruction set.
constexpr size_t LanesOf(Isa isa) { return isa == Isa::Avx512 ? 8 : isa == Isa::Avx ? 4 : 2; }

// Runs `count` lanes (a multiple of LanesOf(isa)) over n samples each; magnitude: the input is
// |in| with INT16_MIN as INT16_MAX. Isa::Avx only when AvxAvailable(), Isa::Avx512 only when
// Avx512Available().
void Run(Isa isa, Form form, bool magnitude, const Lane* lanes, size_t count, size_t n);

// Both band stages of `count` lanes (a multiple of LanesOf(isa)): lane j of hp a first-order
// section on lane j's in, lane j of lp a second-order section on its output, rounded to int16,
// into lp's out. The same outputs and states as Run over hp (into a page) and then over lp.
void RunBand(Isa isa, const Lane* hp, const Lane* lp, size_t count, size_t n);

// The AVX kernels (their own translation unit, compiled for AVX).
void RunAvx(Form form, bool magnitude, const Lane* lanes, size_t count, size_t n);
void RunBandAvx(const Lane* hp, const Lane* lp, size_t count, size_t n);
// The AVX-512 kernels (their own translation unit).
void RunAvx512(Form form, bool magnitude, const Lane* lanes, size_t count, size_t n);
void RunBandAvx512(const Lane* hp, const Lane* lp, size_t count, size_t n);

}  // namespace vexa::dsp::lanes
