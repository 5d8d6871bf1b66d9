#include "engine/export/tidy_csv.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "engine/export/text_out.h"
#include "engine/export/trend_csv.h"
#include "engine/model/epoch_record.h"
#include "engine/model/plugin_state.h"
#include "engine/results/file_io.h"

namespace vexa {

namespace {

std::string Field(const char* text, size_t cap) { return std::string(text, strnlen(text, cap)); }

// Texts of the state are code page 932; the ASCII ones pass as they are and anything else becomes
// "?" (labels, titles and band names of the presets and of EDF files are ASCII).
std::string Ascii(const std::string& text) {
  std::string out;
  for (unsigned char c : text) out += c < 0x80 ? char(c) : '?';
  return out;
}

// The channel's unit as people write it: "uV" is µV.
std::string UnitText(std::string unit) {
  unit = Ascii(unit);
  if (unit.size() > 1 && unit[0] == 'u') unit = "\xC2\xB5" + unit.substr(1);
  return unit.empty() ? "1" : unit;
}

struct Physical {
  int shift;  // the record holds the value times 10^shift
  std::string unit;
};

// The value of a trend CSV field in physical units: its decimal text shifted by the record's
// power of ten, so that the table holds the exported number itself (NaN for a blank field).
double InUnits(const std::string& field, int shift) {
  const size_t at = field.find_first_not_of(' ');
  if (at == std::string::npos) return std::nan("");
  const std::string text = field.substr(at) + "e-" + std::to_string(shift);
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  return end && *end == 0 ? v : std::nan("");
}

Physical PhysicalOf(CsvValueUnit u, const std::string& channelUnit) {
  switch (u) {
    case CsvValueUnit::kChannel: return {1, channelUnit};
    case CsvValueUnit::kChannelSquared: return {2, channelUnit + "\xC2\xB2"};
    case CsvValueUnit::kBpm: return {0, "bpm"};
    case CsvValueUnit::kHz: return {0, "Hz"};
    case CsvValueUnit::kPerMinute: return {0, "breaths/min"};
    case CsvValueUnit::kSeconds: return {0, "s"};
    case CsvValueUnit::kPercent: return {0, "%"};
    case CsvValueUnit::kRatio: return {0, "1"};
    case CsvValueUnit::kMs2: return {0, "ms\xC2\xB2"};
    case CsvValueUnit::kCounts: return {0, "counts"};
  }
  return {0, ""};
}

std::string Clock(int64_t s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d:%02d", int((s / 3600) % 24), int((s % 3600) / 60), int(s % 60));
  return buf;
}

// A text field of the CSV: quoted when it holds a separator, a quote or a line end.
std::string Quoted(const std::string& t) {
  if (t.find_first_of(",\"\r\n") == std::string::npos) return t;
  std::string out = "\"";
  for (char c : t) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

}  // namespace

std::vector<session::TidyRow> TidyRows(const PluginState& s) {
  std::vector<session::TidyRow> rows;
  const TrendCsvInput in = TrendCsvInputFromState(s);
  const int traces = std::clamp(in.traceCount, 0, kMaxTraces);
  if (!in.store || traces == 0 || in.analysisUnitMs <= 0) return rows;
  struct Trace {
    int k;
    std::unique_ptr<TrendCsvColumns> cols;
    std::string title, channel;
    std::vector<Physical> phys;
  };
  std::vector<Trace> list;
  for (int k = 0; k < traces; ++k) {
    Trace t{k, std::make_unique<TrendCsvColumns>(in, k), Ascii(in.traces[k].title), Ascii(in.traces[k].channelLabel), {}};
    if (t.cols->info().empty()) continue;
    const int slot = in.traces[k].slotIndex;
    const std::string unit =
        slot >= 0 && slot < kMaxChannels ? UnitText(Field(s.channels[slot].unit, sizeof s.channels[slot].unit)) : "1";
    for (const TrendCsvColumnInfo& c : t.cols->info())
      t.phys.push_back(c.relative ? Physical{0, "%"} : PhysicalOf(c.unit, unit));
    list.push_back(std::move(t));
  }
  const size_t records = in.storeBytes / sizeof(EpochRecord);
  const int64_t stride = std::max(in.storeStride, traces);
  const int64_t dayStart = (int64_t(in.startTime[0]) * 60 + in.startTime[1]) * 60 + in.startTime[2];
  for (int64_t e = 0; e < in.analysedEpochEnd; ++e) {
    if (size_t(e * stride + traces) > records) break;  // as the trend CSV: rows stop where the store ends
    const int64_t sec = e * in.analysisUnitMs / 1000;
    const std::string clock = Clock(sec + dayStart);
    std::string stage;
    if (in.hasStages) stage = size_t(sec) < in.stages.size() ? TrendStageLetters(in.stages[size_t(sec)]) : "-";
    for (const Trace& t : list) {
      EpochRecord rec;
      std::memcpy(&rec, in.store + size_t(e * stride + t.k) * sizeof rec, sizeof rec);
      const auto& info = t.cols->info();
      for (size_t i = 0; i < info.size(); ++i) {
        rows.push_back({int(e + 1), double(e) * in.analysisUnitMs / 1000.0, clock, stage, t.title, t.channel,
                        info[i].quantity, t.phys[i].unit, InUnits(t.cols->Text(i, rec), t.phys[i].shift),
                        rec.rejection != 0});
      }
    }
  }
  return rows;
}

bool WriteTidyCsv(const std::vector<session::TidyRow>& rows, const std::string& path) {
  AtomicFileWriter out;
  if (!out.Open(path)) return false;
  std::string text = "epoch,start_s,clock,stage,trace,channel,quantity,unit,value,rejected\n";
  char num[64];
  for (const session::TidyRow& r : rows) {
    text += std::to_string(r.epoch) + ",";
    std::snprintf(num, sizeof num, "%.3f", r.startS);
    text += std::string(num) + "," + r.clock + "," + Quoted(r.stage) + "," + Quoted(r.trace) + "," +
            Quoted(r.channel) + "," + Quoted(r.quantity) + "," + Quoted(r.unit) + ",";
    // Shortest text that reads back as the same double; an empty field for no value.
    if (!std::isnan(r.value)) {
      std::snprintf(num, sizeof num, "%.17g", r.value);
      for (int p = 1; p < 17; ++p) {
        char shorter[64];
        std::snprintf(shorter, sizeof shorter, "%.*g", p, r.value);
        if (std::strtod(shorter, nullptr) == r.value) {
          std::memcpy(num, shorter, sizeof shorter);
          break;
        }
      }
      text += num;
    }
    text += r.rejected ? ",1\n" : ",0\n";
    if (text.size() > (1u << 20)) {
      if (!out.Write(text.data(), text.size())) return false;
      text.clear();
    }
  }
  return out.Write(text.data(), text.size()) && out.Commit();
}

}  // namespace vexa
