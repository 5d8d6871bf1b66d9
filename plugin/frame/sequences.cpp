// The open, close, settings-folder and destruction sequences of the top window.
#include <cstring>
#include "frame/frame.h"
#include "frame/engine_glue.h"
#include "frame/main_window.h"
#include "print/libprint.h"
#include "engine/results/store_access.h"
#include "engine/session/run_steps.h"
#include "engine/settings/settings.h"

namespace vexa {

void SettingsFolder(HWND w, PluginState& s, const char* folder) {
  UseSettingsFolder(s, folder);
  CreateChildWindows(w, s);
  PrintSettingsFolder(s.iniPath);
}

void OpenRecording(HWND w, PluginState& s, const char* path) {
  if (s.recordingOpen) CloseRecording(w, s);
  ApplyEffects(w, s, BeginOpen(s, path));
  ClearTrendWindows(w, s);
  ImportStagesFromHost(w, s);
  LoadResultFiles(w, s);
  if (s.recordingOpen < 2) PrepareTraces(w, s);
  LoadEventMarkFile(w, s);
  LayoutWithClientSize(w, s);
  if (s.setupPanel) SendMessageA(static_cast<HWND>(s.setupPanel), kPanelRefresh, 0, 0);
  ShowTraceTitles(w, s);
  RefreshTrendsAndReadouts(w, s);
  UpdateButtons(w, s);
}

void CloseRecording(HWND w, PluginState& s) {
  // A run the host did not stop ends with the recording (as at the end of the store, without the
  // end-of-run passes): no further page is asked for and the next start is a start.
  if (s.pageTimerId) {
    KillTimer(w, kPageTimerId);
    s.pageTimerId = 0;
  }
  EndRunAtClose(s);
  // The demodulation pass of a run stopped just before belongs into the files written now.
  if (DemodulationPending(w)) DemodulationPass(w, s);
  SaveResultFiles(w, s);
  if (HWND dlg = static_cast<HWND>(s.eventTrace.eventTraceDialog)) PostMessageA(dlg, WM_CLOSE, 0, 0);
  ClearRecording(s);
  RunEffects fx;
  CloseNotices(fx);
  ApplyEffects(w, s, fx);
  ResetTrendCounters(w, s);
  ClearTrendWindows(w, s);
  RefreshTrendWindows(w, s, 0);
  ShowCursorValues(w, s, 0);
  UpdateButtons(w, s);
}

void DestroySequence(HWND w, PluginState& s) {
  // The event trace dialog is owned by the top-level window and holds this state: it goes first.
  if (HWND dlg = static_cast<HWND>(s.eventTrace.eventTraceDialog)) DestroyWindow(dlg);
  DropPendingDemodulation(w);
  if (s.pageTimerId) {
    KillTimer(w, kPageTimerId);
    s.pageTimerId = 0;
  }
  StoreFree(s.trendStore);
  FreeRecordingBuffers(w, s);
  // The trend windows still exist here: their item and scales go back into the conditions.
  for (int i = 0; i < kMaxTraces; ++i) {
    TraceCondition& c = s.traces[i].cond;
    c.trendItem = int32_t(LOWORD(SendTrend(w, i, TM_GETPARAM, kTrendItemCode, 0)));
    for (int j = 0; j < kTrendItems; ++j) {
      c.minScale[j] = int32_t(SendTrend(w, i, TM_GETPARAM, MAKEWPARAM(kTrendMinScale, j), 0));
      c.maxScale[j] = int32_t(SendTrend(w, i, TM_GETPARAM, MAKEWPARAM(kTrendMaxScale, j), 0));
    }
  }
  for (ChannelSlot& c : s.channels) {
    c.pageSamples.clear();
    c.pageSampleCount = 0;
  }
  WriteSettingsFile(w, s);
}

}  // namespace vexa
