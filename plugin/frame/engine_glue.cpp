// The frame's calls into the engine. Each function does the frame-side part of one step of the
// host sequences and hands the computation to the engine.
#include "frame/engine_glue.h"
#include <cstring>
#include "frame/frame.h"
#include "frame/main_window.h"

namespace vexa {

void ReadSettingsFile(HWND, PluginState&) {}
void WriteSettingsFile(HWND, PluginState&) {}

void ResetTrendCounters(HWND, PluginState& s) {
  s.analysedEpochEnd = 0;
  s.analysedSeconds = 0;
  s.pagesSinceRefresh = 0;
}

void ImportStagesFromHost(HWND, PluginState&) {}
void LoadResultFiles(HWND, PluginState&) {}
void PrepareTraces(HWND, PluginState&) {}
void LoadEventMarkFile(HWND, PluginState&) {}
void SaveResultFiles(HWND, PluginState&) {}

void FreeRecordingBuffers(HWND, PluginState& s) {
  for (TrendTrace& t : s.traces) {
    t.run.filteredPage.clear();
    t.run.envelopePage.clear();
    t.run.workSamples = 0;
  }
}

void OnWavePage(HWND, PluginState& s, WPARAM wp, LPARAM lp) {
  if (s.analysisState != 1 || !lp) return;
  const int channel = LOWORD(wp), rate = HIWORD(wp);
  int trace = -1;
  for (int t = 0; t < s.traceCount() && t < kMaxTraces; ++t)
    if (s.traces[t].run.slotIndex == channel) {
      trace = t;
      break;
    }
  if (trace < 0 || channel >= kMaxChannels) return;
  ChannelSlot& c = s.channels[channel];
  const int64_t n = int64_t(s.pageSeconds) * rate;
  if (n <= 0 || n > (1 << 26)) return;
  if (!c.pageSamples.empty() && c.pageSampleCount != n) c.pageSamples.clear();
  if (c.pageSamples.empty()) {
    c.pageSamples.assign(size_t(n) + 512, 0);  // 2n + 1024 bytes
    c.pageSampleCount = int32_t(n);
  }
  std::memcpy(c.pageSamples.data(), reinterpret_cast<const void*>(lp), size_t(n) * 2);
}

void OnEventPage(HWND, PluginState&, WPARAM, LPARAM) {}
void OnPlayPosition(HWND, PluginState&, LPARAM) {}

void StopAnalysis(HWND w, PluginState& s) {
  if (s.pageTimerId) {
    KillTimer(w, kPageTimerId);
    s.pageTimerId = 0;
  }
  if (s.analysisState) s.analysisState = 0;
  UpdateButtons(w, s);
}

void StartOrStopRun(HWND, PluginState&) {}
void ClearTrendsCommand(HWND, PluginState&) {}
void DemodulationPass(HWND, PluginState&) {}
void StagesChanged(HWND, PluginState&) {}

}  // namespace vexa
