#pragma once
// Calibration of raw counts: the host's description of a channel, and the copy a trace analyses
// with (a detector's fixed units or the channel's own).
#include <cstdint>

namespace vexa {

struct Calibration {
  int32_t calPhys = 0;     // physical span (tenths of the unit) of calRaw counts
  int32_t calRaw = 0;      // raw count span
  int32_t physOffset = 0;  // physical value at rawZero
  int32_t rawZero = 0;     // raw count of the physical zero

  // calPhys / calRaw as float, the factor of every trend value; 0 without a raw span.
  float Scale() const { return calRaw != 0 ? float(calPhys) / float(calRaw) : 0.0f; }
  // Physical value of a raw count: (v - rawZero) * Scale() + physOffset.
  double Phys(double v) const { return (v - rawZero) * double(Scale()) + physOffset; }
  // Physical size of a difference of counts: d * Scale().
  double Span(double d) const { return d * double(Scale()); }
  // calPhys / calRaw unrounded (spectral powers); 0 without a raw span.
  double Ratio() const { return calRaw != 0 ? double(calPhys) / calRaw : 0.0; }
};

}  // namespace vexa
