#pragma once
// Pulse-wave analysis: per-sample beat detection with a 3-second ring, per-epoch beat
// amplitude, top and base; for PulseEx at the end of a run the amplitude trend is cleaned and
// smoothed, pulse drops are detected, tagged with the sleep stage and related to the host's
// respiration and arousal events.
//
// Run-control entry points:
//   PrepareRun  -> PulseReset(det, cond, npv, channelRate) per Pulse / PulseEx trace;
//                  PulseExPrepare(data, recordSeconds, analysisUnitMs) per PulseEx trace.
//   AnalysePage -> PulsePage(...) per Pulse / PulseEx trace and page (slots 8, 10 to 13).
//   FinishRun   -> ImportStages once (when the host gave a hypnogram), then per PulseEx trace:
//                  RemovePulseSpikes, PulseSmoothTrend, DetectDrops, TagDropStages,
//                  AssociateRespEvents, AssociateArousals.
//   Pulse editor -> DetectDrops, TagDropStages and the two associations again.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/analysis/hr.h"

namespace vexa {


// `npv` gives the size of the level ring.
void PulseReset(PulseDetector& d, const PulseCondition& cond, const NpvCondition& npv, int32_t channelRate);
void PulseLearnLevel(PulseDetector& d, const int16_t* x, int32_t count);
void DetectPulse(PulseDetector& d, const int16_t* x, int32_t count);

// Receives the per-page diagnostic line; may be empty.
using DiagnosticOutput = std::function<void(const char* line)>;

// Epoch values of one page (slot 10 amplitude, 12 top, 11 base, 8 = 13 = top - base).
void PulsePage(PulseDetector& d, const TraceCondition& cond, const Calibration& cal, const PageInput& page,
               const TraceEpochs& out, const DiagnosticOutput& diag = {});


// Sets up the drop data; the table itself exists only when analysisUnitMs <= 500.
void PulseExPrepare(PulseExData& data, int32_t recordSeconds, int32_t analysisUnitMs);


// What the plug-in reads from the host's hypnogram object (libhypno ordinals 4, 12, 16).
class HypnogramSource {
 public:
  virtual ~HypnogramSource() = default;
  virtual int32_t Value(int32_t what, int32_t arg) = 0;        // ordinal 4
  virtual int32_t Stage(int32_t epoch) = 0;                    // ordinal 12
  virtual int32_t SleepEpoch(int32_t which, int32_t kind) = 0; // ordinal 16
};

// What the plug-in reads from the host's respiration-event object (librespa 4, 35, 61).
// Starts and durations are in units that times 2 give 0.1 s.
class RespEventSource {
 public:
  virtual ~RespEventSource() = default;
  virtual int32_t Count(int32_t list) = 0;  // ordinal 4 (object, 25, list): 0 resp, 1 arousal
  virtual int32_t RespEvent(int32_t index, int32_t* start, int32_t* duration, int32_t* spare) = 0;     // 35
  virtual int32_t ArousalEvent(int32_t index, int32_t* start, int32_t* duration, int32_t* spare) = 0;  // 61
};

// Fills the stage table; without a source the table is left unchanged.
void ImportStages(StageTable& table, HypnogramSource* source);

// End-of-run passes of a PulseEx trace; n = analysedEpochEnd.
void RemovePulseSpikes(const PulseExData& data, const TraceEpochs& ep, int32_t n);
void PulseSmoothTrend(const TraceEpochs& ep, int32_t n, int32_t analysisUnitMs, const PulseCondition& cond);
void DetectDrops(PulseExData& data, const PulseCondition& cond, const TraceEpochs& ep, int32_t n,
                 int32_t recordSeconds);
// Returns whether a stage or an exclusion changed.
bool TagDropStages(PulseExData& data, const StageTable& table);
void AssociateRespEvents(PulseExData& data, const PulseCondition& cond, RespEventSource* source);
void AssociateArousals(PulseExData& data, const PulseCondition& cond, RespEventSource* source);

}  // namespace vexa
