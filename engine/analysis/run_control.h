#pragma once
// Analysis run control: start and stop, per-trace set-up, the page feed from the host, the
// per-page analysis frame, the end of a run and the clearing of results.
//
// The engine does no user-interface work. Every entry point changes the PluginState and returns
// RunEffects: an ordered list of actions the plug-in frame carries out after the call, in that
// order (WM_COMMAND notifications to the owner window, messages to the trend windows, timers,
// readout and title texts, control refreshes, the demodulation wait box). Where an action is
// preceded by a status text, the engine has already written it into messageText.
//
// Passes that belong to the detectors (heart rate, respiration, pulse wave, demodulation) and to
// the result files are reached through RunHooks; an empty hook does nothing, so a trace of such
// a type is bound to its channel and filtered but gets no epoch values until its hook is set.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/analysis/epoch_features.h"
#include "engine/model/effects.h"

namespace vexa {

struct PluginState;

// Detector and result-file passes of other modules, called by analysis type or at fixed steps.
struct RunHooks {
  // PrepareRun step 1: owner-trace fields of the HR, pulse and respiration condition blocks to -1.
  std::function<void(PluginState&)> resetDetectorOwners;
  // PrepareRun step 1 and after the demodulation pass: free the demodulation input buffers.
  std::function<void(PluginState&)> freeDemodBuffers;
  // PrepareRun per trace: release the demodulation object, RespEx sample buffer and breath table,
  // PulseEx event list, and reset their counters.
  std::function<void(PluginState&, int trace)> releaseTraceDetectors;
  // PrepareRun per bound trace of type HR, HR(CDM), Pulse, PulseEx, Resp, RespEx, CDM1-4: copy the
  // detector condition block and set it up (may change the trace's analysis rate).
  std::function<void(PluginState&, int trace)> prepareDetector;
  // PrepareRun step 4: reset the HR, Resp and Pulse detector states.
  std::function<void(PluginState&)> resetDetectorStates;
  // Run start, after AllocateTrendStore: demodulation set-up.
  std::function<void(PluginState&)> prepareDemod;
  // AnalysePage, traces of the detector types: the page's epochs.
  std::function<void(PluginState&, int trace, const PageWork&)> analyseEpochs;
  // FinishRun step 2: sleep-stage and arousal import.
  std::function<void(PluginState&)> importStages;
  // FinishRun step 3 per bound trace of type HR, RespEx, PulseEx: the end-of-run passes.
  std::function<void(PluginState&, int trace)> finishTrace;
  // FinishRun step 4: respiration peak files.
  std::function<void(PluginState&)> writeRespPeakFiles;
  // Command 1002: the whole-recording demodulation pass.
  std::function<void(PluginState&)> demodPass;
  // Event file: written when marks are held, deleted otherwise.
  std::function<void(PluginState&)> saveEventMarks;
};

// Largest page the feed accepts for one channel (samples); a larger one is ignored.
constexpr int64_t kMaxPageSamples = int64_t(1) << 26;

// Command 1021: starts a run when idle, otherwise stops it.
RunEffects StartOrStopRun(PluginState& s, const RunHooks& h = {});
// Start: notifications 151, 162, 152; PrepareRun, AllocateTrendStore, demodulation set-up; the
// checks of string 9 (page time not a multiple of the unit) and 12 (too few points for the FFT),
// each refusing with 542; otherwise 511 posted, analysing, string 10 with 541.
RunEffects StartRun(PluginState& s, const RunHooks& h = {});
// Stop (command 1021 while analysing, host stop message): kill the page timer, FinishRun.
RunEffects StopRun(PluginState& s, const RunHooks& h = {});

// Per-trace set-up: channel binding by signal type and label, calibration copy, per-type set-up,
// filters, buffers, the FFT-points check (fftPointsShort) and the titles.
RunEffects PrepareRun(PluginState& s, const RunHooks& h = {});

// Message 1176: the page of host channel `channel` at `rate` samples/s (pageSeconds * rate int16
// samples at `samples`). Kept only when a trace analyses that channel and a run is on.
void OnChannelPage(PluginState& s, int channel, int rate, const int16_t* samples);
// Message 1175: the page's event marks (pageSeconds * rate int16 entries at `marks`).
void OnEventMarks(PluginState& s, int rate, const int16_t* marks);
// Message 1174: the play position in samples at baseRate.
RunEffects OnPlayPosition(PluginState& s, int32_t position, const RunHooks& h = {});
// Timer 800.
RunEffects OnPageTimer(PluginState& s);

// First epoch of a page at `position`: trunc(position * 1000 / (analysisUnitMs * baseRate)),
// exact for every 32-bit position; -1 for an unusable unit or rate.
int32_t PageStartEpoch(const PluginState& s, int32_t position);
// Epochs in one page: pageSeconds * 1000 / analysisUnitMs.
int32_t EpochsPerPage(const PluginState& s);

// One past the last epoch wholly inside the recording (parameter 15, recordSamples); no limit
// while the host has not given the length. Later epochs are never analysed nor counted.
int32_t RecordEpochEnd(const PluginState& s);
// Epochs in [first, end) (within analysedEpochEnd) that share time with a gap of the recording
// get rejection code kRejectedGap and no values, in every trace: after each page and after the
// whole-recording passes, which would otherwise fill them.
void ClearGapEpochs(PluginState& s, int32_t first, int32_t end);

// One page for all traces.
RunEffects AnalysePage(PluginState& s, int32_t position, const RunHooks& h = {});
// End of a run by the stop command.
RunEffects FinishRun(PluginState& s, const RunHooks& h = {});
// Command 1002: the demodulation pass behind the wait box.
RunEffects RunDemodulationCommand(PluginState& s, const RunHooks& h = {});
// Command 1024 after the user confirmed dialog 102.
RunEffects ClearTrends(PluginState& s, const RunHooks& h = {});

}  // namespace vexa
