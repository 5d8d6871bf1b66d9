#pragma once
// Calibration of an EDF signal as the host gives it to the plug-in: integer counts and a physical
// span in tenths of a unit. The unit gets a metric prefix (m, u, n, p, one step of 1000 each) until
// the span keeps at least four significant digits, so that small ranges in any unit (NU, %, mmHg,
// mV, ...) are not rounded away. The physical zero is expressed as a raw count (rawZero), leaving
// physOffset with the sub-count remainder only.
#include <cstdint>
#include <string>
#include "engine/edf/edf_reader.h"

namespace vexa::edf {

struct PluginCalibration {
  std::string unit;        // the unit the plug-in receives (the file's unit, possibly prefixed)
  double unitFactor = 1;   // received unit per file unit (1, 1000, 1e6, ...)
  int32_t calPhys = 0;     // tenths of `unit` for calRaw counts
  int32_t calRaw = 0;
  int32_t physOffset = 0;  // tenths of `unit` at rawZero
  int32_t rawZero = 0;
};

PluginCalibration CalibrationFor(const SignalInfo& s);

}  // namespace vexa::edf
