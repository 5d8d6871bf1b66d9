#pragma once
// Rules of the auto event set-up: the value lists of the Count, Area and Delay choices and what a
// choice does to the working arrays.
#include <cstdint>
#include <span>
#include "engine/model/state_groups.h"

namespace vexa {

struct AutoChoice {
  const char* text;
  int32_t value;
};

// Count ("OFF", " 1 " .. " 5 "; only "OFF" and " 1 " in event graph cut-out mode), Area (25
// entries) and Delay (35 entries), values in tenths of a second for Area and Delay.
std::span<const AutoChoice> AutoCountChoices(bool graphMode);
std::span<const AutoChoice> AutoAreaChoices();
std::span<const AutoChoice> AutoDelayChoices();

struct AutoEventWork {
  int32_t count[kEventTraceAreas] = {};
  int32_t area[kEventTraceAreas] = {};
  int32_t delay[kEventTraceAreas] = {};
};

enum class AutoList { kCount, kArea, kDelay };

// Applies value v chosen in a list of row `row`; false when refused (a delay longer than the
// row's area), which changes nothing. In event graph cut-out mode a positive value goes to every
// row whose count is above 0.
bool ApplyAutoChoice(AutoEventWork& w, bool graphMode, int row, AutoList list, int32_t v);

}  // namespace vexa
