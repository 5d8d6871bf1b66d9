#pragma once
// Per-channel filter banks used on every analysed page.
//
// FilterBank (band filtering): per channel a switchable high-pass stage and a switchable
// low-pass stage.
//   - high-pass: 1st-order Butterworth (bilinear transform of an RC high-pass, i.e. the
//     time-constant form of an EEG low-cut), corner = parameter 21 in 0.01 Hz;
//   - low-pass:  2nd-order Butterworth (one biquad), corner = parameter 22 in 0.01 Hz.
//   Parameter 10 is the channel's sampling rate in Hz.
// EnvelopeBank (envelope smoothing of |filtered|): per channel one 1st-order Butterworth
//   low-pass (bilinear RC), corner = parameter 22 in 0.001 Hz, so that the value
//   EnvelopeCornerFromTimeConstant(tcMs) = trunc(1000 / (tcMs * 0.001 * 2 pi)) gives the RC corner
//   1 / (2 pi tc) of the integration time constant. Parameter 10 is the sampling rate in Hz.
//
// A stage whose corner is 0, negative, at or above the Nyquist frequency, or whose rate is not
// positive, copies its input. Filter states are kept per channel in double precision between
// pages, so filtering a recording page by page equals filtering it in one pass. int16 outputs
// are rounded to nearest and saturated to the int16 range. Input and output may be the same
// buffer. Channel indexes outside [0, channels) are ignored (the output is a copy of the input).
//
// Typical use: Configure(traceCount); per channel SetParameter(ch, 10, rate), (ch, 21, lff),
// (ch, 22, hff); Apply(); then per page HighPass(ch, lff != 0, ...) and LowPass(ch, hff != 0, ...).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/dsp/iir.h"

namespace vexa::dsp {

class FilterBank;

// One stage of one bank channel over one page, for FilterBank::RunJobs.
struct StageJob {
  FilterBank* bank = nullptr;
  int channel = 0;
  bool highPass = false;   // the high-pass stage, else the low-pass stage
  bool magnitude = false;  // filters |in| (INT16_MIN counts as INT16_MAX) instead of in
  const int16_t* in = nullptr;
  int16_t* out = nullptr;
};

// Both stages of one band-bank channel over one page, for FilterBank::RunBandJobs.
struct BandJob {
  FilterBank* bank = nullptr;
  int channel = 0;
  const int16_t* in = nullptr;
  int16_t* out = nullptr;
};

inline constexpr int kFilterParamRate = 10;      // sampling rate, Hz
inline constexpr int kFilterParamHighPass = 21;  // high-pass corner, 0.01 Hz (band bank)
inline constexpr int kFilterParamLowPass = 22;   // low-pass corner: 0.01 Hz (band bank), 0.001 Hz (envelope bank)

inline constexpr int kBandHighPassOrder = 1;
inline constexpr int kBandLowPassOrder = 2;
inline constexpr int kEnvelopeOrder = 1;

class FilterBank {
 public:
  FilterBank() = default;

  // Sets the number of channels; all parameters return to 0 (stages copy) and states are cleared.
  void Configure(int channels);
  int Channels() const { return static_cast<int>(channels_.size()); }

  // Stores a parameter (10, 21, 22) for a channel; takes effect at Apply(). Returns false for an
  // unknown parameter or channel.
  bool SetParameter(int channel, int parameter, int32_t value);
  int32_t Parameter(int channel, int parameter) const;

  // Designs every channel's stages from its parameters and clears all filter states.
  void Apply();
  // Clears the filter states (all channels, or one) without redesigning.
  void Reset();
  void Reset(int channel);

  // High-pass stage of a channel. on = false copies the input (the state is left untouched).
  void HighPass(int channel, bool on, const int16_t* in, int16_t* out, size_t n);
  void HighPass(int channel, bool on, const float* in, float* out, size_t n);
  // Low-pass stage of a channel.
  void LowPass(int channel, bool on, const int16_t* in, int16_t* out, size_t n);
  void LowPass(int channel, bool on, const float* in, float* out, size_t n);

  // Runs every job over n samples with the outputs and states that HighPass or LowPass(channel,
  // true, in, out, n) give job by job (on |in| for magnitude jobs). Jobs whose stages have the
  // same form run side by side in SIMD lanes (two or four per vector), each lane with its own
  // coefficients and state and the same operations in the same order as the single-channel
  // path, so the results are bit for bit the same. A job's out may be its own in; jobs must not
  // share any other buffer, nor a stage.
  // LaneIsa::Sse2 keeps to two lanes per vector, Avx to at most four; Best takes eight (AVX-512)
  // or four (AVX) where the processor has them.
  enum class LaneIsa { Best, Sse2, Avx };
  static void RunJobs(const StageJob* jobs, size_t count, size_t n, LaneIsa isa = LaneIsa::Best);
  // Runs every job's high-pass and then its low-pass over n samples, with the outputs and states
  // of HighPass(channel, true, in, out, n) followed by LowPass(channel, true, out, out, n).
  // Channels whose stages are a first-order high-pass and a second-order low-pass run both in one
  // pass over the page, a chunk at a time, in SIMD lanes: the high-pass outputs, rounded to int16
  // as the stage alone rounds them, stay in the chunk buffer for the low-pass instead of going
  // through the page. The other jobs run as RunJobs runs them. Buffers as for RunJobs.
  static void RunBandJobs(const BandJob* jobs, size_t count, size_t n, LaneIsa isa = LaneIsa::Best);
  // Lanes per vector that RunJobs and RunBandJobs run with the given choice on this processor.
  static int LanesPerVector(LaneIsa isa);

  // True when the channel's stage was designed (valid corner and rate).
  bool HighPassActive(int channel) const;
  bool LowPassActive(int channel) const;

 protected:
  struct Stage {
    std::vector<Biquad> sections;
    std::vector<BiquadState> states;
  };
  struct Channel {
    int32_t rate = 0, highPass = 0, lowPass = 0;
    Stage hp, lp;
  };
  // Corner units of parameter 22 relative to Hz (0.01 for the band bank, 0.001 for the envelope bank).
  FilterBank(double lowPassUnitHz, int lowPassOrder) : lowPassUnitHz_(lowPassUnitHz), lowPassOrder_(lowPassOrder) {}
  Channel* Find(int channel);
  const Channel* Find(int channel) const;

  std::vector<Channel> channels_;
  double lowPassUnitHz_ = 0.01;
  int lowPassOrder_ = kBandLowPassOrder;
};

// Low-pass smoothing bank for envelopes; only LowPass() and parameters 10 and 22 are meaningful.
class EnvelopeBank : public FilterBank {
 public:
  EnvelopeBank() : FilterBank(0.001, kEnvelopeOrder) {}
};

// Parameter-22 value of the envelope bank for an integration time constant in ms:
// trunc(1000 / (tcMs * 0.001 * 6.283185308)); 0 (stage off) for tcMs <= 0.
int32_t EnvelopeCornerFromTimeConstant(int32_t tcMs);

}  // namespace vexa::dsp
