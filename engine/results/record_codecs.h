#pragma once
// Byte layouts of the table records kept in the result files: the event mark (8 bytes), the breath
// record (32 bytes) and the pulse drop record (128 bytes). The codecs are templates over the record
// type so that any record with the documented field names can be stored. Reserved bytes are
// written as zero.
#include <cstdint>
#include <cstring>
#include "engine/results/le_bytes.h"

namespace vexa {

constexpr int kEventMarkFileBytes = 8;
constexpr int kBreathFileBytes = 32;
constexpr int kPulseDropFileBytes = 128;

// A pulse drop as the pulse peak file keeps it.
struct PulseDropRecord {
  uint16_t status = 0;     // 1 drop found, 2 start or end also found
  uint16_t exclusion = 0;  // 0 counted, 1 outside the sleep period, 2 disabled by the user
  uint16_t stage = 0;
  uint16_t respType = 0;
  uint16_t arousalType = 0;
  int32_t minEpoch = 0, startEpoch = 0, endEpoch = 0;
  int32_t respIndex = -1, respStart = -1, respDuration = 0;
  int32_t arousalIndex = -1, arousalStart = -1, arousalDuration = 0;
  float minValue = 0, startValue = 0, endValue = 0;
};

template <class M> void EncodeEventMark(const M& m, uint8_t* out) {
  std::memset(out, 0, kEventMarkFileBytes);
  le::PutU16(out + 0, m.code);
  le::PutI32(out + 4, m.sampleIndex);
}
template <class M> void DecodeEventMark(const uint8_t* in, M& m) {
  m.code = le::GetU16(in + 0);
  m.sampleIndex = le::GetI32(in + 4);
}

template <class B> void EncodeBreath(const B& b, uint8_t* out) {
  std::memset(out, 0, kBreathFileBytes);
  le::PutU16(out + 0, b.valid);
  le::PutU16(out + 2, b.kind);
  le::PutI32(out + 12, b.onsetIndex);
  le::PutI32(out + 16, b.topIndex);
  le::PutI32(out + 20, b.onsetValue);
  le::PutI32(out + 24, b.topValue);
}
template <class B> void DecodeBreath(const uint8_t* in, B& b) {
  b.valid = le::GetU16(in + 0);
  b.kind = le::GetU16(in + 2);
  b.onsetIndex = le::GetI32(in + 12);
  b.topIndex = le::GetI32(in + 16);
  b.onsetValue = le::GetI32(in + 20);
  b.topValue = le::GetI32(in + 24);
}

template <class D> void EncodePulseDrop(const D& d, uint8_t* out) {
  using namespace le;
  std::memset(out, 0, kPulseDropFileBytes);
  PutU16(out + 0, d.status);
  PutU16(out + 2, d.exclusion);
  PutU16(out + 6, d.stage);
  PutU16(out + 8, d.respType);
  PutU16(out + 10, d.arousalType);
  PutI32(out + 32, d.minEpoch);
  PutI32(out + 36, d.startEpoch);
  PutI32(out + 40, d.endEpoch);
  PutI32(out + 48, d.respIndex);
  PutI32(out + 52, d.respStart);
  PutI32(out + 56, d.respDuration);
  PutI32(out + 64, d.arousalIndex);
  PutI32(out + 68, d.arousalStart);
  PutI32(out + 72, d.arousalDuration);
  PutF32(out + 96, d.minValue);
  PutF32(out + 100, d.startValue);
  PutF32(out + 104, d.endValue);
}
template <class D> void DecodePulseDrop(const uint8_t* in, D& d) {
  using namespace le;
  d.status = GetU16(in + 0);
  d.exclusion = GetU16(in + 2);
  d.stage = GetU16(in + 6);
  d.respType = GetU16(in + 8);
  d.arousalType = GetU16(in + 10);
  d.minEpoch = GetI32(in + 32);
  d.startEpoch = GetI32(in + 36);
  d.endEpoch = GetI32(in + 40);
  d.respIndex = GetI32(in + 48);
  d.respStart = GetI32(in + 52);
  d.respDuration = GetI32(in + 56);
  d.arousalIndex = GetI32(in + 64);
  d.arousalStart = GetI32(in + 68);
  d.arousalDuration = GetI32(in + 72);
  d.minValue = GetF32(in + 96);
  d.startValue = GetF32(in + 100);
  d.endValue = GetF32(in + 104);
}

}  // namespace vexa
