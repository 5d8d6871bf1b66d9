#pragma once
// Detector passes on one trace of the state, used by the run's steps and outside a run (trend
// file load, editors, new sleep stages). The host's hypnogram and event objects are passed in.
#include <functional>
#include "engine/analysis/hr.h"
#include "engine/analysis/pulse.h"
#include "engine/analysis/resp.h"

namespace vexa {

struct PluginState;

// The epoch records of trace k in the store (empty view without a store).
TraceEpochs TraceEpochsOf(PluginState& s, int k);

// Single passes, also used outside a run.
void ImportStagesFrom(PluginState& s, HypnogramSource* source);
// The run-time detector data of trace k released (RespEx samples and breaths, PulseEx drops,
// the demodulation object).
void ReleaseTraceDetectors(PluginState& s, int k);
// After a trend file was loaded: the moving averages of trace k its type keeps (HR, PulseEx).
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
