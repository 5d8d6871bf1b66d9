#pragma once
// One epoch of one trace in the trend store. The meaning of each slot per analysis type is named
// in engine/tables/trend_items.h.
#include <cstdint>

namespace vexa {

// Slot 0 is the rejection code, slots 1..31 are 32-bit floats.
struct EpochRecord {
  int32_t rejection = 0;
  float values[31] = {};

  float& Slot(int s) { return values[s - 1]; }  // s = 1..31
  float Slot(int s) const { return values[s - 1]; }
};
static_assert(sizeof(EpochRecord) == 128, "an epoch record is 32 four-byte slots");

// Rejection codes of slot 0.
enum RejectionCodeValue : int32_t {
  kAccepted = 0,
  kRejectedLow = 1,   // raw minimum below the lower level
  kRejectedHigh = 2,  // raw maximum above the upper level (wins over low)
  kRejectedPP = 3,    // raw peak-to-peak above the limit
  kRejectedGap = 4,   // the epoch touches a gap of the recording (EDF+D): no values
};

}  // namespace vexa
