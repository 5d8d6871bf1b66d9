#pragma once
// The steps of opening, running and closing a recording that the plug-in window and the session
// share: each is what the plug-in does on the host's message, without the window work. The
// returned effects are carried out by the caller as the run control's are.
#include <cstdint>
#include <string>
#include "engine/analysis/run_control.h"
#include "engine/model/effects.h"

namespace vexa {

struct PluginState;

// The result-file steps of a plug-in run: the event file and the end-of-run save of the whole
// result set (a failure comes back as RunEffects::saveFailed). The caller adds the host's objects.
RunEnv PluginRunEnv();

// Settings folder (ending in a separator): the template rule, then the settings file is read.
void UseSettingsFolder(PluginState& s, const char* folder);

// Open, first part: the recording's paths and the opening notices (nothing when the path names no
// recording); the counters and event marks of an earlier recording are dropped.
RunEffects BeginOpen(PluginState& s, const char* path);
// Counters of the analysed part and the cursor back to 0.
void ResetTrendCounters(PluginState& s);
// Open, second part, for the result files beside the recording: false (message text set) when the
// trend file's stored conditions were refused; the respiration and pulse files are read either way.
bool LoadResultFiles(PluginState& s);
// Open, third part: the trend store and the per-trace set-up of a recording not read from a
// trend file.
RunEffects PrepareTraces(PluginState& s, const RunEnv& env);

// The end-of-run demodulation pass (command 1002). It fills the store after the end of the run
// saved it, so the close saves it again.
RunEffects DemodulationStep(PluginState& s, const RunEnv& env);

// Close: the run ends with the recording (no end-of-run passes); the caller runs a pending
// demodulation pass and then SaveResultSet(s, false) before ClearRecording.
void EndRunAtClose(PluginState& s);
// Close, after the save: everything that belonged to the recording is dropped.
void ClearRecording(PluginState& s);
// Page buffers, whole-recording detector data, demodulation objects of every trace.
void FreeRecordingBuffers(PluginState& s);

// The host's cursor time; false (nothing changed) while a run is on or nothing was analysed.
bool SetCursorTime(PluginState& s, int32_t seconds);

// The Save command after its dialogs: remembers the chosen path and writes the chosen CSV files
// (WriteCsvOutputs). Returns its result; for 1 the message text says saved, for other non-zero
// results that the files failed.
int SaveCsvOutputs(PluginState& s, const std::string& chosenPath);

}  // namespace vexa
