#pragma once
// The frame's calls into the analysis, settings and result-file code, with the effects those
// calls report turned into notifications, timers and window updates.
#include <windows.h>
#include "engine/analysis/pulse.h"
#include "engine/model/plugin_state.h"

namespace vexa {

// The host's hypnogram and respiration-event objects as the engine reads them (null when the
// host gave none); valid until the next call.
HypnogramSource* Hypnogram(PluginState& s);
RespEventSource* RespEvents(PluginState& s);

void ReadSettingsFile(HWND w, PluginState& s);
void WriteSettingsFile(HWND w, PluginState& s);

void ResetTrendCounters(HWND w, PluginState& s);
void ImportStagesFromHost(HWND w, PluginState& s);
void LoadResultFiles(HWND w, PluginState& s);      // trend file, respiration and pulse files
void PrepareTraces(HWND w, PluginState& s);        // AllocateTrendStore + PrepareRun when no trend file
void LoadEventMarkFile(HWND w, PluginState& s);
void SaveResultFiles(HWND w, PluginState& s);      // trend file, respiration and pulse files
void ReportResultSaveFailure(HWND w, PluginState& s);  // status text and the refusal notice
void FreeRecordingBuffers(HWND w, PluginState& s); // per-trace run-time buffers and objects

void OnWavePage(HWND w, PluginState& s, WPARAM wp, LPARAM lp);
void OnEventPage(HWND w, PluginState& s, WPARAM wp, LPARAM lp);
void OnPlayPosition(HWND w, PluginState& s, LPARAM lp);
void StopAnalysis(HWND w, PluginState& s);         // message 1158
void StartOrStopRun(HWND w, PluginState& s);       // command 1021
void ClearTrendsCommand(HWND w, PluginState& s);   // command 1024
void DemodulationPass(HWND w, PluginState& s);     // command 1002
bool DemodulationPending(HWND w);                  // command 1002 posted, not yet run
void DropPendingDemodulation(HWND w);              // window destruction: the pass will not run
void StagesChanged(HWND w, PluginState& s);        // parameters 170 and 173
void RedoPulseDropDetection(HWND w, PluginState& s);  // trend notification 40

}  // namespace vexa
