/*
 * Holds the value lists offered for the count, area and delay of an auto event row, and applies
 * one chosen value to the working arrays. The list functions return views of static tables, so the
 * spans stay valid. ApplyAutoChoice tests the row and the delay before it writes, so a refusal
 * leaves the arrays untouched.
 */
#include "engine/eventtrace/auto_setup.h"

#include <cstdlib>

namespace vexa {

namespace {

constexpr AutoChoice kCount[] = {{"OFF", 0}, {" 1 ", 1}, {" 2 ", 2}, {" 3 ", 3}, {" 4 ", 4}, {" 5 ", 5}};
constexpr AutoChoice kArea[] = {
    {"   1sec", 10},   {"   2sec", 20},   {"   3sec", 30},   {"   4sec", 40},   {"   5sec", 50},
    {"   8sec", 80},   {"  10sec", 100},  {"  15sec", 150},  {"  20sec", 200},  {"  30sec", 300},
    {"  40sec", 400},  {"  50sec", 500},  {"  60sec", 600},  {"  70sec", 700},  {"  80sec", 800},
    {"  90sec", 900},  {" 100sec", 1000}, {" 110sec", 1100}, {" 120sec", 1200}, {" 150sec", 1500},
    {" 180sec", 1800}, {" 210sec", 2100}, {" 240sec", 2400}, {" 270sec", 2700}, {" 300sec", 3000}};
constexpr AutoChoice kDelay[] = {
    {" -60sec", -600}, {" -50sec", -500}, {" -40sec", -400}, {" -30sec", -300}, {" -20sec", -200},
    {" -15sec", -150}, {" -10sec", -100}, {"  -8sec", -80},  {"  -5sec", -50},  {"  -4sec", -40},
    {"  -3sec", -30},  {"  -2sec", -20},  {"  -1sec", -10},  {"   0sec", 0},    {"   1sec", 10},
    {"   2sec", 20},   {"   3sec", 30},   {"   4sec", 40},   {"   5sec", 50},   {"   8sec", 80},
    {"  10sec", 100},  {"  15sec", 150},  {"  20sec", 200},  {"  30sec", 300},  {"  40sec", 400},
    {"  50sec", 500},  {"  60sec", 600},  {"  90sec", 900},  {" 120sec", 1200}, {" 150sec", 1500},
    {" 180sec", 1800}, {" 210sec", 2100}, {" 240sec", 2400}, {" 270sec", 2700}, {" 300sec", 3000}};

}  // namespace

// Graph mode gets the first two entries of kCount, so OFF and 1 must stay at its front.
std::span<const AutoChoice> AutoCountChoices(bool graphMode) {
  return std::span<const AutoChoice>(kCount, graphMode ? 2 : std::size(kCount));
}
std::span<const AutoChoice> AutoAreaChoices() { return kArea; }
std::span<const AutoChoice> AutoDelayChoices() { return kDelay; }

bool ApplyAutoChoice(AutoEventWork& w, bool graphMode, int row, AutoList list, int32_t v) {
  if (row < 0 || row >= kEventTraceAreas) return false;
  int32_t* field = list == AutoList::kCount ? w.count : list == AutoList::kArea ? w.area : w.delay;
  // Either sign counts and equality passes: with an area of 300, a delay of -300 is taken and -400
  // is refused.
  if (list == AutoList::kDelay && std::abs(v) > w.area[row]) return false;
  field[row] = v;
  // The chosen row is set already, so a count raised from 0 passes its own test here. Zero and
  // negative values stay in their own row.
  if (graphMode && v > 0)
    for (int i = 0; i < kEventTraceAreas; ++i)
      if (w.count[i] > 0) field[i] = v;
  return true;
}

}  // namespace vexa
