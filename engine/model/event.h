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

}  // namespace vexa
