/*
 * Adapts the detector, spectrum and demodulation code to uniform per-trace step functions. Prepare
 * steps reset or build a trace's state from the conditions and its channel, page steps pass on one
 * page of samples, and finish steps work on what the pages left behind. That state lives in
 * PluginState, mainly in traces[k].run and traces[k].det, so a trace has to be prepared before its
 * pages and paged before it is finished. The loaded steps repeat only the trend smoothing of a
 * finish.
 */
#include "engine/analysis/type_steps.h"

#include <algorithm>
#include <climits>
#include <exception>

#include "engine/analysis/demod_pass.h"
#include "engine/analysis/detector_passes.h"
#include "engine/analysis/epoch_features.h"
#include "engine/analysis/run_control.h"
#include "engine/model/plugin_state.h"
#include "engine/results/result_files.h"

namespace vexa::steps {

namespace {

int32_t RecordSeconds(const PluginState& s) { return s.baseRate > 0 ? s.recordSamples / s.baseRate : 0; }

// The whole-recording buffers follow the host's recording length; the margins the detectors add
// to it must not overflow.
int32_t BufferSeconds(const PluginState& s) { return std::min<int32_t>(RecordSeconds(s), INT32_MAX - 1000); }

// The index is used unchecked, so the trace must already be bound to a channel slot; an unbound
// TraceRun holds -1.
const ChannelSlot& ChannelOf(const PluginState& s, int k) { return s.channels[s.traces[k].run.slotIndex]; }

// Never read past the page: a channel page shorter than the epochs it should hold (a rate other
// than the one the trace was prepared with) yields fewer epochs.
PageWork WithinPage(const PageWork& w) {
  PageWork v = w;
  // A page of 5000 samples with 2000 per epoch holds two whole epochs, so a request for 3 becomes
  // 2. Without a positive epoch length no epoch is processed.
  if (v.samplesPerEpoch > 0) v.epochs = int32_t(std::min<int64_t>(v.epochs, int64_t(v.samples) / v.samplesPerEpoch));
  else v.epochs = 0;
  return v;
}

// Takes the epoch count as given, without the WithinPage limit; the detectors get the sample count
// beside it.
PageInput InputOf(const PluginState& s, const PageWork& w) {
  PageInput in;
  in.filtered = w.filtered;
  in.count = int32_t(w.samples);
  in.pageSeconds = s.pageSeconds;
  in.analysisUnitMs = s.cond.analysisUnitMs;
  in.firstPage = s.firstPageFlag != 0;
  in.startEpoch = w.firstEpoch;
  in.epochs = w.epochs;
  return in;
}

void ResetHr(PluginState& s, int k) {
  const ChannelSlot& ch = ChannelOf(s, k);
  HrReset(s.traces[k].det.hr, s.detectorCond.hr, ch.sampleRate, ch.signalType);
  s.traces[k].det.hr.ownerTrace = k;
}

void ResetPulse(PluginState& s, int k) {
  PulseReset(s.traces[k].det.pulse, s.detectorCond.pulse, s.detectorCond.npv, ChannelOf(s, k).sampleRate);
  s.traces[k].det.pulse.ownerTrace = k;
}

}  // namespace

void AmpPage(PluginState& s, int k, const PageWork& w, const RunEnv&) { AmpEpochs(s, k, WithinPage(w)); }

void FreqPrepare(PluginState& s, int k) {
  TraceRun& r = s.traces[k].run;
  PrepareFft(r, s.cond);
  // Flags epochs shorter than one FFT block: 1000 ms at 200 Hz is 200 samples, too few for a block
  // of 256. The flag is only raised here, so one short trace sets it for the whole run.
  const int64_t perEpoch = int64_t(s.cond.analysisUnitMs) * r.rate / 1000;
  if (r.fft && perEpoch < r.fftBlockLength) s.fftPointsShort = 1;
}

void FreqPage(PluginState& s, int k, const PageWork& w, const RunEnv&) { FreqEpochs(s, k, WithinPage(w)); }

void HrPrepare(PluginState& s, int k) {
  ResetHr(s, k);
  // The trace takes over the detector's own analysis rate, which may differ from the channel's, so
  // this has to follow the reset.
  s.traces[k].run.rate = s.traces[k].det.hr.analysisRate;
}

void HrPage(PluginState& s, int k, const PageWork& w, const RunEnv&) {
  TrendTrace& t = s.traces[k];
  vexa::HrPage(t.det.hr, s.detShared.hr, t.cond, t.run.cal, InputOf(s, w), TraceEpochsOf(s, k));
}

void HrFinish(PluginState& s, int k, const RunEnv&) {
  // Spikes go first, otherwise the smoothing would spread them over neighbouring epochs.
  RemoveHrSpikes(TraceEpochsOf(s, k), s.analysedEpochEnd, s.cond.analysisUnitMs);
  HrLoaded(s, k);
}

void HrLoaded(PluginState& s, int k) {
  // The averaging time comes from the pulse conditions, so changing that setting also changes the
  // heart rate trend.
  HrSmoothTrend(TraceEpochsOf(s, k), s.analysedEpochEnd, s.cond.analysisUnitMs, s.detectorCond.pulse.mAvgTime);
}

void PulsePrepare(PluginState& s, int k) { ResetPulse(s, k); }

void PulseExPrepare(PluginState& s, int k) {
  ResetPulse(s, k);
  PulseExData& px = s.traces[k].det.pulseEx;
  // A length no memory can hold leaves the trace without its drop table.
  try {
    vexa::PulseExPrepare(px, BufferSeconds(s), s.cond.analysisUnitMs);
  } catch (const std::exception&) {
    // Assigning an empty object discards whatever was partly built before the exception; the pulse
    // detector reset above stays usable.
    px = PulseExData{};
  }
}

void PulsePage(PluginState& s, int k, const PageWork& w, const RunEnv& env) {
  TrendTrace& t = s.traces[k];
  // The vexa:: prefix selects the detector function rather than the step of the same name.
  vexa::PulsePage(t.det.pulse, t.cond, t.run.cal, InputOf(s, w), TraceEpochsOf(s, k),
                  env.diagnostic ? DiagnosticOutput(env.diagnostic) : DiagnosticOutput());
}

void PulseExFinish(PluginState& s, int k, const RunEnv& env) {
  PulseExData& px = s.traces[k].det.pulseEx;
  const PulseCondition& pc = s.detectorCond.pulse;
  const TraceEpochs ep = TraceEpochsOf(s, k);
  const int32_t n = s.analysedEpochEnd;
  // The order matters: drops are detected on epochs already freed of spikes and smoothed, and the
  // stage, respiratory event and arousal calls then work on the drops found in px.
  RemovePulseSpikes(px, ep, n);
  PulseSmoothTrend(ep, n, s.cond.analysisUnitMs, pc);
  DetectDrops(px, pc, ep, n, RecordSeconds(s));
  TagDropStages(px, s.stageTable);
  AssociateRespEvents(px, pc, env.respEvents);
  AssociateArousals(px, pc, env.respEvents);
}

void PulseExLoaded(PluginState& s, int k) {
  // Only the smoothing is repeated; drops are not detected again.
  PulseSmoothTrend(TraceEpochsOf(s, k), s.analysedEpochEnd, s.cond.analysisUnitMs, s.detectorCond.pulse);
}

void RespPrepare(PluginState& s, int k) {
  RespReset(s.traces[k].det.resp, s.detectorCond.resp, ChannelOf(s, k).sampleRate);
  s.traces[k].det.resp.ownerTrace = k;
}

void RespPage(PluginState& s, int k, const PageWork& w, const RunEnv&) {
  TrendTrace& t = s.traces[k];
  vexa::RespPage(t.det.resp, t.cond, t.run.cal, InputOf(s, w), TraceEpochsOf(s, k));
}

void RespExPrepare(PluginState& s, int k) {
  RespExData& rx = s.traces[k].det.respEx;
  // A length no memory can hold leaves the trace without its sample buffer and breath table.
  // The buffers of all RespEx traces together stay within what a respiration file may hold
  // (a 32-bit process has no room for one such buffer per trace).
  int64_t held = 0;
  for (int j = 0; j < s.traceCount() && j < kMaxTraces; ++j)
    if (j != k) held += int64_t(s.traces[j].det.respEx.samples.size());
  // At 100 Hz, 28800 s ask for (28800 + 600) * 100 = 2940000 samples. A negative rate counts as 0.
  const int64_t want = (int64_t(BufferSeconds(s)) + 600) * std::max(ChannelOf(s, k).sampleRate, 0);
  // The old buffers are released before the limit is tested, so a refused trace ends up empty, and
  // traces prepared later see no samples held by it.
  rx = RespExData{};
  if (held + want > kMaxRespSampleCapacity) return;
  try {
    RespExAllocate(rx, BufferSeconds(s), ChannelOf(s, k).sampleRate);
  } catch (const std::exception&) {
    rx = RespExData{};
  }
}

void RespExPage(PluginState& s, int k, const PageWork& w, const RunEnv&) {
  // Pages are only collected, placed by the play position; breaths are searched in RespExFinish,
  // once the whole series is there.
  CollectRespEx(s.traces[k].det.respEx, w.filtered, int32_t(w.samples), s.playPosition, s.baseRate, s.pageSeconds);
}

void RespExFinish(PluginState& s, int k, const RunEnv&) {
  RespExData& rx = s.traces[k].det.respEx;
  // A trace whose buffers were refused or failed to allocate is skipped here.
  if (!rx.Ready()) return;
  DetectBreaths(rx, s.detectorCond.resp);
  DeriveTraceBreathSeries(s, k);
}

void HrCdmPrepare(PluginState& s, int k) {
  // This type needs both the heart rate detector and a demodulation object.
  ResetHr(s, k);
  CreateHrCdmObject(s, k);
}

void HrCdmStart(PluginState& s, int k) { StartHrCdm(s, k); }
void HrCdmPage(PluginState& s, int k, const PageWork& w, const RunEnv&) { vexa::HrCdmPage(s, k, w); }
void HrCdmDemodulate(PluginState& s, int k) { DemodulateHrCdm(s, k); }

void CdmPrepare(PluginState& s, int k) { CreateCdmObject(s, k); }
void CdmStart(PluginState& s, int k) { StartCdm(s, k); }
void CdmPage(PluginState& s, int k, const PageWork& w, const RunEnv&) { vexa::CdmPage(s, k, w); }
void CdmDemodulate(PluginState& s, int k) { DemodulateCdm(s, k); }

}  // namespace vexa::steps
