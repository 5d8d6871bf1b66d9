#pragma once
// Heart-rate detection: decimation, adaptive level learning, the R-wave state machine, the
// per-epoch heart-rate values and the end-of-run cleaning of the trend.
//
// This header also holds the pieces the respiration and pulse detectors share with it: the
// view of one trace's epoch records, one page of input and the level selection over the
// 2-second (5-second for respiration) level blocks (LevelRings in model/detector_state.h).
//
// Run-control entry points:
//   PrepareRun    -> HrReset(det, cond, channelRate, signalType) per HR / HR(CDM) trace, and
//                    HrResetShared(shared) once (the latest heart rate of all traces).
//   AnalysePage   -> HrPage(...) per HR trace and page (writes slots 0, 8 to 13).
//                    HR(CDM) runs HrStep itself over K = channelRate / 10 samples per 10-Hz
//                    value (set det.k after HrReset) and reads rrOut (ms).
//   FinishRun     -> RemoveHrSpikes, then HrSmoothTrend, per HR trace with a channel.
//   Trend file load -> HrSmoothTrend.
#include <cstdint>
#include <cstring>

#include "engine/model/calibration.h"
#include "engine/model/conditions.h"
#include "engine/model/state_groups.h"
#include "engine/model/detector_state.h"

namespace vexa {

// ---------------------------------------------------------------- shared pieces

// The epoch records of one trace inside the trend store: record of epoch e is at
// base + e * strideBytes (strideBytes = traceCount * 128); `capacity` epochs are addressable.
// Slot 0 is an int32 code, slots 1 to 31 are floats.
struct TraceEpochs {
  uint8_t* base = nullptr;
  int32_t strideBytes = 128;
  int32_t capacity = 0;

  bool Has(int32_t e) const { return base && e >= 0 && e < capacity; }
  float Get(int32_t e, int slot) const {
    float v = 0.0f;
    if (Has(e)) std::memcpy(&v, base + size_t(e) * size_t(strideBytes) + size_t(slot) * 4, 4);
    return v;
  }
  void Set(int32_t e, int slot, float v) const {
    if (Has(e)) std::memcpy(base + size_t(e) * size_t(strideBytes) + size_t(slot) * 4, &v, 4);
  }
  int32_t Code(int32_t e) const {
    int32_t v = 0;
    if (Has(e)) std::memcpy(&v, base + size_t(e) * size_t(strideBytes), 4);
    return v;
  }
  void SetCode(int32_t e, int32_t v) const {
    if (Has(e)) std::memcpy(base + size_t(e) * size_t(strideBytes), &v, 4);
  }
};

// One page of one trace as the run control hands it over.
struct PageInput {
  const int16_t* filtered = nullptr;  // band-filtered page samples at the channel rate
  int32_t count = 0;                  // samples in `filtered`
  int32_t pageSeconds = 0;
  int32_t analysisUnitMs = 5000;
  bool firstPage = false;             // firstPageFlag of the run
  int32_t startEpoch = 0;             // epoch of the page's first sample
  int32_t epochs = 0;                 // epochs of the page
};

constexpr int kMaxSeriesPerEpoch = 5000;


// Selection statistics over the filled ring entries of one quantity q (per entry):
// m = sum(q) / filled, sd from sum((q - m)^2) / filled; entries with
// m - k * sd <= q <= m + k * sd are selected.
struct LevelSelection {
  int32_t count = 0;
  int64_t sumQ = 0;
  int64_t sumMean = 0;
  int64_t sumMin = 0;
};
LevelSelection SelectLevels(const LevelRings& r, const int32_t* q, int32_t sdFactor);

// Adds x[0..n) times pol to the block being filled, which has begun (blockCount > 0) and does not
// complete with them (blockCount + n < blockLength): what Add does for each of them.
void AddLevelsInside(LevelRings& r, const int16_t* x, int32_t n, int32_t pol);

// LevelRings::Add with the common case, a value inside a block that is neither its first nor its
// last, done inline (the detectors add every sample).
inline bool AddLevel(LevelRings& r, int32_t v) {
  if (r.blockCount > 0 && r.blockCount + 1 < r.blockLength) {
    r.blockMin = v < r.blockMin ? v : r.blockMin;
    r.blockMax = v > r.blockMax ? v : r.blockMax;
    r.blockSum += v;
    ++r.blockCount;
    return false;
  }
  return r.Add(v);
}

// Integer square root of the variance as the detectors use it: 0 below 1, else trunc(sqrt).
int32_t LevelSd(int64_t variance);

// Rejection code of a series whose limits are given in raw units of the series
// (0 accepted, 1 below the low level, 2 above the high level, 3 peak-to-peak too large).
// The limits are the trace's raw rejection limits held in 32 bits.
struct SeriesLimits {
  uint16_t rejMode = 0;
  int32_t lowRaw = 0, highRaw = 0, ppRaw = 0;
};
SeriesLimits SeriesRejectionLimits(const TraceCondition& cond, const Calibration& cal);
int32_t SeriesRejection(const SeriesLimits& lim, int32_t minimum, int32_t maximum);

// Spike removal over a trend series: excursions beyond `limit` shorter than `window` values
// are replaced by the level before them (all comparisons strict).
void RemoveSpikes(float* a, int32_t n, float limit, int32_t window);

// ---------------------------------------------------------------- heart rate


// HR analysis rate for a channel rate: c/10, c/8 or c/5 when c is a multiple, else c.
int32_t HrAnalysisRate(int32_t channelRate);

void HrResetShared(HrShared& shared);
void HrReset(HrDetector& d, const HrCondition& cond, int32_t channelRate, int32_t signalType);

// Level learning and beat detection over `count` filtered samples.
void LearnLevel(HrDetector& d, const int16_t* x, int32_t count);
void DetectBeats(HrDetector& d, HrShared& shared, const int16_t* x, int32_t count);
// LearnLevel then DetectBeats over the same samples (one series value).
inline void HrStep(HrDetector& d, HrShared& shared, const int16_t* x, int32_t count) {
  LearnLevel(d, x, count);
  DetectBeats(d, shared, x, count);
}
// HrStep over `steps` consecutive runs of k samples from x; hr[s] and rr[s] (each when not null)
// receive hrOut and rrOut after run s.
void HrSteps(HrDetector& d, HrShared& shared, const int16_t* x, int32_t steps, int32_t k, int32_t* hr,
             int32_t* rr);

// Epoch values of one page of an HR trace (slots 0, 8 to 13). `cal` is the trace's HR
// calibration (calPhys 10, calRaw 1000, offsets 0) used for the rejection limits.
void HrPage(HrDetector& d, HrShared& shared, const TraceCondition& cond, const Calibration& cal,
            const PageInput& page, const TraceEpochs& out);

// End of run (only when epochCapacity >= 10): spikes of slot 8 removed, written to slots 8, 9.
void RemoveHrSpikes(const TraceEpochs& ep, int32_t analysedEpochEnd, int32_t analysisUnitMs);
// Slot 8 and 9 = slot 8; slot 13 = centred moving average of slot 8 over
// pulseMAvgTimeMs / analysisUnitMs epochs (the pulse section's MAvgTime).
void HrSmoothTrend(const TraceEpochs& ep, int32_t analysedEpochEnd, int32_t analysisUnitMs,
                   int32_t pulseMAvgTimeMs);

// Centred moving average of one slot into another over `window` epochs.
void SmoothSlot(const TraceEpochs& ep, int32_t n, int srcSlot, int dstSlot, int32_t window);

}  // namespace vexa
