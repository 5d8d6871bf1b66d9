#pragma once
// Event marks, respiration samples and breath tables, and pulse drop tables of a recording, in the
// files beside it (named from recordingBasePath). None of the single-file operations reports a
// result; a file that cannot be written leaves the previous file in place. Every load first
// completes a set of result files whose save was interrupted (SettleResultSet).
#include <cstdint>
#include <string>

namespace vexa {

struct PluginState;

// Writes the event file, or deletes it when no mark is held.
void SaveEventMarks(PluginState& s);
// Empties the marks, then reads the event file when there is one.
void LoadEventMarks(PluginState& s);

// For each RespEx trace with unsaved data: its respiration sample file and its peak file.
void SaveRespFiles(PluginState& s);
// Reads both files for each RespEx trace (sample buffers of the other traces are freed).
void LoadRespFiles(PluginState& s);

// The pulse peak file of each PulseEx trace with unsaved drops.
void SavePulsePeaks(PluginState& s);
// Hook that tags one trace's drops with the sleep stages after a load.
using DropStageHook = void (*)(PluginState& s, int trace);
// Reads the pulse peak file of each PulseEx trace and runs the stage hook for it.
void LoadPulsePeaks(PluginState& s, DropStageHook tagStages = nullptr);

// The trend file (when modified), the respiration and pulse files of the traces with unsaved
// data and, withEvents, the event file, replaced as one set. False when the set could not be
// written: the files on disk stay the earlier set and the unsaved flags stay set for a next try.
// The save is journalled (FileSet): once every file is written the set counts as new, and a move
// into place that fails (a folder turned read-only) is completed by the next load or save; until
// then the files are read as the new set. False also in that case: the set is not in place yet.
bool SaveResultSet(PluginState& s, bool withEvents);
// The text for a failed SaveResultSet: the earlier set stays (kTextResultSaveFailed), or the set's
// journal is left and the next open completes the new set (kTextResultSavePending).
int ResultSaveFailureText(const PluginState& s);

// The journal of the recording's result set ("<base>.TNDSET"); empty without a recording.
std::string ResultSetJournalPath(const PluginState& s);
// Completes an interrupted save of the recording's result set; false while it cannot be (its
// files are then read as the new set and no other save of the set is started).
bool SettleResultSet(const PluginState& s);

// Respiration sample file items (item file); item 111 reads back as the sample count.
enum RespSampleItem : int32_t {
  kItemStart = 10,        // elements 0..5: recording start year, month, day, hour, minute, second
  kItemWritten = 11,      // elements 0..5: local date and time of writing
  kItemLabelText = 20,    // channel label
  kItemUnitText = 21,     // channel unit
  kItemTrace = 100,       // trace index; negative = no usable data
  kItemSignalType = 101,
  kItemRate = 110,
  kItemSamples = 111,
  kItemCalPhys = 116,
  kItemCalRaw = 117,
  kItemSensitivity = 118,
  kItem119 = 119,
  kItem120 = 120,
  kItem125 = 125,
};

// Limits a respiration sample file must meet before its buffer is allocated.
constexpr int32_t kMaxRespRateWithoutChannel = 1000;           // Hz, when the channel's rate is unknown
constexpr int64_t kMaxRespSampleCapacity = int64_t(1) << 27;   // samples (256 MB)

}  // namespace vexa
