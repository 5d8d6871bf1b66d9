#pragma once
#include <cstdint>

namespace vexa {

// Host event type (message 1179).
struct EventType {
  uint16_t markCode = 0;
  char name[36] = {};
};

// Event mark captured during a run; 8 bytes as stored in the event file.
struct EventMark {
  uint16_t code = 0;
  uint16_t reserved = 0;
  int32_t sampleIndex = 0;
};
static_assert(sizeof(EventMark) == 8, "event mark record is 8 bytes");

// A stretch of the recording's time that holds no samples (the gap between two records of an
// EDF+D file): samples [start, end) at the base rate. The host plays it as zeros; epochs that
// touch it carry no values.
struct RecordGap {
  int32_t start = 0;
  int32_t end = 0;
};

}  // namespace vexa
