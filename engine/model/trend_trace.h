#pragma once
// One trend trace: its conditions, run-time state and display settings.
#include "engine/model/conditions.h"
#include "engine/analysis/trace_run.h"
#include "engine/analysis/detectors.h"
#include "engine/analysis/demod_pass.h"

namespace vexa {

struct TrendTrace {
  TraceCondition cond;
  TraceRun run;
  TraceDetectors det;  // heart-rate, respiration and pulse run-time blocks
  TraceDemod demod;    // demodulation passes (HR(CDM), CDM1-CDM4)
};

}  // namespace vexa
