#pragma once
// Edit rules of the demodulation band set-up: what an edited centre, width or HRV band limit
// turns into, the sub-band choices a band width offers, the combo contents and the flags OK
// sets. The dialog only shows and applies these results.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/model/capacities.h"
#include "engine/model/conditions.h"
#include "engine/model/state_groups.h"

namespace vexa {

inline constexpr int64_t kCdmFreqMin = 1;            // mHz
inline constexpr int64_t kCdmFreqMax = 5000000;      // mHz: centre and width of a band
inline constexpr int64_t kHrvFreqMax = 50000;        // mHz: LF and HF limits
inline constexpr int32_t kMinSubBandMilliHz = 5;     // narrowest sub-band
inline constexpr int32_t kMaxSubBands = 64;          // most sub-bands a band is split into

// Outcome of one edit: the value to keep (the new one when accepted, else the old one), the
// text to show in the edit, and whether the user is told with a beep.
struct FreqEdit {
  bool accepted = false;
  bool beep = false;
  int32_t value = 0;   // mHz
  std::string text;    // "%1.3f" of value in Hz
};

// mHz shown in Hz with three decimals ("%1.3f").
std::string FormatHz(int32_t milliHz);
// The entered text as Hz x 1000 rounded to mHz; false for text that is not a number.
bool ParseHz(const std::string& text, int64_t& milliHz);

// Centre: 1 to 5000000 mHz, else a beep and the old value.
FreqEdit EditCentre(const std::string& text, int32_t oldValue);
// Width: 1 to 5000000 mHz and below 2 x centre, else a beep and the old value.
FreqEdit EditWidth(const std::string& text, int32_t oldValue, int32_t centre);
// LF and HF limits: 1 to 50000 mHz, else the old value without a beep.
FreqEdit EditHrvLimit(const std::string& text, int32_t oldValue);

// One entry of a sub-band combo: " OFF " (count 0), then each count k >= 2 whose sub-bands stay
// at least 5 mHz wide (width / k >= 5), shown as width / k in Hz ("%3.3f"); at most 64 sub-bands.
struct SubBandChoice {
  int32_t count = 0;
  std::string text;
};
std::vector<SubBandChoice> SubBandChoices(int32_t widthMilliHz);
// Combo index of the stored count (0, the " OFF " entry, when the list does not offer it).
int SubBandIndex(const std::vector<SubBandChoice>& choices, int32_t count);

// The sub-band combos are usable only when the divided-band mode is not OFF.
inline bool SubBandCombosEnabled(uint16_t divTrendSw) { return divTrendSw != 0; }

// Divided-band mode combo entries (index = mode 0 OFF, 1 average, 2 integral).
const std::vector<std::string>& DivTrendModeTexts();
// Table selector entries " CDM1 " .. " CDM4 ".
const std::vector<std::string>& CdmTableTexts();
// Baseline period combo: texts and their seconds.
const std::vector<std::string>& BaseTimeTexts();
const std::vector<int32_t>& BaseTimeSeconds();
// Index of a baseline period, -1 when it is not in the list.
int BaseTimeIndex(int32_t seconds);

// What the dialog edits and Cancel gives back.
struct CdmBandCopy {
  CdmBand bands[kCdmTables][kCdmBandsPerTable];
  uint16_t divTrendSw[kCdmTables] = {};
  HrvSettings hrv;
};

// OK: in all four tables, an enabled band is shown in the colour of its band number (1 to 8),
// a disabled band is not shown.
void ApplyCdmShowFlags(CdmBand (&tables)[kCdmTables][kCdmBandsPerTable]);

}  // namespace vexa
