// Shared window side of the table controls.
#include "settings/grid_window.h"
#include "engine/tables/codes.h"

namespace vexa {

namespace {
// Bits 8 to 11 of the window style hold the frame width, so it ranges from 0 to 15; a style
// containing 0x200 gives 2. GridInner and GridDrawFrame both read it here, which keeps the frame
// and the cells from overlapping.
int FrameWidth(HWND w) { return int((GetWindowLongA(w, GWL_STYLE) >> 8) & 15); }
}  // namespace

RECT GridInner(HWND w) {
  RECT r;
  GetClientRect(w, &r);
  const int f = FrameWidth(w);
  InflateRect(&r, -f, -f);
  // A window smaller than its frame would come out inverted: 10 pixels wide with a frame of 6
  // gives left 6 and right 4. Pulling right and bottom back yields an empty rectangle, so width
  // and height are never negative.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

void GridDrawFrame(HWND w, HDC dc) {
  const int width = FrameWidth(w);
  if (width <= 0) return;
  RECT r;
  GetClientRect(w, &r);
  if (GetWindowLongA(w, GWL_STYLE) & 2) {
    DrawEdge(dc, &r, width > 1 ? EDGE_SUNKEN : BDR_SUNKENOUTER, BF_RECT);
    return;
  }
  HBRUSH dark = static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH));
  // Each pass draws a ring one pixel thick and steps inwards, so a width of 3 gives three nested
  // rings.
  for (int i = 0; i < width; ++i) {
    FrameRect(dc, &r, dark);
    InflateRect(&r, -1, -1);
  }
}

void GridFillCell(HDC dc, const RECT& cell, uint32_t colour) {
  RECT r = cell;
  // FillRect already excludes the right and bottom edge. With one more taken off, a cell from 0 to
  // 20 is painted on 0 to 18, and column 19 keeps the black laid down by GridFillBackground, which
  // therefore has to run first.
  r.right -= 1;
  r.bottom -= 1;
  HBRUSH b = CreateSolidBrush(colour);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

void GridCellText(HDC dc, const RECT& cell, const std::string& text, uint32_t colour) {
  RECT r = cell;
  r.left += 2;
  r.right -= 2;
  SetTextColor(dc, colour);
  // DT_NOPREFIX keeps an ampersand in a label as a plain character. Font and background mode are
  // the caller's to set.
  DrawTextA(dc, text.c_str(), int(text.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
}

void GridFillBackground(HWND w, HDC dc, int32_t width, int32_t height, int32_t rowsBottom) {
  RECT all = {0, 0, width, height};
  HBRUSH face = reinterpret_cast<HBRUSH>(GetClassLongPtrA(w, GCLP_HBRBACKGROUND));
  HBRUSH own = nullptr;
  // The class background may be a real brush or a small number. A class registered with
  // COLOR_BTNFACE + 1 holds 16, which becomes index 15 here; a null background falls back to the
  // same colour. Only a brush created here is deleted, since the class brush belongs to the window
  // class.
  if (!face || reinterpret_cast<UINT_PTR>(face) <= COLOR_MENUBAR + 1) {
    // A system colour index (colour + 1) stands for that colour.
    const int index = face ? int(reinterpret_cast<UINT_PTR>(face)) - 1 : COLOR_BTNFACE;
    own = CreateSolidBrush(GetSysColor(index));
    face = own;
  }
  FillRect(dc, &all, face);
  if (own) DeleteObject(own);
  RECT rows = {0, 0, width, rowsBottom < height ? rowsBottom : height};
  FillRect(dc, &rows, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

int32_t GridMeasureFont(HWND w, GridViewState& v) {
  HDC dc = GetDC(w);
  HFONT font = GridFont(w);
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  // Zeroed so that a failed query still gives usable numbers: row height 6 and character width 8.
  TEXTMETRICA tm = {};
  GetTextMetricsA(dc, &tm);
  if (old) SelectObject(dc, old);
  ReleaseDC(w, dc);
  v.rowHeight = tm.tmHeight + 6;
  return tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 8;
}

void GridResize(HWND w, GridViewState& v, int traceCount) {
  const RECT r = GridInner(w);
  // Runs before the scroll bar is set up, because the range and position below are read from the
  // view as this call leaves it.
  CondTableResize(v, r.bottom - r.top, traceCount);
  SCROLLINFO si = {sizeof si, SIF_RANGE | SIF_POS | SIF_DISABLENOSCROLL, 0, CondScrollMax(v, traceCount), 0,
                   v.firstRow, 0};
  SetScrollInfo(w, SB_VERT, &si, TRUE);
}

void GridVScroll(HWND w, GridViewState& v, int n, WPARAM wp) {
  bool moved = false;
  switch (LOWORD(wp)) {
    case SB_LINEUP: moved = CondTableScroll(v, n, CondScroll::LineUp, 0); break;
    case SB_PAGEUP: moved = CondTableScroll(v, n, CondScroll::PageUp, 0); break;
    case SB_LINEDOWN: moved = CondTableScroll(v, n, CondScroll::LineDown, 0); break;
    case SB_PAGEDOWN: moved = CondTableScroll(v, n, CondScroll::PageDown, 0); break;
    // Dragging moves only the thumb; the rows follow when SB_THUMBPOSITION arrives on release.
    case SB_THUMBTRACK: SetScrollPos(w, SB_VERT, short(HIWORD(wp)), TRUE); return;
    case SB_THUMBPOSITION: moved = CondTableScroll(v, n, CondScroll::Position, short(HIWORD(wp))); break;
    default: return;
  }
  // Set from the view rather than from the request, so the thumb goes back to the row actually
  // shown when a step changed nothing.
  SetScrollPos(w, SB_VERT, v.firstRow, TRUE);
  if (moved) InvalidateRect(w, nullptr, FALSE);
}

void GridNotify(HWND w, uint16_t code) {
  HWND owner = reinterpret_cast<HWND>(GetWindowLongPtrA(w, kGridSlotOwner));
  const int id = GetWindowLongA(w, kGridSlotId);
  // Sent, not posted: the owner handles the notification before this returns, while the table is
  // still inside its own message.
  if (owner) SendMessageA(owner, WM_COMMAND, MAKEWPARAM(id, code), LPARAM(w));
}

void GridSetOwner(HWND w, WPARAM owner, LPARAM id) {
  SetWindowLongPtrA(w, kGridSlotOwner, LONG_PTR(owner));
  // Cut to 16 bits because GridNotify has to fit the id into the low word of WM_COMMAND.
  SetWindowLongA(w, kGridSlotId, LONG(LOWORD(id)));
}

void GridPopupMenu(HWND w, const std::vector<CondMenuEntry>& menu, int firstId, int capacity, LPARAM at) {
  HMENU m = CreatePopupMenu();
  if (!m) return;
  int id = firstId;
  for (const CondMenuEntry& e : menu) {
    // Separators use up no id: label, separator, label get firstId and firstId + 1. Items beyond
    // the capacity are left out, so ids stay within the range the window checks.
    if (e.separator) AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
    else if (id < firstId + capacity)
      AppendMenuA(m, MF_STRING | (e.checked ? MF_CHECKED : MF_UNCHECKED), UINT_PTR(id++), e.text.c_str());
  }
  POINT pt = {short(LOWORD(at)), short(HIWORD(at))};
  ClientToScreen(w, &pt);
  // Without TPM_RETURNCMD the choice reaches w as a separate WM_COMMAND, so w must remember what
  // the ids meant.
  TrackPopupMenu(m, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, pt.x, pt.y, 0, w, nullptr);
  DestroyMenu(m);
}

LRESULT GridPaintNothing(HWND w) {
  PAINTSTRUCT ps;
  // Even with nothing to draw, the update region must be validated, or Windows would keep sending
  // WM_PAINT.
  BeginPaint(w, &ps);
  EndPaint(w, &ps);
  return 0;
}

bool GridBasicMessage(HWND w, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  result = 0;
  switch (msg) {
    case kCondTableSetOwner: GridSetOwner(w, wp, lp); return true;
    // Only the handle is stored; row height follows at the next GridMeasureFont.
    case WM_SETFONT: SetWindowLongPtrA(w, kGridSlotFont, LONG_PTR(wp)); return true;
    case WM_GETFONT: result = GetWindowLongPtrA(w, kGridSlotFont); return true;
    case WM_GETDLGCODE: result = DLGC_WANTALLKEYS; return true;
    case WM_ENABLE: InvalidateRect(w, nullptr, FALSE); return true;
    // Reports the background as erased, because the paint function covers the whole area itself;
    // erasing first would flicker.
    case WM_ERASEBKGND: result = 1; return true;
    default: return false;
  }
}

bool GridStateMessage(HWND w, UINT msg, WPARAM wp, LPARAM lp, PluginState& s, GridViewState& v,
                      const GridBehaviour& b) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      b.paint(w, dc, s);
      EndPaint(w, &ps);
      return true;
    }
    // The caller supplies the device context in wParam, so BeginPaint has no place here.
    case WM_PRINTCLIENT: b.paint(w, reinterpret_cast<HDC>(wp), s); return true;
    case WM_VSCROLL: GridVScroll(w, v, GridTraceCount(s), wp); return true;
    case WM_LBUTTONDOWN:
      SetFocus(w);
      if (b.leftDown(v, s.analysisState, b.hit(w, s, lp))) {
        // Capture keeps the move and release messages coming when the drag leaves the window. A
        // press that starts no selection takes none.
        SetCapture(w);
        InvalidateRect(w, nullptr, FALSE);
      }
      return true;
    case WM_MOUSEMOVE:
      if (CondMouseMove(v, b.hit(w, s, lp))) InvalidateRect(w, nullptr, FALSE);
      return true;
    case WM_LBUTTONUP:
      ReleaseCapture();
      if (CondLeftUp(v)) InvalidateRect(w, nullptr, FALSE);
      return true;
    default: return false;
  }
}

}  // namespace vexa
