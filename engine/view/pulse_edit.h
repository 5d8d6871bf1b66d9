#pragma once
// Pulse editor model: the working and backup copies of one PulseEx trace's drop table with the
// edit operations, the commit and the take-over of a rerun detection, and the picture of one
// view (smoothed amplitude per epoch, the minimum, start and end lines of each drop, markers).
// Positions are epochs; the view spans viewSeconds * 1000 / analysisUnitMs epochs, so epochs
// longer than a second work as well as shorter ones.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/analysis/pulse.h"
#include "engine/model/state_groups.h"
#include "engine/view/edit_view.h"
#include "engine/view/resp_edit.h"

namespace vexa {

struct DropWorkCopy {
  std::vector<PulseDropEvent> table;   // 2 * (capacity + 4) records
  std::vector<PulseDropEvent> backup;  // the trace's table at binding, 4 * (capacity + 2) records
  int32_t count = 0;
  int32_t capacity = 0;  // max(drop table capacity, 1200)
  int32_t backupCount = 0;
  bool backupUnsaved = false;
  std::vector<float> amplitudes;  // smoothed amplitude (slot 13) of epochs 0 .. epochEnd - 1, 1000 more as 0
  int32_t epochEnd = 0;
  int32_t analysisUnitMs = 0;
  bool modified = false;
};

// Copies the trace's table into the working and backup copies, and the amplitude of `epochEnd`
// epochs from the trend store.
void BindDrops(DropWorkCopy& w, const PulseExData& px, const TraceEpochs& ep, int32_t epochEnd,
               int32_t analysisUnitMs);

// Epochs on each side of n the Shift search looks at (1500 ms).
int32_t DropSearchHalfWindow(int32_t analysisUnitMs);

// Edit operations (n an epoch, r a working-table index); each returns whether it was accepted.
bool AddDropBottom(DropWorkCopy& w, int32_t n);
bool AddDropStart(DropWorkCopy& w, int32_t target, int32_t n);
bool AddDropEnd(DropWorkCopy& w, int32_t target, int32_t n);
bool DeleteDrop(DropWorkCopy& w, int32_t r);
// 2 disables the drop (kept through stage tagging), 0 enables it.
bool SetDropExclusion(DropWorkCopy& w, int32_t r, uint16_t exclusion);
bool MoveDropMinimum(DropWorkCopy& w, int32_t r, int32_t n);
bool MoveDropStart(DropWorkCopy& w, int32_t r, int32_t n);
bool MoveDropEnd(DropWorkCopy& w, int32_t r, int32_t n);

// Which drop the add-start and add-end commands act on, from the markers of the last paint and
// the cursor column; -1 when none.
int32_t DropStartTarget(const std::vector<EditMarker>& markers, int32_t cursorX);
int32_t DropEndTarget(const std::vector<EditMarker>& markers, int32_t cursorX);
// The record of the first marker whose minimum column is at or right of x (-1: none).
int32_t DropMenuRecord(const std::vector<EditMarker>& markers, int32_t x);

// Replaces the trace's drop table by the working copy when modified (capacity + 100 records,
// unsaved set). Returns whether the trace changed.
bool CommitDrops(DropWorkCopy& w, PulseExData& px);
// A rerun detection wrote the trace's table: its result becomes the working copy and the trace
// gets its table from the binding back, so that only a confirm changes it.
void TakeOverDrops(DropWorkCopy& w, PulseExData& px);

// One combo box of the detection dialogs: its control id, the PULSECOND field it edits and the
// values with their item texts in list order.
struct PulseSettingCombo {
  int id = 0;
  int32_t PulseCondition::*field = nullptr;
  std::vector<std::pair<int32_t, std::string>> items;
};
// The combos of dialog 0 (detection: moving average, baseline, shortest and longest drop,
// division), 1 (respiration association window) and 2 (arousal association window).
const std::vector<PulseSettingCombo>& PulseSettingCombos(int dialog);

struct PulsePicture {
  std::vector<EditPoint> curve;
  std::vector<EditLine> lines;      // kind 0 minimum, 1 start, 2 end
  std::vector<EditMarker> markers;  // x[0] minimum, x[1] start, x[2] end (0: not drawn)
};

struct PulseViewInput {
  EditRect inner;
  int64_t viewStartEpoch = 0;
  int32_t viewSeconds = 300;
  int32_t analysisUnitMs = 1000;
  int32_t magNum = 1, magDen = 1;
};
// First epoch of a view starting at `seconds`, and the epochs a view of `seconds` spans.
int64_t EpochAtSecond(int64_t seconds, int32_t analysisUnitMs);
EditScale PulseViewScale(const PulseViewInput& in);
PulsePicture BuildPulsePicture(const PulseViewInput& in, const DropWorkCopy& w);

}  // namespace vexa
