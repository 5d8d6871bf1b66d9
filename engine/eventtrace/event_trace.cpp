/*
 * Turns enabled event occurrences into result windows and formats those results as table rows and
 * save blocks. CollectEventTraces copies list items into the entries of the plugin state and calls
 * ComputeEventTraceResults, which fills their results from the trend store. The text and block
 * builders just read the stored results, so the computation has to run first. Windows travel as
 * WindowValues, whose positions are shared by ToWindowValues, ValueIndex and RowValues and must
 * change together.
 */
#include "engine/eventtrace/event_trace.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/analysis/trend_store.h"
#include "engine/export/text_out.h"
#include "engine/model/plugin_state.h"
#include "engine/view/trend_view.h"

namespace vexa {

namespace {

constexpr uint16_t kRespExType = 11;

// Slots whose means a result keeps, in the order they are summed.
constexpr int kSummedSlots[] = {8, 9, 10, 11, 12, 20, 17, 18, 19, 24, 25, 26, 27, 28, 29, 30, 31};
constexpr int kSummed = int(std::size(kSummedSlots));

// Maps position k in kSummedSlots to the member that stores its mean, so the split must follow the
// order of that list. For example k = 7 is slot 18 and lands in mean17_19[1].
float* MeanField(WindowResult& r, int k) {
  if (k < 6) return &r.mean8_12_20[k];
  if (k < 9) return &r.mean17_19[k - 6];
  return &r.bands[k - 9];
}

// The caller passes the same entry as e and out, which works because its timing fields are read
// and its results written. Windows outside the analysed epochs, traces of analysis type 0 and
// traces without a first record are left as they were, so the results must be zeroed beforehand.
void ComputeWindow(const PluginState& s, const EventTraceEntry& e, int j, EventTraceEntry& out) {
  const EpochSpan span = EventWindowEpochs(s, e, j);
  if (!span.inside) return;
  for (int t = 0; t < s.traceCount() && t < kMaxTraces; ++t) {
    const TraceCondition& c = s.traces[t].cond;
    if (c.analysisType == 0) continue;
    const int itemSlot = EventTraceItemSlot(c.trendItem);
    auto item = [&](const EpochRecord& r) { return itemSlot ? r.Slot(itemSlot) : 0.0f; };
    WindowResult res;
    const EpochRecord* first = StoreRecord(s, span.first, t);
    if (!first) continue;
    // Both extremes start from the first epoch, before its rejection is looked at, so an empty
    // span still reports that epoch's value at offset 0.
    res.peak = res.trough = item(*first);
    double sums[kSummed] = {};
    for (int32_t ep = span.first; ep < span.end; ++ep) {
      const EpochRecord* r = StoreRecord(s, ep, t);
      // A missing record ends the window early, and the means then cover the epochs accepted up to
      // there.
      if (!r) break;
      if (r->rejection != 0) continue;
      for (int k = 0; k < kSummed; ++k) sums[k] += r->Slot(kSummedSlots[k]);
      const float v = item(*r);
      // The strict comparison keeps the earliest epoch on a tie. Offsets count epochs from the
      // window's first one, rejected epochs included.
      if (v > res.peak) {
        res.peak = v;
        res.peakOffset = ep - span.first;
      }
      if (v < res.trough) {
        res.trough = v;
        res.troughOffset = ep - span.first;
      }
      ++res.accepted;
    }
    // With no accepted epoch the divisor is 1, so the means come out as 0 without a division by
    // zero.
    const double div = res.accepted > 1 ? res.accepted : 1;
    for (int k = 0; k < kSummed; ++k) *MeanField(res, k) = float(sums[k] / div);
    out.results[t][j] = res;
  }
}

// ---- result text

struct TextColumn {
  std::string name;
  int slot = 0;          // mean of this slot
  const char* fmt = "%6.2f";
  bool contain = false;  // slot / slot-19 mean, blank when that mean is <= 0
};

// Band b is read from slot 24 + b whether or not its neighbours are enabled: with just bands 0 and
// 2 on, the columns read slots 24 and 26.
void BandColumns(std::vector<TextColumn>& cols, const char* head, const char* fmt, bool contain,
                 auto enabled, auto name, int bands) {
  for (int b = 0; b < bands; ++b)
    if (enabled(b)) cols.push_back({std::string(head) + "(" + name(b) + ")", 24 + b, fmt, contain});
}

std::string Label(const char* text, size_t cap) { return std::string(text, strnlen(text, cap)); }

// Chooses the value columns of a trace from its trend item. Headings and rows are both built from
// this list, which keeps them aligned. A slot used here must be known to ValueIndex, or MeanOf
// gives 0.
std::vector<TextColumn> ValueColumns(const PluginState& s, const TraceCondition& c) {
  std::vector<TextColumn> cols;
  auto freqOn = [&](int b) { return s.freqBands[b].enable != 0; };
  auto freqName = [&](int b) { return Label(s.freqBands[b].label, sizeof s.freqBands[b].label); };
  switch (c.trendItem) {
    case 0: cols.push_back({"Mean", 8}); break;
    case 1: cols.push_back({"Abs Mean", 9}); break;
    case 2: cols.push_back({"P-P", 10}); break;
    case 3: cols.push_back({"Min", 11}); break;
    case 4: cols.push_back({"Max", 12}); break;
    case 5: case 6: case 7:
      cols.push_back({"Amp", 10});
      cols.push_back({"Base", 11});
      cols.push_back({"Top", 12});
      break;
    case 9: BandColumns(cols, "Power", "%6.1f", false, freqOn, freqName, kMaxFreqBands); break;
    case 10: BandColumns(cols, "Contain", "%3.2f", true, freqOn, freqName, kMaxFreqBands); break;
    case 11:
      cols.push_back({"Mean Freq", 17, "%3.2f"});
      cols.push_back({"Edge Freq", 18, "%3.2f"});
      break;
    case 12: case 13: case 20: case 21: case 22: case 23: case 24: case 25: case 26: case 27: case 28: case 29:
      // For these items the slots depend on the analysis type: type 11 lists eleven columns, other
      // types just a rate and an amplitude from slot 24.
      if (c.analysisType == kRespExType) {
        static const TextColumn kResp[] = {
            {"Rate", 9, "%3.3f"},      {"Up-Amp", 11, "%5.2f"},   {"Dn-Amp", 12, "%5.2f"},
            {"Top-Amp", 10, "%5.2f"},  {"Bottom-Amp", 8, "%5.2f"}, {"I/E", 30, "%2.3f"},
            {"Up-Time", 28, "%4.2f"},  {"Dn-Time", 29, "%4.2f"},  {"Speed", 25, "%4.2f"},
            {"Up-Speed", 26, "%4.2f"}, {"Dn-Speed", 27, "%4.2f"},
        };
        cols.assign(std::begin(kResp), std::end(kResp));
      } else {
        cols.push_back({"Rate", 9, "%3.3f"});
        cols.push_back({"Amp", 24, "%5.2f"});
      }
      break;
    case 14:
      cols.push_back({"LF", 8, "%4.2f"});
      cols.push_back({"HF", 9, "%4.2f"});
      break;
    case 15: cols.push_back({"LF/HF", 10, "%3.3f"}); break;
    case 16: case 17: case 18: case 19: {
      const CdmBand* table = s.cdmBands[c.trendItem - 16];
      BandColumns(
          cols, "CDM", "%6.2f", false, [&](int b) { return table[b].enable != 0; },
          [&](int b) { return Label(table[b].label, sizeof table[b].label); }, kCdmBandsPerTable);
      break;
    }
    case 30: cols.push_back({"Envelope", 20}); break;
    default: break;  // 8 and items above 30: no columns
  }
  return cols;
}

const char* PeakSuffix(int item) {
  static const char* const kSuffix[] = {"(Mean)", "(Abs Mean)", "(P-P)", "(Min)", "(Max)", "(Amp)", "(Base)", "(Top)"};
  if (item >= 0 && item <= 7) return kSuffix[item];
  return item == 30 ? "(Envelope)" : "";
}

// The modes tested here must match those in RowValues, which writes two fields for modes 1 and 2
// and none otherwise, or headings and values would shift apart.
std::vector<std::string> PeakColumns(const TraceCondition& c) {
  if (c.ampMode == 1) return {std::string("Top") + PeakSuffix(c.trendItem), "Top(Ltn.)"};
  if (c.ampMode == 2) return {std::string("Bottom") + PeakSuffix(c.trendItem), "Bottom(Ltn.)"};
  return {};
}

// Index of a slot's mean in WindowValues (-1 for slots a result does not keep).
int ValueIndex(int slot) {
  // Positions 0 to 2 hold the accepted count and the two offsets, and 9 and 10 the peak and
  // trough, so the slot means are placed around them. Slot 25, for instance, sits at 14 + 25 - 24
  // = 15.
  switch (slot) {
    case 8: case 9: case 10: case 11: case 12: return 3 + slot - 8;
    case 20: return 8;
    case 17: case 18: case 19: return 11 + slot - 17;
    default: return (slot >= 24 && slot <= 31) ? 14 + slot - 24 : -1;
  }
}
float MeanOf(const WindowValues& v, int slot) {
  const int i = ValueIndex(slot);
  return i < 0 ? 0.0f : v[size_t(i)];
}

std::string ValueText(const WindowValues& v, const TextColumn& col) {
  if (col.contain) {
    const float total = MeanOf(v, 19);
    // The blank keeps the field in place. Otherwise a band mean of 3 against a slot 19 mean of 12
    // prints as 0.25.
    if (total <= 0) return " ";
    return Format(col.fmt, double(MeanOf(v, col.slot) / total));
  }
  return Format(col.fmt, double(MeanOf(v, col.slot)));
}

std::string Clock(int64_t t) {
  const char* sign = t < 0 ? "-" : "";
  const int64_t a = t < 0 ? -t : t;
  return Format("%s%i:%02i:%02i", sign, int(a / 3600), int(a / 60 % 60), int(a % 60));
}

}  // namespace

int EventTraceItemSlot(int item) {
  // The slot the trend shows, except that Mean is slot 8 for every analysis type.
  const int slot = TrendItemSlot(item, kTypeOff);
  return slot < 0 ? 0 : slot;
}

// Converts window j to epochs, taking area and delay from tenths of a second to samples first.
// With baseRate 200, 1000 ms epochs, area 100, delay -20, startSample 1000 and j = 1, A is 2000, D
// is -400, start is 2600, F is 13 and n is 10, so the span is 13 to 23, end excluded, if enough
// epochs are analysed.
EpochSpan EventWindowEpochs(const PluginState& s, const EventTraceEntry& e, int j) {
  EpochSpan out;
  const int64_t rate = s.baseRate, unit = s.cond.analysisUnitMs;
  if (rate <= 0 || unit <= 0) return out;
  const int64_t A = rate * e.area / 10, D = rate * e.delay / 10;
  const int64_t start = int64_t(j) * A + D + e.startSample;
  const double f = double(start) * 1000.0 / double(unit * rate);
  int64_t F = int64_t(f);  // truncated toward zero
  const int64_t n = std::max<int64_t>(1, int64_t(e.area) * 100 / unit);
  // G is taken from F before F is clipped, so a window that begins early loses its leading epochs:
  // F = -3 with n = 10 gives 0 to 7. A window wholly before epoch 0 keeps epoch 0 at most.
  int64_t G = F + n;
  if (G < 1) G = 1;
  if (F < 0) F = 0;
  if (F >= s.analysedEpochEnd) return out;
  // When F is that last epoch the span becomes empty while inside is still set to true.
  if (G >= s.analysedEpochEnd) G = s.analysedEpochEnd - 1;  // the last analysed epoch is never used
  out.first = int32_t(F);
  out.end = int32_t(G);
  out.inside = true;
  return out;
}

void ComputeEventTraceResults(PluginState& s) {
  EventTraceSettings& et = s.eventTrace;
  const int n = std::clamp(et.eventTraceCount, 0, kMaxEventTraceEntries);
  // Results are zeroed before the store is checked, so an empty store leaves zeros and not the
  // values of an earlier run.
  for (int k = 0; k < n; ++k)
    for (auto& row : et.eventTraces[k].results)
      for (WindowResult& r : row) r = WindowResult{};
  if (s.analysedEpochEnd <= 0 || s.trendStore.bytes.empty()) return;
  for (int k = 0; k < n; ++k) {
    EventTraceEntry& e = et.eventTraces[k];
    for (int j = 0; j < std::min(e.count, kEventTraceWindows); ++j) ComputeWindow(s, e, j, e);
  }
}

void CollectEventTraces(PluginState& s, std::span<const EventListItem> items) {
  EventTraceSettings& et = s.eventTrace;
  et.eventListCount = int32_t(items.size());
  et.eventTraceCount = 0;
  // The whole array is cleared, so entries of a longer earlier list do not linger behind the new
  // count.
  std::fill(std::begin(et.eventTraces), std::end(et.eventTraces), EventTraceEntry{});
  for (const EventListItem& it : items) {
    if (et.eventTraceCount >= kMaxEventTraceEntries) break;
    if (!it.enabled) continue;
    EventTraceEntry& e = et.eventTraces[et.eventTraceCount++];
    e.markCode = it.markCode;
    e.area = it.area;
    e.count = std::min(it.count, kEventTraceWindows);
    e.delay = it.delay;
    e.startSample = it.startSample;
    std::memcpy(e.text, it.text, sizeof e.text);
    e.text[sizeof e.text - 1] = 0;
  }
  ComputeEventTraceResults(s);
}

std::string EventWindowStartText(const PluginState& s, const EventTraceEntry& e, int w) {
  const int64_t rate = s.baseRate;
  if (rate <= 0) return Clock(0);
  const int64_t A = rate * e.area / 10, D = rate * e.delay / 10;
  int64_t t = (e.startSample + D + int64_t(w) * A) / rate;
  if (s.elapsedTimeMode == 0) {
    t += (int64_t(s.startDateTime[3]) * 60 + s.startDateTime[4]) * 60 + s.startDateTime[5];
    // The double modulo also brings negative times into 0 to 86399: a recording begun at 00:00:05
    // and a window 10 s before it give -5, then 86395, shown as 23:59:55.
    t = ((t % 86400) + 86400) % 86400;
  }
  return Clock(t);
}

namespace {

struct ExportedTrace {
  int trace;
  std::vector<TextColumn> values;
  std::vector<std::string> peaks;
};

// Keeps the original trace index beside the columns, because results are looked up by it and
// skipped traces would otherwise shift the rest.
std::vector<ExportedTrace> ExportedTraces(const PluginState& s) {
  std::vector<ExportedTrace> traces;
  for (int t = 0; t < s.traceCount() && t < kMaxTraces; ++t) {
    const TrendTrace& tr = s.traces[t];
    if (tr.run.slotIndex < 0) continue;
    traces.push_back({t, ValueColumns(s, tr.cond), PeakColumns(tr.cond)});
  }
  return traces;
}

// The four heading lines of the table.
std::string TextHeadings(const PluginState& s, const std::vector<ExportedTrace>& traces, const std::string& sep) {
  const std::string eol = "\r\n";
  std::string out = "イベント切り出し集計結果 " + eol;
  out += "計測日時" + sep + Format("%4i/%02i/%02i", s.startDateTime[0], s.startDateTime[1], s.startDateTime[2]) +
         sep + Format("%02i:%02i:%02i", s.startDateTime[3], s.startDateTime[4], s.startDateTime[5]) + eol;
  for (int i = 0; i < 5; ++i) out += " " + sep;
  for (const ExportedTrace& x : traces) {
    out += Label(s.traces[x.trace].cond.title, sizeof s.traces[x.trace].cond.title) + sep;
    // The title takes the first field and blanks fill the rest: three value and two peak columns
    // give the title and four blanks.
    const size_t fields = x.values.size() + x.peaks.size();
    for (size_t i = 1; i < fields; ++i) out += " " + sep;
  }
  out += eol;
  out += "No." + sep + "Time" + sep + "Area(sec)" + sep + "Count" + sep + "Event" + sep;
  for (const ExportedTrace& x : traces) {
    for (const TextColumn& c : x.values) out += c.name + sep;
    for (const std::string& p : x.peaks) out += p + sep;
  }
  return out + eol;
}

// The value and peak fields of every exported trace for one window.
std::string RowValues(const PluginState& s, const std::vector<ExportedTrace>& traces,
                      const WindowValues (&values)[kMaxTraces], const std::string& sep) {
  std::string out;
  for (const ExportedTrace& x : traces) {
    const WindowValues& v = values[x.trace];
    for (const TextColumn& c : x.values) out += ValueText(v, c) + sep;
    const int mode = s.traces[x.trace].cond.ampMode;
    if (mode == 1 || mode == 2) {
      // Positions 9 and 10 are peak and trough, 1 and 2 their offsets in epochs. The offset is
      // printed in seconds: 4 epochs of 500 ms give 2.00.
      const float value = mode == 1 ? v[9] : v[10];
      const float offset = mode == 1 ? v[1] : v[2];
      out += Format("%6.2f", double(value)) + sep;
      out += Format("%6.2f", double(offset) * s.cond.analysisUnitMs * 0.001) + sep;
    }
  }
  return out;
}

// Shows the area cut to whole samples, as EventWindowEpochs uses it: at a rate of 1, area 15
// becomes 1 sample and prints 1.0.
std::string AreaText(const PluginState& s, int32_t area) {
  const double rate = s.baseRate > 0 ? double(s.baseRate) : 1.0;
  const int64_t A = int64_t(s.baseRate) * area / 10;
  return Format("%3.1f", double(float(A) / float(rate)));
}

std::string SingleRows(const PluginState& s, const std::vector<ExportedTrace>& traces, const std::string& sep) {
  std::string out;
  const int n = std::clamp(s.eventTrace.eventTraceCount, 0, kMaxEventTraceEntries);
  WindowValues values[kMaxTraces];
  for (int k = 0; k < n; ++k) {
    const EventTraceEntry& e = s.eventTrace.eventTraces[k];
    // Labels count from 1 and arrays from 0, so the second window of the third entry is labelled
    // 3-2 and read from results[t][1]. Windows outside the analysed epochs still get a row.
    for (int w = 1; w <= std::min(e.count, kEventTraceWindows); ++w) {
      for (int t = 0; t < kMaxTraces; ++t) values[t] = ToWindowValues(e.results[t][w - 1]);
      out += Format(" %i-%i", k + 1, w) + sep + EventWindowStartText(s, e, w - 1) + sep + AreaText(s, e.area) + sep +
             Format("%i", w) + sep + Label(e.text, sizeof e.text) + sep + RowValues(s, traces, values, sep) + "\r\n";
    }
  }
  return out;
}

bool Savable(const EventTraceEntry& e) { return (e.markCode & 0xFF) < 20 && e.area > 0 && e.count > 0; }

// Matches the whole mark code, not just the low byte that groups the types, and gives an empty
// name when none matches.
std::string TypeName(const PluginState& s, uint16_t code) {
  for (int i = 0; i < s.eventTypeCount && i < kMaxEventTypes; ++i)
    if (s.eventTypes[i].markCode == code) return Label(s.eventTypes[i].name, sizeof s.eventTypes[i].name);
  return "";
}

}  // namespace

// Fixes the positions that the tables and the save files rely on. Counts and offsets become floats
// so that AverageBlocks can average them like the means.
WindowValues ToWindowValues(const WindowResult& r) {
  WindowValues v{};
  v[0] = float(r.accepted);
  v[1] = float(r.peakOffset);
  v[2] = float(r.troughOffset);
  for (int i = 0; i < 6; ++i) v[size_t(3 + i)] = r.mean8_12_20[i];
  v[9] = r.peak;
  v[10] = r.trough;
  for (int i = 0; i < 3; ++i) v[size_t(11 + i)] = r.mean17_19[i];
  for (int i = 0; i < 8; ++i) v[size_t(14 + i)] = r.bands[i];
  return v;
}

std::string BuildEventTraceText(const PluginState& s, char separator) {
  const std::string sep(1, separator);
  const auto traces = ExportedTraces(s);
  return TextHeadings(s, traces, sep) + SingleRows(s, traces, sep);
}

std::vector<EventTraceBlock> SingleTrialBlocks(const PluginState& s) {
  std::vector<EventTraceBlock> out;
  const int n = std::clamp(s.eventTrace.eventTraceCount, 0, kMaxEventTraceEntries);
  for (int k = 0; k < n; ++k) {
    const EventTraceEntry& e = s.eventTrace.eventTraces[k];
    if (!Savable(e)) continue;
    EventTraceBlock& b = out.emplace_back();
    b.markCode = e.markCode;
    b.trials = 1;
    b.startSample = e.startSample;
    b.area = e.area;
    b.delay = e.delay;
    b.count = std::min(e.count, kEventTraceWindows);
    b.text = Label(e.text, sizeof e.text);
    for (int w = 0; w < b.count; ++w) {
      // An unanalysed window has all-zero values, which real data could also produce, so this 0 is
      // what tells the two apart.
      b.windowTrials[size_t(w)] = EventWindowEpochs(s, e, w).inside ? 1 : 0;
      for (int t = 0; t < kMaxTraces; ++t) b.values[w][t] = ToWindowValues(e.results[t][w]);
    }
  }
  return out;
}

// Gathers each type in its own pass over the entries, then divides window by window. Occurrences
// weigh the same however many epochs they had accepted, and offsets are averaged too, so 2 and 3
// become 2.5.
std::vector<EventTraceBlock> AverageBlocks(const PluginState& s) {
  std::vector<EventTraceBlock> out;
  const int n = std::clamp(s.eventTrace.eventTraceCount, 0, kMaxEventTraceEntries);
  for (int type = 0; type < 20; ++type) {
    EventTraceBlock b;
    double sums[kEventTraceWindows][kMaxTraces][kWindowValues] = {};
    for (int k = 0; k < n; ++k) {
      const EventTraceEntry& e = s.eventTrace.eventTraces[k];
      if (!Savable(e) || (e.markCode & 0xFF) != type) continue;
      if (b.trials++ == 0) {
        b.markCode = e.markCode;
        b.area = e.area;
        b.delay = e.delay;
        b.text = TypeName(s, e.markCode);
      }
      b.count = std::max(b.count, std::min(e.count, kEventTraceWindows));
      for (int w = 0; w < std::min(e.count, kEventTraceWindows); ++w) {
        // Skipping here lets the divisor differ by window: if one of three occurrences has its
        // fifth window past the end, that window is divided by 2.
        if (!EventWindowEpochs(s, e, w).inside) continue;
        ++b.windowTrials[size_t(w)];
        for (int t = 0; t < kMaxTraces; ++t) {
          const WindowValues v = ToWindowValues(e.results[t][w]);
          for (int i = 0; i < kWindowValues; ++i) sums[w][t][i] += v[size_t(i)];
        }
      }
    }
    if (b.trials == 0) continue;
    for (int w = 0; w < b.count; ++w) {
      const int m = b.windowTrials[size_t(w)];
      if (m == 0) continue;
      for (int t = 0; t < kMaxTraces; ++t)
        for (int i = 0; i < kWindowValues; ++i) b.values[w][t][size_t(i)] = float(sums[w][t][i] / m);
    }
    out.push_back(std::move(b));
  }
  return out;
}

// AverageBlocks keeps values by original trace index, as RowValues expects, so its blocks are
// passed straight on. The time field is blank because an average has no single start.
std::string BuildEventTraceCsv(const PluginState& s) {
  const std::string sep = ",";
  const auto traces = ExportedTraces(s);
  std::string out = TextHeadings(s, traces, sep);
  for (const EventTraceBlock& b : AverageBlocks(s))
    for (int w = 1; w <= b.count; ++w)
      out += Format("AVE %i-%i", (b.markCode & 0xFF) + 1, w) + sep + " " + sep + AreaText(s, b.area) + sep +
             Format("%i", w) + sep + b.text + sep + RowValues(s, traces, b.values[w - 1], sep) + "\r\n";
  return out + SingleRows(s, traces, sep);
}

int CountSavableEventTypes(const PluginState& s) {
  bool used[20] = {};
  const int n = std::clamp(s.eventTrace.eventTraceCount, 0, kMaxEventTraceEntries);
  for (int k = 0; k < n; ++k) {
    const EventTraceEntry& e = s.eventTrace.eventTraces[k];
    const int type = e.markCode & 0xFF;
    // The type test comes first because it guards the index into used. The conditions are those of
    // Savable, so the result equals the number of blocks from AverageBlocks.
    if (type < 20 && e.area > 0 && e.count > 0) used[type] = true;
  }
  return int(std::count(std::begin(used), std::end(used), true));
}

}  // namespace vexa
