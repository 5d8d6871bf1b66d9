#pragma once
// One trend trace: its conditions, run-time state and display settings.
#include "engine/model/conditions.h"
#include "engine/analysis/trace_run.h"
#include "engine/analysis/detectors.h"

namespace vexa {

struct TrendTrace {
  TraceCondition cond;
  TraceRun run;
  TraceDetectors det;  // heart-rate, respiration, pulse and demodulation run-time blocks
};

}  // namespace vexa
