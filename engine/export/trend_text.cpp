/*
 * Builds two comma-style text tables for a single trace from stored analysis results, one with a
 * row per epoch and one with a row per feature record. Both entry points check the trace index,
 * write the title, date and head lines, then turn the view's time window into an index range and
 * append rows. The trend item's table row drives the epoch table: it picks the heads, the record
 * slots and the number formats. Heads and values are produced by separate helpers that walk the
 * same item row, so a change to one must be matched in the other. Nothing here changes the state
 * or the view.
 */
#include "engine/export/trend_text.h"

#include <cstring>
#include <vector>

#include "engine/analysis/trend_store.h"
#include "engine/export/text_out.h"
#include "engine/model/plugin_state.h"
#include "engine/tables/trend_items.h"
#include "engine/view/trend_view.h"

namespace vexa {

namespace {

constexpr const char* kEndLine = "\r\n";

// The length is bounded by the array size, so a label that fills its array without a terminating
// zero is still read correctly.
std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

const char* ItemTextLabel(int item) {
  const TrendItemRow* row = TrendItemOf(item);
  return row ? row->textLabel : " ";
}

// Names of the enabled bands the columns of a band item run over, with their band number 1..8.
struct BandColumn {
  int band;
  std::string name;
};
// Both the heads and the row values call this, so their band columns share one order. Disabled
// bands are left out but the others keep their number: with bands 1 and 3 enabled the result holds
// 1 and 3, not 1 and 2.
std::vector<BandColumn> BandColumns(const PluginState& s, const TrendItemRow& row) {
  std::vector<BandColumn> out;
  if (row.sub == ItemSub::kFreqBand) {
    for (int b = 0; b < kMaxFreqBands; ++b)
      if (s.freqBands[b].enable) out.push_back({b + 1, Field(s.freqBands[b].label, sizeof s.freqBands[b].label)});
  } else if (row.sub == ItemSub::kCdmBand && row.cdmTable >= 0 && row.cdmTable < kCdmTables) {
    for (int b = 0; b < kCdmBandsPerTable; ++b) {
      const CdmBand& band = s.cdmBands[row.cdmTable][b];
      if (band.enable) out.push_back({b + 1, Field(band.label, sizeof band.label)});
    }
  }
  return out;
}

bool BandItem(const TrendItemRow& row) { return row.sub == ItemSub::kFreqBand || row.sub == ItemSub::kCdmBand; }
bool PairItem(const TrendItemRow& row) { return row.sub == ItemSub::kMeanEdge || row.sub == ItemSub::kLfHf; }

// Head line, date line and the empty line shared by both texts.
std::string DateLines(const PluginState& s, const TrendTextOptions& o) {
  return "Start Date" + o.separator +
         Format("%4i/%02i/%02i", s.startDateTime[0], s.startDateTime[1], s.startDateTime[2]) + kEndLine + kEndLine;
}

std::string Heads(const std::vector<std::string>& heads, const TrendTextOptions& o) {
  std::string line;
  for (const std::string& h : heads) line += (o.marked ? "@" : "") + h + o.separator;
  return line + kEndLine;
}

// Wraps past midnight: a start of 23:59:50 plus 15 s gives 86405, which becomes 5 and prints as
// 0:00:05. The second modulo keeps a negative sum within the day.
std::string TimeOfDay(const PluginState& s, int64_t seconds, const TrendTextOptions& o) {
  const int64_t t = int64_t(s.startDateTime[3]) * 3600 + s.startDateTime[4] * 60 + s.startDateTime[5] + seconds;
  const int64_t day = ((t % 86400) + 86400) % 86400;
  return Format(o.marked ? ">%i:%02i:%02i" : "%i:%02i:%02i", int(day / 3600), int(day % 3600 / 60), int(day % 60));
}

// One value in the item's format: absolute or relative, marked with ">" when asked.
std::string Number(double x, const ItemTextFormat& f, const TraceCondition& c, const TrendTextOptions& o) {
  if (c.relativeSw && f.relative) {
    // The reference is held in hundredths, so 10000 means 100.0 and a value of 50 prints as 50
    // percent. A zero reference is replaced by a tiny one to avoid dividing by zero.
    const double ref = c.referenceX100 != 0 ? c.referenceX100 * 0.01 : 0.00001;
    return Format(o.marked ? (std::string(">") + f.relative).c_str() : f.relative, x * 100.0 / ref);
  }
  return Format(o.marked ? f.marked : f.absolute, x);
}

std::vector<std::string> ValueHeads(const PluginState& s, int trace, const TrendItemRow* row) {
  std::vector<std::string> h;
  if (!row || !row->textHead) return h;
  const std::string unitText = Field(s.traces[trace].run.unit, sizeof s.traces[trace].run.unit);
  const std::string unit = row->textUnit && !unitText.empty() ? "(" + unitText + ")" : "";
  // For band items the head text is itself a format that takes the band name; the unit is added
  // only to the other items.
  if (BandItem(*row)) {
    for (const BandColumn& b : BandColumns(s, *row)) h.push_back(Format(row->textHead, b.name.c_str()));
  } else {
    h.push_back(row->textHead + unit);
    if (row->textHead2) h.push_back(row->textHead2);
  }
  return h;
}

// The value fields of one epoch, each followed by the separator.
std::string RowValues(const PluginState& s, int trace, const TrendItemRow* row, const EpochRecord& r,
                      const TrendTextOptions& o) {
  std::string out;
  if (!row) return out;
  const TraceCondition& c = s.traces[trace].cond;
  const ItemTextFormat& f = row->textFormat;
  auto put = [&](double x) { out += Number(x, f, c, o) + o.separator; };
  if (BandItem(*row)) {
    for (const BandColumn& b : BandColumns(s, *row)) {
      // Band numbers start at 1, hence the -1: band 1 reads slot kFreqBand1 itself. Frequency and
      // CDM bands are read from the same slots.
      const double band = r.Slot(kFreqBand1 - 1 + b.band);
      // A band share is a percentage of the total in slot b, so 30 of 120 gives 25. Without a
      // positive total the field stays empty, but its separator is still written to keep later
      // columns aligned.
      if (row->rule != ItemValueRule::kBandShare) put(band);
      else if (const double total = r.Slot(row->b); total > 0) put(band * 100.0 / total);
      else out += o.separator;
    }
  } else if (PairItem(*row)) {
    put(r.Slot(row->a));
    put(r.Slot(row->b));
  } else if (row->textSlot >= 0) {
    // With a second slot given, the value is the difference of the two, taken in double.
    put(row->textLessSlot >= 0 ? double(r.Slot(row->textSlot)) - r.Slot(row->textLessSlot) : r.Slot(row->textSlot));
  }
  return out;
}

bool TraceOk(int trace) { return trace >= 0 && trace < kMaxTraces; }

}  // namespace

std::string TrendText(const PluginState& s, const TrendView& v, int trace, int item, const TrendTextOptions& o) {
  if (!TraceOk(trace)) return {};
  const TraceCondition& c = s.traces[trace].cond;
  const std::string label = Field(c.channelLabel, sizeof c.channelLabel);
  std::string out = " " + Field(c.title, sizeof c.title) + o.separator + " " + label + o.separator + " " + label +
                    ItemTextLabel(item) + (c.relativeSw ? "(Relative)" : "") + kEndLine;
  out += DateLines(s, o);
  std::vector<std::string> heads = {"Epoch", "Time", "Reject"};
  for (std::string& h : ValueHeads(s, trace, TrendItemOf(item))) heads.push_back(std::move(h));
  out += Heads(heads, o);

  const int64_t unit = s.cond.analysisUnitMs;
  // The title, date and heads are still returned when there are no rows to write; the unit check
  // also guards the divisions below.
  if (unit <= 0 || s.analysedEpochEnd <= 0 || s.trendStore.bytes.empty()) return out;
  const int64_t first = std::max<int64_t>(int64_t(v.viewStartSeconds) * 1000 / unit, 0);
  // The end epoch is included. A view from 60 s lasting 60 s with 5000 ms epochs gives indexes 12
  // to 24, printed as epochs 13 to 25.
  const int64_t last = (int64_t(v.viewStartSeconds) + v.viewSeconds) * 1000 / unit;
  for (int64_t j = first; j <= last && j < s.analysedEpochEnd; ++j) {
    const EpochRecord* r = StoreRecord(s, int32_t(j), trace);
    // A missing record ends the table instead of leaving a gap.
    if (!r) break;
    out += Format(o.marked ? ">%i" : "%i", int(j + 1)) + o.separator;
    // Division drops fractions of a second, so epochs shorter than one second can show the same
    // time.
    out += TimeOfDay(s, j * unit / 1000, o) + o.separator;
    out += Format(o.marked ? ">%i" : "%i", int(r->rejection)) + o.separator;
    out += RowValues(s, trace, TrendItemOf(item), *r, o) + kEndLine;
  }
  return out;
}

std::string FeatureTrendText(const PluginState& s, const TrendView& v, int trace, int item,
                             const TrendTextOptions& o) {
  if (!TraceOk(trace)) return {};
  const TraceCondition& c = s.traces[trace].cond;
  const std::string label = Field(c.channelLabel, sizeof c.channelLabel);
  const TrendItemRow* row = TrendItemOf(item);
  const int group = row ? row->featureGroup : -1;
  const char* itemLabel = group >= 0 ? row->label : " ";
  std::string out = "Feature Trend - " + Field(c.title, sizeof c.title) + o.separator + " " + label + o.separator +
                    " " + label + itemLabel + kEndLine;
  out += DateLines(s, o);
  out += Heads({"Epoch", "Time", "Mean", "SD", "Min", "Max"}, o);

  const int64_t step = c.featureLineTime;
  // Relative mode gives heads only, and a step of zero or less must stop here because it divides
  // below.
  if (c.relativeSw || v.featureBuffer.empty() || step <= 0) return out;
  const int64_t count = std::min<int64_t>(v.featureCount, int64_t(v.featureBuffer.size()));
  const int64_t first = std::max<int64_t>(v.viewStartSeconds / step, 0);
  // Unlike the epoch table, the end is excluded: a 3600 s view from 0 with a 60 s step covers
  // records 0 to 59.
  const int64_t end = std::min<int64_t>(count, (int64_t(v.viewStartSeconds) + v.viewSeconds) / step);
  const char* number = o.marked ? ">%5.2f" : "%5.2f";
  for (int64_t i = first; i < end; ++i) {
    const FeatureRecord& f = v.featureBuffer[size_t(i)];
    out += Format(o.marked ? ">%i" : "%i", int(i + 1)) + o.separator;
    out += TimeOfDay(s, f.seconds, o) + o.separator;
    // An item without a feature group still gets its four columns, filled with zeros.
    for (int k = 0; k < 4; ++k) out += Format(number, group >= 0 ? double(f.group[group][k]) : 0.0) + o.separator;
    out += kEndLine;
  }
  return out;
}

}  // namespace vexa
