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
// What a trace of each analysis type does in a run (its calibration, set-up, page, end-of-run and
// demodulation steps) is read from the analysis-type table, or from the rows a RunEnv gives.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/analysis/epoch_features.h"
#include "engine/model/effects.h"
#include "engine/tables/analysis_types.h"

namespace vexa {

struct PluginState;

class HypnogramSource;
class RespEventSource;

// What the frame lends a run step: the rows of the per-type steps, the host's objects and the
// frame's own result-file steps. An empty RunEnv runs the table's steps without host objects and
// writes no files.
struct RunEnv {
  std::span<const AnalysisTypeRow> types = AnalysisTypeRows();
  HypnogramSource* hypnogram = nullptr;            // null: no sleep stages are imported
  RespEventSource* respEvents = nullptr;           // null: the pulse drops get no events
  void (*diagnostic)(const char* line) = nullptr;  // the pulse detector's line per page
  // End of the run: the result files as one set; false when they could not be written.
  bool (*saveResults)(PluginState& s) = nullptr;
  // Event file: written when marks are held, deleted otherwise.
  void (*saveEventMarks)(PluginState& s) = nullptr;
};

// Largest page the feed accepts for one channel (samples); a larger one is ignored.
constexpr int64_t kMaxPageSamples = int64_t(1) << 26;
// The page and work buffers of all traces together (int16 samples): a 32-bit process has room for
// them beside the store and the RespEx buffers; sixteen traces of 5-min pages at 2 kHz need 29 M.
constexpr int64_t kMaxRunPageSamples = int64_t(1) << 26;

// Command 1021: starts a run when idle, otherwise stops it.
RunEffects StartOrStopRun(PluginState& s, const RunEnv& env = {});
// Start: notifications 151, 162, 152; PrepareRun, AllocateTrendStore, demodulation set-up; the
// checks of string 9 (page time not a multiple of the unit) and 12 (too few points for the FFT),
// each refusing with 542; otherwise 511 posted, analysing, string 10 with 541.
RunEffects StartRun(PluginState& s, const RunEnv& env = {});
// Stop (command 1021 while analysing, host stop message): kill the page timer, FinishRun.
RunEffects StopRun(PluginState& s, const RunEnv& env = {});

// Per-trace set-up: channel binding by signal type and label, calibration copy, per-type set-up,
// filters, buffers, the FFT-points check (fftPointsShort) and the titles.
RunEffects PrepareRun(PluginState& s, const RunEnv& env = {});

// Message 1176: the page of host channel `channel` at `rate` samples/s (pageSeconds * rate int16
// samples at `samples`). Kept only when a trace analyses that channel and a run is on.
void OnChannelPage(PluginState& s, int channel, int rate, const int16_t* samples);
// Message 1175: the page's event marks (pageSeconds * rate int16 entries at `marks`).
void OnEventMarks(PluginState& s, int rate, const int16_t* marks);
// Message 1174: the play position in samples at baseRate.
RunEffects OnPlayPosition(PluginState& s, int32_t position, const RunEnv& env = {});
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
RunEffects AnalysePage(PluginState& s, int32_t position, const RunEnv& env = {});
// End of a run by the stop command.
RunEffects FinishRun(PluginState& s, const RunEnv& env = {});
// Command 1002: the demodulation pass behind the wait box.
RunEffects RunDemodulationCommand(PluginState& s, const RunEnv& env = {});
// Run start after the store is laid out: the start step of every bound trace.
void StartTraces(PluginState& s, const RunEnv& env = {});
// The pass of command 1002 alone: the work pages freed, the demodulate step of every bound trace,
// the demodulation buffers freed.
void DemodulateTraces(PluginState& s, const RunEnv& env = {});
// Command 1024 after the user confirmed dialog 102.
RunEffects ClearTrends(PluginState& s, const RunEnv& env = {});

}  // namespace vexa
