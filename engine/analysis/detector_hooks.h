#pragma once
// The detector passes (heart rate, respiration, pulse wave, demodulation) joined to the run
// control's hooks.
// The host's hypnogram and event objects are reached through the sources the plug-in gives.
#include <functional>
#include "engine/analysis/hr.h"
#include "engine/analysis/pulse.h"
#include "engine/analysis/resp.h"
#include "engine/analysis/run_control.h"

namespace vexa {

struct PluginState;

// The epoch records of trace k in the store (empty view without a store).
TraceEpochs TraceEpochsOf(PluginState& s, int k);

// What the plug-in side provides: the host objects and the diagnostic output.
struct DetectorSources {
  std::function<HypnogramSource*(PluginState&)> hypnogram;   // null: no stages
  std::function<RespEventSource*(PluginState&)> respEvents;  // null: no associations
  DiagnosticOutput diagnostic;
};

// Fills the detector members of the hooks (the others stay as they are).
void AddDetectorHooks(RunHooks& h, const DetectorSources& sources);

// Single passes, also used outside a run.
void ImportStagesFrom(PluginState& s, HypnogramSource* source);
void FinishDetectorTrace(PluginState& s, int k, RespEventSource* events);
// Moving average of an HR or PulseEx trace (after a trend file was loaded).
void SmoothDetectorTrend(PluginState& s, int k);
// Drop detection, stage tagging and associations of every PulseEx trace with a channel again
// (sleep stages re-imported, trend notification 40 and parameters 170/173).
void RedoPulseDrops(PluginState& s, RespEventSource* events, bool detect);
// Which passes a redo runs on every PulseEx trace with a channel: the smoothing and detection with
// everything after it; the tagging and both associations; the tagging alone (new sleep stages:
// associations the user edited stay); both associations; the arousal association alone.
enum class PulseRedo { Detect, TagAndAssociate, Tag, Associations, Arousals };
// `done` is called for each trace after its passes.
void RedoPulsePasses(PluginState& s, RespEventSource* events, PulseRedo what,
                     const std::function<void(int)>& done = {});
// The derived breath series of a RespEx trace from its breath table (after a detection or edits).
void DeriveTraceBreathSeries(PluginState& s, int k);
// Stage tagging of one PulseEx trace's drops (after its peak file was loaded).
void TagTraceDropStages(PluginState& s, int k);

}  // namespace vexa
