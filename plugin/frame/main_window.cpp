// The top window's children: creation, layout, buttons and command dispatch.
#include "frame/main_window.h"
#include "frame/frame.h"
#include "frame/engine_glue.h"

namespace vexa {

LRESULT SendTrend(HWND w, int i, UINT msg, WPARAM wp, LPARAM lp) {
  HWND t = GetDlgItem(w, 1100 + i);
  return t ? SendMessageA(t, msg, wp, lp) : 0;
}

void CreateChildWindows(HWND, PluginState&) {}
void LayoutMainWindow(HWND, PluginState&, int, int) {}
void LayoutWithClientSize(HWND w, PluginState& s) {
  RECT r;
  GetClientRect(w, &r);
  LayoutMainWindow(w, s, r.right, r.bottom);
}
void UpdateButtons(HWND, PluginState&) {}
void RefreshTrendWindows(HWND, PluginState&, int) {}
void SetTrendFonts(HWND, PluginState&) {}
void ShowTraceTitles(HWND, PluginState&) {}
void ShowCursorValues(HWND, PluginState&, int) {}
void ClearTrendWindows(HWND, PluginState&) {}

LRESULT OnCommand(HWND w, PluginState& s, WPARAM wp, LPARAM) {
  switch (LOWORD(wp)) {
    case 1002: DemodulationPass(w, s); break;
    case 1021: StartOrStopRun(w, s); break;
    case 1024: ClearTrendsCommand(w, s); break;
    default: break;
  }
  return 0;
}
LRESULT OnSize(HWND w, PluginState& s, WPARAM, LPARAM lp) {
  LayoutMainWindow(w, s, LOWORD(lp), HIWORD(lp));
  return 0;
}
LRESULT OnHScroll(HWND, PluginState&, WPARAM, LPARAM) { return 0; }

}  // namespace vexa
