/*
 * Runs detector passes on single traces of the plug-in state, or over all PulseEx traces with a
 * channel for a redo. Passes share the detector data of each trace and reach its stored results
 * through a TraceEpochs view made afresh when needed. Smoothing after a load is dispatched through
 * the analysis-type table, whereas the redo calls the pulse passes directly in a fixed order:
 * smoothing, detection, tagging, associations.
 */
#include "engine/analysis/detector_passes.h"
#include <algorithm>
#include <climits>
#include <exception>
#include "engine/analysis/demod_pass.h"
#include "engine/analysis/trend_store.h"
#include "engine/model/plugin_state.h"
#include "engine/tables/analysis_types.h"
#include "engine/results/store_access.h"

namespace vexa {

TraceEpochs TraceEpochsOf(PluginState& s, int k) {
  TraceEpochs ep;
  EpochRecord* first = StoreRecord(s, 0, k);
  if (!first) return ep;
  // Stride and epoch count come from the block itself: no epoch of the view lies beyond it.
  const int32_t stride = std::max<int32_t>(1, StoreStride(s.trendStore, s.traceCount()));
  const int64_t records = int64_t(s.trendStore.bytes.size() / sizeof(EpochRecord));
  // Rounds up so that a last, partly filled stride still counts if it reaches trace k: 7 records
  // with stride 3 give trace 0 three epochs, but trace 1 only two.
  const int64_t held = (records - k + stride - 1) / stride;
  ep.base = reinterpret_cast<uint8_t*>(first);
  ep.strideBytes = int32_t(sizeof(EpochRecord)) * stride;
  ep.capacity = int32_t(std::min<int64_t>(s.epochCapacity, held));
  return ep;
}

namespace {

int32_t RecordSeconds(const PluginState& s) { return s.baseRate > 0 ? s.recordSamples / s.baseRate : 0; }

}  // namespace

void ImportStagesFrom(PluginState& s, HypnogramSource* source) {
  // A null source keeps the present stages and their epoch length.
  if (!source) return;
  ImportStages(s.stageTable, source);
  s.stageEpochSeconds = s.stageTable.stageEpochSeconds;
}

void DeriveTraceBreathSeries(PluginState& s, int k) {
  TrendTrace& t = s.traces[k];
  BreathSeriesInput in;
  in.analysisUnitMs = s.cond.analysisUnitMs;
  in.sampleMode = t.cond.sampleMode;
  in.scale = t.run.cal.Scale();
  in.analysedEpochEnd = s.analysedEpochEnd;
  DeriveBreathSeries(t.det.respEx, s.detectorCond.resp, in, TraceEpochsOf(s, k));
}

void ReleaseTraceDetectors(PluginState& s, int k) {
  TraceDetectors& d = s.traces[k].det;
  d.respEx = RespExData{};
  d.pulseEx = PulseExData{};
  ReleaseDemodObject(s, k);
}

void SmoothDetectorTrend(PluginState& s, int k) {
  const AnalysisTypeRow* row = AnalysisTypeOf(s.traces[k].cond.analysisType);
  // Both an unknown type and a type without a loaded step are passed over, leaving the epochs
  // unchanged.
  if (row && row->steps.loaded) row->steps.loaded(s, k);
}

void TagTraceDropStages(PluginState& s, int k) { TagDropStages(s.traces[k].det.pulseEx, s.stageTable); }

void RedoPulseDrops(PluginState& s, RespEventSource* events, bool detect) {
  RedoPulsePasses(s, events, detect ? PulseRedo::Detect : PulseRedo::TagAndAssociate);
}

void RedoPulsePasses(PluginState& s, RespEventSource* events, PulseRedo what, const std::function<void(int)>& done) {
  const PulseCondition& pc = s.detectorCond.pulse;
  for (int k = 0; k < std::min<int>(s.traceCount(), kMaxTraces); ++k) {
    TrendTrace& t = s.traces[k];
    if (t.cond.analysisType != kTypePulseEx || t.run.slotIndex < 0) continue;
    PulseExData& px = t.det.pulseEx;
    if (what == PulseRedo::Detect) {
      // The view is needed only for detection, which reads the freshly smoothed epochs; the other
      // modes work on the existing drop table.
      const TraceEpochs ep = TraceEpochsOf(s, k);
      PulseSmoothTrend(ep, s.analysedEpochEnd, s.cond.analysisUnitMs, pc);
      DetectDrops(px, pc, ep, s.analysedEpochEnd, RecordSeconds(s));
    }
    if (what == PulseRedo::Detect || what == PulseRedo::TagAndAssociate || what == PulseRedo::Tag) {
      // A re-tag after new stages changes the stored table: the peak file is written again.
      if (TagDropStages(px, s.stageTable) && what == PulseRedo::Tag) px.unsaved = true;
    }
    // The arousal association runs in every mode but Tag; this one is also left out for Arousals.
    if (what != PulseRedo::Tag && what != PulseRedo::Arousals) AssociateRespEvents(px, pc, events);
    if (what != PulseRedo::Tag) AssociateArousals(px, pc, events);
    if (done) done(k);
  }
}

}  // namespace vexa
