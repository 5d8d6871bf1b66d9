#pragma once
// One trend trace: its conditions, run-time state and display settings.
#include "engine/model/conditions.h"
#include "engine/model/trace_run.h"
#include "engine/model/detector_state.h"

namespace vexa {

struct TrendTrace {
  TraceCondition cond;
  TraceRun run;
  TraceDetectors det;  // heart-rate, respiration and pulse run-time blocks
  TraceDemod demod;    // demodulation passes (HR(CDM), CDM1-CDM4)
};

}  // namespace vexa
