#pragma once
#include <cstdint>
#include <vector>

namespace vexa {

// One host channel description (index = the host's channel index).
struct ChannelSlot {
  uint16_t channelAux = 0;    // parameter 30, stored only
  uint16_t signalType = 0;    // parameter 38
  int32_t sampleRate = 0;     // parameter 39
  int32_t calPhys = 0;        // parameter 31, tenths of the unit for calRaw counts
  int32_t calRaw = 0;         // parameter 32
  int32_t physOffset = 0;     // parameter 36
  int32_t rawZero = 0;        // parameter 37
  int32_t sensitivity = 0;    // parameter 35
  std::vector<int16_t> pageSamples;  // current page (message 1176); empty = no block
  int32_t pageSampleCount = 0;
  char label[40] = {};
  char unit[32] = {};
};

// Physical value (tenths of the unit) of a raw sample.
inline double PhysicalValue(const ChannelSlot& c, int raw) {
  if (c.calRaw == 0) return 0.0;
  return double(raw - c.rawZero) * c.calPhys / c.calRaw + c.physOffset;
}

}  // namespace vexa
