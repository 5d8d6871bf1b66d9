#pragma once
// What the two table windows (condition table, channel table) share on the window side: the
// frame and the inner area, cell drawing, font metrics, scrolling, popup menus and
// notifications. The windows keep the PluginState pointer in slot 0, the font in slot 4, the
// owner in slot 8 and their control id in slot 12.
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>
#include "engine/model/plugin_state.h"
#include "engine/view/cond_table.h"

namespace vexa {

constexpr int kGridSlotState = 0, kGridSlotFont = 4, kGridSlotOwner = 8, kGridSlotId = 12;

inline PluginState* GridState(HWND w) { return reinterpret_cast<PluginState*>(GetWindowLongPtrA(w, kGridSlotState)); }
inline HFONT GridFont(HWND w) { return reinterpret_cast<HFONT>(GetWindowLongPtrA(w, kGridSlotFont)); }
inline int GridTraceCount(const PluginState& s) {
  return s.traceCount() < 1 ? 1 : s.traceCount() > kMaxTraces ? kMaxTraces : s.traceCount();
}

// Client area without the frame (style bits 8-11 give its width).
RECT GridInner(HWND w);
// The frame along the client edge: a sunken edge with style bit 1, else flat dark lines.
void GridDrawFrame(HWND w, HDC dc);
// Fills a cell, leaving its right and bottom pixel (the black grid line).
void GridFillCell(HDC dc, const RECT& cell, uint32_t colour);
// Left-aligned single-line text inside a cell, two pixels in from each side.
void GridCellText(HDC dc, const RECT& cell, const std::string& text, uint32_t colour);
// Fills the inner area (origin at its top left) with the window's class background and the
// header and trace rows [0, rowsBottom) black, so that every cell drawn on it keeps a grid line.
void GridFillBackground(HWND w, HDC dc, int32_t width, int32_t height, int32_t rowsBottom);
// Row height (text height + 6) from the window's font; returns the average character width.
int32_t GridMeasureFont(HWND w, GridViewState& v);
// Rows and scroll range for the inner height.
void GridResize(HWND w, GridViewState& v, int traceCount);
// WM_VSCROLL: line and page steps, thumb tracking and position. Repaints when the rows moved.
void GridVScroll(HWND w, GridViewState& v, int traceCount, WPARAM wp);
// WM_COMMAND (id in slot 12, code) sent to the owner in slot 8.
void GridNotify(HWND w, uint16_t code);
// Stores owner and id (message 1124).
void GridSetOwner(HWND w, WPARAM owner, LPARAM id);
// Opens a popup menu of the entries at a client point, the checked entries with a check mark;
// item k (separators excluded) gets id firstId + k, up to `capacity` items. It reports to w.
void GridPopupMenu(HWND w, const std::vector<CondMenuEntry>& menu, int firstId, int capacity, LPARAM at);
// Empty paint for a table that has no state yet.
LRESULT GridPaintNothing(HWND w);

// Messages both tables answer alike, with or without a state: owner and id (1124), font,
// dialog code, enable and background. True when `msg` was one of them.
bool GridBasicMessage(HWND w, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);

// What a table window draws, how it tests a point and how a left press starts a selection.
struct GridBehaviour {
  void (*paint)(HWND w, HDC dc, PluginState& s);
  CondHit (*hit)(HWND w, const PluginState& s, LPARAM lp);
  bool (*leftDown)(GridViewState& v, uint16_t analysisState, const CondHit& hit);
};
// Painting, printing, scrolling and the drag selection of a table with a state. True when
// `msg` was one of them.
bool GridStateMessage(HWND w, UINT msg, WPARAM wp, LPARAM lp, PluginState& s, GridViewState& v,
                      const GridBehaviour& b);

}  // namespace vexa
