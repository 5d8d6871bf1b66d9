#pragma once
// Per-epoch features of amplitude (Amp) and spectral (Freq) traces, the raw-count rejection and
// the Mean/Thin reduction shared with the series-based detectors.
#include <cstddef>
#include <cstdint>

#include "engine/model/trace_run.h"
#include "engine/analysis/trend_store.h"

namespace vexa {

struct PluginState;
struct TraceCondition;
struct GlobalConditions;

// Rejection limits of one trace in raw counts (computed per page from its conditions).
struct RejectionLimits {
  uint16_t mode = 0;     // 0 off, 1 level, 2 peak-to-peak
  int64_t lowRaw = 0, highRaw = 0, ppRaw = 0;
};

// Level mode: lowRaw = (rejLevelMin - 10 physOffset) calRaw / (10 calPhys) + rawZero, highRaw
// likewise; P-P mode: ppRaw = calRaw rejPP / (10 calPhys); integer, truncating toward zero.
// A calibration with calPhys == 0 cannot convert the limits: rejection is then off.
RejectionLimits RawRejectionLimits(const TraceCondition& c, const Calibration& cal);

// 0 accepted, 1 minimum below lowRaw, 2 maximum above highRaw (wins over 1), 3 span above ppRaw.
int32_t RejectionCode(const int16_t* raw, size_t n, const RejectionLimits& limits);

// Mean/Thin reduction of a series (sampleMode 0: mean, else the first element); 0 for no samples.
double ReduceSeries(const float* v, size_t n, uint16_t sampleMode);

// Creates the trace's spectrum object for the global FFT settings and the trace's analysis rate.
// An unsupported fftPoints leaves the trace without one (its spectral slots stay 0).
void PrepareFft(TraceRun& r, const GlobalConditions& g);

// One page's epochs of one trace. raw, filtered and envelope hold the page; epoch j reads samples
// j * samplesPerEpoch .. (j + 1) * samplesPerEpoch - 1 of each. Records are those of epochs
// firstEpoch .. firstEpoch + epochs - 1 of trace `trace`; epochs outside the store are skipped.
struct PageWork {
  const int16_t* raw = nullptr;
  const int16_t* filtered = nullptr;
  const int16_t* envelope = nullptr;
  size_t samples = 0;           // samples in each buffer
  int32_t samplesPerEpoch = 0;
  int32_t firstEpoch = 0;
  int32_t epochs = 0;           // already limited to what the buffers hold
  RejectionLimits limits;
};
void AmpEpochs(PluginState& s, int trace, const PageWork& w);
void FreqEpochs(PluginState& s, int trace, const PageWork& w);


}  // namespace vexa
