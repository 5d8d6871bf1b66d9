/*
 * Moves a recording's event marks, respiration samples and breaths, and pulse drops between
 * PluginState and the files beside the recording. SaveResultSet opens one FileSet, runs the
 * separate savers inside it so that their files are replaced together, and puts the unsaved flags
 * back when the commit fails. The loaders try to settle a pending set first, then check what they
 * read before relying on its counts. Files are chosen per trace: a trace takes part only when it
 * has a channel slot and its analysis type matches. An empty recordingBasePath means there are no
 * files to read or write here.
 */
#include "engine/results/result_files.h"

#include <algorithm>
#include <ctime>
#include <new>

#include "engine/model/analysis_type.h"
#include "engine/model/plugin_state.h"
#include "engine/protocol/texts.h"
#include "engine/results/file_io.h"
#include "engine/results/item_file.h"
#include "engine/results/table_files.h"
#include "engine/results/trend_file.h"

namespace vexa {

namespace {

constexpr int32_t kBreathRoom = 32;
constexpr int32_t kDropRoom = 8;
constexpr int32_t kSampleRoom = 512;  // 1024 bytes beyond the capacity

std::string BasePath(const PluginState& s) { return std::string(s.recordingBasePath); }

// Gives null when slotIndex is outside 0..kMaxChannels-1, so callers need a fallback for a trace
// without a channel.
const ChannelSlot* SlotOf(const PluginState& s, const TrendTrace& tr) {
  int k = tr.run.slotIndex;
  return (k >= 0 && k < kMaxChannels) ? &s.channels[k] : nullptr;
}

void LocalNow(int32_t out[6]) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
#ifdef _WIN32
  // The two platforms take the same arguments in opposite order; both fill the caller's tm instead
  // of a shared static one.
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  out[0] = tm.tm_year + 1900;
  out[1] = tm.tm_mon + 1;
  out[2] = tm.tm_mday;
  out[3] = tm.tm_hour;
  out[4] = tm.tm_min;
  out[5] = tm.tm_sec;
}

void WriteRespSampleFile(const PluginState& s, int t, const std::string& path) {
  const TrendTrace& tr = s.traces[t];
  const RespExData& rx = tr.det.respEx;
  const ChannelSlot* ch = SlotOf(s, tr);
  ItemFileWriter w;
  if (!w.Create(path)) return;
  int32_t now[6];
  LocalNow(now);
  for (int e = 0; e < 6; ++e) {
    w.SetInt(kItemStart, e, s.startDateTime[e]);
    w.SetInt(kItemWritten, e, now[e]);
  }
  w.SetInt(kItemTrace, 0, t);
  w.SetInt(kItemSignalType, 0, ch ? ch->signalType : 0);
  w.SetInt(kItemRate, 0, tr.run.rate);
  w.SetInt(kItemCalPhys, 0, ch ? ch->cal.calPhys : 0);
  w.SetInt(kItemCalRaw, 0, ch ? ch->cal.calRaw : 0);
  w.SetInt(kItemSensitivity, 0, ch ? ch->sensitivity : 0);
  w.SetInt(kItem119, 0, 0);
  w.SetInt(kItem120, 0, 0);
  w.SetInt(kItem125, 0, 2);
  w.SetText(kItemLabelText, 0, ch ? ch->label : "");
  w.SetText(kItemUnitText, 0, ch ? ch->unit : "");
  if (w.BeginSamples()) {
    // The end index is held within the buffer before it serves as a count: with 5000 samples held,
    // an end of 6000 writes 5000 and a negative end writes none.
    int32_t n = std::clamp<int32_t>(rx.respSampleEnd, 0, int32_t(rx.samples.size()));
    w.WriteSamples(rx.samples.data(), n);
    w.EndSamples();
  }
  w.Close();
}

// An early return leaves the samples empty, because LoadRespFiles cleared them before the call.
// The trace's rate and calibration are replaced only after the rate and capacity checks have
// passed.
void ReadRespSampleFile(PluginState& s, int t, const std::string& path) {
  TrendTrace& tr = s.traces[t];
  RespExData& rx = tr.det.respEx;
  ItemFileReader r;
  if (!r.Open(path)) return;
  // GetInt gives -1 for an absent item, so a file without a trace number is refused. The number
  // itself is not compared with t.
  if (r.GetInt(kItemTrace, 0) < 0) return;
  int32_t rate = r.GetInt(kItemRate, 0);
  int32_t n = r.GetInt(kItemSamples, 0);
  int32_t recordSeconds = s.baseRate > 0 ? s.recordSamples / s.baseRate : 0;
  // A rate or buffer size no recording can have marks a damaged file: nothing of it is taken.
  // The samples were collected at the channel's rate, so a higher rate is damage (the buffer is
  // sized from it); a channel not described yet allows a respiration channel's rates only.
  const ChannelSlot* ch = SlotOf(s, tr);
  const int32_t rateLimit = ch && ch->sampleRate > 0 ? ch->sampleRate : kMaxRespRateWithoutChannel;
  if (rate <= 0 || rate > rateLimit || recordSeconds < 0) return;
  // Room for the whole recording plus 600 seconds, computed in 64 bits so that the product cannot
  // overflow before the limit is checked. For example, 28800 seconds at rate 10 give (28800 + 600)
  // * 10 = 294000, and the buffer then gets 294000 + 512 elements.
  int64_t capacity = (int64_t(recordSeconds) + 600) * rate;
  if (capacity > kMaxRespSampleCapacity) return;
  tr.run.rate = rate;
  tr.run.cal.calPhys = r.GetInt(kItemCalPhys, 0);
  tr.run.cal.calRaw = r.GetInt(kItemCalRaw, 0);
  try {
    rx.samples.assign(size_t(capacity) + kSampleRoom, 0);
  } catch (const std::bad_alloc&) {
    rx.samples.clear();
    return;
  }
  rx.channelRate = rate;
  rx.recordSeconds = recordSeconds;
  // A negative count becomes 0 and a large one stops at the capacity, so the extra kSampleRoom
  // elements stay zero. respSampleEnd then takes the number really read, which may be smaller.
  int32_t end = int32_t(std::min<int64_t>(std::max(n, 0), capacity));
  rx.respSampleEnd = r.ReadSamples(rx.samples.data(), 0, end);
}

}  // namespace

// An empty result makes FileSet work without a journal.
std::string ResultSetJournalPath(const PluginState& s) {
  const std::string base = BasePath(s);
  return base.empty() ? std::string() : base + ".TNDSET";
}

bool SettleResultSet(const PluginState& s) { return SettleFileSet(ResultSetJournalPath(s)); }

// Meant for use right after a failed save: a journal still on disk means the set passed its commit
// point and waits for its remaining moves, otherwise the save did not take effect.
int ResultSaveFailureText(const PluginState& s) {
  const std::string journal = ResultSetJournalPath(s);
  return !journal.empty() && FileExists(journal) ? kTextResultSavePending : kTextResultSaveFailed;
}

// ---------------------------------------------------------------- event marks

void SaveEventMarks(PluginState& s) {
  std::string base = BasePath(s);
  if (base.empty()) return;  // no recording: there is no file beside it to write or delete
  // A set still pending holds an event file of its own: it is completed first or left alone.
  if (!SettleResultSet(s)) return;
  std::string path = EventFilePath(base);
  // With no marks the file is removed, so that a later load does not bring old marks back. Inside
  // SaveResultSet the removal is only enrolled and happens at the commit.
  if (s.eventMarkCount <= 0) {
    RemoveFileIfPresent(path);
    return;
  }
  WriteEventFile(path, s.eventMarks, kMaxEventMarks, s.eventMarkCount);
}

void LoadEventMarks(PluginState& s) {
  s.eventMarks.clear();
  s.eventMarks.shrink_to_fit();
  s.eventMarkCount = 0;
  std::string base = BasePath(s);
  if (base.empty()) return;
  // The result can be ignored: while a set stays pending, FileReader takes unmoved files from
  // their new copies.
  SettleResultSet(s);
  // The run appends to the buffer while fewer than 10000 marks are held: it always has every slot.
  std::vector<EventMark> marks;
  TableFileHeader h;
  // Records are decoded into a local table that is moved into the state only on kOk, so a read
  // that fails midway leaves no marks rather than some of them.
  TableRead r = ReadTableFile(
      EventFilePath(base), kEventFileMagic, kEventMarkFileBytes, kMaxEventMarks, h,
      [&](int32_t) {
        marks.assign(kMaxEventMarks, EventMark{});
        return true;
      },
      [&](int32_t i, const uint8_t* in) {
        if (i < kMaxEventMarks) DecodeEventMark(in, marks[size_t(i)]);
      });
  if (r != TableRead::kOk) return;
  s.eventMarks = std::move(marks);
  // Matches the index guard in the decoder: records beyond kMaxEventMarks were not stored, so they
  // must not be counted.
  s.eventMarkCount = std::min(h.count, kMaxEventMarks);
}

// ---------------------------------------------------------------- respiration

void SaveRespFiles(PluginState& s) {
  std::string base = BasePath(s);
  for (int t = 0; t < s.traceCount() && t < kMaxTraces; ++t) {
    TrendTrace& tr = s.traces[t];
    RespExData& rx = tr.det.respEx;
    if (tr.run.slotIndex < 0 || tr.cond.analysisType != kTypeRespEx || rx.samples.empty()) continue;
    if (rx.unsaved && !base.empty()) {
      WriteRespSampleFile(s, t, RespSampleFilePath(base, t));
      if (!rx.breaths.empty())
        WriteRespPeakFile(RespPeakFilePath(base, t), rx.breaths, rx.breathCapacity, rx.breathCount);
    }
    // Cleared whether or not a file was written, which is why SaveResultSet copies the flags
    // beforehand.
    rx.unsaved = false;
  }
}

void LoadRespFiles(PluginState& s) {
  std::string base = BasePath(s);
  SettleResultSet(s);
  for (int t = 0; t < s.traceCount() && t < kMaxTraces; ++t) {
    TrendTrace& tr = s.traces[t];
    if (tr.run.slotIndex < 0) continue;
    RespExData& rx = tr.det.respEx;
    // Emptied before the type check, so a trace switched to another analysis does not keep old
    // samples.
    rx.samples.clear();
    rx.respSampleEnd = 0;
    if (tr.cond.analysisType != kTypeRespEx || base.empty()) continue;
    // The sample file and the breath table are read independently; a refused sample file does not
    // stop the breaths from loading.
    ReadRespSampleFile(s, t, RespSampleFilePath(base, t));
    std::string peak = RespPeakFilePath(base, t);
    TableRead r = ReadRecordTable(peak, kRespPeakFileMagic, kBreathFileBytes, kMaxShortFileBreaths, kBreathRoom,
                                  rx.breaths, rx.breathCapacity, rx.breathCount, &DecodeBreath<BreathRecord>);
    if (r == TableRead::kBadMagic || r == TableRead::kBadHeader) {
      // The file replaced the table: it stays freed, and no count may point into it.
      rx.breaths.clear();
      rx.breathCapacity = 0;
      rx.breathCount = 0;
    }
  }
}

// ---------------------------------------------------------------- pulse drops

void SavePulsePeaks(PluginState& s) {
  std::string base = BasePath(s);
  for (int t = 0; t < s.traceCount() && t < kMaxTraces; ++t) {
    TrendTrace& tr = s.traces[t];
    if (tr.run.slotIndex < 0 || tr.cond.analysisType != kTypePulseEx) continue;
    PulseExData& px = tr.det.pulseEx;
    if (px.tableExists && !px.drops.empty() && px.unsaved && !base.empty())
      WritePulsePeakFile(PulsePeakFilePath(base, t), px.drops, px.dropCapacity, px.dropCount);
    px.unsaved = false;
  }
}

void LoadPulsePeaks(PluginState& s, DropStageHook tagStages) {
  std::string base = BasePath(s);
  if (base.empty()) return;
  SettleResultSet(s);
  for (int t = 0; t < s.traceCount() && t < kMaxTraces; ++t) {
    TrendTrace& tr = s.traces[t];
    if (tr.run.slotIndex < 0 || tr.cond.analysisType != kTypePulseEx) continue;
    PulseExData& px = tr.det.pulseEx;
    TableRead r = ReadRecordTable(PulsePeakFilePath(base, t), kPulsePeakFileMagic, kPulseDropFileBytes,
                                  kMaxShortFileDrops, kDropRoom, px.drops, px.dropCapacity, px.dropCount,
                                  &DecodePulseDrop<PulseDropEvent>);
    // Without a file, the unsaved flag stays as it was and the hook is not called.
    if (r == TableRead::kMissing) continue;
    if (r == TableRead::kOk) {
      px.tableExists = true;
    } else {
      // Any other failure empties the table and zeroes both counts together, so that no count
      // refers to drops that are gone.
      px.drops.clear();
      px.tableExists = false;
      px.dropCapacity = 0;
      px.dropCount = 0;
    }
    px.unsaved = false;
    // Also reached after a failed read, so the hook must cope with an empty table.
    if (tagStages) tagStages(s, t);
  }
}

// ---------------------------------------------------------------- the set

bool SaveResultSet(PluginState& s, bool withEvents) {
  // This value and the flags below are copied before any saver runs, since the savers clear the
  // flags before the commit's outcome is known.
  const uint16_t modified = s.resultsModified;
  bool respUnsaved[kMaxTraces], pulseUnsaved[kMaxTraces];
  for (int t = 0; t < kMaxTraces; ++t) {
    respUnsaved[t] = s.traces[t].det.respEx.unsaved;
    pulseUnsaved[t] = s.traces[t].det.pulseEx.unsaved;
  }
  // Must be open before the first saver runs, because writers enrol only in an open set. If an
  // earlier set cannot be completed, the writes fail and Commit returns false.
  FileSet set(ResultSetJournalPath(s));  // completes an earlier interrupted save first
  SaveTrendFile(s, s.trendFilePath);
  SaveRespFiles(s);
  SavePulsePeaks(s);
  if (withEvents) SaveEventMarks(s);
  if (set.Commit()) return true;
  // Reached also when the set was committed but some moves are still outstanding. A trace whose
  // flag was true and was cleared by its saver becomes true again, so the next save writes it once
  // more.
  s.resultsModified = modified;
  for (int t = 0; t < kMaxTraces; ++t) {
    s.traces[t].det.respEx.unsaved = respUnsaved[t];
    s.traces[t].det.pulseEx.unsaved = pulseUnsaved[t];
  }
  return false;
}

}  // namespace vexa
