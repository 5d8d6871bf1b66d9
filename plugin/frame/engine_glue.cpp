// The frame's calls into the engine: each function runs one engine step and carries out the
// effects the engine reports (notifications, trend-window messages, timers, readouts).
#include "frame/engine_glue.h"
#include <cstring>
#include "controls/winaux.h"
#include "engine/analysis/demod_pass.h"
#include "engine/analysis/detector_passes.h"
#include "engine/analysis/run_control.h"
#include "engine/analysis/trend_store.h"
#include "engine/protocol/texts.h"
#include "engine/results/result_files.h"
#include "engine/results/trend_file.h"
#include "engine/session/run_steps.h"
#include "engine/settings/settings.h"
#include "frame/frame.h"
#include "frame/host_objects.h"
#include "frame/main_window.h"

namespace vexa {

HypnogramSource* Hypnogram(PluginState& s) {
  static HostHypnogram source(0);
  source = HostHypnogram(s.hypnogramObject);
  return s.hypnogramObject ? &source : nullptr;
}

RespEventSource* RespEvents(PluginState& s) {
  static HostRespEvents source(0);
  source = HostRespEvents(s.respEventObject);
  return s.respEventObject ? &source : nullptr;
}

namespace {

// Set while the end-of-run demodulation command is posted and has not run yet.
const char* const kDemodPendingProp = "VexaDemodPending";


// What the frame lends one run step: the host's objects and the plug-in's result-file steps. It
// points into itself: made for the one call, never copied.
struct FrameRun {
  HostHypnogram hypnogram;
  HostRespEvents respEvents;
  RunEnv env = PluginRunEnv();

  explicit FrameRun(const PluginState& s) : hypnogram(s.hypnogramObject), respEvents(s.respEventObject) {
    env.hypnogram = s.hypnogramObject ? &hypnogram : nullptr;
    env.respEvents = s.respEventObject ? &respEvents : nullptr;
    env.diagnostic = DiagnosticLine;
  }
  FrameRun(const FrameRun&) = delete;
  FrameRun& operator=(const FrameRun&) = delete;
};

}  // namespace

void ApplyEffects(HWND w, PluginState& s, const RunEffects& fx) {
  for (const RunAction& a : fx.actions) {
    switch (a.kind) {
      case RunActionKind::SendNotice: Notify(w, uint16_t(a.a), false); break;
      case RunActionKind::PostNotice: Notify(w, uint16_t(a.a), true); break;
      case RunActionKind::TrendParam: SendTrend(w, a.a, TM_SETPARAM, WPARAM(a.b), LPARAM(a.c)); break;
      case RunActionKind::TrendCursor: SendTrend(w, a.a, TM_SETCURSOR, WPARAM(a.b), LPARAM(a.c)); break;
      case RunActionKind::ShowCursorValues: ShowCursorValues(w, s, a.a); break;
      case RunActionKind::ShowTraceTitles: ShowTraceTitles(w, s); break;
      case RunActionKind::RecomputeDisplayRanges: break;  // the trend windows compute their ranges when drawing
      case RunActionKind::StartPageTimer:
        if (!s.pageTimerId) s.pageTimerId = int32_t(SetTimer(w, kPageTimerId, 100, nullptr));
        break;
      case RunActionKind::KillPageTimer: KillTimer(w, kPageTimerId); break;
      case RunActionKind::RefreshControls:
      case RunActionKind::RefreshStatus: UpdateButtons(w, s); break;
      case RunActionKind::RefreshTrends: RefreshTrendsAndReadouts(w, s); break;
      case RunActionKind::ShowDemodWait: s.demodWaitWindow = ShowWaitBox(w, g_module, 104); break;
      case RunActionKind::PostDemodCommand:
        SetPropA(w, kDemodPendingProp, reinterpret_cast<HANDLE>(1));
        PostMessageA(w, WM_COMMAND, MAKEWPARAM(kCmdDemodulation, 0), 0);
        break;
      case RunActionKind::CloseDemodWait:
        if (s.demodWaitWindow) PostMessageA(static_cast<HWND>(s.demodWaitWindow), WM_CLOSE, 0, 0);
        s.demodWaitWindow = nullptr;
        break;
      case RunActionKind::RefreshTrendWindows: RefreshTrendWindows(w, s, 0); break;
      case RunActionKind::ReimportStages: StagesChanged(w, s); break;
    }
  }
  if (fx.saveFailed) ReportResultSaveFailure(w, s);  // after the run's own status text: the failure is what the host reads
}

void ReadSettingsFile(HWND, PluginState& s) { ReadSettings(s); }
void WriteSettingsFile(HWND, PluginState& s) {
  if (s.iniPath[0]) WriteSettings(s);
}

void ResetTrendCounters(HWND, PluginState& s) { vexa::ResetTrendCounters(s); }

void ImportStagesFromHost(HWND, PluginState& s) { ImportStagesFrom(s, Hypnogram(s)); }

void LoadResultFiles(HWND w, PluginState& s) {
  if (!vexa::LoadResultFiles(s)) Notify(w, kNoticeRefused, false);
}

void PrepareTraces(HWND w, PluginState& s) { ApplyEffects(w, s, vexa::PrepareTraces(s, FrameRun(s).env)); }

void LoadEventMarkFile(HWND, PluginState& s) { LoadEventMarks(s); }

void ReportResultSaveFailure(HWND w, PluginState& s) {
  SetMessageText(s, ResultSaveFailureText(s));
  Notify(w, kNoticeRefused, false);
}

void SaveResultFiles(HWND w, PluginState& s) {
  if (!SaveResultSet(s, false)) ReportResultSaveFailure(w, s);
}

void FreeRecordingBuffers(HWND, PluginState& s) { vexa::FreeRecordingBuffers(s); }

void OnWavePage(HWND, PluginState& s, WPARAM wp, LPARAM lp) {
  if (!lp) return;
  OnChannelPage(s, LOWORD(wp), HIWORD(wp), reinterpret_cast<const int16_t*>(lp));
}

void OnEventPage(HWND, PluginState& s, WPARAM wp, LPARAM lp) {
  if (!lp) return;
  OnEventMarks(s, HIWORD(wp), reinterpret_cast<const int16_t*>(lp));
}

void OnPlayPosition(HWND w, PluginState& s, LPARAM lp) {
  if (!s.baseRate) return;  // no base rate yet: a position cannot be placed
  ApplyEffects(w, s, vexa::OnPlayPosition(s, int32_t(lp), FrameRun(s).env));
}

void StopAnalysis(HWND w, PluginState& s) {
  if (s.pageTimerId) {
    KillTimer(w, kPageTimerId);
    s.pageTimerId = 0;
  }
  if (s.analysisState) ApplyEffects(w, s, FinishRun(s, FrameRun(s).env));
  UpdateButtons(w, s);
}

void StartOrStopRun(HWND w, PluginState& s) { ApplyEffects(w, s, vexa::StartOrStopRun(s, FrameRun(s).env)); }

void ClearTrendsCommand(HWND w, PluginState& s) {
  if (RunTemplateDialog(w, g_module, 102) != 1) return;
  ApplyEffects(w, s, ClearTrends(s, FrameRun(s).env));
}

void DemodulationPass(HWND w, PluginState& s) {
  // Once per end of run: a close that came first has run it already, and a late command must
  // not free the buffers of a run started since.
  if (!RemovePropA(w, kDemodPendingProp)) return;
  ApplyEffects(w, s, DemodulationStep(s, FrameRun(s).env));
}

bool DemodulationPending(HWND w) { return GetPropA(w, kDemodPendingProp) != nullptr; }
void DropPendingDemodulation(HWND w) { RemovePropA(w, kDemodPendingProp); }

void StagesChanged(HWND w, PluginState& s) {
  // New stages re-tag the drops only: the associations (perhaps edited by the user) stay.
  ImportStagesFrom(s, Hypnogram(s));
  RedoPulsePasses(s, nullptr, PulseRedo::Tag);
  RefreshTrendWindows(w, s, 0);
}

void RedoPulseDropDetection(HWND w, PluginState& s) {
  ImportStagesFrom(s, Hypnogram(s));
  RedoPulseDrops(s, RespEvents(s), true);
  for (int i = 0; i < s.traceCount() && i < kMaxTraces; ++i)
    if (s.traces[i].cond.analysisType == kTypePulseEx && s.traces[i].run.slotIndex >= 0) SendTrend(w, i, TM_REFRESH, kRefreshFull, 0);
}

}  // namespace vexa
