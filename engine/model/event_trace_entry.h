#pragma once
// The event trace's occurrences and their per-trace, per-window results.
#include <cstdint>
#include "engine/model/capacities.h"

namespace vexa {

constexpr int kEventTraceWindows = 5;  // windows per occurrence

// One trace reduced over one window: accepted-epoch means and the extremes of the trace's item.
struct WindowResult {
  int32_t accepted = 0;      // accepted epochs in the window
  int32_t peakOffset = 0;    // epochs from the window's first epoch to the largest item value
  int32_t troughOffset = 0;  // ... to the smallest item value
  float mean8_12_20[6] = {};  // means of slots 8, 9, 10, 11, 12, 20
  float peak = 0;
  float trough = 0;
  float mean17_19[3] = {};  // means of slots 17, 18, 19
  float bands[8] = {};      // means of slots 24..31
};
static_assert(sizeof(WindowResult) == 88, "window result is 22 four-byte fields");

// One enabled occurrence of the event list with its window settings.
struct EventTraceEntry {
  uint16_t markCode = 0;
  int32_t area = 0;   // window length, tenths of a second
  int32_t delay = 0;  // offset of window 0 from the mark, tenths of a second
  int32_t count = 0;  // windows (0..5)
  int32_t startSample = 0;  // mark position in base-rate samples
  char text[64] = {};
  WindowResult results[kMaxTraces][kEventTraceWindows] = {};
};

}  // namespace vexa
