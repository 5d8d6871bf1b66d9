#pragma once
// Edit rules of the analysis set-up dialog and its frequency band dialog: the value lists of
// the shared conditions, the snapshot that Cancel restores, and the band range rules.
#include <cstdint>
#include <string>
#include <vector>
#include "engine/model/plugin_state.h"

namespace vexa {

// One entry of a drop-down list: its text and the field value it stands for.
struct ChoiceItem {
  std::string text;
  int32_t value = 0;
};

std::vector<ChoiceItem> TraceCountChoices();                // " %i " 1..16, value = count
std::vector<ChoiceItem> AnalysisTimeChoices(int32_t baseRate);  // epoch lengths, ms
std::vector<ChoiceItem> FftPointChoices();
std::vector<ChoiceItem> FreqMinChoices();                  // fMin, 0.01 Hz
std::vector<ChoiceItem> FreqMaxChoices();                  // fMax, 0.01 Hz
std::vector<ChoiceItem> EdgePercentChoices();
std::vector<ChoiceItem> WindowTypeChoices();

// Index of the item whose value equals v, or -1 (no selection).
int ChoiceIndex(const std::vector<ChoiceItem>& items, int32_t v);

// What the set-up dialog's Cancel puts back: the shared conditions it edits and the bands.
struct SetupSnapshot {
  uint16_t traceCount = 0;
  int32_t analysisUnitMs = 0;
  uint16_t windowType = 0, dcTrendSw = 0, fftFreqStdSw = 0, logScaleASw = 0, logScalePSw = 0;
  int32_t fftPoints = 0, edgePercent = 0, fMin = 0, fMax = 0;
  char condTitle[68] = {};
  FreqBand bands[kMaxFreqBands];
};

SetupSnapshot TakeSetupSnapshot(const PluginState& s);
// Restores every snapshot field; fMin and fMax come back as the smaller and the larger of the
// two saved values. Trace conditions, demodulation bands and event trace settings stay.
void RestoreSetupSnapshot(PluginState& s, const SetupSnapshot& snap);

// Condition title as the dialog stores it: at most 60 bytes, never splitting a double-byte
// character.
void StoreConditionTitle(PluginState& s, const std::string& text);

// --- frequency band dialog -----------------------------------------------------------------

// Text of a band's effective range: " -- " without an open recording or a base rate, else the
// edges rounded down to whole FFT bins, "%2.2f～%2.2f" in Hz (code page 932 bytes).
std::string EffectiveBandText(const PluginState& s, int32_t low, int32_t high);

// After a handle moved: both ends limited to a third of the base rate (when the base rate is
// known), equal ends widened to low + 50, reversed ends swapped.
void LimitMovedBand(int32_t baseRate, int32_t& low, int32_t& high);

// On OK: equal ends become (v, v + 50), the smaller end goes to low, the larger to high.
void OrderBand(int32_t& low, int32_t& high);

}  // namespace vexa
