#pragma once
// What the set-up dialog and the menus can set, as plain checks. The settings reader replaces a
// value outside them by its default; a trend file holding one is refused.
#include <cstdint>

namespace vexa {

// Epoch lengths of the set-up list (either base-rate family), ms.
bool AnalysisUnitAllowed(int32_t ms);
// FFT sizes of the set-up list: powers of two 128..16384.
bool FftPointsAllowed(int32_t n);
// Trend view lengths of the view-time table, s.
constexpr int32_t kMinTrendViewSeconds = 60;
constexpr int32_t kMaxTrendViewSeconds = 604800;
bool TrendViewSecondsAllowed(int32_t seconds);
// Spans of the set-up lists: lower and upper frequency limit (0.01 Hz), edge percent, window type.
bool FreqMinAllowed(int32_t v);
bool FreqMaxAllowed(int32_t v);
bool EdgePercentAllowed(int32_t v);
bool WindowTypeAllowed(int32_t v);
// Per trace: analysis type code, trend item, feature-epoch length (s, the feature-epoch table).
bool AnalysisTypeAllowed(int32_t v);
bool TrendItemAllowed(int32_t v);
bool FeatureLineTimeAllowed(int32_t seconds);
// Band edges of a frequency band (0.01 Hz), within the highest upper limit.
bool BandEdgeAllowed(int32_t v);

}  // namespace vexa
