#pragma once
// Per-trace run-time blocks of the detectors (heart rate, respiration, pulse wave, demodulation).
#include <cstdint>

namespace vexa {

struct TraceDetectors {
  int32_t reserved = 0;
};

}  // namespace vexa
