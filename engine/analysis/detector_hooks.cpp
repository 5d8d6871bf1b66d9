/*
 * Connects the heart-rate, pulse, respiration and demodulation passes to the run control by
 * filling members of RunHooks, and offers several of those passes for single use. A trace is
 * prepared, fed page by page and then finished. Between these steps its working data lives in the
 * detector state of the trace, while settings come from the shared detector conditions and epoch
 * results go through a TraceEpochs view of the trend store. Pulse drops and breaths are detected
 * only at the finish, so later tagging, association and series steps depend on the tables built
 * there.
 */
#include "engine/analysis/detector_hooks.h"
#include <algorithm>
#include <climits>
#include <exception>
#include "engine/analysis/demod_pass.h"
#include "engine/analysis/trend_store.h"
#include "engine/model/plugin_state.h"
#include "engine/results/store_access.h"

namespace vexa {

// Builds a strided view: consecutive epochs of one trace lie a whole stride of records apart,
// because the records of different traces are interleaved in one block.
TraceEpochs TraceEpochsOf(PluginState& s, int k) {
  TraceEpochs ep;
  EpochRecord* first = StoreRecord(s, 0, k);
  if (!first) return ep;
  // Stride and epoch count come from the block itself: no epoch of the view lies beyond it.
  const int32_t stride = std::max<int32_t>(1, StoreStride(s.trendStore, s.traceCount()));
  const int64_t records = int64_t(s.trendStore.bytes.size() / sizeof(EpochRecord));
  // Division rounded up, counting the records at k, k + stride and so on. With 10 records and
  // stride 4, trace 1 holds (10 - 1 + 3) / 4 = 3 epochs (records 1, 5, 9) and trace 2 holds 11 / 4
  // = 2 (records 2, 6).
  const int64_t held = (records - k + stride - 1) / stride;
  ep.base = reinterpret_cast<uint8_t*>(first);
  ep.strideBytes = int32_t(sizeof(EpochRecord)) * stride;
  ep.capacity = int32_t(std::min<int64_t>(s.epochCapacity, held));
  return ep;
}

namespace {

// Whole seconds only: 1050 samples at a base rate of 100 give 10. A base rate of zero or below
// gives 0 instead of a division by zero.
int32_t RecordSeconds(const PluginState& s) { return s.baseRate > 0 ? s.recordSamples / s.baseRate : 0; }

void Prepare(PluginState& s, int k) {
  TrendTrace& t = s.traces[k];
  // The index is checked before it is used on the channel array; a trace without a valid channel
  // keeps its detector state as it was.
  if (t.run.slotIndex < 0 || t.run.slotIndex >= kMaxChannels) return;
  const ChannelSlot& ch = s.channels[t.run.slotIndex];
  // The whole-recording buffers follow the host's recording length; the margins the detectors
  // add to it must not overflow.
  const int32_t seconds = std::min<int32_t>(RecordSeconds(s), INT32_MAX - 1000);
  switch (t.cond.analysisType) {
    case kTypeHr:
    case kTypeHrCdm:
      HrReset(t.det.hr, s.detectorCond.hr, ch.sampleRate, ch.signalType);
      t.det.hr.ownerTrace = k;
      // HR(CDM) shares the detector reset with HR but leaves the run rate alone; only a plain HR
      // trace takes over the detector's analysis rate.
      if (t.cond.analysisType == kTypeHr) t.run.rate = t.det.hr.analysisRate;
      break;
    case kTypePulse:
    case kTypePulseEx:
      PulseReset(t.det.pulse, s.detectorCond.pulse, s.detectorCond.npv, ch.sampleRate);
      t.det.pulse.ownerTrace = k;
      if (t.cond.analysisType == kTypePulseEx) {
        // A length no memory can hold leaves the trace without its drop table.
        try {
          PulseExPrepare(t.det.pulseEx, seconds, s.cond.analysisUnitMs);
        } catch (const std::exception&) {
          // A fresh object discards whatever was set up before the exception, so no half-prepared
          // table stays behind.
          t.det.pulseEx = PulseExData{};
        }
      }
      break;
    case kTypeResp:
      RespReset(t.det.resp, s.detectorCond.resp, ch.sampleRate);
      t.det.resp.ownerTrace = k;
      break;
    case kTypeRespEx:
      // A length no memory can hold leaves the trace without its sample buffer and breath table.
      try {
        RespExAllocate(t.det.respEx, seconds, ch.sampleRate);
      } catch (const std::exception&) {
        t.det.respEx = RespExData{};
      }
      break;
    default:
      break;
  }
}

// Replaces only the two members holding whole-recording data; the hr, pulse and resp states stay
// until Prepare resets them.
void Release(PluginState& s, int k) {
  TraceDetectors& d = s.traces[k].det;
  d.respEx = RespExData{};
  d.pulseEx = PulseExData{};
}

// Packs the page and the run settings into one PageInput and hands it to the detector of the
// trace's type. Types without a case are ignored.
void Page(PluginState& s, int k, const PageWork& w, const DiagnosticOutput& diag) {
  TrendTrace& t = s.traces[k];
  PageInput in;
  in.filtered = w.filtered;
  in.count = int32_t(w.samples);
  in.pageSeconds = s.pageSeconds;
  in.analysisUnitMs = s.cond.analysisUnitMs;
  in.firstPage = s.firstPageFlag != 0;
  in.startEpoch = w.firstEpoch;
  in.epochs = w.epochs;
  const TraceEpochs ep = TraceEpochsOf(s, k);
  const Calibration& cal = t.run.cal;
  switch (t.cond.analysisType) {
    case kTypeHr: HrPage(t.det.hr, s.detShared.hr, t.cond, cal, in, ep); break;
    case kTypeResp: RespPage(t.det.resp, t.cond, cal, in, ep); break;
    case kTypeRespEx:
      // No epoch is written here: the samples are collected at the play position, and breaths are
      // detected over the whole buffer in FinishDetectorTrace.
      CollectRespEx(t.det.respEx, w.filtered, int32_t(w.samples), s.playPosition, s.baseRate, s.pageSeconds);
      break;
    case kTypePulse:
    case kTypePulseEx: PulsePage(t.det.pulse, t.cond, cal, in, ep, diag); break;
    default: break;
  }
}

}  // namespace

void ImportStagesFrom(PluginState& s, HypnogramSource* source) {
  // Without a source the stages already in the table stay in force.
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

// End-of-run work on one trace. The order within a case matters, since each pass works on what the
// one before left in the epochs or tables.
void FinishDetectorTrace(PluginState& s, int k, RespEventSource* events) {
  TrendTrace& t = s.traces[k];
  const TraceEpochs ep = TraceEpochsOf(s, k);
  const int32_t n = s.analysedEpochEnd, unit = s.cond.analysisUnitMs;
  switch (t.cond.analysisType) {
    case kTypeHr:
      // Spikes go first, otherwise the moving average would spread them over neighbouring epochs.
      RemoveHrSpikes(ep, n, unit);
      HrSmoothTrend(ep, n, unit, s.detectorCond.pulse.mAvgTime);
      break;
    case kTypeRespEx:
      // Prepare leaves an empty object when its allocation throws, so readiness is checked before
      // the buffer is searched.
      if (!t.det.respEx.Ready()) break;
      DetectBreaths(t.det.respEx, s.detectorCond.resp);
      DeriveTraceBreathSeries(s, k);
      break;
    case kTypePulseEx: {
      const PulseCondition& pc = s.detectorCond.pulse;
      RemovePulseSpikes(t.det.pulseEx, ep, n);
      PulseSmoothTrend(ep, n, unit, pc);
      // Detection follows the smoothing and supplies the drops that the tagging and both
      // associations then work on.
      DetectDrops(t.det.pulseEx, pc, ep, n, RecordSeconds(s));
      TagDropStages(t.det.pulseEx, s.stageTable);
      AssociateRespEvents(t.det.pulseEx, pc, events);
      AssociateArousals(t.det.pulseEx, pc, events);
      break;
    }
    default:
      break;
  }
}

// Repeats only the smoothing of FinishDetectorTrace, without spike removal or detection; other
// types are left untouched.
void SmoothDetectorTrend(PluginState& s, int k) {
  const TraceEpochs ep = TraceEpochsOf(s, k);
  const int32_t n = s.analysedEpochEnd, unit = s.cond.analysisUnitMs;
  if (s.traces[k].cond.analysisType == kTypeHr) HrSmoothTrend(ep, n, unit, s.detectorCond.pulse.mAvgTime);
  else if (s.traces[k].cond.analysisType == kTypePulseEx) PulseSmoothTrend(ep, n, unit, s.detectorCond.pulse);
}

void TagTraceDropStages(PluginState& s, int k) { TagDropStages(s.traces[k].det.pulseEx, s.stageTable); }

void RedoPulseDrops(PluginState& s, RespEventSource* events, bool detect) {
  RedoPulsePasses(s, events, detect ? PulseRedo::Detect : PulseRedo::TagAndAssociate);
}

void RedoPulsePasses(PluginState& s, RespEventSource* events, PulseRedo what, const std::function<void(int)>& done) {
  const PulseCondition& pc = s.detectorCond.pulse;
  for (int k = 0; k < std::min<int>(s.traceCount(), kMaxTraces); ++k) {
    TrendTrace& t = s.traces[k];
    // Skipped traces get no call of done either.
    if (t.cond.analysisType != kTypePulseEx || t.run.slotIndex < 0) continue;
    PulseExData& px = t.det.pulseEx;
    if (what == PulseRedo::Detect) {
      const TraceEpochs ep = TraceEpochsOf(s, k);
      PulseSmoothTrend(ep, s.analysedEpochEnd, s.cond.analysisUnitMs, pc);
      DetectDrops(px, pc, ep, s.analysedEpochEnd, RecordSeconds(s));
    }
    if (what == PulseRedo::Detect || what == PulseRedo::TagAndAssociate || what == PulseRedo::Tag) {
      // A re-tag after new stages changes the stored table: the peak file is written again.
      if (TagDropStages(px, s.stageTable) && what == PulseRedo::Tag) px.unsaved = true;
    }
    // Arousals fails this test and passes the next one, Associations passes both, and Tag passes
    // neither.
    if (what != PulseRedo::Tag && what != PulseRedo::Arousals) AssociateRespEvents(px, pc, events);
    if (what != PulseRedo::Tag) AssociateArousals(px, pc, events);
    // The default argument is an empty std::function, and calling that would throw.
    if (done) done(k);
  }
}

// The lambdas capture copies of the source functions and the diagnostic output, so the
// DetectorSources object need not outlive this call.
void AddDetectorHooks(RunHooks& h, const DetectorSources& src) {
  h.resetDetectorOwners = [](PluginState& s) { s.detShared.hr.ownerTrace = -1; };
  h.releaseTraceDetectors = [](PluginState& s, int k) {
    Release(s, k);
    ReleaseDemodObject(s, k);
  };
  h.prepareDetector = [](PluginState& s, int k) {
    Prepare(s, k);
    CreateDemodObject(s, k);
  };
  h.resetDetectorStates = [](PluginState& s) { HrResetShared(s.detShared.hr); };
  h.freeDemodBuffers = FreeDemodulation;
  h.prepareDemod = PrepareDemodulation;
  h.demodPass = FinishDemodulation;
  DiagnosticOutput diag = src.diagnostic;
  h.analyseEpochs = [diag](PluginState& s, int k, const PageWork& w) {
    const uint16_t type = s.traces[k].cond.analysisType;
    // The range test relies on the CDM types being numbered consecutively. HR(CDM) has to be
    // caught here as well, because Page has no case for it and would silently drop its pages.
    if (type == kTypeHrCdm || (type >= kTypeCdm1 && type <= kTypeCdm4)) DemodEpochs(s, k, w);
    else Page(s, k, w, diag);
  };
  auto hypno = src.hypnogram;
  // The host object is asked for on every import, so no pointer to it is kept between runs; an
  // unset function yields null.
  h.importStages = [hypno](PluginState& s) { ImportStagesFrom(s, hypno ? hypno(s) : nullptr); };
  auto events = src.respEvents;
  h.finishTrace = [events](PluginState& s, int k) { FinishDetectorTrace(s, k, events ? events(s) : nullptr); };
}

}  // namespace vexa
