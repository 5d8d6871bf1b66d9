#pragma once
// Run-time part of a trend trace: channel binding, calibration copy and page work buffers.
#include <cstdint>
#include <vector>

namespace vexa {

struct TraceRun {
  int32_t slotIndex = -1;
  std::vector<int16_t> filteredPage;
  std::vector<int16_t> envelopePage;
  int32_t workSamples = 0;
  int32_t rate = 0;
  int32_t calPhys = 0;
  int32_t calRaw = 0;
  int32_t physOffset = 0;
  int32_t rawZero = 0;
  float scale = 0.0f;
  int32_t defaultAmplitude = 0;
  char label[40] = {};
  char unit[32] = {};
};

}  // namespace vexa
