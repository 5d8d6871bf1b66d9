#pragma once
// Demodulation passes of the HR(CDM) and CDM1-CDM4 traces.
#include <cstdint>

namespace vexa {

// Per-trace run-time state of the demodulation passes.
struct TraceDemod {
  int32_t reserved = 0;
};

}  // namespace vexa
