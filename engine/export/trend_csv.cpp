/*
 * Writes the trend table as CSV, one row per analysed epoch with the columns of the exported
 * traces side by side, and drives the whole CSV save. TrendCsvInputFromState gathers the input
 * from the plugin state, TraceColumns turns a trace's item into columns that can read their number
 * from an epoch record, and ValueText prints that number. WriteTrendCsvFile and TrendCsvColumns
 * share the last two steps, so both give the same text. WriteCsvOutputs runs the pulse exports
 * first and the trend file last.
 */
#include "engine/export/trend_csv.h"

#include <cstring>
#include <functional>
#include <memory>

#include "engine/model/analysis_type.h"
#include "engine/export/pulse_csv.h"
#include "engine/export/text_out.h"
#include "engine/model/plugin_state.h"
#include "engine/results/store_access.h"
#include "engine/tables/trend_items.h"

namespace vexa {

namespace {

// How a column's number is printed when the trace is not relative.
enum class Fmt { kDefault, kRate, kIeRatio, kLfHf };

using U = CsvValueUnit;

struct Column {
  std::string name;       // heading of row 5
  std::function<bool(const EpochRecord& rec, float& v)> value;  // false: blank field " "
  Fmt fmt = Fmt::kDefault;
  bool pulseAmpEx = false;  // Pulse Amp of a PulseEx trace: never relative
  std::string quantity;     // the value's name without the heading's brackets
  CsvValueUnit unit = U::kChannel;
};

Column SlotColumn(std::string name, int slot, Fmt fmt, std::string quantity, CsvValueUnit unit) {
  return Column{std::move(name), [slot](const EpochRecord& r, float& v) { v = r.Slot(slot); return true; }, fmt,
                false, std::move(quantity), unit};
}

// The item's own value (TrendItemValue without a sub-selection) in a column.
Column ItemColumn(std::string name, const TrendItemRow& row, CsvValueUnit unit) {
  std::string quantity = row.csvName;
  if (quantity.size() > 2 && quantity.front() == '(' && quantity.back() == ')') quantity = quantity.substr(1, quantity.size() - 2);
  // The row is captured by reference, so it must outlive the column; TraceColumns passes rows of
  // the item table.
  return Column{std::move(name),
                [&row](const EpochRecord& r, float& v) {
                  const std::optional<float> x = TrendItemValue(row, r, nullptr);
                  v = x.value_or(0.0f);
                  return x.has_value();
                },
                Fmt::kDefault, false, std::move(quantity), unit};
}

// Name of a single-column item with the "-R" form in relative mode.
std::string RName(const char* base, bool relative) {
  return std::string("[") + base + (relative ? "-R]" : "]");
}

void RespColumns(std::vector<Column>& cols, bool full) {
  struct R { const char* name; int slot; Fmt fmt; const char* quantity; CsvValueUnit unit; };
  // Order matters: a trace that is not full takes the first two rows, and the relabelling below
  // expects the second of them to be last in cols.
  static const R kResp[] = {
      {"[Rate]", kRespExRate, Fmt::kRate, "Rate", U::kPerMinute},
      {"[UpAmp]", kRespExUpAmp, Fmt::kDefault, "UpAmp", U::kChannel},
      {"[DnAmp]", kRespExDownAmp, Fmt::kDefault, "DnAmp", U::kChannel},
      {"[TopAmp]", kRespExTopAmp, Fmt::kDefault, "TopAmp", U::kChannel},
      {"[BottomAmp]", kRespExBottomAmp, Fmt::kDefault, "BottomAmp", U::kChannel},
      {"[I/E Ratio]", kRespExIeRatio, Fmt::kIeRatio, "I/E Ratio", U::kRatio},
      {"[Up-Time]", kRespExUpTime, Fmt::kDefault, "Up-Time", U::kSeconds},
      {"[Dn-Time]", kRespExDownTime, Fmt::kDefault, "Dn-Time", U::kSeconds},
      {"[Speed]", kRespExSpeed, Fmt::kDefault, "Speed", U::kCounts},
      {"[Up-Speed]", kRespExSpeedUp, Fmt::kDefault, "Up-Speed", U::kCounts},
      {"[Dn-Speed]", kRespExSpeedDown, Fmt::kDefault, "Dn-Speed", U::kCounts},
  };
  int n = full ? 11 : 2;
  for (int i = 0; i < n; ++i)
    cols.push_back(SlotColumn(kResp[i].name, kResp[i].slot, kResp[i].fmt, kResp[i].quantity, kResp[i].unit));
  // A Resp trace keeps its minimum rate in slot 11, which the second heading calls UpAmp.
  if (!full) {
    cols[cols.size() - 1].quantity = "Min Rate";
    cols[cols.size() - 1].unit = U::kPerMinute;
  }
}

// An item without a table row gives no columns. The value functions capture band numbers, slots or
// table rows but never `in` or `t`, so the list can be kept after both are gone.
std::vector<Column> TraceColumns(const TrendCsvInput& in, const TrendCsvTrace& t) {
  std::vector<Column> cols;
  const TrendItemRow* row = TrendItemOf(t.trendItem);
  if (!row) return cols;
  bool rel = t.relativeSw != 0;
  switch (row->csv) {
    case ItemCsv::kSlot:
      // Heart-rate traces carry their values in bpm, every other trace in tenths of its channel's unit.
      cols.push_back(ItemColumn(RName(row->csvName, rel), *row, t.analysisType == kTypeHr ? U::kBpm : U::kChannel));
      break;
    case ItemCsv::kPulseTriple: {
      bool ex = t.analysisType == kTypePulseEx;
      // PulseEx records hold the average amplitude in a slot of its own; other pulse traces get it
      // as top minus base, so 120 and 45 give 75.
      Column amp{RName("Pulse Amp", rel), [ex](const EpochRecord& r, float& v) {
                   v = ex ? r.Slot(kPulseAmpAverage) : r.Slot(kPulseTop) - r.Slot(kPulseBase);
                   return true;
                 }};
      amp.pulseAmpEx = ex;
      amp.quantity = "Pulse Amp";
      cols.push_back(std::move(amp));
      cols.push_back(SlotColumn(RName("Pulse Base", rel), kPulseBase, Fmt::kDefault, "Pulse Base", U::kChannel));
      cols.push_back(SlotColumn(RName("Pulse Top", rel), kPulseTop, Fmt::kDefault, "Pulse Top", U::kChannel));
      break;
    }
    // A disabled band loses its column but not its slot: with only bands 0 and 2 enabled, the
    // columns read kFreqBand1 and kFreqBand1 + 2.
    case ItemCsv::kFreqPower:
      for (int b = 0; b < kMaxFreqBands; ++b)
        if (in.bands[b].enabled)
          cols.push_back(SlotColumn("(Power)[" + in.bands[b].name + "]", kFreqBand1 + b, Fmt::kDefault,
                                    "Power " + in.bands[b].name, U::kChannelSquared));
      break;
    case ItemCsv::kFreqContain:
      for (int b = 0; b < kMaxFreqBands; ++b)
        if (in.bands[b].enabled)
          cols.push_back(Column{"(Contain)[" + in.bands[b].name + "]", [b](const EpochRecord& r, float& v) {
                                  // Share of the total in percent: 30 of 120 gives 25. Without a
                                  // positive total the field is blank, which also avoids a
                                  // division by zero.
                                  float total = r.Slot(kFreqTotal);
                                  if (total <= 0) return false;
                                  v = r.Slot(kFreqBand1 + b) * 100 / total;
                                  return true;
                                },
                                Fmt::kDefault, false, "Contain " + in.bands[b].name, U::kPercent});
      break;
    case ItemCsv::kMeanEdge:
      cols.push_back(SlotColumn("[Mean]", kFreqMean, Fmt::kDefault, "Mean Freq", U::kHz));
      cols.push_back(SlotColumn("[Edge]", kFreqEdge, Fmt::kDefault, "Edge Freq", U::kHz));
      break;
    case ItemCsv::kResp: RespColumns(cols, t.analysisType == kTypeRespEx); break;
    case ItemCsv::kLfHf:
      cols.push_back(SlotColumn("[LF]", kHrCdmLf, Fmt::kDefault, "LF", U::kMs2));
      cols.push_back(SlotColumn("[HF]", kHrCdmHf, Fmt::kDefault, "HF", U::kMs2));
      break;
    case ItemCsv::kLfHfRatio:
      cols.push_back(SlotColumn("[LF/HF]", kHrCdmLfHf, Fmt::kLfHf, "LF/HF", U::kRatio));
      break;
    case ItemCsv::kCdmBands: {
      // cdmTable counts from 0 and the printed number from 1. The table only picks names and
      // enable flags; the values come from the same slots whichever table is chosen.
      const int n = row->cdmTable + 1;
      for (int b = 0; b < kCdmBandsPerTable; ++b)
        if (in.cdm[n - 1][b].enabled)
          cols.push_back(SlotColumn(Format("CDM%i[", n) + in.cdm[n - 1][b].name + "]", kCdmBand1 + b, Fmt::kDefault,
                                    Format("CDM%i ", n) + in.cdm[n - 1][b].name, U::kChannel));
      break;
    }
    case ItemCsv::kNone: break;  // item 8: no column
  }
  return cols;
}

// Items beyond the table export nothing (negative ones export the trace's heading without columns).
bool Exported(const TrendCsvTrace& t) {
  // Taking the last row's item as the highest number relies on the item table being in ascending
  // order.
  return t.slotIndex >= 0 && t.trendItem <= TrendItemRows().back().item;
}

// 90061 s reads "25:01:01", or "1:01:01" with wrap.
std::string ClockText(int64_t s, bool wrap) {
  int64_t h = s / 3600;
  if (wrap) h %= 24;
  return Format("%i:%02i:%02i", int(h), int((s % 3600) / 60), int(s % 60));
}

// The order of the tests decides: a missing value is blank before anything else, Pulse Amp of
// PulseEx leaves before the relative branch, and a relative value ignores the column's own format.
// The single space of a blank keeps the field in place, and TidyRows reads it as no value.
std::string ValueText(const TrendCsvTrace& t, const Column& c, const EpochRecord& rec) {
  float v = 0;
  if (!c.value(rec, v)) return " ";
  if (c.pulseAmpEx) return Format("%5.2f", v);
  if (t.relativeSw) {
    // A zero reference has no relative value.
    if (t.referenceX100 == 0) return " ";
    // The reference is held times 100: 8000 means 80, so a value of 60 prints as 75.00.
    return Format("%4.2f", double(v * 100) / (t.referenceX100 * 0.01));
  }
  switch (c.fmt) {
    case Fmt::kRate: return Format("%3.3f", v);
    case Fmt::kIeRatio: return Format("%4.3f", v);
    case Fmt::kLfHf: return Format("%3.4f", v);
    default: return Format("%5.2f", v);
  }
}

void StagesFromState(const StageTable& table, TrendCsvInput& in) {
  in.hasStages = !table.stages.empty();
  in.stages.assign(table.stages.begin(), table.stages.end());
}

}  // namespace

// Not the same letters as PulseStageLetters: 0 reads "W" here and "-" there, 7 is "MT" against
// "M", and 8 is "S1" against "1R".
const char* TrendStageLetters(int code) {
  static const char* const kLetters[] = {"W", "W", "R", "1", "2", "3", "4", "MT", "S1", "AD"};
  return (code >= 0 && code <= 9) ? kLetters[code] : "-";
}

// Texts and stages are copied, but store is only a pointer to the records of the state's trend
// store, so that store must stay alive and unchanged while the input is in use.
TrendCsvInput TrendCsvInputFromState(const PluginState& s) {
  TrendCsvInput in;
  in.traceCount = std::min<int>(s.traceCount(), kMaxTraces);
  in.analysisUnitMs = s.cond.analysisUnitMs;
  in.analysedEpochEnd = s.analysedEpochEnd;
  for (int i = 0; i < 3; ++i) {
    in.startDate[i] = s.startDateTime[i];
    in.startTime[i] = s.startDateTime[3 + i];
  }
  if (StoreExists(s.trendStore)) {
    in.store = StoreBytes(s.trendStore);
    in.storeBytes = StoreByteSize(s.trendStore);
    in.storeStride = StoreStride(s.trendStore, s.traceCount());
    // A store laid out for fewer traces than the state lists cannot supply the extra ones; without
    // this cap a trace number could run past its epoch into the next one's records.
    in.traceCount = std::min(in.traceCount, in.storeStride);
  }
  StagesFromState(s.stageTable, in);
  for (int k = 0; k < kMaxTraces; ++k) {
    const TrendTrace& tr = s.traces[k];
    TrendCsvTrace& t = in.traces[k];
    t.slotIndex = tr.run.slotIndex;
    t.analysisType = tr.cond.analysisType;
    t.trendItem = tr.cond.trendItem;
    t.title.assign(tr.cond.title, strnlen(tr.cond.title, sizeof tr.cond.title));
    t.channelLabel.assign(tr.cond.channelLabel, strnlen(tr.cond.channelLabel, sizeof tr.cond.channelLabel));
    t.relativeSw = tr.cond.relativeSw;
    t.referenceX100 = tr.cond.referenceX100;
  }
  for (int b = 0; b < kMaxFreqBands; ++b) {
    in.bands[b].enabled = s.freqBands[b].enable != 0;
    in.bands[b].name.assign(s.freqBands[b].label, strnlen(s.freqBands[b].label, sizeof s.freqBands[b].label));
  }
  for (int t = 0; t < kCdmTables; ++t)
    for (int b = 0; b < kCdmBandsPerTable; ++b) {
      const CdmBand& c = s.cdmBands[t][b];
      in.cdm[t][b].enabled = c.enable != 0;
      in.cdm[t][b].name.assign(c.label, strnlen(c.label, sizeof c.label));
    }
  return in;
}

struct TrendCsvColumns::Impl {
  TrendCsvTrace trace;
  std::vector<Column> cols;
  std::vector<TrendCsvColumnInfo> info;
};

// A trace that is out of range or not exported leaves the object empty: info() has no entries and
// Text() answers with a blank for any index.
TrendCsvColumns::TrendCsvColumns(const TrendCsvInput& in, int k) : impl_(std::make_unique<Impl>()) {
  if (k < 0 || k >= kMaxTraces || k >= in.traceCount || !Exported(in.traces[k])) return;
  impl_->trace = in.traces[k];
  impl_->cols = TraceColumns(in, in.traces[k]);
  // info and cols stay index for index alike. The relative flag must follow the same rule as
  // ValueText, because TidyRows labels such a column "%" and leaves its number unshifted.
  for (const Column& c : impl_->cols)
    impl_->info.push_back({c.name, c.quantity, c.unit, in.traces[k].relativeSw != 0 && !c.pulseAmpEx});
}
TrendCsvColumns::~TrendCsvColumns() = default;
const std::vector<TrendCsvColumnInfo>& TrendCsvColumns::info() const { return impl_->info; }
std::string TrendCsvColumns::Text(size_t i, const EpochRecord& r) const {
  return i < impl_->cols.size() ? ValueText(impl_->trace, impl_->cols[i], r) : std::string(" ");
}

// Returns 1 only when at least one row was written and the file was committed. Without a store the
// headings are still written and the file kept, with a result of 0.
int WriteTrendCsvFile(const TrendCsvInput& in, const std::string& path) {
  TextFileOut out;
  if (!out.Open(path)) return 0;
  const int traces = std::clamp(in.traceCount, 0, kMaxTraces);

  out.Line("Vexalog Epoch Data");
  out.Line(Format("Start Date,%4i/%02i/%02i", in.startDate[0], in.startDate[1], in.startDate[2]));
  out.Line(Format("Analysis Time(sec),%2.3f", double(float(in.analysisUnitMs) * 0.001f)));

  std::vector<std::vector<Column>> cols(static_cast<size_t>(traces));
  std::string row4 = "Epoch,Clock,Time,";
  std::string row5 = " , , ,";
  if (in.hasStages) {
    row4 += "Stage,";
    row5 += " ,";
  }
  row4 += "Reject,";
  row5 += " ,";
  for (int k = 0; k < traces; ++k) {
    const TrendCsvTrace& t = in.traces[k];
    if (!Exported(t)) continue;
    cols[size_t(k)] = TraceColumns(in, t);
    const std::string head = t.title + "[" + t.channelLabel + "]";
    for (const Column& c : cols[size_t(k)]) {
      row4 += head + ",";
      row5 += c.name + ",";
    }
  }
  out.Line(row4);
  out.Line(row5);

  int result = 0;
  if (in.store && traces > 0 && in.analysisUnitMs > 0) {
    // Records lie epoch after epoch, stride records apart: with stride 4, trace 2 of epoch 3 is
    // record 14. An epoch is written only if its last wanted trace fits, so 3 traces in epoch 3
    // need 15 records.
    const size_t records = in.storeBytes / sizeof(EpochRecord);
    const int64_t stride = std::max(in.storeStride, traces);
    const int64_t dayStart = (int64_t(in.startTime[0]) * 60 + in.startTime[1]) * 60 + in.startTime[2];
    for (int64_t e = 0; e < in.analysedEpochEnd; ++e) {
      // Rows stop where the store ends, whatever the epoch count says.
      if (size_t(e * stride + traces) > records) break;
      // Whole seconds, so short epochs share a clock text and a stage: at 200 ms, e from 5 to 9
      // gives 1.
      const int64_t s = e * in.analysisUnitMs / 1000;
      std::string row = Format("%i,", int(e + 1));
      // Elapsed time goes under Clock and may pass 24 hours; time of day goes under Time and
      // wraps.
      row += ClockText(s, false) + ",";
      row += ClockText(s + dayStart, true) + ",";
      if (in.hasStages) {
        const char* letters = size_t(s) < in.stages.size() ? TrendStageLetters(in.stages[size_t(s)]) : "-";
        row += std::string(letters) + ",";
      }
      EpochRecord rec;
      // The Reject column takes its value from the record of trace 0, whether or not that trace is
      // exported.
      std::memcpy(&rec, in.store + size_t(e * stride) * sizeof rec, sizeof rec);
      row += Format("%i,", int(rec.rejection));
      for (int k = 0; k < traces; ++k) {
        std::memcpy(&rec, in.store + size_t(e * stride + k) * sizeof rec, sizeof rec);
        for (const Column& c : cols[size_t(k)]) row += ValueText(in.traces[k], c, rec) + ",";
      }
      out.Line(row);
      result = 1;
    }
  }
  if (!out.Finish()) return 0;
  return result;
}

int WriteTrendCsv(const PluginState& s, const std::string& path) {
  return WriteTrendCsvFile(TrendCsvInputFromState(s), path);
}

// The result is that of the last writer run, -2 when no switch led to a file, and 2 when an event
// file was not completed, whatever the others returned.
int WriteCsvOutputs(const PluginState& s, const std::string& chosenPath) {
  const std::string base = CsvBasePath(chosenPath);
  const PulseCondition& pc = s.detectorCond.pulse;
  int r = -2;
  bool eventFileMissing = false;
  for (int t = 0; t < s.traceCount() && t < kMaxTraces; ++t) {
    const TrendTrace& tr = s.traces[t];
    if (tr.run.slotIndex < 0 || tr.cond.analysisType != kTypePulseEx) continue;
    if (pc.reportTableSw) r = WritePulseReportCsv(s, t, PulseReportCsvPath(base, t));
    if (pc.eventTableSw) {
      bool written = false;
      r = WritePulseEventCsv(s, t, PulseEventCsvPath(base, t), &written);
      // Latched across traces, so a missing file is not hidden by a later success.
      eventFileMissing |= !written;
    }
  }
  // One file covers all traces, so it is written outside the loop; its result replaces that of the
  // pulse files.
  if (pc.trendGraphSw) r = WriteTrendCsv(s, TrendCsvPath(base));
  // A chosen event file that could not be written (no drop table yet, or the file failed) makes
  // the whole save a failure, so that "saved" is never reported for it.
  return eventFileMissing ? 2 : r;
}

}  // namespace vexa
