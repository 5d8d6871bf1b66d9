/*
 * Moves the shared PluginState through the life of a recording, from settings and open through the
 * demodulation pass and CSV export to the close. The steps keep no state of their own, so the
 * caller's order matters: BeginOpen derives the paths before LoadResultFiles reads from them, and
 * ClearRecording comes after the last save because it drops the results. Steps that return
 * RunEffects leave it to the caller to carry them out.
 */
#include "engine/session/run_steps.h"
#include "engine/analysis/demod_pass.h"
#include "engine/analysis/detector_passes.h"
#include "engine/analysis/trend_store.h"
#include "engine/export/trend_csv.h"
#include "engine/protocol/host_protocol.h"
#include "engine/model/plugin_state.h"
#include "engine/protocol/texts.h"
#include "engine/results/result_files.h"
#include "engine/results/trend_file.h"
#include "engine/settings/settings.h"

namespace vexa {

namespace {

// The end of a run saves everything it produced as one set (the event file again after it).
bool SaveRunResults(PluginState& s) { return SaveResultSet(s, true); }

}  // namespace

RunEnv PluginRunEnv() {
  RunEnv env;
  env.saveResults = SaveRunResults;
  env.saveEventMarks = SaveEventMarks;
  return env;
}

void UseSettingsFolder(PluginState& s, const char* folder) {
  // The template is copied only when SetSettingsFolder returns true, and before the read, so that
  // ReadSettings can see it.
  if (SetSettingsFolder(s, folder)) CopySettingsTemplate(s);
  ReadSettings(s);
}

RunEffects BeginOpen(PluginState& s, const char* path) {
  RunEffects fx;
  if (DeriveRecordingPaths(s, path)) {
    s.recordingOpen = 1;
    OpenNotices(s, fx);
    fx.Send(kNoticeSetupRenewed);
  }
  // Done even when the path was refused, so counters of an earlier recording cannot survive a
  // failed open.
  ResetTrendCounters(s);
  s.eventMarks.clear();
  s.eventMarks.shrink_to_fit();
  s.eventMarkCount = 0;
  return fx;
}

void ResetTrendCounters(PluginState& s) {
  s.analysedEpochEnd = 0;
  s.analysedSeconds = 0;
  s.pagesSinceRefresh = 0;
  s.cursorSeconds = 0;
}

bool LoadResultFiles(PluginState& s) {
  // A refusal here does not end the load; it only decides the return value and the message text.
  const bool refused = LoadTrendFile(s, s.trendFilePath, SmoothDetectorTrend) == kTrendLoadBadConditions;
  if (refused) SetMessageText(s, kTextResultConditionsRefused);
  LoadRespFiles(s);
  LoadPulsePeaks(s, TagTraceDropStages);
  return !refused;
}

RunEffects PrepareTraces(PluginState& s, const RunEnv& env) {
  AllocateTrendStore(s);
  return PrepareRun(s, env);
}

RunEffects DemodulationStep(PluginState& s, const RunEnv& env) {
  RunEffects fx = RunDemodulationCommand(s, env);
  // With no analysed epochs the flag keeps its earlier value.
  if (s.analysedEpochEnd > 0) s.resultsModified = 1;
  return fx;
}

void EndRunAtClose(PluginState& s) {
  s.analysisState = 0;
  s.firstPageFlag = 0;
}

void FreeRecordingBuffers(PluginState& s) {
  for (int k = 0; k < kMaxTraces; ++k) {
    TrendTrace& t = s.traces[k];
    t.run.filteredPage.clear();
    t.run.envelopePage.clear();
    t.run.workSamples = 0;
    // Whole-recording detector data and the per-trace objects belong to this recording: a next
    // recording opened from its trend file is not prepared again and must not inherit them.
    t.run.fft.reset();
    ReleaseTraceDetectors(s, k);
  }
  FreeDemodulation(s);
}

void ClearRecording(PluginState& s) {
  s.stageTable = StageTable{};
  s.eventMarks.clear();
  s.eventMarks.shrink_to_fit();
  s.eventMarkCount = 0;
  for (ChannelSlot& c : s.channels) {
    c.pageSamples.clear();
    c.pageSamples.shrink_to_fit();
    c.pageSampleCount = 0;
  }
  FreeRecordingBuffers(s);
  s.hypnogramObject = 0;
  s.hostDataObject = 0;
  s.recordingOpen = 0;
  s.resultsPresent = 0;
  s.cursorSeconds = 0;
  s.eventTypeCount = 0;
  s.eventTrace.eventListCount = 0;
  // With this at 0, SetCursorTime refuses until something is analysed again.
  s.analysedEpochEnd = 0;
}

bool SetCursorTime(PluginState& s, int32_t seconds) {
  if (s.analysisState || s.analysedEpochEnd <= 0) return false;
  s.cursorSeconds = seconds;
  return true;
}

int SaveCsvOutputs(PluginState& s, const std::string& chosenPath) {
  // The path is stored before writing, so it is remembered even when the export fails.
  CopyText(s.csvFilePath, chosenPath.c_str());
  const int r = WriteCsvOutputs(s, chosenPath);
  // A result of 0 leaves the earlier message text in place.
  if (r != 0) SetMessageText(s, r == 1 ? kTextCsvSaved : kTextCsvFailed);
  return r;
}

}  // namespace vexa
