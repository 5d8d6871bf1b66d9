// Calibration the host gives the plug-in: amplitudes and values keep their precision in any unit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/edf/calibration.h"

namespace vexa::edf {
namespace {

SignalInfo Signal(const std::string& unit, double physMin, double physMax, int digMin, int digMax) {
  SignalInfo s;
  s.unit = unit;
  s.physMin = physMin, s.physMax = physMax, s.digMin = digMin, s.digMax = digMax;
  return s;
}

// Ranges and units of real channels (respiration belts in NU, saturation in %, pressures in
// mmHg, EEG in uV), symmetric and offset from zero, 16-bit and 12-bit. An amplitude of d counts
// is what the plug-in's RespEx amplitude computes: d * calPhys / calRaw + physOffset, in tenths
// of the unit it received.
TEST(Calibration, AmplitudesAndValuesKeepTheirPrecisionInAnyUnit) {
  const double ranges[] = {0.04, 0.105, 2, 3000};
  const char* units[] = {"NU", "%", "mmHg", "uV"};
  struct Digital {
    int min, max;
  } const digitals[] = {{-32768, 32767}, {-2048, 2047}};
  const double lows[] = {-0.5, -0.3, 0.2};  // physMin as a share of the range
  for (double range : ranges)
    for (const char* unit : units)
      for (const Digital& d : digitals)
        for (double low : lows) {
          const SignalInfo s = Signal(unit, range * low, range * (low + 1), d.min, d.max);
          const PluginCalibration c = CalibrationFor(s);
          SCOPED_TRACE(std::to_string(range) + " " + unit + " to " + c.unit + ", digital " + std::to_string(d.max) +
                       ", low " + std::to_string(low));
          ASSERT_NE(c.calRaw, 0);
          const double toFileUnit = 1.0 / (10.0 * c.unitFactor);
          for (int counts : {1000, 2345}) {
            const double truth = counts * s.Gain();
            const double amp = (double(counts) * c.calPhys / c.calRaw + c.physOffset) * toFileUnit;
            EXPECT_NEAR(amp, truth, 1e-3 * truth) << counts << " counts";
          }
          for (int raw : {d.min, -7, 0, 1234, d.max}) {
            const double value = ((double(raw) - c.rawZero) * c.calPhys / c.calRaw + c.physOffset) * toFileUnit;
            EXPECT_NEAR(value, s.ToPhysical(raw), 1e-3 * range) << "raw " << raw;
          }
        }
}

TEST(Calibration, UnitGetsTheSmallestPrefixThatKeepsFourDigits) {
  struct Case {
    const char* unit;
    double physMin, physMax;
    const char* received;
    int calPhys;
  } const cases[] = {
      {"NU", -0.02, 0.02, "uNU", 400000},     // 0.04 NU: 0.4 tenths as NU, 400 as mNU
      {"NU", -0.0525, 0.0525, "mNU", 1050},   // 0.105 NU
      {"%", 0, 2, "m%", 20000},               // 2 %
      {"%", 0, 100, "%", 1000},               // saturation keeps its unit
      {"mmHg", -1500, 1500, "mmHg", 30000},   // not milli-"mHg"
      {"mmHg", 0, 0.04, "ummHg", 400000},     //
      {"uV", -1500, 1500, "uV", 30000},       // 3000 uV
      {"uV", -5, 5, "nV", 100000},            // EMG of 10 uV
      {"mV", -10.24, 10.235, "uV", 204750},   // ECG: milli-volt to micro-volt
      {"V", -0.0032768, 0.0032767, "uV", 65535},
      {"V", -1.024, 1.024, "mV", 20480},
      {"kPa", 0, 0.04, "mPa", 400000},        // a prefix above one steps down through the base
      {"", -0.02, 0.02, "", 0},               // no unit: no prefix to give (reads as metres)
      {"NU", 0, 1e-11, "pNU", 100},           // the smallest step is the last one
      {"uV", 500, -500, "uV", -10000},        // inverted polarity keeps its sign
  };
  for (const Case& k : cases) {
    const PluginCalibration c = CalibrationFor(Signal(k.unit, k.physMin, k.physMax, -32768, 32767));
    EXPECT_EQ(c.unit, k.received) << k.unit << " " << k.physMax - k.physMin;
    EXPECT_EQ(c.calPhys, k.calPhys) << k.unit << " " << k.physMax - k.physMin;
    EXPECT_EQ(c.calRaw, 65535);
  }
}

// The physical zero is given as a raw count, so a range far from zero does not need an offset
// that overflows the 32-bit field once the unit is small.
TEST(Calibration, OffsetRangeGivesItsZeroAsARawCount) {
  const SignalInfo s = Signal("NU", 1000, 1000.04, -32768, 32767);
  const PluginCalibration c = CalibrationFor(s);
  EXPECT_EQ(c.unit, "uNU");
  EXPECT_LT(std::abs(c.physOffset), c.calPhys / c.calRaw + 1);
  const double toFileUnit = 1.0 / (10.0 * c.unitFactor);
  EXPECT_NEAR(((100.0 - c.rawZero) * c.calPhys / c.calRaw + c.physOffset) * toFileUnit, s.ToPhysical(100), 1e-6);
}

}  // namespace
}  // namespace vexa::edf
