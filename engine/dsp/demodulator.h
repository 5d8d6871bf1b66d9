#pragma once
// Complex demodulation: per band, the instantaneous amplitude of the input within
// [centre - halfWidth, centre + halfWidth].
//
// Algorithm, per band (or per sub-band):
//   1. Mixing: z[t] = x[t] * exp(-2 pi i fc t / fs), t counted from the first sample of the
//      stream (phase continuous over all calls).
//   2. Low-pass of the complex baseband: 4th-order Butterworth (two biquads, bilinear transform)
//      with corner = the half width, run causally on real and imaginary parts (double precision).
//   3. Alignment: the output at t is taken from the filter output at t + D, D = the filter's group
//      delay at 0 Hz rounded to samples, so the envelope is not delayed. In page streaming D is
//      limited to one page (the look-ahead available); beyond the last sample of the data the
//      baseband is continued by reflection (z[T-2], z[T-3], ...).
//   4. Amplitude: a = 2 |y|, so that a sine of amplitude A at the centre frequency gives A after
//      settling (DC gain 1; the mixing halves the amplitude).
// Sub-bands (subBands k >= 2 with a combine mode): the band is split into k adjacent sub-bands of
// width 2 halfWidth / k (centres fc - halfWidth + (i + 1/2) * 2 halfWidth / k, half width
// halfWidth / k), each demodulated as above, and combined per sample:
//   Average  (mode 1):  (1/k) sum a_i
//   Integral (mode 10): sqrt(sum a_i^2), the amplitude whose power is the sum of the sub-band powers
//                       (a sine inside one sub-band gives its amplitude, as without division).
// Frequencies and the rate are in mHz. Outputs are amplitudes in the input's units.
//
// Band set-up (per band, then PrepareBand): SetParameter(band, 11 on/off | 20 rate mHz |
// 21 centre mHz | 22 half width mHz | 23 sub-band count | 24 combine mode 0/1/10, value) or
// SetBand(). PrepareBand designs the filters and returns the band value (a non-zero design key;
// 0 when the band is off or its set-up is invalid: rate <= 0, half width <= 0, or centre + half
// width at or above the Nyquist frequency). The caller hands the band value back with every
// processing call; a call whose value is non-zero and differs from the band's current key (the
// band was changed after the caller's set-up) is refused with -1. Value 0 skips the check.
//
// Streaming pages (two pages in, one page out):
//   Process(mode, band, twoPages, n, value): twoPages holds 2n samples, the page to output
//   followed by the next page (look-ahead). Mode 1 (start of data) resets the band and takes only
//   the second half as the first page of data: nothing is output (returns 0). Mode 2 consumes the
//   second half and outputs the n samples of the first half (returns n); mode 2 on a band that has
//   not been started acts as mode 1 (its first half is not data). The first half is not read in
//   mode 2: the object keeps what it needs of the previous page.
//   Finish(band): end of data: outputs the page still held as look-ahead (returns n, or 0 when
//   nothing is held) and stops the stream; a later Process needs mode 1 again.
//   A mode-2 call with another n than the stream's first page restarts the stream (as mode 1).
//   Output(band) then holds the returned samples (valid until the next call for that band).
// One block: ProcessBlock(band, input, n, value) demodulates n samples on their own and outputs n
// samples (returns n). Streaming a series page by page (mode 1, mode 2 ..., Finish) gives the
// same output as ProcessBlock on the whole series when D fits in one page.
#include <cstdint>
#include <vector>

#include "engine/dsp/iir.h"

namespace vexa::dsp {

enum class SubBandCombine : int32_t { None = 0, Average = 1, Integral = 10 };

inline constexpr int kDemodParamEnable = 11;
inline constexpr int kDemodParamRate = 20;       // mHz
inline constexpr int kDemodParamCentre = 21;     // mHz
inline constexpr int kDemodParamHalfWidth = 22;  // mHz
inline constexpr int kDemodParamSubBands = 23;
inline constexpr int kDemodParamCombine = 24;    // 0, 1 average, 10 integral

inline constexpr int kDemodFilterOrder = 4;
inline constexpr int kDemodMaxSubBands = 64;

struct DemodBandSetup {
  bool enabled = false;
  int64_t rateMilliHz = 0;
  int32_t centreMilliHz = 0;
  int32_t halfWidthMilliHz = 0;
  int32_t subBands = 0;  // used when >= 2 and combine != None
  SubBandCombine combine = SubBandCombine::None;
};

class Demodulator {
 public:
  // bands: number of bands the object holds (8 for channel demodulation, 2 for LF/HF).
  explicit Demodulator(int bands = 8);

  int Bands() const { return static_cast<int>(bands_.size()); }

  // Stores a parameter; takes effect at PrepareBand. False for an unknown band or parameter.
  bool SetParameter(int band, int parameter, int64_t value);
  bool SetBand(int band, const DemodBandSetup& setup);
  const DemodBandSetup* Setup(int band) const;

  // Designs the band (and its sub-bands) and resets its stream; returns the band value (see above).
  int32_t PrepareBand(int band);
  int32_t BandValue(int band) const;

  // Returns > 0 (samples output), 0 (nothing output) or -1 (refused: unknown, off or invalid band,
  // n < 1, null input, or a stale band value).
  int Process(int mode, int band, const float* twoPages, int n, int32_t bandValue);
  int Finish(int band);
  int ProcessBlock(int band, const float* input, int n, int32_t bandValue);

  // Samples of the last call that returned > 0.
  const std::vector<float>& Output(int band) const;

  // Alignment delay D of the band's (first sub-band's) filter in samples, before the page limit.
  int AlignmentDelay(int band) const;

 private:
  struct Path {  // one demodulation path (the band, or one sub-band)
    double freqRatio = 0;  // centre / rate
    uint32_t step = 0;     // centre / rate = step / Band::cycle (when the band has a cycle)
    uint32_t phase = 0;    // step * t modulo the cycle, t the stream's sample
    std::vector<Biquad> lowPass;
    std::vector<double> state;  // per low-pass section: s1 of both parts, then s2 of both parts
    std::vector<double> tailRe, tailIm;  // last mixed samples, for reflection at the end of data
  };
  struct Band {
    DemodBandSetup setup;
    int32_t key = 0;
    std::vector<Path> paths;
    std::vector<double> lowPassPairs;  // per section b0, b1, b2, a1, a2, each twice (both parts)
    // Mixing phase: with an integer cycle (every path's centre / rate = step / cycle, cycle < 2^31)
    // the phase of sample t is (step t mod cycle) / cycle of a turn, exactly; its cosine and sine
    // are the product of two table entries (the phase's high and low bits). Without (cycle 0) the
    // phase is computed from freqRatio and the library's cosine and sine.
    uint32_t cycle = 0;
    int lowBits = 0;
    std::vector<double> highTurn, lowTurn;  // (cos, sin) pairs of h 2^lowBits / cycle and l / cycle
    int delay = 0;          // D before the page limit
    int useDelay = 0;       // D of the current stream
    bool running = false;
    int64_t t = 0;          // samples fed since the start of the stream
    int pageLength = 0;
    std::vector<float> amp; // combined causal amplitudes from index ampBase on
    int64_t ampBase = 0;
    std::vector<float> out;
  };
  Band* Find(int band);
  const Band* Find(int band) const;
  static void SetUpCycle(Band& b, int k);
  static void StartStream(Band& b, int pageLength, int useDelay);
  static void Feed(Band& b, const float* x, int n);
  static void FeedReflected(Band& b, int count);
  static void Push(Band& b, const double* yRe, const double* yIm);
  static void Emit(Band& b, int64_t first, int n);

  std::vector<Band> bands_;
  int32_t nextKey_ = 1;
};

}  // namespace vexa::dsp
