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

// Builds one numbered name: Key("Min%i", 3) gives "Min3". The format must take exactly one int.
// snprintf stops at the buffer, so a name longer than 31 characters would be cut rather than
// overrun it; a longer new format needs a larger buffer.
std::string Key(const char* fmt, int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, fmt, i);
  return buf;
}

// The two-number form of Key, under the same 31-character limit: table 2, band 3 gives
// "CDMBAND2-3".
std::string Key2(const char* fmt, int a, int b) {
  char buf[32];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return buf;
}

// Numbered section and key names, made once: a settings read and a write name each of them
// for every trace, band and table.
struct NumberedNames {
  // The arrays count from 0 while the names in the files count from 1, so traceSection[0] is
  // "ANALYCH1". Reader and writer both take their names from here, which keeps the two sides in
  // step.
  std::string traceSection[kMaxTraces];
  std::string minKey[kTrendItems], maxKey[kTrendItems], paraSelKey[kTrendItems];
  std::string bandSection[kMaxFreqBands];
  std::string cdmDivKey[kCdmTables];
  std::string cdmBandSection[kCdmTables][kCdmBandsPerTable];
  std::string eveCountKey[kEventTraceAreas], eveAreaKey[kEventTraceAreas], eveDelayKey[kEventTraceAreas];
  // The formats are part of the file format: changing one makes existing files lose those values,
  // since a key that is not found reads as its default.
  NumberedNames() {
    for (int t = 0; t < kMaxTraces; ++t) traceSection[t] = Key("ANALYCH%i", t + 1);
    for (int i = 0; i < kTrendItems; ++i) {
      minKey[i] = Key("Min%i", i + 1);
      maxKey[i] = Key("Max%i", i + 1);
      paraSelKey[i] = Key("ParaSel%i", i + 1);
    }
    for (int b = 0; b < kMaxFreqBands; ++b) bandSection[b] = Key("FREQBAND%i", b + 1);
    for (int t = 0; t < kCdmTables; ++t) {
      cdmDivKey[t] = Key("CDMDivTrendSw%i", t + 1);
      for (int b = 0; b < kCdmBandsPerTable; ++b) cdmBandSection[t][b] = Key2("CDMBAND%i-%i", t + 1, b + 1);
    }
    for (int i = 0; i < kEventTraceAreas; ++i) {
      eveCountKey[i] = Key("EveCount%i", i + 1);
      eveAreaKey[i] = Key("EveArea%i", i + 1);
      eveDelayKey[i] = Key("EveDelay%i", i + 1);
    }
  }
};

// The table is built on the first call and shared from then on. Initialisation of a local static
// is thread-safe, and the object is const, so callers can hold the reference for as long as the
// program runs.
const NumberedNames& Names() {
  static const NumberedNames names;
  return names;
}

}  // namespace

// Overwrites the conditions in the state from one file, whether settings or condition slot. A key
// that is absent gives the default named here, not the value the state held before, so nothing of
// an earlier set of conditions shows through. The global part has to come first because the
// frequency bands further down are limited by its fMax.
void ReadConditions(PluginState& s, const ProfileFile& f) {
  const NumberedNames& names = Names();
  GlobalConditions& g = s.cond;
  const ProfileFile::SectionReader bio = f.Reader("BIOINFO");
  ReadText(bio, "CondTitle", "No Title", 62, g.condTitle);
  // traceCount bounds every loop over the traces.
  g.traceCount = uint16_t(std::clamp(bio.GetInt("AnalyCh", 2), 1, kMaxTraces));
  // Values the set-up dialog cannot produce (a hand edit, a damaged file) give the defaults: an
  // epoch of 1 ms or an FFT of 2^30 points would only exhaust the memory or refuse every run.
  g.analysisUnitMs = InRangeOr(bio.GetInt("AnalyTime", 5000), AnalysisUnitAllowed, 5000);
  // The check sees the full 32-bit number before the cast. Casting first would fold 65537 to 1 and
  // let it be judged as window type 1.
  g.windowType = uint16_t(InRangeOr(bio.GetInt("WindowType", 0), WindowTypeAllowed, 0));
  g.logScaleASw = ReadU16(bio, "LogScaleASw", 0);
  g.logScalePSw = ReadU16(bio, "LogScalePSw", 0);
  g.fftFreqStdSw = ReadU16(bio, "FFTFreqStdSw", 0);
  g.fftCalMode = ReadU16(bio, "FFTCalMode", 1);
  g.fftPoints = InRangeOr(bio.GetInt("FFTPoint", 512), FftPointsAllowed, 512);
  g.fMin = InRangeOr(bio.GetInt("FMin", 100), FreqMinAllowed, 100);
  // The bands below are cut to this value, so it must hold its checked result before they are
  // read.
  g.fMax = InRangeOr(bio.GetInt("FMax", 3000), FreqMaxAllowed, 3000);
  g.edgePercent = InRangeOr(bio.GetInt("EdgePercent", 80), EdgePercentAllowed, 80);
  g.dcTrendSw = ReadU16(bio, "DCTrendSw", 0);
  g.integrationTcMs = bio.GetInt("IntgTC", 500);
  g.trendPowerMode = ReadU16(bio, "TrendPowerMode", 1);

  // Runs over the whole trace array, not just traceCount, so traces beyond the count also hold
  // defined conditions if the count is raised later.
  for (int t = 0; t < kMaxTraces; ++t) {
    TraceCondition& c = s.traces[t].cond;
    const ProfileFile::SectionReader ts = f.Reader(names.traceSection[t]);
    c.sampleMode = ReadU16(ts, "SampleMode", 0);
    // Checked before narrowing, as for the window type; a refused code becomes type 0.
    c.analysisType = uint16_t(InRangeOr(ts.GetInt("AnalyType", 0), AnalysisTypeAllowed, 0));
    c.signalType = ts.GetInt("Signal", 4);
    c.trendItem = InRangeOr(ts.GetInt("GraphType", 1), TrendItemAllowed, 1);
    ReadText(ts, "Title", "", 30, c.title);
    ReadText(ts, "Label", "", 40, c.channelLabel);
    c.relativeSw = ReadU16(ts, "RelScaleSw", 0);
    c.referenceX100 = ts.GetInt("ReferenceValX", 10000);
    c.minRefScale = ts.GetInt("MinRefScale", 0);
    c.maxRefScale = ts.GetInt("MaxRefScale", 100);
    c.lff = ts.GetInt("FilterLFF", 0);
    c.hff = ts.GetInt("FilterHFF", 0);
    c.rejMode = ReadU16(ts, "RejMode", 0);
    c.ampMode = ReadU16(ts, "AmpMode", 0);
    c.rejLevelMin = ts.GetInt("RejLevelMin", -1000);
    c.rejLevelMax = ts.GetInt("RejLevelMax", 1000);
    c.rejPP = ts.GetInt("RejPP", 2000);
    for (int i = 0; i < kTrendItems; ++i) {
      // Slot 31 of the scale arrays has no item; it takes the defaults of the others.
      const TrendItemRow* row = TrendItemOf(i);
      // The scale defaults differ from item to item and come from the item table, so a file
      // without Min and Max keys still gets a scale suited to each item.
      c.minScale[i] = ts.GetInt(names.minKey[i], row ? row->defaultMin : 0);
      c.maxScale[i] = ts.GetInt(names.maxKey[i], row ? row->defaultMax : 100);
      c.itemSelect[i] = uint16_t(ts.GetInt(names.paraSelKey[i], 0));
    }
    c.featureLineSw = ReadU16(ts, "FeatureLineSw", 1);
    c.featureLineTime = InRangeOr(ts.GetInt("FeatureLineTime", 60), FeatureLineTimeAllowed, 60);
  }

  for (int b = 0; b < kMaxFreqBands; ++b) {
    FreqBand& band = s.freqBands[b];
    const ProfileFile::SectionReader bs = f.Reader(names.bandSection[b]);
    band.enable = ReadU16(bs, "Enable", 0);
    band.show = ReadU16(bs, "Show", 0);
    // The default colour follows the band number, so bands without a stored colour differ from
    // each other: the first gets 1, the second 2.
    band.color = ReadU16(bs, "Color", b + 1);
    // Neither edge may lie above the upper frequency limit. With fMax at 3000 (30 Hz), a stored
    // MaxFreq of 4000 is read as 3000, and the next save writes 3000.
    band.low = std::min(bs.GetInt("MinFreq", 700), g.fMax);
    band.high = std::min(bs.GetInt("MaxFreq", 1200), g.fMax);
    ReadText(bs, "Label", "", 32, band.label);
  }

  // This section holds the per-table switches and also the heart-rate settings read after the
  // loop; the bands of each table have sections of their own.
  const ProfileFile::SectionReader cdm = f.Reader("CDMINFO");
  for (int t = 0; t < kCdmTables; ++t) {
    s.cdmDivTrendSw[t] = uint16_t(cdm.GetInt(names.cdmDivKey[t], 0));
    for (int b = 0; b < kCdmBandsPerTable; ++b) {
      CdmBand& band = s.cdmBands[t][b];
      const ProfileFile::SectionReader bs = f.Reader(names.cdmBandSection[t][b]);
      band.enable = ReadU16(bs, "Enable", 0);
      band.show = ReadU16(bs, "Show", 0);
      band.color = ReadU16(bs, "Color", b + 1);
      band.centre = bs.GetInt("Center", 8000);
      band.width = bs.GetInt("Width", 200);
      band.divBand = bs.GetInt("DivBand", 0);
      ReadText(bs, "Label", "", 32, band.label);
    }
  }
  HrvSettings& h = s.hrv;
  // Still the CDMINFO reader: these keys share the section with the table switches and must stay
  // there to be found in existing files.
  h.hrCdmDivTrendSw = ReadU16(cdm, "HRCDMDivTrendSw", 0);
  h.lfMinFreq = cdm.GetInt("LFMinFreq", 40);
  h.lfMaxFreq = cdm.GetInt("LFMaxFreq", 150);
  h.lfDivFreq = cdm.GetInt("LFDivFreq", 4);
  h.hfMinFreq = cdm.GetInt("HFMinFreq", 150);
  h.hfMaxFreq = cdm.GetInt("HFMaxFreq", 400);
  h.hfDivFreq = cdm.GetInt("HFDivFreq", 4);
  h.rrTrendMavg = cdm.GetInt("RRTrendMavg", 2000);
  h.rrTrendBaseTime = cdm.GetInt("RRTrendBaseTime", 120);

  EventTraceSettings& e = s.eventTrace;
  const ProfileFile::SectionReader eve = f.Reader("EVETRACE");
  e.eveTraceGraphSw = ReadU16(eve, "EveTraceGraphSw", 0);
  for (int i = 0; i < kEventTraceAreas; ++i) {
    e.eveCount[i] = eve.GetInt(names.eveCountKey[i], 0);
    e.eveArea[i] = eve.GetInt(names.eveAreaKey[i], 200);
    e.eveDelay[i] = eve.GetInt(names.eveDelayKey[i], 0);
  }
}

// The sections are named once per group of keys; the order of the writes (which decides where
// new sections and keys go) is that of the calls below.
void WriteConditions(const PluginState& s, ProfileFile& f) {
  // Uses the same name table as ReadConditions. A key added to one function needs its counterpart
  // in the other, or the value falls back to its default on the next read.
  const NumberedNames& names = Names();
  const GlobalConditions& g = s.cond;
  ProfileFile::SectionWriter bio = f.Writer("BIOINFO");
  bio.SetString("CondTitle", FieldText(g.condTitle));
  bio.SetInt("AnalyCh", g.traceCount);
  bio.SetInt("AnalyTime", g.analysisUnitMs);
  bio.SetInt("WindowType", g.windowType);
  bio.SetInt("LogScaleASw", g.logScaleASw);
  bio.SetInt("LogScalePSw", g.logScalePSw);
  bio.SetInt("FFTFreqStdSw", g.fftFreqStdSw);
  bio.SetInt("FFTPoint", g.fftPoints);
  bio.SetInt("FMin", g.fMin);
  bio.SetInt("FMax", g.fMax);
  bio.SetInt("EdgePercent", g.edgePercent);
  bio.SetInt("DCTrendSw", g.dcTrendSw);
  bio.SetInt("IntgTC", g.integrationTcMs);
  bio.SetInt("TrendPowerMode", g.trendPowerMode);

  // Declared outside the loop so that its memory is reused from trace to trace.
  std::string quoted;
  // All traces are written, including those beyond traceCount, so their conditions survive a save
  // and a reload.
  for (int t = 0; t < kMaxTraces; ++t) {
    const TraceCondition& c = s.traces[t].cond;
    ProfileFile::SectionWriter ts = f.Writer(names.traceSection[t]);
    ts.SetInt("AnalyType", c.analysisType);
    ts.SetString("Title", FieldText(c.title));
    ts.SetInt("SampleMode", c.sampleMode);
    ts.SetInt("Signal", c.signalType);
    ts.SetInt("GraphType", c.trendItem);
    ts.SetInt("RelScaleSw", c.relativeSw);
    ts.SetInt("ReferenceValX", c.referenceX100);
    ts.SetInt("MinRefScale", c.minRefScale);
    ts.SetInt("MaxRefScale", c.maxRefScale);
    ts.SetInt("FilterLFF", c.lff);
    ts.SetInt("FilterHFF", c.hff);
    ts.SetInt("RejMode", c.rejMode);
    ts.SetInt("AmpMode", c.ampMode);
    ts.SetInt("RejLevelMin", c.rejLevelMin);
    ts.SetInt("RejLevelMax", c.rejLevelMax);
    ts.SetInt("RejPP", c.rejPP);
    for (int i = 0; i < kTrendItems; ++i) {
      ts.SetInt(names.minKey[i], c.minScale[i]);
      ts.SetInt(names.maxKey[i], c.maxScale[i]);
      ts.SetInt(names.paraSelKey[i], c.itemSelect[i]);
    }
    ts.SetInt("FeatureLineSw", c.featureLineSw);
    ts.SetInt("FeatureLineTime", c.featureLineTime);
    // Quoted so that blanks at either end survive; the reader removes the quotes.
    quoted.assign(1, '"').append(FieldText(c.channelLabel)).append(1, '"');
    ts.SetString("Label", quoted);
  }

  for (int b = 0; b < kMaxFreqBands; ++b) {
    const FreqBand& band = s.freqBands[b];
    ProfileFile::SectionWriter bs = f.Writer(names.bandSection[b]);
    bs.SetInt("Enable", band.enable);
    bs.SetInt("Show", band.show);
    bs.SetInt("Color", band.color);
    bs.SetInt("MinFreq", band.low);
    bs.SetInt("MaxFreq", band.high);
    bs.SetString("Label", FieldText(band.label));
  }

  ProfileFile::SectionWriter cdm = f.Writer("CDMINFO");
  for (int t = 0; t < kCdmTables; ++t) {
    // Sections are interleaved here: the switch goes to CDMINFO while the bands of the same table
    // go to their own sections, each through its own writer.
    cdm.SetInt(names.cdmDivKey[t], s.cdmDivTrendSw[t]);
    for (int b = 0; b < kCdmBandsPerTable; ++b) {
      const CdmBand& band = s.cdmBands[t][b];
      ProfileFile::SectionWriter bs = f.Writer(names.cdmBandSection[t][b]);
      bs.SetInt("Enable", band.enable);
      bs.SetInt("Show", band.show);
      bs.SetInt("Color", band.color);
      bs.SetInt("Center", band.centre);
      bs.SetInt("Width", band.width);
      bs.SetInt("DivBand", band.divBand);
      bs.SetString("Label", FieldText(band.label));
    }
  }
  const HrvSettings& h = s.hrv;
  cdm.SetInt("HRCDMDivTrendSw", h.hrCdmDivTrendSw);
  cdm.SetInt("LFMinFreq", h.lfMinFreq);
  cdm.SetInt("LFMaxFreq", h.lfMaxFreq);
  cdm.SetInt("LFDivFreq", h.lfDivFreq);
  cdm.SetInt("HFMinFreq", h.hfMinFreq);
  cdm.SetInt("HFMaxFreq", h.hfMaxFreq);
  cdm.SetInt("HFDivFreq", h.hfDivFreq);
  cdm.SetInt("RRTrendMavg", h.rrTrendMavg);
  cdm.SetInt("RRTrendBaseTime", h.rrTrendBaseTime);

  const EventTraceSettings& e = s.eventTrace;
  ProfileFile::SectionWriter eve = f.Writer("EVETRACE");
  eve.SetInt("EveTraceGraphSw", e.eveTraceGraphSw);
  for (int i = 0; i < kEventTraceAreas; ++i) {
    eve.SetInt(names.eveCountKey[i], e.eveCount[i]);
    eve.SetInt(names.eveAreaKey[i], e.eveArea[i]);
    eve.SetInt(names.eveDelayKey[i], e.eveDelay[i]);
  }
}

// ---------------------------------------------------------------- condition files

std::string ConditionFilePath(const PluginState& state, int slot) {
  // The folder is joined without adding a separator, so dataFolder must already end in one. With
  // "D:\DATA\" and slot 3 the result is "D:\DATA\COND\KVEXALOG3.CND".
  std::string folder = FieldText(state.dataFolder);
  // Slots count from 1. An empty path is the signal for a bad slot number or an unset data folder,
  // and loading and saving test for it.
  if (slot < 1 || slot > kConditionSlots || folder.empty()) return std::string();
  return folder + "COND\\" + Key("KVEXALOG%i.CND", slot);
}

// Element i of the result describes slot i + 1. Each file is loaded only for its title; the
// conditions in the state stay as they are.
std::array<ConditionSlot, kConditionSlots> ListConditionSlots(const PluginState& state) {
  std::array<ConditionSlot, kConditionSlots> slots;
  for (int i = 0; i < kConditionSlots; ++i) {
    std::string path = ConditionFilePath(state, i + 1);
    ProfileFile f;
    slots[i].exists = f.Load(path);
    // The default is blank here, whereas ReadConditions uses "No Title": a file without the key is
    // listed with no title but gets that text once it is loaded.
    slots[i].title = f.GetString("BIOINFO", "CondTitle", "", 62);
  }
  return slots;
}

bool LoadConditionSlot(PluginState& state, int slot) {
  std::string path = ConditionFilePath(state, slot);
  ProfileFile f;
  // Both failures return before the state is touched, so the current conditions remain in force
  // when a slot cannot be read.
  if (path.empty() || !f.Load(path)) return false;
  ReadConditions(state, f);
  return true;
}

bool SaveConditionSlot(const PluginState& state, int slot) {
  std::string path = ConditionFilePath(state, slot);
  if (path.empty()) return false;
  ProfileFile f;
  // The result is ignored on purpose of creating new slots: a missing file just means starting
  // from an empty profile. Loading first lets the write update an existing file's content instead
  // of starting over.
  f.Load(path);
  WriteConditions(state, f);
  return f.Save(path);
}

// ---------------------------------------------------------------- analysis types

const char* TypeTitle(uint16_t type) {
  // A code without a row gives an empty string rather than null, so the result can be used as text
  // without a test.
  const AnalysisTypeRow* row = AnalysisTypeOf(type);
  return row ? row->title : "";
}

// Called when a trace takes on an analysis type. Only what the type's row prescribes is changed;
// the other conditions keep the user's values.
void ApplyTypeDefaults(TraceCondition& c, uint16_t type) {
  c.analysisType = type;
  const AnalysisTypeRow* row = AnalysisTypeOf(type);
  // The type itself is already stored at this point, so an unknown type, or one whose row has no
  // defaults to apply, still takes effect with title, filters and scales unchanged.
  if (!row || !row->defaults.apply) return;
  const TypeDefaults& d = row->defaults;
  SetField(c.title, row->title);
  c.lff = d.lff;
  c.hff = d.hff;
  // Keeps the chosen trend item if it also makes sense for the new type. With keepItemsBelow 5 and
  // keepItemAlso 9, items 3 and 9 stay while 7 is replaced by the row's own item. A keepItemsBelow
  // of 0 turns the whole rule off, keepItemAlso included.
  const bool keepItem = d.keepItemsBelow > 0 && (c.trendItem < d.keepItemsBelow || c.trendItem == d.keepItemAlso);
  if (!keepItem) c.trendItem = d.trendItem;
  // A negative signal type in the row means that the type has no preference, and the trace keeps
  // its own.
  if (d.signalType >= 0) c.signalType = d.signalType;
  if (d.rejLevels) c.rejLevelMin = d.rejLevelMin, c.rejLevelMax = d.rejLevelMax;
  if (d.rejModeOff) c.rejMode = 0;
  if (d.ampModeOff) c.ampMode = 0;
  if (d.relativeOff) c.relativeSw = 0;
  for (const TypeDefaults::Scale& sc : d.scales) {
    // Entries whose item lies outside the scale arrays are skipped, which also keeps the two
    // writes below within bounds. Items count from 0 here, so item 0 is the scale stored as Min1
    // and Max1.
    if (sc.item < 0 || sc.item >= kTrendItems) continue;
    c.minScale[sc.item] = sc.min;
    c.maxScale[sc.item] = sc.max;
  }
}

}  // namespace vexa
