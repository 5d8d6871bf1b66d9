#include "calibration.h"
#include <cmath>
#include <cstdint>

namespace vexa::edf {

namespace {

// Metric steps of 1000, largest first; "" is the unprefixed unit.
constexpr const char* kPrefixes[] = {"k", "", "m", "u", "n", "p"};
constexpr int kPrefixCount = int(sizeof kPrefixes / sizeof kPrefixes[0]);
constexpr int kNoPrefix = 1;

// SI units whose written prefix is recognised ("mV" is milli-volt); any other unit ("mmHg", "NU",
// "%") is taken as a whole and a prefix is put in front of it.
bool IsSiBase(const std::string& u) {
  static const char* const kBases[] = {"V", "A", "W", "S", "Pa", "L", "l", "g", "s", "Hz", "Ohm",
                                       "K", "J", "N", "m", "mol", "F", "H", "T", "lx"};
  for (const char* b : kBases)
    if (u == b) return true;
  return false;
}

// Splits a unit into its prefix step and its base.
int PrefixOf(const std::string& unit, std::string* base) {
  *base = unit;
  if (unit.size() < 2) return kNoPrefix;
  for (int i = 0; i < kPrefixCount; ++i) {
    const std::string p = kPrefixes[i];
    if (p.empty() || unit.compare(0, p.size(), p) != 0) continue;
    const std::string rest = unit.substr(p.size());
    if (IsSiBase(rest)) {
      *base = rest;
      return i;
    }
  }
  return kNoPrefix;
}

bool FitsInt32(double v) { return std::fabs(v) <= 2147483647.0; }

}  // namespace

PluginCalibration CalibrationFor(const SignalInfo& s) {
  PluginCalibration c;
  c.unit = s.unit;
  std::string base;
  int step = PrefixOf(s.unit, &base);
  const double span = s.physMax - s.physMin;  // negative for inverted signals: the sign is kept
  // Four significant digits in the span's tenths of the unit. No unit gets no prefix: "m" alone
  // would read as metres.
  while (span != 0 && !s.unit.empty() && std::fabs(span * c.unitFactor * 10) < 1000 && step + 1 < kPrefixCount &&
         FitsInt32(span * c.unitFactor * 10000)) {
    c.unit = kPrefixes[++step] + base;
    c.unitFactor *= 1000;
  }
  c.calRaw = s.digMax - s.digMin;
  c.calPhys = int32_t(std::lround(span * c.unitFactor * 10));
  // Physical zero as the nearest raw count; physOffset keeps the remainder (under half a count).
  const double gain = s.Gain();
  const double offset = s.Offset();
  const double zero = gain != 0 ? std::round(-offset / gain) : 0.0;
  c.rawZero = FitsInt32(zero) ? int32_t(zero) : 0;
  c.physOffset = int32_t(std::lround((offset + c.rawZero * gain) * c.unitFactor * 10));
  return c;
}

}  // namespace vexa::edf
