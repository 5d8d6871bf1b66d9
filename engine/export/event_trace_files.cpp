/*
 * Converts event trace results to and from the binary save files, and writes those files and the
 * CSV text. For writing, EventTraceFileFromState gathers traces and blocks from the plugin state
 * and EncodeEventTraceFile lays them out. For reading, ReadEventTraceFile limits the size, loads
 * the bytes and hands them to DecodeEventTraceFile. Encoder and decoder each spell out the same
 * offsets, so a change of layout has to be made in both and in the size constants.
 */
#include "engine/export/event_trace_files.h"

#include <algorithm>
#include <cstring>

#include "engine/results/file_io.h"
#include "engine/results/le_bytes.h"
#include "engine/model/plugin_state.h"

namespace vexa {

namespace {

constexpr char kMagicAverage[8] = {'V', 'X', 'E', 'T', 'A', 'V', 'G', '1'};
constexpr char kMagicSingle[8] = {'V', 'X', 'E', 'T', 'R', 'A', 'W', '1'};
constexpr uint32_t kVersion = 1;
// The sizes follow from the offsets used below: a trace is 4 + 2 + 2 + 4 bytes and a 36 byte
// title, and a block head is 88 bytes plus a 4 byte trial count for each of five windows. A block
// of 2 windows and 3 traces takes 108 + 2 * 3 * 88 = 636 bytes.
constexpr size_t kHeaderBytes = 32, kTraceBytes = 48, kBlockHead = 108, kRecordBytes = kWindowValues * 4;

size_t BlockBytes(int windows, size_t traces) { return kBlockHead + size_t(windows) * traces * kRecordBytes; }

}  // namespace

EventTraceFile EventTraceFileFromState(const PluginState& s, EventTraceFileKind kind) {
  EventTraceFile f;
  f.kind = kind;
  f.analysisUnitMs = s.cond.analysisUnitMs;
  f.baseRate = s.baseRate;
  std::vector<int> order;
  for (int t = 0; t < s.traceCount() && t < kMaxTraces; ++t) {
    const TrendTrace& tr = s.traces[t];
    if (tr.run.slotIndex < 0) continue;
    f.traces.push_back({t, tr.cond.analysisType, tr.cond.ampMode, tr.cond.trendItem,
                        std::string(tr.cond.title, strnlen(tr.cond.title, sizeof tr.cond.title))});
    order.push_back(t);
  }
  f.blocks = kind == EventTraceFileKind::kAverage ? AverageBlocks(s) : SingleTrialBlocks(s);
  // Blocks keep their values by descriptor position from here on.
  for (EventTraceBlock& b : f.blocks)
    for (auto& window : b.values) {
      // The window is copied first because it is rewritten in place. With traces 0 and 3 exported,
      // position 1 takes byTrace[3] and the positions from 2 on stay zero.
      WindowValues byTrace[kMaxTraces];
      std::copy(std::begin(window), std::end(window), byTrace);
      std::fill(std::begin(window), std::end(window), WindowValues{});
      for (size_t i = 0; i < order.size(); ++i) window[i] = byTrace[order[i]];
    }
  return f;
}

std::vector<uint8_t> EncodeEventTraceFile(const EventTraceFile& f) {
  const size_t T = std::min<size_t>(f.traces.size(), kMaxTraces);
  size_t total = kHeaderBytes + T * kTraceBytes;
  // The count is clamped just as in the writing loop below. If the two differed, the writes could
  // run past the buffer or leave a zero tail.
  for (const EventTraceBlock& b : f.blocks) total += BlockBytes(std::clamp(b.count, 0, kEventTraceWindows), T);
  std::vector<uint8_t> out(total, 0);
  uint8_t* p = out.data();
  std::memcpy(p, f.kind == EventTraceFileKind::kAverage ? kMagicAverage : kMagicSingle, 8);
  le::PutI32(p + 8, int32_t(kVersion));
  le::PutI32(p + 12, int32_t(T));
  le::PutI32(p + 16, int32_t(f.blocks.size()));
  le::PutI32(p + 20, f.analysisUnitMs);
  le::PutI32(p + 24, f.baseRate);
  p += kHeaderBytes;
  for (size_t i = 0; i < T; ++i, p += kTraceBytes) {
    const EventTraceFileTrace& t = f.traces[i];
    le::PutI32(p, t.trace);
    le::PutU16(p + 4, t.analysisType);
    le::PutU16(p + 6, t.ampMode);
    le::PutI32(p + 8, t.trendItem);
    le::PutText(p + 12, 36, t.title.c_str());
  }
  for (const EventTraceBlock& b : f.blocks) {
    const int W = std::clamp(b.count, 0, kEventTraceWindows);
    le::PutU16(p, b.markCode);
    le::PutI32(p + 4, b.trials);
    le::PutI32(p + 8, b.startSample);
    le::PutI32(p + 12, b.area);
    le::PutI32(p + 16, b.delay);
    le::PutI32(p + 20, W);
    le::PutText(p + 24, 64, b.text.c_str());
    for (int w = 0; w < kEventTraceWindows; ++w) le::PutI32(p + 88 + 4 * w, b.windowTrials[size_t(w)]);
    p += kBlockHead;
    for (int w = 0; w < W; ++w)
      for (size_t t = 0; t < T; ++t)
        for (int i = 0; i < kWindowValues; ++i, p += 4) le::PutF32(p, b.values[w][t][size_t(i)]);
  }
  return out;
}

// Parses into a local f and moves it to out at the very end, so a refused file leaves out
// unchanged. The position at never passes size, because each advance follows a length check, which
// keeps the unsigned size - at from wrapping.
bool DecodeEventTraceFile(const uint8_t* data, size_t size, EventTraceFile& out) {
  if (!data || size < kHeaderBytes) return false;
  EventTraceFile f;
  if (std::memcmp(data, kMagicAverage, 8) == 0) f.kind = EventTraceFileKind::kAverage;
  else if (std::memcmp(data, kMagicSingle, 8) == 0) f.kind = EventTraceFileKind::kSingle;
  else return false;
  if (uint32_t(le::GetI32(data + 8)) != kVersion) return false;
  const int32_t T = le::GetI32(data + 12), N = le::GetI32(data + 16);
  // An average file has at most one block for each type from 0 to 19.
  const int32_t maxBlocks = f.kind == EventTraceFileKind::kAverage ? 20 : kMaxEventTraceEntries;
  if (T < 0 || T > kMaxTraces || N < 0 || N > maxBlocks) return false;
  f.analysisUnitMs = le::GetI32(data + 20);
  f.baseRate = le::GetI32(data + 24);
  size_t at = kHeaderBytes;
  if (size - at < size_t(T) * kTraceBytes) return false;
  for (int32_t i = 0; i < T; ++i, at += kTraceBytes) {
    const uint8_t* p = data + at;
    EventTraceFileTrace t;
    t.trace = le::GetI32(p);
    if (t.trace < 0 || t.trace >= kMaxTraces) return false;
    t.analysisType = le::GetU16(p + 4);
    t.ampMode = le::GetU16(p + 6);
    t.trendItem = le::GetI32(p + 8);
    char title[36];
    le::GetText(p + 12, 36, title, 35);
    t.title = title;
    f.traces.push_back(std::move(t));
  }
  for (int32_t n = 0; n < N; ++n) {
    // The head is checked alone first, because the window count inside it decides how long the
    // whole block is.
    if (size - at < kBlockHead) return false;
    const uint8_t* p = data + at;
    EventTraceBlock b;
    b.markCode = le::GetU16(p);
    b.trials = le::GetI32(p + 4);
    b.startSample = le::GetI32(p + 8);
    b.area = le::GetI32(p + 12);
    b.delay = le::GetI32(p + 16);
    b.count = le::GetI32(p + 20);
    if (b.count < 0 || b.count > kEventTraceWindows) return false;
    char text[64];
    le::GetText(p + 24, 64, text, 63);
    b.text = text;
    for (int w = 0; w < kEventTraceWindows; ++w) b.windowTrials[size_t(w)] = le::GetI32(p + 88 + 4 * w);
    const size_t bytes = BlockBytes(b.count, size_t(T));
    if (size - at < bytes) return false;
    p += kBlockHead;
    for (int w = 0; w < b.count; ++w)
      for (int32_t t = 0; t < T; ++t)
        for (int i = 0; i < kWindowValues; ++i, p += 4) b.values[w][t][size_t(i)] = le::GetF32(p);
    at += bytes;
    f.blocks.push_back(std::move(b));
  }
  // Left-over bytes mean that the counts and the length disagree, so the file is refused.
  if (at != size) return false;
  out = std::move(f);
  return true;
}

bool ReadEventTraceFile(const std::string& path, EventTraceFile& out) {
  FileReader r;
  if (!r.Open(path)) return false;
  // The largest valid file: 200 blocks of five windows of 16 traces.
  const int64_t limit = int64_t(kHeaderBytes + kMaxTraces * kTraceBytes +
                                kMaxEventTraceEntries * BlockBytes(kEventTraceWindows, kMaxTraces));
  // Tested before the buffer is allocated, so an oversized file costs no memory. The limit works
  // out to 32 + 16 * 48 + 200 * 7148 = 1430400 bytes.
  if (r.Size() < 0 || r.Size() > limit) return false;
  std::vector<uint8_t> bytes(size_t(r.Size()));
  if (r.Read(bytes.data(), bytes.size()) != bytes.size()) return false;
  return DecodeEventTraceFile(bytes.data(), bytes.size(), out);
}

// Each requested kind is attempted even after another has failed, and the return value is the
// number that failed. Paths that succeeded are appended to written, which is not cleared first and
// may be null.
int WriteEventTraceFiles(const PluginState& s, const std::string& base, EventTraceSaveKinds kinds,
                         std::vector<std::string>* written) {
  int failed = 0;
  auto put = [&](const std::string& path, const void* data, size_t n) {
    if (WriteFileAtomically(path, data, n)) {
      if (written) written->push_back(path);
    } else {
      ++failed;
    }
  };
  if (kinds.average) {
    const auto bytes = EncodeEventTraceFile(EventTraceFileFromState(s, EventTraceFileKind::kAverage));
    put(base + ".EPW", bytes.data(), bytes.size());
  }
  if (kinds.single) {
    const auto bytes = EncodeEventTraceFile(EventTraceFileFromState(s, EventTraceFileKind::kSingle));
    put(base + ".RAW", bytes.data(), bytes.size());
  }
  if (kinds.csv) {
    const std::string text = BuildEventTraceCsv(s);
    put(base + ".CSV", text.c_str(), text.size() + 1);  // with the closing zero byte
  }
  return failed;
}

std::string RawSaveBasePath(const std::string& chosen) {
  // Scans backwards for the last dot and stops at index 3, so a dot in the first three characters
  // is not taken as an extension: run1.a.RAW gives run1.a, while ab.RAW comes back whole.
  for (size_t i = chosen.size(); i-- > 3;)
    if (chosen[i] == '.') return chosen.substr(0, i);
  return chosen;
}

}  // namespace vexa
