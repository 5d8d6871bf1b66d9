// Analysis conditions: their keys in the settings and condition files, the condition file slots
// and the defaults a trace gets with its analysis type.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include "engine/settings/condition_ranges.h"
#include "engine/tables/trend_items.h"
#include "engine/tables/analysis_types.h"
#include "engine/settings/settings.h"
#include "engine/settings/settings_io.h"

namespace vexa {
namespace {

// fmt must hold exactly one %i. A name longer than 31 characters would be cut by snprintf, and a
// cut key would no longer match the one in the file, so new key patterns have to stay short.
std::string Key(const char* fmt, int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, fmt, i);
  return buf;
}

// As Key, for a fmt with two %i: ("CDMBAND%i-%i", 1, 3) gives "CDMBAND1-3".
std::string Key2(const char* fmt, int a, int b) {
  char buf[32];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return buf;
}

}  // namespace

// Fills s in place and reports no failure. A missing key or an empty value gives the default, so a
// number s held before does not survive a file that lacks its key. Text without a leading number
// reads as 0, which the range checks then turn into the default where 0 is not allowed:
// "AnalyTime=abc" ends as 5000.
void ReadConditions(PluginState& s, const ProfileFile& f) {
  GlobalConditions& g = s.cond;
  const char* sec = "BIOINFO";
  ReadText(f, sec, "CondTitle", "No Title", 62, g.condTitle);
  // traceCount bounds every loop over the traces.
  g.traceCount = uint16_t(std::clamp(f.GetInt(sec, "AnalyCh", 2), 1, kMaxTraces));
  // Values the set-up dialog cannot produce (a hand edit, a damaged file) give the defaults: an
  // epoch of 1 ms or an FFT of 2^30 points would only exhaust the memory or refuse every run.
  g.analysisUnitMs = InRangeOr(f.GetInt(sec, "AnalyTime", 5000), AnalysisUnitAllowed, 5000);
  // The range is checked on the full 32-bit number, before the cast. Cast first, 65537 would
  // become 1 and pass as a valid window type; checked first, it gives the default 0.
  g.windowType = uint16_t(InRangeOr(f.GetInt(sec, "WindowType", 0), WindowTypeAllowed, 0));
  g.logScaleASw = ReadU16(f, sec, "LogScaleASw", 0);
  g.logScalePSw = ReadU16(f, sec, "LogScalePSw", 0);
  g.fftFreqStdSw = ReadU16(f, sec, "FFTFreqStdSw", 0);
  g.fftCalMode = ReadU16(f, sec, "FFTCalMode", 1);
  g.fftPoints = InRangeOr(f.GetInt(sec, "FFTPoint", 512), FftPointsAllowed, 512);
  // The two ranges meet at 500 (FMin 10 to 500, FMax 500 to 20000), so whatever the file holds,
  // fMin cannot end up above fMax. Widening either range would need a comparison of the two here.
  g.fMin = InRangeOr(f.GetInt(sec, "FMin", 100), FreqMinAllowed, 100);
  g.fMax = InRangeOr(f.GetInt(sec, "FMax", 3000), FreqMaxAllowed, 3000);
  g.edgePercent = InRangeOr(f.GetInt(sec, "EdgePercent", 80), EdgePercentAllowed, 80);
  g.dcTrendSw = ReadU16(f, sec, "DCTrendSw", 0);
  g.integrationTcMs = f.GetInt(sec, "IntgTC", 500);
  g.trendPowerMode = ReadU16(f, sec, "TrendPowerMode", 1);

  // Runs over all kMaxTraces, not just traceCount, so traces beyond the count hold defined values
  // too. Sections and keys count from 1 and the arrays from 0: traces[0] is read from ANALYCH1.
  for (int t = 0; t < kMaxTraces; ++t) {
    TraceCondition& c = s.traces[t].cond;
    std::string name = Key("ANALYCH%i", t + 1);
    // ts points into name, which therefore has to live to the end of the loop body.
    const char* ts = name.c_str();
    c.sampleMode = ReadU16(f, ts, "SampleMode", 0);
    c.analysisType = uint16_t(InRangeOr(f.GetInt(ts, "AnalyType", 0), AnalysisTypeAllowed, 0));
    c.signalType = f.GetInt(ts, "Signal", 4);
    c.trendItem = InRangeOr(f.GetInt(ts, "GraphType", 1), TrendItemAllowed, 1);
    ReadText(f, ts, "Title", "", 30, c.title);
    ReadText(f, ts, "Label", "", 40, c.channelLabel);
    c.relativeSw = ReadU16(f, ts, "RelScaleSw", 0);
    c.referenceX100 = f.GetInt(ts, "ReferenceValX", 10000);
    c.minRefScale = f.GetInt(ts, "MinRefScale", 0);
    c.maxRefScale = f.GetInt(ts, "MaxRefScale", 100);
    c.lff = f.GetInt(ts, "FilterLFF", 0);
    c.hff = f.GetInt(ts, "FilterHFF", 0);
    c.rejMode = ReadU16(f, ts, "RejMode", 0);
    c.ampMode = ReadU16(f, ts, "AmpMode", 0);
    c.rejLevelMin = f.GetInt(ts, "RejLevelMin", -1000);
    c.rejLevelMax = f.GetInt(ts, "RejLevelMax", 1000);
    c.rejPP = f.GetInt(ts, "RejPP", 2000);
    for (int i = 0; i < kTrendItems; ++i) {
      // Slot 31 of the scale arrays has no item; it takes the defaults of the others.
      const TrendItemRow* row = TrendItemOf(i);
      // The item number is the array index and the key is one higher: the scale of item 0 is in
      // Min1 and Max1. The defaults differ per item, so they come from the item's table row.
      c.minScale[i] = f.GetInt(ts, Key("Min%i", i + 1), row ? row->defaultMin : 0);
      c.maxScale[i] = f.GetInt(ts, Key("Max%i", i + 1), row ? row->defaultMax : 100);
      c.itemSelect[i] = uint16_t(f.GetInt(ts, Key("ParaSel%i", i + 1), 0));
    }
    c.featureLineSw = ReadU16(f, ts, "FeatureLineSw", 1);
    c.featureLineTime = InRangeOr(f.GetInt(ts, "FeatureLineTime", 60), FeatureLineTimeAllowed, 60);
  }

  for (int b = 0; b < kMaxFreqBands; ++b) {
    FreqBand& band = s.freqBands[b];
    std::string name = Key("FREQBAND%i", b + 1);
    const char* bs = name.c_str();
    band.enable = ReadU16(f, bs, "Enable", 0);
    band.show = ReadU16(f, bs, "Show", 0);
    band.color = ReadU16(f, bs, "Color", b + 1);
    // Both edges are capped at the upper frequency limit, which is why FMax has to be read before
    // the bands. With FMax 1000 and no keys for the band, the defaults 700 and 1200 give a band of
    // 700 to 1000; with FMax 500 both edges become 500.
    band.low = std::min(f.GetInt(bs, "MinFreq", 700), g.fMax);
    band.high = std::min(f.GetInt(bs, "MaxFreq", 1200), g.fMax);
    ReadText(f, bs, "Label", "", 32, band.label);
  }

  for (int t = 0; t < kCdmTables; ++t) {
    // The switch of a whole table lies in the common CDMINFO section, while each band of the table
    // has a section of its own, numbered by table and then by band.
    s.cdmDivTrendSw[t] = uint16_t(f.GetInt("CDMINFO", Key("CDMDivTrendSw%i", t + 1), 0));
    for (int b = 0; b < kCdmBandsPerTable; ++b) {
      CdmBand& band = s.cdmBands[t][b];
      std::string name = Key2("CDMBAND%i-%i", t + 1, b + 1);
      const char* bs = name.c_str();
      band.enable = ReadU16(f, bs, "Enable", 0);
      band.show = ReadU16(f, bs, "Show", 0);
      band.color = ReadU16(f, bs, "Color", b + 1);
      band.centre = f.GetInt(bs, "Center", 8000);
      band.width = f.GetInt(bs, "Width", 200);
      band.divBand = f.GetInt(bs, "DivBand", 0);
      ReadText(f, bs, "Label", "", 32, band.label);
    }
  }
  HrvSettings& h = s.hrv;
  // Same section as the table switches above; the key names are distinct, so the two groups do not
  // overwrite each other.
  sec = "CDMINFO";
  h.hrCdmDivTrendSw = ReadU16(f, sec, "HRCDMDivTrendSw", 0);
  h.lfMinFreq = f.GetInt(sec, "LFMinFreq", 40);
  h.lfMaxFreq = f.GetInt(sec, "LFMaxFreq", 150);
  h.lfDivFreq = f.GetInt(sec, "LFDivFreq", 4);
  h.hfMinFreq = f.GetInt(sec, "HFMinFreq", 150);
  h.hfMaxFreq = f.GetInt(sec, "HFMaxFreq", 400);
  h.hfDivFreq = f.GetInt(sec, "HFDivFreq", 4);
  h.rrTrendMavg = f.GetInt(sec, "RRTrendMavg", 2000);
  h.rrTrendBaseTime = f.GetInt(sec, "RRTrendBaseTime", 120);

  EventTraceSettings& e = s.eventTrace;
  sec = "EVETRACE";
  e.eveTraceGraphSw = ReadU16(f, sec, "EveTraceGraphSw", 0);
  for (int i = 0; i < kEventTraceAreas; ++i) {
    e.eveCount[i] = f.GetInt(sec, Key("EveCount%i", i + 1), 0);
    e.eveArea[i] = f.GetInt(sec, Key("EveArea%i", i + 1), 200);
    e.eveDelay[i] = f.GetInt(sec, Key("EveDelay%i", i + 1), 0);
  }
}

// Counterpart of ReadConditions: section and key names, and the numbering from 1, have to match
// there, or a saved value comes back as the default. Only the keys set here change in f; its other
// lines and sections stay as they are.
void WriteConditions(const PluginState& s, ProfileFile& f) {
  const GlobalConditions& g = s.cond;
  const char* sec = "BIOINFO";
  f.SetString(sec, "CondTitle", FieldText(g.condTitle));
  f.SetInt(sec, "AnalyCh", g.traceCount);
  f.SetInt(sec, "AnalyTime", g.analysisUnitMs);
  f.SetInt(sec, "WindowType", g.windowType);
  f.SetInt(sec, "LogScaleASw", g.logScaleASw);
  f.SetInt(sec, "LogScalePSw", g.logScalePSw);
  f.SetInt(sec, "FFTFreqStdSw", g.fftFreqStdSw);
  f.SetInt(sec, "FFTPoint", g.fftPoints);
  f.SetInt(sec, "FMin", g.fMin);
  f.SetInt(sec, "FMax", g.fMax);
  f.SetInt(sec, "EdgePercent", g.edgePercent);
  f.SetInt(sec, "DCTrendSw", g.dcTrendSw);
  f.SetInt(sec, "IntgTC", g.integrationTcMs);
  f.SetInt(sec, "TrendPowerMode", g.trendPowerMode);

  // Traces above traceCount are written as well, so their settings are still there when the count
  // is raised later.
  for (int t = 0; t < kMaxTraces; ++t) {
    const TraceCondition& c = s.traces[t].cond;
    std::string name = Key("ANALYCH%i", t + 1);
    const char* ts = name.c_str();
    f.SetInt(ts, "AnalyType", c.analysisType);
    f.SetString(ts, "Title", FieldText(c.title));
    f.SetInt(ts, "SampleMode", c.sampleMode);
    f.SetInt(ts, "Signal", c.signalType);
    f.SetInt(ts, "GraphType", c.trendItem);
    f.SetInt(ts, "RelScaleSw", c.relativeSw);
    f.SetInt(ts, "ReferenceValX", c.referenceX100);
    f.SetInt(ts, "MinRefScale", c.minRefScale);
    f.SetInt(ts, "MaxRefScale", c.maxRefScale);
    f.SetInt(ts, "FilterLFF", c.lff);
    f.SetInt(ts, "FilterHFF", c.hff);
    f.SetInt(ts, "RejMode", c.rejMode);
    f.SetInt(ts, "AmpMode", c.ampMode);
    f.SetInt(ts, "RejLevelMin", c.rejLevelMin);
    f.SetInt(ts, "RejLevelMax", c.rejLevelMax);
    f.SetInt(ts, "RejPP", c.rejPP);
    for (int i = 0; i < kTrendItems; ++i) {
      f.SetInt(ts, Key("Min%i", i + 1), c.minScale[i]);
      f.SetInt(ts, Key("Max%i", i + 1), c.maxScale[i]);
      f.SetInt(ts, Key("ParaSel%i", i + 1), c.itemSelect[i]);
    }
    f.SetInt(ts, "FeatureLineSw", c.featureLineSw);
    f.SetInt(ts, "FeatureLineTime", c.featureLineTime);
    // Quoted so that blanks at either end survive; the reader removes the quotes.
    f.SetString(ts, "Label", "\"" + FieldText(c.channelLabel) + "\"");
  }

  for (int b = 0; b < kMaxFreqBands; ++b) {
    const FreqBand& band = s.freqBands[b];
    std::string name = Key("FREQBAND%i", b + 1);
    const char* bs = name.c_str();
    f.SetInt(bs, "Enable", band.enable);
    f.SetInt(bs, "Show", band.show);
    f.SetInt(bs, "Color", band.color);
    // These are the edges as capped on reading. A MaxFreq of 1200 read under an FMax of 1000 is
    // written back as 1000, and raising FMax afterwards does not restore 1200.
    f.SetInt(bs, "MinFreq", band.low);
    f.SetInt(bs, "MaxFreq", band.high);
    f.SetString(bs, "Label", FieldText(band.label));
  }

  for (int t = 0; t < kCdmTables; ++t) {
    f.SetInt("CDMINFO", Key("CDMDivTrendSw%i", t + 1), s.cdmDivTrendSw[t]);
    for (int b = 0; b < kCdmBandsPerTable; ++b) {
      const CdmBand& band = s.cdmBands[t][b];
      std::string name = Key2("CDMBAND%i-%i", t + 1, b + 1);
      const char* bs = name.c_str();
      f.SetInt(bs, "Enable", band.enable);
      f.SetInt(bs, "Show", band.show);
      f.SetInt(bs, "Color", band.color);
      f.SetInt(bs, "Center", band.centre);
      f.SetInt(bs, "Width", band.width);
      f.SetInt(bs, "DivBand", band.divBand);
      f.SetString(bs, "Label", FieldText(band.label));
    }
  }
  const HrvSettings& h = s.hrv;
  sec = "CDMINFO";
  f.SetInt(sec, "HRCDMDivTrendSw", h.hrCdmDivTrendSw);
  f.SetInt(sec, "LFMinFreq", h.lfMinFreq);
  f.SetInt(sec, "LFMaxFreq", h.lfMaxFreq);
  f.SetInt(sec, "LFDivFreq", h.lfDivFreq);
  f.SetInt(sec, "HFMinFreq", h.hfMinFreq);
  f.SetInt(sec, "HFMaxFreq", h.hfMaxFreq);
  f.SetInt(sec, "HFDivFreq", h.hfDivFreq);
  f.SetInt(sec, "RRTrendMavg", h.rrTrendMavg);
  f.SetInt(sec, "RRTrendBaseTime", h.rrTrendBaseTime);

  const EventTraceSettings& e = s.eventTrace;
  sec = "EVETRACE";
  f.SetInt(sec, "EveTraceGraphSw", e.eveTraceGraphSw);
  // One numbered key per area in a single section, unlike the bands, which have a section each.
  for (int i = 0; i < kEventTraceAreas; ++i) {
    f.SetInt(sec, Key("EveCount%i", i + 1), e.eveCount[i]);
    f.SetInt(sec, Key("EveArea%i", i + 1), e.eveArea[i]);
    f.SetInt(sec, Key("EveDelay%i", i + 1), e.eveDelay[i]);
  }
}

// ---------------------------------------------------------------- condition files

std::string ConditionFilePath(const PluginState& state, int slot) {
  std::string folder = FieldText(state.dataFolder);
  // Slots count from 1. An empty path stands for "no such slot" and is what the functions below
  // test; without the folder check, the path would be relative to the current directory.
  if (slot < 1 || slot > kConditionSlots || folder.empty()) return std::string();
  // No separator is added, so dataFolder has to end with one already. The backslash is also right
  // off Windows, since ProfileFile converts it when it opens the file.
  return folder + "COND\\" + Key("KVEXALOG%i.CND", slot);
}

// Entry i describes slot i + 1. Each file is opened and parsed anew on every call, so the list
// follows changes on disk.
std::array<ConditionSlot, kConditionSlots> ListConditionSlots(const PluginState& state) {
  std::array<ConditionSlot, kConditionSlots> slots;
  for (int i = 0; i < kConditionSlots; ++i) {
    std::string path = ConditionFilePath(state, i + 1);
    ProfileFile f;
    // Load has to come before the title is read. If the file cannot be opened, f stays empty and
    // the title is "". An existing file without a CondTitle key also lists as "", although loading
    // it sets "No Title".
    slots[i].exists = f.Load(path);
    slots[i].title = f.GetString("BIOINFO", "CondTitle", "", 62);
  }
  return slots;
}

// Returns false with state untouched if the slot has no path or its file cannot be read.
bool LoadConditionSlot(PluginState& state, int slot) {
  std::string path = ConditionFilePath(state, slot);
  ProfileFile f;
  // Without this return, ReadConditions would run on an empty file and replace the current
  // conditions by defaults.
  if (path.empty() || !f.Load(path)) return false;
  ReadConditions(state, f);
  return true;
}

// The state is not changed; false means there is no path for the slot or the file could not be
// written.
bool SaveConditionSlot(const PluginState& state, int slot) {
  std::string path = ConditionFilePath(state, slot);
  if (path.empty()) return false;
  ProfileFile f;
  // Reads the present file first so that lines WriteConditions does not set are kept. The result
  // is ignored because a slot saved for the first time has no file yet; f is then empty and the
  // sections are created as they are written.
  f.Load(path);
  WriteConditions(state, f);
  return f.Save(path);
}

// ---------------------------------------------------------------- analysis types

const char* TypeTitle(uint16_t type) {
  const AnalysisTypeRow* row = AnalysisTypeOf(type);
  // An unknown code gives an empty string rather than null, so the result can be used as text
  // without a check.
  return row ? row->title : "";
}

// Sets the new type, then overwrites the fields its table row has defaults for. Fields the row
// does not cover keep what the trace had under its former type.
void ApplyTypeDefaults(TraceCondition& c, uint16_t type) {
  c.analysisType = type;
  const AnalysisTypeRow* row = AnalysisTypeOf(type);
  // The type itself is already stored at this point: a code without a row, or a row that applies
  // no defaults, changes the type alone.
  if (!row || !row->defaults.apply) return;
  const TypeDefaults& d = row->defaults;
  SetField(c.title, row->title);
  c.lff = d.lff;
  c.hff = d.hff;
  // The trace keeps its trend item if it also suits the new type. With keepItemsBelow 5 and
  // keepItemAlso 12, items 0 to 4 and 12 stay, and item 7 is replaced by d.trendItem. A
  // keepItemsBelow of 0 turns the whole test off, keepItemAlso included.
  const bool keepItem = d.keepItemsBelow > 0 && (c.trendItem < d.keepItemsBelow || c.trendItem == d.keepItemAlso);
  if (!keepItem) c.trendItem = d.trendItem;
  // A negative signal type in the row means the trace keeps its own.
  if (d.signalType >= 0) c.signalType = d.signalType;
  if (d.rejLevels) c.rejLevelMin = d.rejLevelMin, c.rejLevelMax = d.rejLevelMax;
  if (d.rejModeOff) c.rejMode = 0;
  if (d.ampModeOff) c.ampMode = 0;
  if (d.relativeOff) c.relativeSw = 0;
  // Scales go by the item each entry names, not by the item chosen above, so they are set even
  // when the trace kept its old trend item. If two entries name the same item, the later one wins.
  for (const TypeDefaults::Scale& sc : d.scales) {
    // Keeps the index inside the scale arrays; an entry with an item outside them, such as -1, has
    // no effect.
    if (sc.item < 0 || sc.item >= kTrendItems) continue;
    c.minScale[sc.item] = sc.min;
    c.maxScale[sc.item] = sc.max;
  }
}

}  // namespace vexa
