// Setup panel dialog, channel table window and the About box.
#include "settings/setup_panel.h"
#include <cstdio>
#include <string>
#include "engine/view/setup_panel.h"
#include "resources/panel_res.h"
#include "frame/frame.h"
#include "frame/main_window.h"
#include "settings/detail_dialogs.h"
#include "settings/grid_window.h"

namespace vexa {

namespace {

// ---- channel table

void TablePaint(HWND w, HDC dc, PluginState& s) {
  const ChannelTableView& v = s.chTableView;
  const RECT in = GridInner(w);
  const int width = in.right - in.left, height = in.bottom - in.top;
  const int n = GridTraceCount(s);
  HFONT font = GridFont(w);
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  // Without this, text would paint a background box over the cell colour.
  SetBkMode(dc, TRANSPARENT);
  // Moves the origin to the inner area so that columns, rows and background all count from 0.
  // TableHit subtracts the same offset, which keeps drawing and hit testing in step.
  SetViewportOrgEx(dc, in.left, in.top, nullptr);
  // Has to precede the cells: each GridFillCell leaves one pixel at the right and bottom, and the
  // black laid here shows through as the grid line.
  GridFillBackground(w, dc, width, height, CondRowsBottom(v, n, height));
  for (int c = 0; c < kChColumns; ++c) {
    const CellSpan cs = ChColumnSpan(c, width);
    // The header takes the height of one row at the top, and the trace rows start from
    // CondRowSpan.
    const RECT cell = {cs.from, 0, cs.to, v.rowHeight};
    GridFillCell(dc, cell, kCondHeaderColour);
    GridCellText(dc, cell, ChColumnHeader(c), 0);
  }
  // Stops at the last trace even if more rows would fit: with 16 traces, first row 10 and 8
  // visible rows, only traces 10 to 15 are drawn.
  for (int j = 0; j < v.visibleRows && v.firstRow + j < n; ++j) {
    const int trace = v.firstRow + j;
    const CellSpan rs = CondRowSpan(v, j, height);
    for (int c = 0; c < kChColumns; ++c) {
      const CellSpan cs = ChColumnSpan(c, width);
      const RECT cell = {cs.from, rs.from, cs.to, rs.to};
      GridFillCell(dc, cell, ChCellColour(s, v, trace, c));
      GridCellText(dc, cell, ChCellText(s, trace, c), ChTextColour(s, trace, c));
    }
  }
  // The frame is drawn in client coordinates, so the origin must be back at 0 before
  // GridDrawFrame.
  SetViewportOrgEx(dc, 0, 0, nullptr);
  if (oldFont) SelectObject(dc, oldFont);
  GridDrawFrame(w, dc);
}

// The coordinates are read as signed 16-bit values because a captured drag can go left of or above
// the window and turn negative. With a frame of 2, a press at x = 10 is tested at 8.
CondHit TableHit(HWND w, const PluginState& s, LPARAM lp) {
  const RECT in = GridInner(w);
  return ChHitTest(s.chTableView, GridTraceCount(s), in.right - in.left, in.bottom - in.top,
                   short(LOWORD(lp)) - in.left, short(HIWORD(lp)) - in.top);
}

void TableResize(HWND w, PluginState& s) {
  // Must come first: it sets the row height in the view that GridResize then works with. The
  // returned character width is not needed, since the columns are derived from the table width.
  GridMeasureFont(w, s.chTableView);
  GridResize(w, s.chTableView, GridTraceCount(s));
}

const GridBehaviour kTableBehaviour = {TablePaint, TableHit, ChLeftDown};

// Tries the handlers from least to most dependent on the state: messages that work without one,
// then the message that sets it, then a guard for a missing state, then the shared grid handling,
// and last what is particular to this table. Code after the guard may rely on s being non-null.
LRESULT TableDispatch(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT result = 0;
  if (GridBasicMessage(w, msg, wp, lp, result)) return result;
  if (msg == kChTableSetState) {
    SetWindowLongPtrA(w, kGridSlotState, lp);
    // A null state detaches the table, which then paints nothing and leaves most messages to the
    // default handling.
    if (PluginState* s = GridState(w)) TableResize(w, *s);
    InvalidateRect(w, nullptr, FALSE);
    return 0;
  }
  PluginState* s = GridState(w);
  if (!s) return msg == WM_PAINT ? GridPaintNothing(w) : DefWindowProcA(w, msg, wp, lp);
  ChannelTableView& v = s->chTableView;
  if (GridStateMessage(w, msg, wp, lp, *s, v, kTableBehaviour)) return 0;
  switch (msg) {
    case WM_SIZE: TableResize(w, *s); return 0;
    case WM_RBUTTONUP: {
      const bool open = ChRightUp(v, s->analysisState, TableHit(w, *s, lp));
      InvalidateRect(w, nullptr, FALSE);
      if (!open) return 0;
      // Built only after ChRightUp, because it depends on the anchor row in the view at that
      // point.
      const auto menu = ChLabelMenu(*s, v.anchorRow);
      // The choice comes back later as a WM_COMMAND holding nothing but an id, so the entries have
      // to be recorded in the view before the menu opens.
      ChRememberMenu(v, menu);
      if (v.menuCount > 0) GridPopupMenu(w, menu, kChMenuFirstId, kChTableMenuItems, lp);
      return 0;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wp);
      // The same first id and capacity bound the popup, so the index handed on lies between 0 and
      // kChTableMenuItems - 1.
      if (id < kChMenuFirstId || id >= kChMenuFirstId + kChTableMenuItems) return 0;
      const bool assigned = ChApplyMenuChoice(*s, v, id - kChMenuFirstId);
      InvalidateRect(w, nullptr, FALSE);
      // The owner hears only of a choice that was really assigned, and by then the state already
      // holds the new label.
      if (assigned) GridNotify(w, kChLabelChosen);
      return 0;
    }
    default: return DefWindowProcA(w, msg, wp, lp);
  }
}

// ---- panel

struct Panel {
  // Points to the caller's state, which must outlive the panel window. The Panel object sits on
  // the heap because the panel is modeless and the function creating it returns long before the
  // window closes.
  PluginState* state = nullptr;
  PanelHooks hooks;
};

Panel* PanelOf(HWND dlg) { return reinterpret_cast<Panel*>(GetWindowLongPtrA(dlg, DWLP_USER)); }

// The channel table fills the panel below the controls above it.
void StretchTable(HWND dlg) {
  HWND table = GetDlgItem(dlg, IDC_PANEL_TABLE);
  if (!table) return;
  RECT t, c;
  GetWindowRect(table, &t);
  MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&t), 2);
  GetClientRect(dlg, &c);
  const int bottom = c.bottom - t.left;  // the same margin below as at the left
  const int right = c.right - t.left;
  // The top left corner stays where the template put it. With the table at left 6 in a client area
  // 200 high, it ends at 194. A panel too small to leave any room keeps the previous table size.
  if (bottom > t.top && right > t.left)
    SetWindowPos(table, nullptr, 0, 0, right - t.left, bottom - t.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR OnPanelCommand(HWND dlg, Panel& p, WPARAM wp) {
  PluginState& s = *p.state;
  const int id = LOWORD(wp), code = HIWORD(wp);
  HWND plugin = GetParent(dlg);
  switch (id) {
    case IDC_PANEL_HR_POL:
    case IDC_PANEL_RESP_POL: {
      // Written to the state at once, as the panel has no OK button to collect its values.
      const int32_t pol = PolarityFromCheck(IsDlgButtonChecked(dlg, id) == BST_CHECKED);
      (id == IDC_PANEL_HR_POL ? s.detectorCond.hr.analyPol : s.detectorCond.resp.analyPol) = pol;
      return TRUE;
    }
    case IDC_PANEL_DETAIL:
      // The trend fonts are set again only after the detail dialog ended with OK; each hook is
      // tested first because it may be null.
      if (code == BN_CLICKED && p.hooks.detailSetup && p.hooks.detailSetup(dlg, s) == IDOK && p.hooks.trendFonts)
        p.hooks.trendFonts(plugin, s);
      return TRUE;
    case IDC_PANEL_HELP:
      if (code == BN_CLICKED && p.hooks.help) p.hooks.help(plugin, s, 0);
      return TRUE;
    case IDC_PANEL_ICON:
      if (code == STN_CLICKED && p.hooks.about) p.hooks.about(dlg);
      return TRUE;
    case IDC_PANEL_TABLE:
      // Posted, because this runs inside the table's own WM_COMMAND, which sent the notification.
      // The plug-in window reacts after the table has finished. The control id it sees is the one
      // CreateSetupPanelFrom assigns.
      if (code == kChLabelChosen)
        PostMessageA(plugin, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(dlg), kPanelChanged), LPARAM(dlg));
      return TRUE;
    default: return FALSE;
  }
}

INT_PTR CALLBACK PanelProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  try {
    if (msg == WM_INITDIALOG) {
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      Panel& p = *reinterpret_cast<Panel*>(lp);
      HWND table = GetDlgItem(dlg, IDC_PANEL_TABLE);
      SendMessageA(table, kChTableSetOwner, WPARAM(dlg), IDC_PANEL_TABLE);
      // Stretched before RefreshPanel hands over the state, so the first row and scroll
      // calculation already uses the final size.
      StretchTable(dlg);
      RefreshPanel(dlg, *p.state);
      return FALSE;  // a child panel takes no focus of its own
    }
    Panel* p = PanelOf(dlg);
    if (msg == WM_NCDESTROY) {
      // WM_NCDESTROY is the last message of the window, so the Panel is freed here. The pointer is
      // cleared first so that nothing can reach the freed object through the window.
      SetWindowLongPtrA(dlg, DWLP_USER, 0);
      delete p;
      return FALSE;
    }
    if (!p) return FALSE;
    switch (msg) {
      case kPanelRefresh: RefreshPanel(dlg, *p->state); return TRUE;
      case WM_SIZE: StretchTable(dlg); return TRUE;
      case WM_COMMAND: return OnPanelCommand(dlg, *p, wp);
      default: return FALSE;
    }
  } catch (...) {
    return FALSE;
  }
}

INT_PTR CALLBACK AboutProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) {
    SetDlgItemTextA(dlg, IDC_ABOUT_VERSION, "Version 1.00\r\nKVEXALOGX.DLL, plug-in interface 100");
    return TRUE;
  }
  if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
    EndDialog(dlg, LOWORD(wp));
    return TRUE;
  }
  return FALSE;
}

}  // namespace

LRESULT CALLBACK ChannelTableWindowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  // Keeps exceptions from passing into the system code that calls window procedures.
  try {
    return TableDispatch(w, msg, wp, lp);
  } catch (...) {
    return 0;
  }
}

HWND CreateSetupPanelFrom(HINSTANCE templates, HWND pluginWindow, PluginState& s, const PanelHooks& hooks) {
  Panel* p = new Panel{&s, hooks};
  HWND panel = CreateDialogParamA(templates, "SETUPDLG_SMALL", pluginWindow, PanelProc, LPARAM(p));
  if (!panel) {
    delete p;
    return nullptr;
  }
  // Set after creation, since a dialog template carries no id for the dialog window itself. The
  // panel uses it to identify itself to the plug-in window.
  SetWindowLongPtrA(panel, GWLP_ID, kIdPanel);
  return panel;
}

// Can be repeated at will: it runs at creation and on each kPanelRefresh, and only brings the
// controls in line with the state. CheckDlgButton raises no click, so the polarity values are not
// written back.
void RefreshPanel(HWND panel, PluginState& s) {
  // The detail set-up is open only while the analysis state is 0.
  EnableWindow(GetDlgItem(panel, IDC_PANEL_DETAIL), s.analysisState == 0);
  CheckDlgButton(panel, IDC_PANEL_HR_POL, PolarityChecked(s.detectorCond.hr.analyPol) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(panel, IDC_PANEL_RESP_POL,
                 PolarityChecked(s.detectorCond.resp.analyPol) ? BST_CHECKED : BST_UNCHECKED);
  const std::string unit = PanelUnitText(s);
  char old[64] = {};
  GetDlgItemTextA(panel, IDC_PANEL_UNIT, old, sizeof old);
  // Writing unchanged text would still repaint the label, so a refresh without a new unit causes
  // no flicker.
  if (unit != old) SetDlgItemTextA(panel, IDC_PANEL_UNIT, unit.c_str());
  HWND table = GetDlgItem(panel, IDC_PANEL_TABLE);
  // Setting the state again also makes the table measure its font and work out rows and scroll
  // range for the current trace count.
  SendMessageA(table, kChTableSetState, 0, LPARAM(&s));
  InvalidateRect(table, nullptr, FALSE);
}

void ShowAboutBox(HWND owner) { DialogBoxParamA(g_module, "ABOUTBOX", owner, AboutProc, 0); }

HWND CreateSetupPanel(HWND pluginWindow, PluginState& s) {
  PanelHooks h;
  h.detailSetup = RunDetailSetupDialog;
  h.trendFonts = SetTrendFonts;
  h.help = ShowHelp;
  h.about = ShowAboutBox;
  return CreateSetupPanelFrom(g_module, pluginWindow, s, h);
}

}  // namespace vexa
