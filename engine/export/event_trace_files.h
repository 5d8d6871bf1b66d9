#pragma once
// Save files of the event trace: the averaged file (".EPW", one block per event type) and the
// single-trial file (".RAW", one block per occurrence) share one layout, told apart by the magic;
// the combined text file (".CSV") is the result table with average rows (BuildEventTraceCsv).
//
// Layout, all numbers little endian:
//   header, 32 bytes
//     0  char[8]  magic "VXETAVG1" (.EPW) or "VXETRAW1" (.RAW)
//     8  u32      version, 1
//    12  i32      T, traces in the file (0..16)
//    16  i32      N, blocks (.EPW 0..20, .RAW 0..200)
//    20  i32      analysis unit, ms
//    24  i32      base rate, samples per second
//    28  i32      0
//   T trace descriptors, 48 bytes each, in trace order
//     0  i32      trace index (0..15)
//     4  u16      analysis type
//     6  u16      amp mode (0 off, 1 top, 2 bottom)
//     8  i32      trend item
//    12  char[36] title (zero-filled)
//   N blocks, 108 + W x T x 88 bytes each
//     0  u16      mark code
//     2  u16      0
//     4  i32      occurrences in the block (1 in .RAW)
//     8  i32      mark position in base-rate samples (.RAW; 0 in .EPW)
//    12  i32      window length, tenths of a second
//    16  i32      offset of window 0 from the mark, tenths of a second
//    20  i32      W, windows (0..5)
//    24  char[64] occurrence text (.RAW) or the event type's name (.EPW), zero-filled
//    88  i32[5]   occurrences whose window lay in the analysed epochs, per window
//   108  W x T records of 22 f32 (window-major, then the traces in descriptor order):
//        accepted epochs, peak offset, trough offset (epochs), means of slots 8, 9, 10, 11, 12, 20,
//        peak, trough, means of slots 17, 18, 19 and 24..31. In .EPW each number is the mean over
//        the occurrences counted for that window.
// The file ends after the last block.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "engine/eventtrace/event_trace.h"

namespace vexa {

enum class EventTraceFileKind { kAverage, kSingle };

struct EventTraceFileTrace {
  int32_t trace = 0;
  uint16_t analysisType = 0;
  uint16_t ampMode = 0;
  int32_t trendItem = 0;
  std::string title;
};

// What a save file holds; block values are indexed by window and descriptor position.
struct EventTraceFile {
  EventTraceFileKind kind = EventTraceFileKind::kSingle;
  int32_t analysisUnitMs = 0;
  int32_t baseRate = 0;
  std::vector<EventTraceFileTrace> traces;
  std::vector<EventTraceBlock> blocks;
};

// The file image of the state's blocks; the traces are the exported ones (slotIndex >= 0).
EventTraceFile EventTraceFileFromState(const PluginState& s, EventTraceFileKind kind);
std::vector<uint8_t> EncodeEventTraceFile(const EventTraceFile& f);
// Checked reader: false (out untouched) for a wrong magic or version, counts out of range, a
// length that differs from what the counts say, or a trace index outside 0..15.
bool DecodeEventTraceFile(const uint8_t* data, size_t size, EventTraceFile& out);
bool ReadEventTraceFile(const std::string& path, EventTraceFile& out);

// Writes the kinds asked for beside `basePath` (basePath + ".EPW", ".RAW", ".CSV"), each through a
// temporary file so that a failure leaves no partial file. Returns the number of files that
// failed; `written` (optional) receives the paths written.
struct EventTraceSaveKinds {
  bool average = false, single = false, csv = false;
};
int WriteEventTraceFiles(const PluginState& s, const std::string& basePath, EventTraceSaveKinds kinds,
                         std::vector<std::string>* written = nullptr);

// rawSavePath of a chosen name: everything from its last "." removed, the search stopping at the
// fourth character (a "." among the first three characters does not count).
std::string RawSaveBasePath(const std::string& chosen);

}  // namespace vexa
