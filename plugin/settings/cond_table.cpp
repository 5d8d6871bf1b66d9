// Condition table window: drawing, scrolling, mouse, popup menus and the in-place edit.
#include "settings/cond_table.h"
#include <cstring>
#include <string>
#include "engine/view/cond_table.h"
#include "engine/model/plugin_state.h"

namespace vexa {

namespace {

constexpr int kSlotState = 0, kSlotFont = 4, kSlotOwner = 8, kSlotId = 12;
constexpr UINT kEditCommit = 50, kEditTab = 51, kEditFocus = 52;

PluginState* State(HWND w) { return reinterpret_cast<PluginState*>(GetWindowLongPtrA(w, kSlotState)); }
int TraceCount(const PluginState& s) { return s.traceCount() < 1 ? 1 : s.traceCount() > kMaxTraces ? kMaxTraces : s.traceCount(); }

int FrameWidth(HWND w) { return int((GetWindowLongA(w, GWL_STYLE) >> 8) & 15); }

// The frame along the client edge: a sunken edge with style bit 1, else flat dark lines.
void DrawFrame(HWND w, HDC dc) {
  const int width = FrameWidth(w);
  if (width <= 0) return;
  RECT r;
  GetClientRect(w, &r);
  if (GetWindowLongA(w, GWL_STYLE) & 2) {
    DrawEdge(dc, &r, width > 1 ? EDGE_SUNKEN : BDR_SUNKENOUTER, BF_RECT);
    return;
  }
  HBRUSH dark = static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH));
  for (int i = 0; i < width; ++i) {
    FrameRect(dc, &r, dark);
    InflateRect(&r, -1, -1);
  }
}

void Notify(HWND w, uint16_t code) {
  HWND owner = reinterpret_cast<HWND>(GetWindowLongPtrA(w, kSlotOwner));
  const int id = GetWindowLongA(w, kSlotId);
  if (owner) SendMessageA(owner, WM_COMMAND, MAKEWPARAM(id, code), LPARAM(w));
}

void Resize(HWND w, TableWindow& t, const PluginState& s) {
  HDC dc = GetDC(w);
  HFONT font = reinterpret_cast<HFONT>(GetWindowLongPtrA(w, kSlotFont));
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  TEXTMETRICA tm = {};
  GetTextMetricsA(dc, &tm);
  if (old) SelectObject(dc, old);
  ReleaseDC(w, dc);
  t.view.columnUnit = tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 8;
  t.view.rowHeight = tm.tmHeight + 6;
  const RECT r = Inner(w);
  CondTableResize(t.view, r.bottom - r.top, TraceCount(s));
  SCROLLINFO si = {sizeof si, SIF_RANGE | SIF_POS | SIF_DISABLENOSCROLL, 0, CondScrollMax(t.view, TraceCount(s)), 0,
                   t.view.firstRow, 0};
  SetScrollInfo(w, SB_VERT, &si, TRUE);
}

void FillCell(HDC dc, const RECT& cell, uint32_t colour) {
  RECT r = cell;
  r.right -= 1;  // grid line at the right and bottom stays black
  r.bottom -= 1;
  HBRUSH b = CreateSolidBrush(colour);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

void DrawText1(HDC dc, const RECT& cell, const std::string& text, uint32_t colour) {
  RECT r = cell;
  r.left += 2;
  r.right -= 2;
  SetTextColor(dc, colour);
  DrawTextA(dc, text.c_str(), int(text.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
}

void Paint(HWND w, HDC dc, TableWindow& t, PluginState& s) {
  const RECT in = Inner(w);
  const int width = in.right - in.left, height = in.bottom - in.top;
  const int n = TraceCount(s);
  HFONT font = reinterpret_cast<HFONT>(GetWindowLongPtrA(w, kSlotFont));
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetViewportOrgEx(dc, in.left, in.top, nullptr);
  RECT all = {0, 0, width, height};
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  FillRect(dc, &all, black);
  for (int c = 0; c < kCondColumns; ++c) {
    const CellSpan cs = CondColumnSpan(t.view, c, width);
    RECT cell = {cs.from, 0, cs.to, t.view.rowHeight};
    FillCell(dc, cell, kCondHeaderColour);
    DrawText1(dc, cell, CondColumnHeader(c), 0);
  }
  for (int j = 0; j < t.view.visibleRows; ++j) {
    const int trace = t.view.firstRow + j;
    if (trace >= n) break;
    ClearUnusedFilters(s.traces[trace].cond);
    const CellSpan rs = CondRowSpan(t.view, j, height);
    for (int c = 0; c < kCondColumns; ++c) {
      const CellSpan cs = CondColumnSpan(t.view, c, width);
      RECT cell = {cs.from, rs.from, cs.to, rs.to};
      FillCell(dc, cell, CondCellColour(s, t.view, trace, c));
      const uint32_t ink = (c == kColLabel && CondLabelMissing(s, trace)) ? 0x0000FF : 0;
      DrawText1(dc, cell, CondCellText(s, trace, c), ink);
    }
  }
  SetViewportOrgEx(dc, 0, 0, nullptr);
  if (oldFont) SelectObject(dc, oldFont);
  DrawFrame(w, dc);
}

CondHit HitAt(HWND w, const TableWindow& t, const PluginState& s, LPARAM lp) {
  const RECT in = Inner(w);
  const int x = short(LOWORD(lp)) - in.left, y = short(HIWORD(lp)) - in.top;
  return CondHitTest(t.view, TraceCount(s), in.right - in.left, in.bottom - in.top, x, y);
}

LRESULT CALLBACK EditFilter(HWND e, UINT msg, WPARAM wp, LPARAM lp) {
  HWND table = GetParent(e);
  TableWindow* t = table ? Table(table) : nullptr;
  WNDPROC own = t ? t->editProc : nullptr;
  if (!own) return DefWindowProcA(e, msg, wp, lp);
  switch (msg) {
    case WM_KEYDOWN:
      if (wp == VK_RETURN) PostMessageA(table, WM_COMMAND, MAKEWPARAM(kCondTableEditId, kEditCommit), LPARAM(e));
      else if (wp == VK_TAB) PostMessageA(table, WM_COMMAND, MAKEWPARAM(kCondTableEditId, kEditTab), LPARAM(e));
      else if (wp == VK_UP || wp == VK_DOWN) return 0;
      else break;
      return 0;
    case WM_CHAR:
      if (wp == '\r' || wp == '\t') return 0;
      break;
    case WM_KILLFOCUS:
      PostMessageA(table, WM_COMMAND, MAKEWPARAM(kCondTableEditId, kEditFocus), LPARAM(e));
      break;
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    default: break;
  }
  return CallWindowProcA(own, e, msg, wp, lp);
}

void OpenEdit(HWND w, TableWindow& t, const PluginState& s) {
  if (!t.edit || t.editProc) return;
  const int row = t.view.selStart, column = t.view.selColumn;
  if (row < 1 || row > TraceCount(s)) return;
  const int j = row - 1 - t.view.firstRow;
  if (j < 0 || j >= t.view.visibleRows) return;
  const RECT in = Inner(w);
  const CellSpan cs = CondColumnSpan(t.view, column, in.right - in.left);
  const CellSpan rs = CondRowSpan(t.view, j, in.bottom - in.top);
  t.view.editColumn = column;
  t.view.editRow = row;
  MoveWindow(t.edit, in.left + cs.from, in.top + rs.from - 1, cs.to - cs.from, rs.to - rs.from + 2, FALSE);
  SendMessageA(t.edit, WM_SETFONT, WPARAM(GetWindowLongPtrA(w, kSlotFont)), 0);
  SendMessageA(t.edit, EM_LIMITTEXT, WPARAM(CondEditLimit(column)), 0);
  SetWindowTextA(t.edit, CondEditText(s.traces[row - 1].cond, column).c_str());
  SendMessageA(t.edit, EM_SETSEL, 0, -1);
  t.editProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(t.edit, GWLP_WNDPROC, LONG_PTR(EditFilter)));
  ShowWindow(t.edit, SW_SHOW);
  SetFocus(t.edit);
}

void EndEdit(HWND w, TableWindow& t, PluginState& s, bool commit) {
  if (!t.edit || !t.editProc) return;  // a late notification after the edit already ended
  char buf[128] = {};
  GetWindowTextA(t.edit, buf, sizeof buf);
  SetWindowLongPtrA(t.edit, GWLP_WNDPROC, LONG_PTR(t.editProc));
  t.editProc = nullptr;
  ShowWindow(t.edit, SW_HIDE);
  const int row = t.view.editRow, column = t.view.editColumn;
  t.view.editRow = t.view.editColumn = 0;
  if (commit && row >= 1 && row <= TraceCount(s)) CondCommitEdit(s.traces[row - 1].cond, column, buf);
  InvalidateRect(w, nullptr, FALSE);
}

void OpenMenu(HWND w, TableWindow& t, const PluginState& s, int row, LPARAM lp) {
  const auto menu = CondColumnMenu(s, t.view.selColumn, row);
  CondRememberMenu(t.view, t.view.selColumn, menu);
  if (t.view.menuCount == 0) return;
  HMENU m = CreatePopupMenu();
  int id = kCondMenuFirstId;
  for (const CondMenuEntry& e : menu) {
    if (e.separator) AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
    else if (id < kCondMenuFirstId + kCondMenuItems) AppendMenuA(m, MF_STRING, UINT_PTR(id++), e.text.c_str());
  }
  POINT pt = {short(LOWORD(lp)), short(HIWORD(lp))};
  ClientToScreen(w, &pt);
  TrackPopupMenu(m, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, pt.x, pt.y, 0, w, nullptr);
  DestroyMenu(m);
}

LRESULT OnAttach(HWND w, LPARAM lp) {
  SetWindowLongPtrA(w, kSlotState, lp);
  PluginState* s = State(w);
  TableWindow* t = Table(w);
  if (!t) {
    t = new TableWindow;
    SetWindowLongPtrA(w, GWLP_USERDATA, LONG_PTR(t));
  }
  if (!t->edit)
    t->edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, 0, 0, 10, 10, w,
                              reinterpret_cast<HMENU>(kCondTableEditId),
                              reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(w, GWLP_HINSTANCE)), nullptr);
  if (s) Resize(w, *t, *s);
  InvalidateRect(w, nullptr, FALSE);
  return 0;
}

LRESULT OnVScroll(HWND w, TableWindow& t, const PluginState& s, WPARAM wp) {
  const int n = TraceCount(s);
  bool moved = false;
  switch (LOWORD(wp)) {
    case SB_LINEUP: moved = CondTableScroll(t.view, n, CondScroll::LineUp, 0); break;
    case SB_PAGEUP: moved = CondTableScroll(t.view, n, CondScroll::PageUp, 0); break;
    case SB_LINEDOWN: moved = CondTableScroll(t.view, n, CondScroll::LineDown, 0); break;
    case SB_PAGEDOWN: moved = CondTableScroll(t.view, n, CondScroll::PageDown, 0); break;
    case SB_THUMBTRACK: SetScrollPos(w, SB_VERT, short(HIWORD(wp)), TRUE); return 0;
    case SB_THUMBPOSITION: moved = CondTableScroll(t.view, n, CondScroll::Position, short(HIWORD(wp))); break;
    default: return 0;
  }
  SetScrollPos(w, SB_VERT, t.view.firstRow, TRUE);
  if (moved) InvalidateRect(w, nullptr, FALSE);
  return 0;
}

LRESULT OnCommand(HWND w, TableWindow& t, PluginState& s, WPARAM wp) {
  const int id = LOWORD(wp), code = HIWORD(wp);
  if (id == kCondTableEditId) {
    if (code == kEditCommit || code == kEditTab || code == kEditFocus) EndEdit(w, t, s, code == kEditCommit);
    return 0;
  }
  if (id >= kCondMenuFirstId && id < kCondMenuFirstId + kCondMenuItems) {
    const int note = CondApplyMenuChoice(s, t.view, id - kCondMenuFirstId);
    InvalidateRect(w, nullptr, FALSE);
    if (note) Notify(w, uint16_t(note));
  }
  return 0;
}

LRESULT Dispatch(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case kCondTableSetOwner:
      SetWindowLongPtrA(w, kSlotOwner, LONG_PTR(wp));
      SetWindowLongA(w, kSlotId, LONG(LOWORD(lp)));
      return 0;
    case kCondTableSetState: return OnAttach(w, lp);
    case WM_SETFONT:
      SetWindowLongPtrA(w, kSlotFont, LONG_PTR(wp));
      return 0;
    case WM_GETFONT: return GetWindowLongPtrA(w, kSlotFont);
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    case WM_ENABLE: InvalidateRect(w, nullptr, FALSE); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_NCDESTROY:
      delete Table(w);
      SetWindowLongPtrA(w, GWLP_USERDATA, 0);
      return DefWindowProcA(w, msg, wp, lp);
    default: break;
  }
  PluginState* s = State(w);
  TableWindow* t = Table(w);
  if (!s || !t) {
    if (msg == WM_PAINT) {
      PAINTSTRUCT ps;
      BeginPaint(w, &ps);
      EndPaint(w, &ps);
      return 0;
    }
    return DefWindowProcA(w, msg, wp, lp);
  }
  switch (msg) {
    case WM_SIZE: Resize(w, *t, *s); return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      Paint(w, dc, *t, *s);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_VSCROLL: return OnVScroll(w, *t, *s, wp);
    case WM_LBUTTONDOWN:
      SetFocus(w);
      if (CondLeftDown(t->view, s->analysisState, HitAt(w, *t, *s, lp))) {
        SetCapture(w);
        InvalidateRect(w, nullptr, FALSE);
      }
      return 0;
    case WM_MOUSEMOVE:
      if (CondMouseMove(t->view, HitAt(w, *t, *s, lp))) InvalidateRect(w, nullptr, FALSE);
      return 0;
    case WM_LBUTTONUP:
      ReleaseCapture();
      if (CondLeftUp(t->view)) InvalidateRect(w, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (CondDoubleClick(t->view, HitAt(w, *t, *s, lp))) OpenEdit(w, *t, *s);
      InvalidateRect(w, nullptr, FALSE);
      return 0;
    case WM_RBUTTONUP: {
      const CondHit hit = HitAt(w, *t, *s, lp);
      const bool open = CondRightUp(t->view, s->analysisState, hit);
      InvalidateRect(w, nullptr, FALSE);
      if (open) OpenMenu(w, *t, *s, hit.row, lp);
      return 0;
    }
    case WM_COMMAND: return OnCommand(w, *t, *s, wp);
    default: return DefWindowProcA(w, msg, wp, lp);
  }
}

}  // namespace

TableWindow* Table(HWND w) { return reinterpret_cast<TableWindow*>(GetWindowLongPtrA(w, GWLP_USERDATA)); }

RECT Inner(HWND w) {
  RECT r;
  GetClientRect(w, &r);
  const int f = FrameWidth(w);
  InflateRect(&r, -f, -f);
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

LRESULT CALLBACK ConditionTableWindowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  try {
    return Dispatch(w, msg, wp, lp);
  } catch (...) {
    return 0;
  }
}

}  // namespace vexa
