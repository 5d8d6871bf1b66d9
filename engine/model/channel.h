#pragma once
#include <cstdint>
#include <vector>
#include "engine/model/calibration.h"

namespace vexa {

// One host channel description (index = the host's channel index).
struct ChannelSlot {
  uint16_t channelAux = 0;    // parameter 30, stored only
  uint16_t signalType = 0;    // parameter 38
  int32_t sampleRate = 0;     // parameter 39
  Calibration cal;            // parameters 31 (calPhys), 32 (calRaw), 36 (physOffset), 37 (rawZero)
  int32_t sensitivity = 0;    // parameter 35
  std::vector<int16_t> pageSamples;  // current page (message 1176); empty = no block
  int32_t pageSampleCount = 0;
  char label[40] = {};
  char unit[32] = {};
};

}  // namespace vexa
