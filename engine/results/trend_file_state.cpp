// The trend result file operations on the plug-in state: what is taken from the state when the
// file is written and what a load restores.
#include <algorithm>
#include <cstring>

#include "engine/analysis/trend_store.h"
#include "engine/model/analysis_type.h"
#include "engine/model/plugin_state.h"
#include "engine/results/result_files.h"
#include "engine/results/store_access.h"
#include "engine/results/trend_file.h"
#include "engine/analysis/trend_store.h"
#include "engine/settings/condition_ranges.h"
#include "engine/tables/analysis_types.h"

namespace vexa {

namespace {

// Copies at most maxChars bytes and always ends dst with a zero: the length is cut to dstBytes -
// 1, so a 32-byte title holds 31 characters and the terminator at index 31. A source without a
// terminator is read only up to that limit. dstBytes must be at least 1, since dstBytes - 1 is
// unsigned and would wrap at 0. Bytes after the terminator keep their old content.
void CopyText(char* dst, size_t dstBytes, const char* src, size_t maxChars) {
  size_t n = strnlen(src, std::min(maxChars, dstBytes - 1));
  std::memcpy(dst, src, n);
  dst[n] = 0;
}

// Mirror of ApplyTraceImage: a field added to one must be added to the other, or a save followed
// by a load loses it. The settings come from tr.cond, while the slot, rate and calibration the
// analysis ran with come from tr.run.
void TraceImageFromState(const TrendTrace& tr, TrendTraceImage& t) {
  const TraceCondition& c = tr.cond;
  t.analysisType = c.analysisType;
  t.signalType = c.signalType;
  t.trendItem = c.trendItem;
  t.slotIndex = tr.run.slotIndex;
  t.rejMode = c.rejMode;
  t.rejLevelMin = c.rejLevelMin;
  t.rejLevelMax = c.rejLevelMax;
  t.rejPP = c.rejPP;
  t.lff = c.lff;
  t.hff = c.hff;
  t.relativeSw = c.relativeSw;
  t.minRefScale = c.minRefScale;
  t.maxRefScale = c.maxRefScale;
  t.rate = tr.run.rate;
  t.calPhys = tr.run.cal.calPhys;
  t.calRaw = tr.run.cal.calRaw;
  // The names differ here: the image's sensitivity carries run.defaultAmplitude, and
  // ApplyTraceImage puts it back into that same field.
  t.sensitivity = tr.run.defaultAmplitude;
  t.physOffset = tr.run.cal.physOffset;
  t.rawZero = tr.run.cal.rawZero;
  t.featureLineSw = c.featureLineSw;
  t.featureLineTime = c.featureLineTime;
  t.referenceX100 = c.referenceX100;
  t.sampleMode = c.sampleMode;
  t.ampMode = c.ampMode;
  for (int i = 0; i < kTrendItems; ++i) {
    t.minScale[i] = c.minScale[i];
    t.maxScale[i] = c.maxScale[i];
    t.itemSelect[i] = c.itemSelect[i];
  }
  CopyText(t.title, sizeof t.title, c.title, 31);
  CopyText(t.channelLabel, sizeof t.channelLabel, c.channelLabel, 31);
}

// Overwrites the trace's conditions and the run values kept in the file; other fields of the trace
// are not touched. The uint16_t casts undo the widening of the image, where numbers are held as
// int32_t.
void ApplyTraceImage(const TrendTraceImage& t, TrendTrace& tr) {
  TraceCondition& c = tr.cond;
  c.analysisType = uint16_t(t.analysisType);
  c.signalType = t.signalType;
  c.trendItem = t.trendItem;
  // A slot the state cannot hold would be used as an index later: such a trace is not analysed.
  tr.run.slotIndex = (t.slotIndex >= 0 && t.slotIndex < kMaxChannels) ? t.slotIndex : -1;
  c.rejMode = uint16_t(t.rejMode);
  c.rejLevelMin = t.rejLevelMin;
  c.rejLevelMax = t.rejLevelMax;
  c.rejPP = t.rejPP;
  c.lff = t.lff;
  c.hff = t.hff;
  c.relativeSw = uint16_t(t.relativeSw);
  c.minRefScale = t.minRefScale;
  c.maxRefScale = t.maxRefScale;
  tr.run.rate = t.rate;
  tr.run.cal.calPhys = t.calPhys;
  tr.run.cal.calRaw = t.calRaw;
  tr.run.defaultAmplitude = t.sensitivity;
  tr.run.cal.physOffset = t.physOffset;
  tr.run.cal.rawZero = t.rawZero;
  c.featureLineSw = uint16_t(t.featureLineSw);
  c.featureLineTime = t.featureLineTime;
  c.referenceX100 = t.referenceX100;
  c.sampleMode = uint16_t(t.sampleMode);
  c.ampMode = uint16_t(t.ampMode);
  for (int i = 0; i < kTrendItems; ++i) {
    c.minScale[i] = t.minScale[i];
    c.maxScale[i] = t.maxScale[i];
    c.itemSelect[i] = uint16_t(t.itemSelect[i]);
  }
  CopyText(c.title, sizeof c.title, t.title, 31);
  CopyText(c.channelLabel, sizeof c.channelLabel, t.channelLabel, 31);
}

void BandImageFromState(const FreqBand& b, BandImage& img) {
  img.enable = b.enable;
  img.show = b.show;
  img.color = b.color;
  img.low = b.low;
  img.high = b.high;
  CopyText(img.label, sizeof img.label, b.label, 31);
}
void ApplyBandImage(const BandImage& img, FreqBand& b) {
  b.enable = uint16_t(img.enable);
  b.show = uint16_t(img.show);
  b.color = uint16_t(img.color);
  b.low = img.low;
  b.high = img.high;
  CopyText(b.label, sizeof b.label, img.label, 31);
}
// divBand is not kept in the file: a load leaves it as it is.
void CdmImageFromState(const CdmBand& b, BandImage& img) {
  img.enable = b.enable;
  img.show = b.show;
  img.color = b.color;
  // A demodulation band shares BandImage with the frequency bands, but low holds the centre and
  // high the width. These are not two edges, and ImpossibleCondition tests only img.bands with the
  // band edge rule.
  img.low = b.centre;
  img.high = b.width;
  CopyText(img.label, sizeof img.label, b.label, 31);
}
void ApplyCdmImage(const BandImage& img, CdmBand& b) {
  b.enable = uint16_t(img.enable);
  b.show = uint16_t(img.show);
  b.color = uint16_t(img.color);
  b.centre = img.low;
  b.width = img.high;
  CopyText(b.label, sizeof b.label, img.label, 31);
}

}  // namespace

// Stops at the first value out of range and returns a string literal naming it, which the caller
// need not free. LoadTrendFile only tests it for null. The trace and band checks depend on the
// flags in r because a block that was not read still holds the values img had before the read.
const char* ImpossibleCondition(const TrendFileImage& img, const TrendFileRead& r) {
  if (!AnalysisUnitAllowed(img.analysisUnitMs)) return "analysisUnitMs";
  if (!FftPointsAllowed(img.fftPoints)) return "fftPoints";
  if (!TrendViewSecondsAllowed(img.trendViewSeconds)) return "trendViewSeconds";
  if (!FreqMinAllowed(img.fMin) || !FreqMaxAllowed(img.fMax)) return "fMin/fMax";
  if (!EdgePercentAllowed(img.edgePercent)) return "edgePercent";
  if (!WindowTypeAllowed(img.windowType)) return "windowType";
  if (r.traceBlock) {
    // Only the traces in use are checked, and the second bound keeps the index inside img.traces
    // whatever the count says.
    for (int k = 0; k < img.traceCount && k < kMaxTraces; ++k) {
      const TrendTraceImage& t = img.traces[k];
      if (!AnalysisTypeAllowed(t.analysisType)) return "analysisType";
      if (!TrendItemAllowed(t.trendItem)) return "trendItem";
      if (!FeatureLineTimeAllowed(t.featureLineTime)) return "featureLineTime";
    }
  }
  if (r.bandBlock)
    for (const BandImage& b : img.bands)
      if (!BandEdgeAllowed(b.low) || !BandEdgeAllowed(b.high)) return "band";
  return nullptr;
}

// Serves both directions: SaveTrendFile writes this image, and LoadTrendFile uses it as the
// starting values that the file then overwrites. Every trace is copied, not just the first
// traceCount, so the settings of unused traces are kept as well.
void TrendImageFromState(const PluginState& s, TrendFileImage& img) {
  const GlobalConditions& g = s.cond;
  img.traceCount = g.traceCount;
  img.windowType = g.windowType;
  img.logScaleASw = g.logScaleASw;
  img.logScalePSw = g.logScalePSw;
  img.analysisUnitMs = g.analysisUnitMs;
  img.trendViewSeconds = g.trendViewSeconds;
  img.fftPoints = g.fftPoints;
  img.edgePercent = g.edgePercent;
  img.fMin = g.fMin;
  img.fMax = g.fMax;
  img.epochCapacity = s.epochCapacity;
  img.analysedEpochEnd = s.analysedEpochEnd;
  img.cdmTableBytes = kCdmTableBytes;
  img.cdmTableCount = kCdmTables;
  CopyText(img.condTitle, sizeof img.condTitle, g.condTitle, 63);
  for (int k = 0; k < kMaxTraces; ++k) TraceImageFromState(s.traces[k], img.traces[k]);
  for (int b = 0; b < kMaxFreqBands; ++b) BandImageFromState(s.freqBands[b], img.bands[b]);
  for (int t = 0; t < kCdmTables; ++t)
    for (int b = 0; b < kCdmBandsPerTable; ++b) CdmImageFromState(s.cdmBands[t][b], img.cdm[t][b]);
}

// The return value tells success from failure because the guard lets only a positive
// analysedEpochEnd through, so it can't be mistaken for -1.
int32_t SaveTrendFile(PluginState& s, const std::string& path) {
  if (s.recordingOpen == 0 || !s.resultsModified || !StoreExists(s.trendStore) || s.analysedEpochEnd <= 0)
    return -1;
  TrendFileImage img;
  TrendImageFromState(s, img);
  if (!WriteTrendFileImage(path, img, StoreBytes(s.trendStore), StoreByteSize(s.trendStore))) return -1;
  // Cleared only after the write succeeded. A failed write returns above with the flag still set,
  // so a later call tries again.
  s.resultsModified = 0;
  return s.analysedEpochEnd;
}

// Works in two stages: the file is read into a local image and checked, and only then copied into
// the state. A refused file therefore leaves the conditions alone, but the previous store and
// results are already gone by then.
int32_t LoadTrendFile(PluginState& s, const std::string& path, SmoothTrendHook smooth) {
  if (s.recordingOpen == 0) return -1;
  SettleResultSet(s);  // an interrupted save of the set is completed (or read as new) first
  // A recording without a (usable) trend file starts with an empty result set.
  StoreFree(s.trendStore);
  s.epochCapacity = 0;
  ResetResults(s);

  TrendFileImage img;
  TrendImageFromState(s, img);  // blocks the file lacks keep the current settings
  // The sink captures img by reference, so the trace count it passes on is the one present when
  // the reader asks for memory, after the header counts were checked, and not the count of the
  // current settings.
  TrendFileRead r =
      ReadTrendFileImage(path, img, [&s, &img](size_t n) -> uint8_t* { return StoreAllocate(s.trendStore, n, int32_t(img.traceCount)); });
  if (r.code != 0) return r.code;
  if (ImpossibleCondition(img, r)) {
    // Damage that would be taken into the settings and every later file: keep the current conditions.
    StoreFree(s.trendStore);
    return kTrendLoadBadConditions;
  }
  // Epochs beyond the open recording are not results of it (a damaged count): they are not shown.
  const int32_t recordingEpochs =
      StoreEpochs(s.recordSamples, s.baseRate, s.pageSeconds, img.analysisUnitMs) + 1;
  // The limit is computed with the file's analysis unit, because the state still holds the old
  // one. If StoreEpochs gives 960, the limit is 961: a count of 961 stays and 970 is cut to 961.
  // With recordSamples at 0 there is no length to compare with and the count is kept.
  if (s.recordSamples > 0 && recordingEpochs > 0 && img.analysedEpochEnd > recordingEpochs)
    img.analysedEpochEnd = recordingEpochs;

  GlobalConditions& g = s.cond;
  g.traceCount = uint16_t(img.traceCount);
  g.windowType = uint16_t(img.windowType);
  g.logScaleASw = uint16_t(img.logScaleASw);
  g.logScalePSw = uint16_t(img.logScalePSw);
  g.analysisUnitMs = img.analysisUnitMs;
  g.trendViewSeconds = img.trendViewSeconds;
  g.fftPoints = img.fftPoints;
  g.edgePercent = img.edgePercent;
  g.fMin = img.fMin;
  g.fMax = img.fMax;
  s.epochCapacity = img.epochCapacity;
  s.analysedEpochEnd = img.analysedEpochEnd;
  // The product is formed in 64 bits because epochs times milliseconds can pass the int32_t range.
  // The division drops a started second: 3 epochs of 500 ms give 1.
  s.analysedSeconds = int32_t(int64_t(img.analysedEpochEnd) * img.analysisUnitMs / 1000);
  CopyText(g.condTitle, sizeof g.condTitle, img.condTitle, 63);

  if (r.traceBlock)
    for (int k = 0; k < kMaxTraces; ++k) ApplyTraceImage(img.traces[k], s.traces[k]);
  if (r.bandBlock)
    for (int b = 0; b < kMaxFreqBands; ++b) ApplyBandImage(img.bands[b], s.freqBands[b]);
  // Only tables that were really read are applied; the remaining ones, or all of them when the
  // file has no such block, keep the state's values.
  for (int t = 0; t < r.cdmTablesRead; ++t)
    for (int b = 0; b < kCdmBandsPerTable; ++b) ApplyCdmImage(img.cdm[t][b], s.cdmBands[t][b]);

  int32_t result = 0;
  // A partly filled store is released, so records that were never read can't be taken for results.
  // The conditions restored above stay, and the result remains 0.
  if (r.storeAllocated && !r.storeComplete) StoreFree(s.trendStore);
  if (r.storeComplete) {
    s.resultsPresent = 1;
    s.recordingOpen = 2;  // the open sequence keeps this store instead of preparing a new one
    result = s.epochCapacity;
    // Runs last because the hook works on the state itself and needs the restored conditions,
    // trace count and store. Traces without a slot, with an unknown analysis type or whose type
    // has no loaded step are passed over.
    if (smooth) {
      for (int k = 0; k < s.traceCount(); ++k) {
        const TrendTrace& tr = s.traces[k];
        const AnalysisTypeRow* row = AnalysisTypeOf(tr.cond.analysisType);
        if (tr.run.slotIndex >= 0 && row && row->steps.loaded) smooth(s, k);
      }
    }
  }
  // Also reached when the store was incomplete. SaveTrendFile then returns -1 until the flag is
  // set again, so an unchanged load is not written back.
  s.resultsModified = 0;
  return result;
}

}  // namespace vexa
