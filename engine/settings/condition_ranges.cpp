/*
 * Tells whether one number is a setting the analysis accepts, by list lookup, power-of-two test or
 * inclusive interval. No check keeps state or compares two settings, so relations such as a band
 * edge against the upper limit are left to the caller.
 */
#include "engine/settings/condition_ranges.h"

#include <algorithm>
#include <iterator>

namespace vexa {

bool AnalysisUnitAllowed(int32_t ms) {
  static constexpr int32_t kUnits[] = {50, 100, 125, 200, 250, 500, 1000, 2000, 2500, 5000, 10000, 20000, 30000, 60000};
  return std::find(std::begin(kUnits), std::end(kUnits), ms) != std::end(kUnits);
}

// n & (n - 1) clears the lowest set bit: 512 & 511 is 0, while 768 & 767 leaves 512 and is
// refused.
bool FftPointsAllowed(int32_t n) { return n >= 128 && n <= 16384 && (n & (n - 1)) == 0; }

bool TrendViewSecondsAllowed(int32_t s) { return s >= kMinTrendViewSeconds && s <= kMaxTrendViewSeconds; }

bool FreqMinAllowed(int32_t v) { return v >= 10 && v <= 500; }
bool FreqMaxAllowed(int32_t v) { return v >= 500 && v <= 20000; }
bool EdgePercentAllowed(int32_t v) { return v >= 10 && v <= 95; }
bool WindowTypeAllowed(int32_t v) { return v >= 0 && v <= 3; }
bool AnalysisTypeAllowed(int32_t v) { return v >= 0 && v <= 12; }
bool TrendItemAllowed(int32_t v) { return v >= 0 && v <= 30; }
bool FeatureLineTimeAllowed(int32_t s) { return s >= 30 && s <= 1800; }
bool BandEdgeAllowed(int32_t v) { return v >= 0 && v <= 20000; }

}  // namespace vexa
