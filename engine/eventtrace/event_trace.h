#pragma once
// Event trace: cuts windows out of the trend store after the enabled occurrences of the event
// list, reduces every trace over every window to accepted-epoch means and the extremes of its
// trend item, and formats the result table.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>
#include "engine/model/event_trace_entry.h"

namespace vexa {

struct PluginState;

// One row of the event list as the list control reports it.
struct EventListItem {
  bool enabled = false;
  uint16_t markCode = 0;
  int32_t area = 0;
  int32_t count = 0;
  int32_t delay = 0;
  int32_t startSample = 0;
  char text[64] = {};
};

// Rebuilds eventTraces from the list: eventListCount = items.size(), the enabled items (at most
// 200, counts above 5 taken as 5) become entries, then every result is computed. With no store or
// no analysed epoch the entries are listed with all-zero results.
void CollectEventTraces(PluginState& s, std::span<const EventListItem> items);
// Computes the results of the entries already in eventTraces.
void ComputeEventTraceResults(PluginState& s);

// Value that peak and trough follow for a trend item: the slot number (8..30) or 0 for none.
int EventTraceItemSlot(int trendItem);

// First and end (exclusive) epoch of window j of an entry before the analysed-end rules, as the
// computation uses them; exposed for the save files and the tests.
struct EpochSpan {
  int32_t first = 0;
  int32_t end = 0;
  bool inside = false;  // false: the window starts at or after analysedEpochEnd (zero results)
};
EpochSpan EventWindowEpochs(const PluginState& s, const EventTraceEntry& e, int window);

// Result table: separator ',' for the file, '\t' for the clipboard. The text without the closing
// zero byte, lines ending with CR LF.
std::string BuildEventTraceText(const PluginState& s, char separator);

// Start of window w (0-based) of an entry as "%i:%02i:%02i": the time of day (hours modulo 24)
// unless elapsedTimeMode is set, then the time since the recording start.
std::string EventWindowStartText(const PluginState& s, const EventTraceEntry& e, int window);

// A window result as 22 numbers in the order of WindowResult (accepted, peak offset, trough
// offset, means of 8, 9, 10, 11, 12, 20, peak, trough, means of 17, 18, 19, 24..31): the form in
// which the save files keep single and averaged windows.
constexpr int kWindowValues = 22;
using WindowValues = std::array<float, kWindowValues>;
WindowValues ToWindowValues(const WindowResult& r);

// One block of the save files: an occurrence (single trial) or an event type's average.
struct EventTraceBlock {
  uint16_t markCode = 0;
  int32_t trials = 0;       // occurrences in the block (1 for a single trial)
  int32_t startSample = 0;  // single trial: the mark position; average: 0
  int32_t area = 0, delay = 0, count = 0;
  std::string text;                                // occurrence text, or the type's name
  std::array<int32_t, kEventTraceWindows> windowTrials{};  // occurrences whose window was analysed
  WindowValues values[kEventTraceWindows][kMaxTraces] = {};  // by window and trace index
};

// The savable entries (type below 20, area > 0, count > 0) one block each, in list order.
std::vector<EventTraceBlock> SingleTrialBlocks(const PluginState& s);
// One block per savable event type (0..19, in type order): per window and trace the mean over the
// occurrences whose window lies in the analysed epochs. Window settings are the first occurrence's;
// the count is the largest of the type.
std::vector<EventTraceBlock> AverageBlocks(const PluginState& s);
// Combined text: the result table's heading lines, one row per average window (No. "AVE t-w",
// t = type number from 1), then the single-trial rows of the result table.
std::string BuildEventTraceCsv(const PluginState& s);

// Event types 0..19 (mark code low byte) with at least one entry of area > 0 and count > 0.
int CountSavableEventTypes(const PluginState& s);

}  // namespace vexa
