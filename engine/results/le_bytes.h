#pragma once
// Little-endian field access on byte buffers, for the documented file layouts.
#include <cstdint>
#include <cstring>

namespace vexa::le {

inline void PutI32(uint8_t* p, int32_t v) {
  uint32_t u = uint32_t(v);
  p[0] = uint8_t(u);
  p[1] = uint8_t(u >> 8);
  p[2] = uint8_t(u >> 16);
  p[3] = uint8_t(u >> 24);
}
inline int32_t GetI32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline void PutF32(uint8_t* p, float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  PutI32(p, int32_t(u));
}
inline float GetF32(const uint8_t* p) {
  uint32_t u = uint32_t(GetI32(p));
  float v;
  std::memcpy(&v, &u, 4);
  return v;
}
// Copies a NUL-terminated text into a fixed field of `width` bytes; at most width - 1 characters.
inline void PutText(uint8_t* p, int width, const char* text) {
  std::memset(p, 0, size_t(width));
  if (!text) return;
  size_t n = strnlen(text, size_t(width - 1));
  std::memcpy(p, text, n);
}
// Reads at most maxChars characters of a text field of `width` bytes into dst (NUL-terminated).
inline void GetText(const uint8_t* p, int width, char* dst, int maxChars) {
  int n = 0;
  while (n < maxChars && n < width && p[n] != 0) ++n;
  std::memcpy(dst, p, size_t(n));
  dst[n] = 0;
}

}  // namespace vexa::le
