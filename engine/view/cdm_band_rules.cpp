/*
 * Converts between the Hz text a user types and the whole mHz values that are stored, and decides
 * whether an edit is taken. The Edit functions parse with ParseHz, check the range on its 64-bit
 * result and end in Keep or Take, so the returned text is formatted from the returned value. The
 * combo lists are paired with lookups that turn a stored number back into a list index.
 */
#include "engine/view/cdm_band_rules.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vexa {

namespace {

FreqEdit Keep(int32_t oldValue, bool beep) {
  FreqEdit e;
  e.accepted = false;
  e.beep = beep;
  e.value = oldValue;
  e.text = FormatHz(oldValue);
  return e;
}

// Relies on the caller's range check, since the value is narrowed to 32 bits. The text is
// formatted anew, so a typed 0.5 comes back as 0.500.
FreqEdit Take(int64_t v) {
  FreqEdit e;
  e.accepted = true;
  e.value = int32_t(v);
  e.text = FormatHz(e.value);
  return e;
}

}  // namespace

std::string FormatHz(int32_t milliHz) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%1.3f", milliHz / 1000.0);
  return buf;
}

bool ParseHz(const std::string& text, int64_t& milliHz) {
  const char* p = text.c_str();
  char* end = nullptr;
  const double hz = std::strtod(p, &end);
  if (end == p) return false;
  while (*end && std::isspace(static_cast<unsigned char>(*end))) ++end;
  if (*end) return false;
  const double m = hz * 1000.0;
  // strtod also accepts inf and nan, and a huge finite number can overflow when multiplied by
  // 1000.
  if (!std::isfinite(m)) return false;
  // Far outside every range: kept out of range without overflowing the conversion.
  milliHz = std::fabs(m) > 1e15 ? (m < 0 ? int64_t(-1e15) : int64_t(1e15)) : std::llround(m);
  return true;
}

FreqEdit EditCentre(const std::string& text, int32_t oldValue) {
  int64_t v = 0;
  if (!ParseHz(text, v) || v < kCdmFreqMin || v > kCdmFreqMax) return Keep(oldValue, true);
  return Take(v);
}

FreqEdit EditWidth(const std::string& text, int32_t oldValue, int32_t centre) {
  int64_t v = 0;
  // With a centre of 250 mHz a width of 499 passes and 500 is refused, which keeps centre minus
  // half the width above zero.
  if (!ParseHz(text, v) || v < kCdmFreqMin || v > kCdmFreqMax || v >= 2 * int64_t(centre))
    return Keep(oldValue, true);
  return Take(v);
}

FreqEdit EditHrvLimit(const std::string& text, int32_t oldValue) {
  int64_t v = 0;
  if (!ParseHz(text, v) || v < kCdmFreqMin || v > kHrvFreqMax) return Keep(oldValue, false);
  return Take(v);
}

std::vector<SubBandChoice> SubBandChoices(int32_t widthMilliHz) {
  std::vector<SubBandChoice> list;
  list.push_back({0, " OFF "});
  // A width of 12 mHz stops after k = 2, as 3 x 5 is already 15; below 10 mHz only OFF remains.
  for (int32_t k = 2; k <= kMaxSubBands && int64_t(widthMilliHz) >= int64_t(k) * kMinSubBandMilliHz; ++k) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%3.3f", double(widthMilliHz) / k / 1000.0);
    list.push_back({k, buf});
  }
  return list;
}

int SubBandIndex(const std::vector<SubBandChoice>& choices, int32_t count) {
  for (size_t i = 0; i < choices.size(); ++i)
    if (choices[i].count == count) return int(i);
  return 0;
}

const std::vector<std::string>& DivTrendModeTexts() {
  static const std::vector<std::string> t = {" OFF ", " 平均 ", " 積分 "};
  return t;
}

const std::vector<std::string>& CdmTableTexts() {
  static const std::vector<std::string> t = {" CDM1 ", " CDM2 ", " CDM3 ", " CDM4 "};
  return t;
}

const std::vector<std::string>& BaseTimeTexts() {
  // Pairs by index with BaseTimeSeconds, so both lists must change together.
  static const std::vector<std::string> t = {"  20",     "  30  ",  "  40  ",  "  50  ",  "  60  ",
                                             "  90  ",   " 120  ",  " 180  ",  " 240  ",  " 300  "};
  return t;
}

const std::vector<int32_t>& BaseTimeSeconds() {
  static const std::vector<int32_t> s = {20, 30, 40, 50, 60, 90, 120, 180, 240, 300};
  return s;
}

int BaseTimeIndex(int32_t seconds) {
  const auto& s = BaseTimeSeconds();
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == seconds) return int(i);
  return -1;
}

void ApplyCdmShowFlags(CdmBand (&tables)[kCdmTables][kCdmBandsPerTable]) {
  for (auto& table : tables) {
    for (int b = 0; b < kCdmBandsPerTable; ++b) {
      CdmBand& band = table[b];
      if (band.enable) {
        band.show = 1;
        band.color = uint16_t(b + 1);
      } else {
        // The colour of a disabled band is left as it was.
        band.show = 0;
      }
    }
  }
}

}  // namespace vexa
