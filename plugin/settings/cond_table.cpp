// Condition table window: drawing, scrolling, mouse, popup menus and the in-place edit.
#include "settings/cond_table.h"
#include <cstring>
#include <string>
#include "engine/view/cond_table.h"
#include "engine/model/plugin_state.h"
#include "settings/grid_window.h"

namespace vexa {

namespace {

// Draws the condition table and turns mouse, menu and keyboard input into changes of the trace
// conditions. Dispatch offers each message to the shared grid code first and handles here what
// that leaves. kCondTableSetState has to come before other use: it stores the state, makes the
// hidden edit and measures the columns. Scroll position, selection and the edited cell live in
// condTableView, which painting, hit testing and editing share. The edit posts one of these three
// codes to the table when it should end, and EndEdit then closes it.
constexpr UINT kEditCommit = 50, kEditTab = 51, kEditFocus = 52;

PluginState* State(HWND w) { return GridState(w); }
int TraceCount(const PluginState& s) { return GridTraceCount(s); }

// Least width of every column: the widest of its texts at the table's font.
void MeasureColumns(HWND w, PluginState& s) {
  CondTableView& v = s.condTableView;
  HDC dc = GetDC(w);
  HFONT font = GridFont(w);
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  for (int c = 0; c < kCondColumns; ++c) {
    int32_t widest = 0;
    for (const std::string& text : CondColumnSamples(s, c)) {
      SIZE size = {};
      GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &size);
      if (size.cx > widest) widest = size.cx;
    }
    // A column without sample texts still gets the padding as its width.
    v.minWidth[c] = widest + kCondCellPadding;
  }
  // The font must be out of the DC again before the DC is released.
  if (old) SelectObject(dc, old);
  ReleaseDC(w, dc);
}

void Resize(HWND w, PluginState& s) {
  CondTableView& v = s.condTableView;
  v.columnUnit = GridMeasureFont(w, v);
  MeasureColumns(w, s);
  // Comes last, because v must already hold the new font measure and least widths when the grid is
  // resized.
  GridResize(w, v, TraceCount(s));
}

void Paint(HWND w, HDC dc, PluginState& s) {
  const CondTableView& v = s.condTableView;
  const RECT in = Inner(w);
  const int width = in.right - in.left, height = in.bottom - in.top;
  const int n = TraceCount(s);
  HFONT font = GridFont(w);
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  // From here on cells are given relative to the inner area. The origin goes back to 0,0 before
  // the frame is drawn.
  SetViewportOrgEx(dc, in.left, in.top, nullptr);
  GridFillBackground(w, dc, width, height, CondRowsBottom(v, n, height));
  for (int c = 0; c < kCondColumns; ++c) {
    const CellSpan cs = CondColumnSpan(v, c, width);
    RECT cell = {cs.from, 0, cs.to, v.rowHeight};
    GridFillCell(dc, cell, kCondHeaderColour);
    GridCellText(dc, cell, CondColumnHeader(c), 0);
  }
  for (int j = 0; j < v.visibleRows; ++j) {
    const int trace = v.firstRow + j;
    // The window may have room for more rows than there are traces. With firstRow 10, 8 visible
    // rows and 16 traces, rows 10 to 15 are drawn and j = 6 stops the loop.
    if (trace >= n) break;
    // Runs before the row's colours and texts are fetched, so they show the condition as this call
    // leaves it.
    ClearUnusedFilters(s.traces[trace].cond);
    const CellSpan rs = CondRowSpan(v, j, height);
    for (int c = 0; c < kCondColumns; ++c) {
      const CellSpan cs = CondColumnSpan(v, c, width);
      RECT cell = {cs.from, rs.from, cs.to, rs.to};
      GridFillCell(dc, cell, CondCellColour(s, v, trace, c));
      // COLORREF holds blue in the high byte and red in the low one, so 0x0000FF is red.
      const uint32_t ink = (c == kColLabel && CondLabelMissing(s, trace)) ? 0x0000FF : 0;
      GridCellText(dc, cell, CondCellText(s, trace, c), ink);
    }
  }
  SetViewportOrgEx(dc, 0, 0, nullptr);
  if (oldFont) SelectObject(dc, oldFont);
  GridDrawFrame(w, dc);
}

CondHit HitAt(HWND w, const PluginState& s, LPARAM lp) {
  const RECT in = Inner(w);
  // The casts to short keep the sign: a pointer left of the window may send 0xFFFB, which must
  // become -5 and not 65531.
  const int x = short(LOWORD(lp)) - in.left, y = short(HIWORD(lp)) - in.top;
  return CondHitTest(s.condTableView, TraceCount(s), in.right - in.left, in.bottom - in.top, x, y);
}

// Replaces the edit's own procedure while an edit is open. The end codes are posted, not sent, so
// EndEdit swaps the procedure back only after this call has returned.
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
      // Enter and Tab also arrive as characters after their key-down; a single-line edit would
      // answer them with a beep.
      if (wp == '\r' || wp == '\t') return 0;
      break;
    case WM_KILLFOCUS:
      PostMessageA(table, WM_COMMAND, MAKEWPARAM(kCondTableEditId, kEditFocus), LPARAM(e));
      break;
    // Without this a surrounding dialog would take Enter, Tab and the arrows for its own
    // navigation.
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    default: break;
  }
  return CallWindowProcA(own, e, msg, wp, lp);
}

void OpenEdit(HWND w, TableWindow& t, PluginState& s) {
  CondTableView& v = s.condTableView;
  // A set editProc marks an open edit. Subclassing a second time would save EditFilter as its own
  // original, and its calls would then recurse without end.
  if (!t.edit || t.editProc) return;
  const int row = v.selStart, column = v.selColumn;
  if (row < 1 || row > TraceCount(s)) return;
  // selStart counts traces from 1 and firstRow from 0: selStart 13 with firstRow 10 gives j = 2,
  // the third visible row. A row scrolled out of view opens no edit.
  const int j = row - 1 - v.firstRow;
  if (j < 0 || j >= v.visibleRows) return;
  const RECT in = Inner(w);
  const CellSpan cs = CondColumnSpan(v, column, in.right - in.left);
  const CellSpan rs = CondRowSpan(v, j, in.bottom - in.top);
  v.editColumn = column;
  v.editRow = row;
  // The edit reaches one pixel beyond the row at top and bottom: a row from 40 to 60 gets an edit
  // at 39 with height 22.
  MoveWindow(t.edit, in.left + cs.from, in.top + rs.from - 1, cs.to - cs.from, rs.to - rs.from + 2, FALSE);
  SendMessageA(t.edit, WM_SETFONT, WPARAM(GridFont(w)), 0);
  // This limit holds for typing only; text set by the program is not cut by it.
  SendMessageA(t.edit, EM_LIMITTEXT, WPARAM(CondEditLimit(column)), 0);
  SetWindowTextA(t.edit, CondEditText(s.traces[row - 1].cond, column).c_str());
  SendMessageA(t.edit, EM_SETSEL, 0, -1);
  t.editProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(t.edit, GWLP_WNDPROC, LONG_PTR(EditFilter)));
  ShowWindow(t.edit, SW_SHOW);
  SetFocus(t.edit);
}

void EndEdit(HWND w, TableWindow& t, PluginState& s, bool commit) {
  CondTableView& v = s.condTableView;
  if (!t.edit || !t.editProc) return;  // a late notification after the edit already ended
  char buf[128] = {};
  GetWindowTextA(t.edit, buf, sizeof buf);
  // The own procedure goes back before the edit is hidden, so a focus loss caused by hiding posts
  // no further end code.
  SetWindowLongPtrA(t.edit, GWLP_WNDPROC, LONG_PTR(t.editProc));
  t.editProc = nullptr;
  ShowWindow(t.edit, SW_HIDE);
  const int row = v.editRow, column = v.editColumn;
  v.editRow = v.editColumn = 0;
  // The row is checked against the present trace count, which may have changed while the edit was
  // open.
  if (commit && row >= 1 && row <= TraceCount(s)) CondCommitEdit(s.traces[row - 1].cond, column, buf);
  InvalidateRect(w, nullptr, FALSE);
}

void OpenMenu(HWND w, PluginState& s, int row, LPARAM lp) {
  CondTableView& v = s.condTableView;
  const auto menu = CondColumnMenu(s, v.selColumn, row);
  // The choice comes back later as a WM_COMMAND with nothing but an id, so the items must be kept
  // in v before the menu opens.
  CondRememberMenu(v, v.selColumn, menu);
  if (v.menuCount > 0) GridPopupMenu(w, menu, kCondMenuFirstId, kCondMenuItems, lp);
}

LRESULT OnAttach(HWND w, LPARAM lp) {
  SetWindowLongPtrA(w, kGridSlotState, lp);
  PluginState* s = State(w);
  TableWindow* t = Table(w);
  // The record and the edit are made once; attaching again only changes the state and measures
  // anew.
  if (!t) {
    t = new TableWindow;
    SetWindowLongPtrA(w, GWLP_USERDATA, LONG_PTR(t));
  }
  if (!t->edit)
    t->edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, 0, 0, 10, 10, w,
                              reinterpret_cast<HMENU>(kCondTableEditId),
                              reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(w, GWLP_HINSTANCE)), nullptr);
  if (s) Resize(w, *s);
  InvalidateRect(w, nullptr, FALSE);
  return 0;
}

LRESULT OnCommand(HWND w, TableWindow& t, PluginState& s, WPARAM wp) {
  const int id = LOWORD(wp), code = HIWORD(wp);
  if (id == kCondTableEditId) {
    // Only Enter stores the text. Tab and loss of focus close the edit and drop what was typed.
    if (code == kEditCommit || code == kEditTab || code == kEditFocus) EndEdit(w, t, s, code == kEditCommit);
    return 0;
  }
  if (id >= kCondMenuFirstId && id < kCondMenuFirstId + kCondMenuItems) {
    const int note = CondApplyMenuChoice(s, s.condTableView, id - kCondMenuFirstId);
    MeasureColumns(w, s);  // a new label may be wider
    InvalidateRect(w, nullptr, FALSE);
    if (note) GridNotify(w, uint16_t(note));
  }
  return 0;
}

const GridBehaviour kBehaviour = {Paint, HitAt, CondLeftDown};

LRESULT Dispatch(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT result = 0;
  if (GridBasicMessage(w, msg, wp, lp, result)) return result;
  switch (msg) {
    case kCondTableSetState: return OnAttach(w, lp);
    case WM_NCDESTROY:
      // WM_NCDESTROY comes after the child windows are gone, so EditFilter can still reach the
      // record while the edit is being destroyed.
      delete Table(w);
      SetWindowLongPtrA(w, GWLP_USERDATA, 0);
      return DefWindowProcA(w, msg, wp, lp);
    default: break;
  }
  PluginState* s = State(w);
  TableWindow* t = Table(w);
  // Until a state is attached there are no rows to draw, and input gets the default handling.
  if (!s || !t) return msg == WM_PAINT ? GridPaintNothing(w) : DefWindowProcA(w, msg, wp, lp);
  CondTableView& v = s->condTableView;
  if (GridStateMessage(w, msg, wp, lp, *s, v, kBehaviour)) return 0;
  switch (msg) {
    case WM_SIZE: Resize(w, *s); return 0;
    case WM_LBUTTONDBLCLK:
      // OpenEdit takes its cell from the selection in v, not from the hit, so CondDoubleClick has
      // to run first.
      if (CondDoubleClick(v, HitAt(w, *s, lp))) OpenEdit(w, *t, *s);
      InvalidateRect(w, nullptr, FALSE);
      return 0;
    case WM_RBUTTONUP: {
      const CondHit hit = HitAt(w, *s, lp);
      const bool open = CondRightUp(v, s->analysisState, hit);
      InvalidateRect(w, nullptr, FALSE);
      if (open) OpenMenu(w, *s, hit.row, lp);
      return 0;
    }
    case WM_COMMAND: return OnCommand(w, *t, *s, wp);
    default: return DefWindowProcA(w, msg, wp, lp);
  }
}

}  // namespace

TableWindow* Table(HWND w) { return reinterpret_cast<TableWindow*>(GetWindowLongPtrA(w, GWLP_USERDATA)); }

RECT Inner(HWND w) { return GridInner(w); }

LRESULT CALLBACK ConditionTableWindowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  try {
    return Dispatch(w, msg, wp, lp);
  } catch (...) {
    // Exceptions stop here because they must not pass through the system's window code; the
    // message then counts as handled.
    return 0;
  }
}

}  // namespace vexa
