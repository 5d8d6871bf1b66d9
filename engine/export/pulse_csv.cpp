/*
 * Turns the pulse-drop table of one trace into two CSV files, a short identification file and an
 * event file with one row per drop. PulseCsvInputFromState flattens the plugin state into a plain
 * PulseCsvInput, and the file writers read nothing but that record. For the event file an
 * EpochClock built from the analysis unit turns epoch numbers into times, and EventRow lays out
 * the fields in the order of the heading line.
 */
#include "engine/export/pulse_csv.h"

#include <algorithm>

#include "engine/model/analysis_type.h"
#include "engine/export/text_out.h"
#include "engine/model/plugin_state.h"

namespace vexa {

namespace {

void HeaderLines(TextFileOut& out, const PulseCsvInput& in, const char* title) {
  out.Line(title);
  out.Line("Data File," + in.trendFilePath);
  out.Line(Format("Start Date,%4i/%02i/%02i,%02i:%02i:%02i", in.startDate[0], in.startDate[1], in.startDate[2],
                  in.startTime[0], in.startTime[1], in.startTime[2]));
}

// Bits 8 to 11 pick the prefix and the low four bits the suffix, so 0x201 reads "Apn:Obs"; an
// unlisted suffix leaves the bare prefix, as 0x200 gives "Apn:".
std::string RespTypeText(uint16_t type) {
  std::string t = (type & 0xF00) == 0x100 ? "Hyp:" : (type & 0xF00) == 0x200 ? "Apn:" : "Rsp:";
  switch (type & 0xF) {
    case 1: t += "Obs"; break;
    case 2: t += "Cen"; break;
    case 3: t += "Mix"; break;
    default: break;
  }
  return t;
}

// The mask drops bits 4 to 7, so 0x112 is taken as 0x102 and gives "Ars:Resp".
const char* ArousalTypeText(uint16_t type) {
  switch (type & 0xF0F) {
    case 0x102: return "Ars:Resp";
    case 0x103: return "Ars:PLM";
    case 0x104: return "Ars:CSR";
    default: return "Ars:";
  }
}

// Epoch times: with P = 1000 / analysisUnitMs epochs per second when there is at least one,
// otherwise (epochs longer than a second) from the epoch length itself.
struct EpochClock {
  int32_t p = 0;       // epochs per second, 0 for epochs longer than a second
  int32_t unitMs = 0;  // epoch length
  // Whole seconds are split off first and the rest scaled in integers: at 200 ms p is 5, and epoch
  // 7 gives 1000 + 2 * 1000 / 5 = 1400. At 5000 ms p is 0 and epoch 7 gives 35000.
  int64_t Millis(int64_t e) const { return p > 0 ? e / p * 1000 + (e % p) * 1000 / p : e * unitMs; }
  double Seconds(int64_t e) const { return p > 0 ? double(e) / p : double(e) * unitMs / 1000.0; }
};

std::string EventRow(const PulseCsvInput& in, int k, const PulseDropRecord& d, const EpochClock& clock) {
  std::string row = Format("%i", k);
  // Time of the drop minimum, of day unless elapsed times are shown.
  const int64_t t = clock.Millis(d.minEpoch);
  int64_t s = t / 1000;
  const int64_t ms = t % 1000;
  // Kept before the start time is added below, because the score epoch counts from the start of
  // the data, not from midnight: second 95 with 30 s score epochs is epoch 3.
  const int64_t minSecond = s;
  int64_t h;
  // Time of day wraps at midnight, while elapsed hours run on: a start at 23:00:00 and a minimum
  // 7200 s later print 1:00:00, or 2:00:00 in elapsed mode.
  if (in.elapsedTimeMode == 0) {
    s += (int64_t(in.startTime[0]) * 60 + in.startTime[1]) * 60 + in.startTime[2];
    h = (s / 3600) % 24;
  } else {
    h = s / 3600;
  }
  row += Format(", %i:%02i:%02i.%03i", int(h), int((s % 3600) / 60), int(s % 60), int(ms));
  if (in.stageEpochSeconds > 0)
    row += Format(", %i", int(minSecond / in.stageEpochSeconds));
  else
    row += ", -";  // no sleep score: there is no score epoch
  row += Format(",%i", d.exclusion);
  row += std::string(",") + PulseStageLetters(d.stage);
  // A start or end epoch below 1 counts as absent; its fields are left blank but keep their
  // commas, so later columns stay under their headings.
  if (d.endEpoch >= 1 && d.startEpoch >= 1)
    row += Format(",%3.1f", clock.Seconds(d.endEpoch - d.startEpoch));
  else
    row += ",  ";
  // The drop as a percentage of the level before it, so 400 falling to 300 gives 25.00; testing
  // startValue also keeps zero out of the division.
  if (d.startEpoch > 0 && d.startValue > 0)
    row += Format(",%4.2f", double((d.startValue - d.minValue) * 100 / d.startValue));
  else
    row += ",  ";
  row += d.startEpoch >= 1 ? Format(",%4.2f", double(d.startValue)) : std::string(",  ");
  row += Format(",%4.2f", double(d.minValue));
  row += d.endEpoch >= 1 ? Format(",%4.2f", double(d.endValue)) : std::string(",  ");
  const double minSeconds = clock.Seconds(d.minEpoch);
  // Starts are held in tenths of a second and latency is measured from the drop minimum: respStart
  // 1200 with the minimum at 125 s gives -5.0, an event that began before it. A negative index
  // means no event, and the four commas fill the same four columns.
  if (d.respIndex >= 0) {
    row += Format(",%i,", d.respIndex) + RespTypeText(d.respType);
    row += Format(",%4.1f,%4.1f", d.respStart * 0.1 - minSeconds, d.respDuration * 0.1);
  } else {
    row += ",,,,";
  }
  if (d.arousalIndex >= 0) {
    row += Format(",%i,", d.arousalIndex) + ArousalTypeText(d.arousalType);
    row += Format(",%4.1f,%4.1f", d.arousalStart * 0.1 - minSeconds, d.arousalDuration * 0.1);
  } else {
    row += ",,,,";
  }
  return row + ",";
}

// The stage table carries its own epoch length once it is built from the hypnogram.
int32_t StageEpochSeconds(const StageTable& table, int32_t fallback) {
  return table.stageEpochSeconds > 0 ? table.stageEpochSeconds : fallback;
}

}  // namespace

const char* PulseStageLetters(int code) {
  switch (code) {
    case 1: return "W";
    case 2: return "R";
    case 3: return "1";
    case 4: return "2";
    case 5: return "3";
    case 6: return "4";
    case 7: return "M";
    case 8: return "1R";
    case 9: return "AD";
    default: return "-";
  }
}

// A trace number out of range returns the default input, whose exported flag is false, so both
// writers then leave without opening a file.
PulseCsvInput PulseCsvInputFromState(const PluginState& s, int trace) {
  PulseCsvInput in;
  if (trace < 0 || trace >= kMaxTraces) return in;
  const TrendTrace& tr = s.traces[trace];
  const PulseExData& px = tr.det.pulseEx;
  in.exported = tr.run.slotIndex >= 0 && tr.cond.analysisType == kTypePulseEx;
  // The flag alone is not enough: an empty drops array counts as no table, and no event file is
  // made.
  in.tableExists = px.tableExists && !px.drops.empty();
  in.trendFilePath.assign(s.trendFilePath, strnlen(s.trendFilePath, sizeof s.trendFilePath));
  for (int i = 0; i < 3; ++i) {
    in.startDate[i] = s.startDateTime[i];
    in.startTime[i] = s.startDateTime[3 + i];
  }
  in.analysisUnitMs = s.cond.analysisUnitMs;
  in.elapsedTimeMode = s.elapsedTimeMode;
  in.stageEpochSeconds = StageEpochSeconds(s.stageTable, s.stageEpochSeconds);
  // The clamp keeps the copy inside the array when dropCount is larger than it, and turns a
  // negative count into zero rows.
  int32_t n = std::clamp<int32_t>(px.dropCount, 0, int32_t(px.drops.size()));
  in.drops.resize(size_t(n));
  for (int32_t i = 0; i < n; ++i) {
    const PulseDropEvent& e = px.drops[size_t(i)];
    PulseDropRecord& d = in.drops[size_t(i)];
    d.status = e.status;
    d.exclusion = e.exclusion;
    d.stage = e.stage;
    d.respType = e.respType;
    d.arousalType = e.arousalType;
    d.minEpoch = e.minEpoch;
    d.startEpoch = e.startEpoch;
    d.endEpoch = e.endEpoch;
    d.respIndex = e.respIndex;
    d.respStart = e.respStart;
    d.respDuration = e.respDuration;
    d.arousalIndex = e.arousalIndex;
    d.arousalStart = e.arousalStart;
    d.arousalDuration = e.arousalDuration;
    d.minValue = e.minValue;
    d.startValue = e.startValue;
    d.endValue = e.endValue;
  }
  return in;
}

int WritePulseReportCsvFile(const PulseCsvInput& in, const std::string& path) {
  if (!in.exported) return 0;
  TextFileOut out;
  if (!out.Open(path)) return 0;
  HeaderLines(out, in, "Pulse Report Data");
  out.Line(Format("Analysis Time(sec),%2.1f", in.analysisUnitMs * 0.001));
  out.Finish();
  return 0;
}

// The return value and `written` answer different questions: a table whose dropCount is 0 gives a
// complete file with headings only, so the result is 0 while `written` is true. `written` is
// cleared first so that each early return reports false.
int WritePulseEventCsvFile(const PulseCsvInput& in, const std::string& path, bool* written) {
  if (written) *written = false;
  // Any drop table is written: the end of a run builds one for every epoch length.
  if (!in.exported || !in.tableExists || in.analysisUnitMs <= 0) return 0;
  const EpochClock clock{1000 / in.analysisUnitMs, in.analysisUnitMs};
  TextFileOut out;
  if (!out.Open(path)) return 0;
  HeaderLines(out, in, "Pulse Event Data");
  out.Line(Format("Detect Number,%i", int(in.drops.size())));
  out.Line("No,Time,Epoch,Reject,Stage,Duration(sec),Drop Level(Bottom/Pre),Pre Level,Bottom Level,"
           "Post Level,Resp Event,Type,Latency,Duration,Arousal Event,Type,Latency,Duration");
  int result = 0;
  for (size_t k = 0; k < in.drops.size(); ++k) {
    out.Line(EventRow(in, int(k), in.drops[k], clock));
    result = 1;
  }
  // A failed commit takes back the 1 set by the rows.
  if (!out.Finish()) return 0;
  if (written) *written = true;
  return result;
}

int WritePulseReportCsv(const PluginState& s, int trace, const std::string& path) {
  return WritePulseReportCsvFile(PulseCsvInputFromState(s, trace), path);
}

int WritePulseEventCsv(const PluginState& s, int trace, const std::string& path, bool* written) {
  return WritePulseEventCsvFile(PulseCsvInputFromState(s, trace), path, written);
}

}  // namespace vexa
