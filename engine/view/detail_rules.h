#pragma once
// Edit rules of the detail set-up dialog (trend refresh rate, measurement link, respiration
// detection settings) and of the reference value dialog. Both dialogs edit a copy and write it
// back on OK only.
#include <cstdint>
#include <string>
#include <vector>
#include "engine/model/plugin_state.h"
#include "engine/view/setup_rules.h"

namespace vexa {

// --- detail set-up -------------------------------------------------------------------------

std::vector<ChoiceItem> RefreshPageChoices();    // " %i " for 1..10
std::vector<ChoiceItem> RespIntervalChoices();   // ms, shown " %1.2f " in seconds
std::vector<ChoiceItem> RespTopDivChoices();     // " OFF " 0, " 1/%2i "
std::vector<ChoiceItem> RespBottomDivChoices();  // " OFF " 0, " 1/%3i "
std::vector<ChoiceItem> RespFreqChoices();       // Hz

// The seven fields the dialog edits.
struct DetailCopy {
  int32_t refreshPages = 0;
  uint16_t autoLinkMeas = 0;
  uint16_t respDetectMode = 0;
  int32_t autoRespInterval = 0;
  int32_t autoRespTopDiv = 0;
  int32_t autoRespBottomDiv = 0;
  int32_t respAnalyFreq = 0;
};
DetailCopy TakeDetailCopy(const PluginState& s);
void StoreDetailCopy(PluginState& s, const DetailCopy& d);

// --- reference values ----------------------------------------------------------------------

constexpr int32_t kReferenceMaxX100 = 5000000;  // 50000.00

// One reference value per trace slot, hundredths.
struct ReferenceCopy {
  int32_t values[kMaxTraces] = {};
};
ReferenceCopy TakeReferenceCopy(const PluginState& s);
void StoreReferenceCopy(PluginState& s, const ReferenceCopy& r);  // also marks the results modified

// The edit text of a value: "%4.2f" of value × 0.01.
std::string ReferenceEditText(int32_t x100);
// Reads a typed value: the decimal number truncated to hundredths. False (beep, keep the old
// value) for text that is no number and for values outside 0.01..50000.00.
bool ParseReference(const std::string& text, int32_t& x100);
// Takes the values at the cursor: for trace k, or with `all` for every trace slot. A trace
// whose value truncated to hundredths is not inside 0.01..50000.00 keeps its value.
void TakeCursorReferences(const PluginState& s, ReferenceCopy& r, int k, bool all);

}  // namespace vexa
