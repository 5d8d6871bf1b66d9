#pragma once
// Per-trace run-time blocks of the detectors: heart rate, respiration (on line and the
// whole-recording breath table) and pulse wave (beat detector and drop table).
#include <cstdint>

#include "engine/analysis/hr.h"
#include "engine/analysis/pulse.h"
#include "engine/analysis/resp.h"

namespace vexa {

struct TraceDetectors {
  HrDetector hr;          // HR and HR(CDM)
  RespDetector resp;      // Resp
  RespExData respEx;      // RespEx samples and breath table
  PulseDetector pulse;    // Pulse and PulseEx
  PulseExData pulseEx;    // PulseEx drop table
};

}  // namespace vexa
