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
std::vector<BandColumn> BandColumns(const PluginState& s, int item) {
  std::vector<BandColumn> out;
  if (item == 9 || item == 10) {
    for (int b = 0; b < kMaxFreqBands; ++b)
      if (s.freqBands[b].enable) out.push_back({b + 1, Field(s.freqBands[b].label, sizeof s.freqBands[b].label)});
  } else if (item >= 16 && item <= 19) {
    for (int b = 0; b < kCdmBandsPerTable; ++b) {
      const CdmBand& band = s.cdmBands[item - 16][b];
      if (band.enable) out.push_back({b + 1, Field(band.label, sizeof band.label)});
    }
  }
  return out;
}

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

std::string TimeOfDay(const PluginState& s, int64_t seconds, const TrendTextOptions& o) {
  const int64_t t = int64_t(s.startDateTime[3]) * 3600 + s.startDateTime[4] * 60 + s.startDateTime[5] + seconds;
  const int64_t day = ((t % 86400) + 86400) % 86400;
  return Format(o.marked ? ">%i:%02i:%02i" : "%i:%02i:%02i", int(day / 3600), int(day % 3600 / 60), int(day % 60));
}

// One value in the item's format: absolute or relative, marked with ">" when asked.
struct ValueFormat {
  const char* absolute;
  const char* absoluteMarked;
  const char* relative;  // nullptr: never relative
};

std::string Number(double x, const ValueFormat& f, const TraceCondition& c, const TrendTextOptions& o) {
  if (c.relativeSw && f.relative) {
    const double ref = c.referenceX100 != 0 ? c.referenceX100 * 0.01 : 0.00001;
    return Format(o.marked ? (std::string(">") + f.relative).c_str() : f.relative, x * 100.0 / ref);
  }
  return Format(o.marked ? f.absoluteMarked : f.absolute, x);
}

std::vector<std::string> ValueHeads(const PluginState& s, int trace, int item) {
  const std::string unitText = Field(s.traces[trace].run.unit, sizeof s.traces[trace].run.unit);
  const std::string unit = unitText.empty() ? "" : "(" + unitText + ")";
  std::vector<std::string> h;
  if ((item >= 0 && item <= 8) || item == 30) h.push_back("Value" + unit);
  else if (item == 9 || item == 10 || (item >= 16 && item <= 19)) {
    for (const BandColumn& b : BandColumns(s, item))
      h.push_back(item == 9 ? b.name + " Power(^2)" : item == 10 ? b.name + " Power Contain(%)" : "CDM(" + b.name + ")");
  } else if (item == 11) h = {"Mean Freq(Hz)", "Edge Freq(Hz)"};
  else if (item == 12) h.push_back("Rate" + unit);
  else if (item == 13 || (item >= 26 && item <= 29)) h.push_back("Amp" + unit);
  else if (item == 14) h = {"LF", "HF"};
  else if (item == 15) h.push_back("LF/HF");
  else if (item >= 20 && item <= 22) h.push_back("Speed");
  else if (item == 23 || item == 24) h.push_back("Time(sec)");
  else if (item == 25) h.push_back("Ratio");
  return h;
}

// The value fields of one epoch, each followed by the separator.
std::string RowValues(const PluginState& s, int trace, int item, const EpochRecord& r, const TrendTextOptions& o) {
  const TraceCondition& c = s.traces[trace].cond;
  static constexpr ValueFormat kAmp{"%5.1f", ">%5.1f", "%4.2f"};
  std::string out;
  auto put = [&](double x, const ValueFormat& f) { out += Number(x, f, c, o) + o.separator; };
  switch (item) {
    case 0: put(r.Slot(8), kAmp); break;
    case 1: case 8: put(r.Slot(9), kAmp); break;
    case 2: case 5: put(double(r.Slot(12)) - r.Slot(11), kAmp); break;
    case 3: case 6: put(r.Slot(11), kAmp); break;
    case 4: case 7: put(r.Slot(12), kAmp); break;
    case 30: put(r.Slot(20), kAmp); break;
    case 9:
      for (const BandColumn& b : BandColumns(s, item)) put(r.Slot(23 + b.band), {"%6.1f", ">%6.1f", "%4.2f"});
      break;
    case 10:
      for (const BandColumn& b : BandColumns(s, item)) {
        const double total = r.Slot(19);
        if (total > 0) put(double(r.Slot(23 + b.band)) * 100.0 / total, {"%3.2f", ">%3.2f", "%3.2f"});
        else out += o.separator;
      }
      break;
    case 11:
      put(r.Slot(17), {"%3.2f", ">%3.2f", "%3.2f"});
      put(r.Slot(18), {"%3.2f", ">%3.2f", "%3.2f"});
      break;
    case 12: put(r.Slot(9), {"%3.2f", ">%3.2f", nullptr}); break;
    case 13: put(r.Slot(24), {"%5.1f", ">%5.1f", nullptr}); break;
    case 14:
      put(r.Slot(8), {"%4.2f", ">%4.2f", "%3.2f"});
      put(r.Slot(9), {"%4.2f", ">%4.2f", "%3.2f"});
      break;
    case 15: put(r.Slot(10), {"%3.3f", ">%3.3f", "%3.2f"}); break;
    case 16: case 17: case 18: case 19:
      for (const BandColumn& b : BandColumns(s, item)) put(r.Slot(23 + b.band), {"%6.2f", ">%6.2f", "%4.2f"});
      break;
    case 20: case 21: case 22: case 23: case 24:
      put(r.Slot(25 + (item - 20)), {"%5.2f", ">%5.2f", nullptr});
      break;
    case 25: put(r.Slot(30), {"%4.3f", ">%5.2f", nullptr}); break;
    case 26: put(r.Slot(11), {"%5.1f", ">%5.1f", nullptr}); break;
    case 27: put(r.Slot(12), {"%5.1f", ">%5.1f", nullptr}); break;
    case 28: put(r.Slot(10), {"%5.1f", ">%5.1f", nullptr}); break;
    case 29: put(r.Slot(8), {"%5.1f", ">%5.1f", nullptr}); break;
    default: break;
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
  for (std::string& h : ValueHeads(s, trace, item)) heads.push_back(std::move(h));
  out += Heads(heads, o);

  const int64_t unit = s.cond.analysisUnitMs;
  if (unit <= 0 || s.analysedEpochEnd <= 0 || s.trendStore.bytes.empty()) return out;
  const int64_t first = std::max<int64_t>(int64_t(v.viewStartSeconds) * 1000 / unit, 0);
  const int64_t last = (int64_t(v.viewStartSeconds) + v.viewSeconds) * 1000 / unit;
  for (int64_t j = first; j <= last && j < s.analysedEpochEnd; ++j) {
    const EpochRecord* r = StoreRecord(s, int32_t(j), trace);
    if (!r) break;
    out += Format(o.marked ? ">%i" : "%i", int(j + 1)) + o.separator;
    out += TimeOfDay(s, j * unit / 1000, o) + o.separator;
    out += Format(o.marked ? ">%i" : "%i", int(r->rejection)) + o.separator;
    out += RowValues(s, trace, item, *r, o) + kEndLine;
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
  if (c.relativeSw || v.featureBuffer.empty() || step <= 0) return out;
  const int64_t count = std::min<int64_t>(v.featureCount, int64_t(v.featureBuffer.size()));
  const int64_t first = std::max<int64_t>(v.viewStartSeconds / step, 0);
  const int64_t end = std::min<int64_t>(count, (int64_t(v.viewStartSeconds) + v.viewSeconds) / step);
  const char* number = o.marked ? ">%5.2f" : "%5.2f";
  for (int64_t i = first; i < end; ++i) {
    const FeatureRecord& f = v.featureBuffer[size_t(i)];
    out += Format(o.marked ? ">%i" : "%i", int(i + 1)) + o.separator;
    out += TimeOfDay(s, f.seconds, o) + o.separator;
    for (int k = 0; k < 4; ++k) out += Format(number, group >= 0 ? double(f.group[group][k]) : 0.0) + o.separator;
    out += kEndLine;
  }
  return out;
}

}  // namespace vexa
