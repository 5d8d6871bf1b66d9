#pragma once
// Small helpers shared by the settings and condition readers and writers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include "engine/settings/profile_file.h"

namespace vexa {

// A 16-bit field read as the platform does: the integer's low 16 bits.
inline uint16_t ReadU16(const ProfileFile& f, const char* section, const char* key, int32_t def) {
  return uint16_t(f.GetInt(section, key, def));
}

inline uint16_t ReadU16(const ProfileFile::SectionReader& r, const char* key, int32_t def) {
  return uint16_t(r.GetInt(key, def));
}

// v when allowed(v), else def.
inline int32_t InRangeOr(int32_t v, bool (*allowed)(int32_t), int32_t def) { return allowed(v) ? v : def; }

// A string key read through a buffer of bufferBytes into a char field (never beyond the field).
template <size_t N>
void ReadText(const ProfileFile& f, const char* section, const char* key, const char* def,
              size_t bufferBytes, char (&field)[N]) {
  std::string v = f.GetString(section, key, def, std::min(bufferBytes, N));
  std::memcpy(field, v.data(), v.size());
  field[v.size()] = '\0';
}

template <size_t N>
void ReadText(const ProfileFile::SectionReader& r, const char* key, const char* def, size_t bufferBytes,
              char (&field)[N]) {
  std::string v = r.GetString(key, def, std::min(bufferBytes, N));
  std::memcpy(field, v.data(), v.size());
  field[v.size()] = '\0';
}

// The text of a char field, ending at its terminator or at the end of the field.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// Copies text into a char field, cut to the field.
template <size_t N>
void SetField(char (&field)[N], const std::string& text) {
  size_t n = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

}  // namespace vexa
