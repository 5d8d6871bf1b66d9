// Views of the review editors: the respiration waveform view, the pulse amplitude view and the
// score strip. Each keeps its own record (working copy, scale, cursor, cached bitmaps); the
// engine's editor models compute what is drawn, these procedures draw it and turn mouse and menu
// input into edit operations.
#include "editors/edit_views.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/analysis/detector_passes.h"
#include "engine/model/plugin_state.h"
#include "engine/view/pulse_edit.h"
#include "engine/view/resp_edit.h"
#include "engine/view/score_strip.h"
#include "frame/classes.h"
#include "frame/engine_glue.h"
#include "frame/frame.h"

namespace vexa {

namespace {

// Fixed for each window when it is created. It also decides the unit of positions: samples of the
// trace for Resp, analysis epochs for the other two.
enum class Kind { Resp, Pulse, Score };

constexpr COLORREF kInnerFace = RGB(255, 242, 233), kGridStrong = RGB(200, 200, 200), kGridWeak = RGB(224, 224, 224);
constexpr COLORREF kRed = RGB(255, 0, 0), kOnset = RGB(96, 48, 48), kCyan = RGB(0, 255, 255),
                   kMagenta = RGB(255, 0, 255), kBlue = RGB(0, 0, 255), kGreen = RGB(0, 255, 0);

// Record of one window, created in WM_CREATE, kept in the window's extra bytes and deleted in
// WM_DESTROY. It owns its two bitmaps; the state, the owner window and the font are only
// referenced.
struct View {
  Kind kind = Kind::Resp;
  PluginState* s = nullptr;
  int trace = -1;
  HWND owner = nullptr;
  int id = 0;
  HFONT font = nullptr;
  int fontHeight = 12, fontCharWidth = 6;
  int magNum = 1, magDen = 1;
  // Two layers: grid holds the background, plot a copy of it with the curve and lines on top. A
  // new grid therefore always needs a new plot.
  HBITMAP grid = nullptr, plot = nullptr;
  EditRect inner;
  // 0 is no drag and 1 moves the cursor alone. From 2 up a line of dragRecord moves: 2 is a breath
  // top or drop minimum, 3 a breath onset or drop start, 4 a drop end.
  int dragMode = 0;
  DWORD pressTick = 0;
  // Distance from viewStart in samples or epochs; negative means no cursor.
  int32_t cursorOffset = -1;
  // Pixel column of the cursor as last painted, -1 while it is not visible. Hit tests use this
  // value, not cursorOffset.
  int32_t cursorX = -1;
  int64_t viewStart = 0;
  int32_t viewSeconds = 60;
  // menuRecord outlives the popup menu, because the chosen command arrives only after the menu has
  // closed.
  int dragRecord = -1, menuRecord = -1;
  BreathWorkCopy breaths;
  DropWorkCopy drops;
  // Filled by DrawPlot, so hit tests work on the lines as last painted and not on edits made
  // since.
  std::vector<EditMarker> markers;
};

// Null before WM_CREATE and after WM_DESTROY.
View* ViewOf(HWND w) { return reinterpret_cast<View*>(GetWindowLongPtrA(w, 0)); }

// The score strip needs only the state; the other views also need a valid trace index before Resp
// or the trace tables may be used.
bool Bound(const View& v) { return v.s && (v.kind == Kind::Score || (v.trace >= 0 && v.trace < kMaxTraces)); }
const RespExData& Resp(const View& v) { return v.s->traces[v.trace].det.respEx; }
int32_t UnitMs(const View& v) { return v.s->cond.analysisUnitMs > 0 ? v.s->cond.analysisUnitMs : 1000; }

// Maps the inner area to positions. A respiration view of 60 s at 100 samples per second spans
// 6000 samples; the other views get their span in epochs from EpochAtSecond. The span is at least
// 1 because DrawCursor divides by it.
EditScale ScaleOf(const View& v) {
  EditScale sc;
  sc.inner = v.inner;
  sc.start = v.viewStart;
  const int64_t perSecond = v.kind == Kind::Resp ? std::max(1, Resp(v).channelRate) : 0;
  sc.span = std::max<int64_t>(1, v.kind == Kind::Resp ? perSecond * v.viewSeconds
                                                      : EpochAtSecond(v.viewSeconds, UnitMs(v)));
  return sc;
}

// Turns viewStart back into whole seconds, rounding down: sample 12000 at 100 per second, or epoch
// 240 at 500 ms, both give 120.
int64_t FirstSecond(const View& v) {
  if (v.kind == Kind::Resp) return v.viewStart / std::max(1, Resp(v).channelRate);
  return v.viewStart * UnitMs(v) / 1000;
}

// The plot goes in either case, since it contains a copy of the grid. The handles are set to null
// because that is what makes EnsureBitmaps build them again.
void DropBitmaps(View& v, bool grid) {
  if (v.plot) DeleteObject(v.plot);
  v.plot = nullptr;
  if (grid && v.grid) DeleteObject(v.grid);
  if (grid) v.grid = nullptr;
}

// Uses the metrics taken by OnSetFont, which does not lay out again itself. A new font thus takes
// effect in the layout with the next kEditRefresh or WM_SIZE.
void Margins(HWND w, View& v) {
  RECT rc;
  GetClientRect(w, &rc);
  const EditRect plot{rc.left, rc.top, rc.right, rc.bottom};
  const bool strip = v.kind == Kind::Score;
  v.inner = EditInnerArea(plot, 8 * v.fontCharWidth, 2, strip ? 2 : v.fontHeight, strip ? 2 : v.fontHeight);
}

// The view start and length the dialog set in the state.
void TakeViewRange(View& v) {
  const EditorSettings& e = v.s->editors;
  if (v.kind == Kind::Resp) {
    v.viewSeconds = std::max(1, e.respEditViewSeconds);
    // Example: a start at 120 s with 100 samples per second gives sample 12000. The product is
    // 64-bit, as long recordings can exceed 32 bits.
    v.viewStart = int64_t(Resp(v).channelRate) * e.respEditStartSeconds;
  } else {
    // The score strip takes this branch too, so it shares the pulse editor's range.
    v.viewSeconds = std::max(1, e.pulseEditViewSeconds);
    v.viewStart = EpochAtSecond(e.pulseEditStartSeconds, UnitMs(v));
  }
}

void NotifyOwner(const View& v, WORD code) {
  // Posted, not sent: the owner reacts after the current handler has returned, so it may send
  // messages back to this view.
  if (v.owner) PostMessageA(v.owner, WM_COMMAND, MAKEWPARAM(v.id, code), 0);
}

// ---------------------------------------------------------------- drawing

HPEN MakePen(EditPen pen, COLORREF colour) {
  // The caller deletes the pen. The dashed and dotted styles need width 1, the two greys ignore
  // the colour, and a value not listed gets a solid line of width 1.
  switch (pen) {
    case EditPen::Solid2: return CreatePen(PS_SOLID, 2, colour);
    case EditPen::Dashed1: return CreatePen(PS_DASH, 1, colour);
    case EditPen::Dotted1: return CreatePen(PS_DOT, 1, colour);
    case EditPen::Grey2: return CreatePen(PS_SOLID, 2, RGB(96, 96, 96));
    case EditPen::Grey1: return CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
  }
  return CreatePen(PS_SOLID, 1, colour);
}

// LineTo leaves out its end point, so the pixel at y1 is not drawn. The old pen is selected back
// so that the caller can delete its own.
void VLine(HDC dc, int x, int y0, int y1, HPEN pen) {
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x, y0, nullptr);
  LineTo(dc, x, y1);
  SelectObject(dc, old);
}

void FillBox(HDC dc, const EditRect& r, COLORREF c, bool frame) {
  RECT rc{r.left, r.top, r.right, r.bottom};
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &rc, b);
  DeleteObject(b);
  if (frame) FrameRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

void TextCentred(HDC dc, int cx, int cy, const std::string& text) {
  SIZE sz{};
  GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &sz);
  TextOutA(dc, cx - sz.cx / 2, cy - sz.cy / 2, text.c_str(), int(text.size()));
}

int32_t StartSecondOfDay(const PluginState& s) {
  // Example: 22:30:15 gives (22 * 60 + 30) * 60 + 15 = 81015.
  return (s.startDateTime[3] * 60 + s.startDateTime[4]) * 60 + s.startDateTime[5];
}

void DrawGrid(HDC dc, const View& v, int width, int height) {
  RECT all{0, 0, width, height};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetBkMode(dc, TRANSPARENT);
  const EditRect& a = v.inner;
  if (v.kind == Kind::Score) {
    // Built without stages or events, since only the bands and epoch lines are needed here;
    // DrawPlot builds the picture again with the scores. The loop over names relies on at least
    // three bands.
    const ScorePicture p = BuildScorePicture({a, FirstSecond(v), v.viewSeconds, v.s->stageEpochSeconds});
    for (const EditRect& band : p.bands) FillBox(dc, band, kInnerFace, true);
    HPEN pen = CreatePen(PS_SOLID, 1, kGridStrong);
    for (int32_t x : p.epochLines) VLine(dc, x, a.top + 1, a.bottom - 3, pen);
    DeleteObject(pen);
    const char* names[3] = {"Stage", "Resp", "Arousal"};
    for (int k = 0; k < 3; ++k) {
      SIZE sz{};
      GetTextExtentPoint32A(dc, names[k], int(strlen(names[k])), &sz);
      TextOutA(dc, 1, (p.bands[k].top + p.bands[k].bottom) / 2 - sz.cy / 2, names[k], int(strlen(names[k])));
    }
    return;
  }
  FillBox(dc, a, kInnerFace, true);
  const bool elapsed = v.s->elapsedTimeMode != 0;
  const std::vector<EditGridLine> lines =
      v.kind == Kind::Resp ? RespGridLines(a, v.viewSeconds, FirstSecond(v), elapsed, StartSecondOfDay(*v.s))
                           : PulseGridLines(a, v.viewSeconds, FirstSecond(v), elapsed, StartSecondOfDay(*v.s));
  HPEN strong = CreatePen(PS_SOLID, 1, kGridStrong), weak = CreatePen(PS_SOLID, 1, kGridWeak);
  for (const EditGridLine& g : lines) {
    VLine(dc, g.x, a.top + 1, a.bottom - 1, g.strong ? strong : weak);
    if (!g.label.empty()) TextCentred(dc, g.x, a.bottom + v.fontHeight / 2 + 1, g.label);
  }
  const int mid = (a.top + a.bottom) / 2;
  HGDIOBJ old = SelectObject(dc, strong);
  MoveToEx(dc, a.left + 1, mid, nullptr);
  LineTo(dc, a.right - 1, mid);
  SelectObject(dc, old);
  DeleteObject(strong);
  DeleteObject(weak);
  const char* label = v.s->traces[v.trace].cond.channelLabel;
  // The length is bounded by the field size, so a label that fills its field without a terminating
  // zero is not read beyond it.
  TextOutA(dc, 2, mid - v.fontHeight / 2, label, int(strnlen(label, sizeof v.s->traces[0].cond.channelLabel)));
}

void DrawCurve(HDC dc, const std::vector<EditPoint>& curve) {
  // A polyline needs two points; shorter curves draw nothing.
  if (curve.size() < 2) return;
  std::vector<POINT> pts(curve.size());
  for (size_t i = 0; i < curve.size(); ++i) pts[i] = {curve[i].x, curve[i].y};
  HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_PEN));
  Polyline(dc, pts.data(), int(pts.size()));
  SelectObject(dc, old);
}

void DrawLines(HDC dc, const View& v, const std::vector<EditLine>& lines) {
  const int y0 = v.inner.top + v.fontHeight + 2, y1 = v.inner.bottom - 2;
  for (const EditLine& l : lines) {
    COLORREF c = kRed;
    if (v.kind == Kind::Resp) c = l.kind == 0 ? kRed : kOnset;
    else c = l.kind == 0 ? kRed : l.kind == 1 ? kCyan : kMagenta;
    HPEN pen = MakePen(l.pen, c);
    VLine(dc, l.x, y0, y1, pen);
    DeleteObject(pen);
  }
}

// Besides drawing, it replaces v.markers for the respiration and pulse views, which keeps hit
// tests in step with the picture. The score strip has no lines to grab and leaves them alone.
void DrawPlot(HDC dc, View& v) {
  if (v.kind == Kind::Resp) {
    RespViewInput in{v.inner, v.viewStart, v.viewSeconds, Resp(v).channelRate, v.magNum, v.magDen};
    const RespPicture p = BuildRespPicture(in, Resp(v), v.breaths);
    DrawCurve(dc, p.curve);
    DrawLines(dc, v, p.lines);
    v.markers = p.markers;
  } else if (v.kind == Kind::Pulse) {
    PulseViewInput in{v.inner, v.viewStart, v.viewSeconds, UnitMs(v), v.magNum, v.magDen};
    const PulsePicture p = BuildPulsePicture(in, v.drops);
    DrawCurve(dc, p.curve);
    DrawLines(dc, v, p.lines);
    v.markers = p.markers;
  } else {
    ScoreStripInput in{v.inner, FirstSecond(v), v.viewSeconds, v.s->stageEpochSeconds};
    in.stages = &v.s->stageTable;
    in.hypnogram = v.s->hypnogramObject != 0;
    in.events = RespEvents(*v.s);
    const ScorePicture p = BuildScorePicture(in);
    SetBkMode(dc, TRANSPARENT);
    for (const ScoreLabel& l : p.stageLabels) TextCentred(dc, l.centreX, l.centreY, l.text);
    for (const EditRect& r : p.respBoxes) FillBox(dc, r, kGreen, false);
    for (const EditRect& r : p.arousalBoxes) FillBox(dc, r, kBlue, false);
  }
}

// Builds the cached bitmaps that are missing.
void EnsureBitmaps(HWND w, HDC dc, View& v) {
  RECT rc;
  GetClientRect(w, &rc);
  const int width = std::max<LONG>(1, rc.right), height = std::max<LONG>(1, rc.bottom);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ oldFont = SelectObject(mem, v.font ? v.font : GetStockObject(DEFAULT_GUI_FONT));
  if (!v.grid) {
    // Made compatible with the window's dc, not with mem: a new memory DC holds a monochrome
    // bitmap, and the result would be monochrome as well.
    v.grid = CreateCompatibleBitmap(dc, width, height);
    HGDIOBJ old = SelectObject(mem, v.grid);
    DrawGrid(mem, v, width, height);
    // A bitmap can be selected into only one DC at a time, so it must leave mem before src selects
    // it below.
    SelectObject(mem, old);
  }
  // Must follow the grid step, because the plot starts as a copy of the grid.
  if (!v.plot) {
    v.plot = CreateCompatibleBitmap(dc, width, height);
    HDC src = CreateCompatibleDC(dc);
    HGDIOBJ oldSrc = SelectObject(src, v.grid);
    HGDIOBJ old = SelectObject(mem, v.plot);
    BitBlt(mem, 0, 0, width, height, src, 0, 0, SRCCOPY);
    DrawPlot(mem, v);
    SelectObject(mem, old);
    SelectObject(src, oldSrc);
    DeleteDC(src);
  }
  SelectObject(mem, oldFont);
  DeleteDC(mem);
}

// Draws straight into the window on top of the copied plot, so moving the cursor costs no rebuild
// of the bitmaps.
void DrawCursor(HDC dc, View& v) {
  const EditScale sc = ScaleOf(v);
  // Reset first, so each early return leaves the cursor marked as not visible.
  v.cursorX = -1;
  if (v.cursorOffset < 0) return;
  // Example: left 48, width 600, span 6000 and offset 3000 give x = 48 + 300 = 348. The product is
  // taken in 64 bits because width times offset can overflow 32.
  const int32_t x = int32_t(v.inner.left + int64_t(v.inner.Width()) * v.cursorOffset / sc.span);
  if (x < v.inner.left || x > v.inner.right) return;
  v.cursorX = x;
  const int fh = v.fontHeight;
  HPEN pen = CreatePen(PS_SOLID, 1, kBlue);
  if (v.kind == Kind::Score) VLine(dc, x, v.inner.top + 2, v.inner.bottom - 2, pen);
  else VLine(dc, x, v.inner.top + fh * 3 / 2, v.inner.bottom - fh - 1, pen);
  DeleteObject(pen);
  // While a line is dragged, a thick handle at the top shows in its colour which kind of line is
  // moving.
  if (v.dragMode >= 2) {
    const COLORREF c = v.dragMode == 2 ? kRed : v.dragMode == 3 ? kOnset : kMagenta;
    HPEN handle = CreatePen(PS_SOLID, 3, c);
    VLine(dc, x, v.inner.top + 1, v.inner.top + fh * 3 / 2, handle);
    DeleteObject(handle);
  }
}

void OnPaint(HWND w, View& v) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  RECT rc;
  GetClientRect(w, &rc);
  if (Bound(v)) {
    EnsureBitmaps(w, dc, v);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, v.plot);
    BitBlt(dc, 0, 0, rc.right, rc.bottom, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    DrawCursor(dc, v);
  } else {
    FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  EndPaint(w, &ps);
}

// Bitmaps are only dropped here; the next WM_PAINT rebuilds them. No erase is requested, as
// painting covers the whole client area.
void Repaint(HWND w, View& v, bool grid) {
  DropBitmaps(v, grid);
  InvalidateRect(w, nullptr, FALSE);
}

// Keeps both bitmaps, so the repaint is a copy of the plot plus the cursor line.
void RedrawCursor(HWND w) { InvalidateRect(w, nullptr, FALSE); }

// ---------------------------------------------------------------- messages

void OnSetFont(View& v, WPARAM wp) {
  v.font = reinterpret_cast<HFONT>(wp);
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, v.font ? v.font : GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICA tm = {};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // At least 1, so the layout stays usable even if the metrics could not be read.
  v.fontHeight = std::max<int>(1, tm.tmHeight);
  v.fontCharWidth = std::max<int>(1, tm.tmAveCharWidth);
}

// Connects the view to a trace and loads its working copy. It neither lays out nor repaints, so a
// kEditRefresh has to follow before the new data shows.
void OnBind(View& v, int trace, PluginState* s) {
  v.s = s;
  v.trace = trace;
  v.dragMode = 0;
  v.dragRecord = v.menuRecord = -1;
  // A null state unbinds the view: Bound then fails and painting gives a plain white area.
  if (!s) return;
  const EditorSettings& e = s->editors;
  const bool resp = v.kind == Kind::Resp;
  v.magNum = (resp ? e.respEditMagNum : e.pulseEditMagNum);
  v.magDen = (resp ? e.respEditMagDen : e.pulseEditMagDen);
  if (v.magNum == 0) v.magNum = 1;
  if (v.magDen == 0) v.magDen = 1;
  if (v.kind == Kind::Score) v.trace = -1;
  TakeViewRange(v);
  // Edits change this copy only; the trace's own record is written on kEditCommit.
  if (v.kind == Kind::Resp && trace >= 0 && trace < kMaxTraces) BindBreaths(v.breaths, s->traces[trace].det.respEx);
  if (v.kind == Kind::Pulse && trace >= 0 && trace < kMaxTraces)
    BindDrops(v.drops, s->traces[trace].det.pulseEx, TraceEpochsOf(*s, trace), s->analysedEpochEnd, UnitMs(v));
  // The cursor starts in the middle of the view.
  v.cursorOffset = int32_t(ScaleOf(v).span / 2);
}

LRESULT OnRefresh(HWND w, View& v, WPARAM what) {
  if (!Bound(v)) return 0;
  switch (what) {
    case kEditRefresh:
      // The range is read from the settings again, so the owner must store the new start and
      // length before sending this. The cursor keeps its offset and therefore moves along with the
      // view.
      TakeViewRange(v);
      Margins(w, v);
      Repaint(w, v, true);
      break;
    case kEditRepaint: {
      // Also the path by which finished edits become visible. The magnification is stored in the
      // settings so that a later bind starts with it; the grid does not depend on it and is kept.
      EditorSettings& e = v.s->editors;
      if (v.kind == Kind::Resp) e.respEditMagNum = v.magNum, e.respEditMagDen = v.magDen;
      else if (v.kind == Kind::Pulse) e.pulseEditMagNum = v.magNum, e.pulseEditMagDen = v.magDen;
      Repaint(w, v, false);
      break;
    }
    case kEditCommit:
      // The result of the commit is the message result; the score strip has nothing to commit and
      // returns 0.
      if (v.kind == Kind::Resp) return CommitBreaths(v.breaths, v.s->traces[v.trace].det.respEx);
      if (v.kind == Kind::Pulse) return CommitDrops(v.drops, v.s->traces[v.trace].det.pulseEx);
      break;
    case kEditTakeOver:
      if (v.kind == Kind::Pulse) {
        TakeOverDrops(v.drops, v.s->traces[v.trace].det.pulseEx);
        Repaint(w, v, false);
      }
      break;
    default: break;
  }
  return 0;
}

bool InInner(const View& v, int x, int y) {
  return x >= v.inner.left && x <= v.inner.right && y >= v.inner.top && y <= v.inner.bottom;
}

// Number of lines a record can have: top and onset for a breath; minimum, start and end for a
// drop.
int LineCount(const View& v) { return v.kind == Kind::Resp ? 2 : v.kind == Kind::Pulse ? 3 : 0; }

EditHit Hit(const View& v, int x, int y) {
  if (!InInner(v, x, y)) return {};
  return EditHitTest(x, v.cursorX, v.markers, LineCount(v), v.kind == Kind::Resp);
}

void OnLButtonDown(HWND w, View& v, int x, int y) {
  v.pressTick = GetTickCount();
  const EditHit h = Hit(v, x, y);
  v.dragMode = h.mode;
  v.dragRecord = h.mode >= 2 ? h.record : -1;
  // The grabbed record also becomes the target of later menu commands.
  if (h.mode >= 2) v.menuRecord = h.record;
  if (h.mode == 0) return;
  RedrawCursor(w);
  // With capture, the moves and the release arrive even when the pointer leaves the window;
  // without it a drag could stay open.
  SetCapture(w);
  SetCursor(g_cursors[3]);
}

void OnMouseMove(HWND w, View& v, int x, int y) {
  if (v.dragMode != 0) {
    // Only the cursor follows the mouse. The record itself is changed once, on release.
    v.cursorOffset = ScaleOf(v).OffsetAt(x);
    RedrawCursor(w);
    return;
  }
  SetCursor(Hit(v, x, y).mode ? g_cursors[3] : g_cursors[0]);
}

// The position n is absolute, in samples or epochs, not relative to the view. False means the move
// was refused, which the caller answers with a beep.
bool MoveLine(View& v, int mode, int record, int32_t n) {
  if (v.kind == Kind::Resp) {
    const RespExData& rx = Resp(v);
    return mode == 2 ? MoveBreathTop(v.breaths, rx, record, n) : MoveBreathOnset(v.breaths, rx, record, n);
  }
  if (mode == 2) return MoveDropMinimum(v.drops, record, n);
  if (mode == 3) return MoveDropStart(v.drops, record, n);
  return MoveDropEnd(v.drops, record, n);
}

void OnLButtonUp(HWND w, View& v, int x) {
  const int mode = v.dragMode;
  v.dragMode = 0;
  if (mode == 0) {
    // A press on empty space moves the cursor only if it was held for at least kEditClickMs. The
    // unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives 32
    // ms.
    if (GetTickCount() - v.pressTick >= kEditClickMs) {
      v.cursorOffset = ScaleOf(v).OffsetAt(x);
      RedrawCursor(w);
    }
    return;
  }
  ReleaseCapture();
  RedrawCursor(w);
  if (mode >= 2 && v.kind != Kind::Score) {
    // Adding viewStart makes the offset absolute: a view from sample 12000 with offset 3000 moves
    // the line to 15000.
    const bool ok = v.cursorOffset >= 0 && MoveLine(v, mode, v.dragRecord, int32_t(v.viewStart + v.cursorOffset));
    if (ok) SendMessageA(w, kEditMsgRefresh, kEditRepaint, 0);
    else MessageBeep(MB_OK);
  }
  SetCursor(g_cursors[0]);
}

// ---------------------------------------------------------------- context menu

HMENU SubMenu(const std::vector<EditMenuItem>& items, int checkA, int checkB, bool pair) {
  HMENU m = CreatePopupMenu();
  for (const EditMenuItem& it : items) {
    // Magnifications are compared as a pair because two fractions can share one part, such as 1/2
    // and 1/4; view times have only the one value.
    const bool on = pair ? (it.a == checkA && it.b == checkB) : it.a == checkA;
    AppendMenuA(m, MF_STRING | (on ? MF_CHECKED : 0), UINT_PTR(it.id), it.text);
  }
  return m;
}

void AppendViewMenus(HMENU menu, const View& v) {
  const bool resp = v.kind == Kind::Resp;
  const std::vector<EditMenuItem>& times = resp ? RespViewTimeMenu() : PulseViewTimeMenu();
  if (v.kind != Kind::Score) {
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    // An attached submenu belongs to its parent, so the single DestroyMenu in OnContextMenu frees
    // it as well.
    AppendMenuA(menu, MF_POPUP, UINT_PTR(SubMenu(EditMagnificationMenu(), v.magNum, v.magDen, true)), "表示倍率");
  }
  AppendMenuA(menu, MF_POPUP, UINT_PTR(SubMenu(times, v.viewSeconds, 0, false)), "表示時間");
}

void OnContextMenu(HWND w, View& v, int x, int y) {
  if (!Bound(v)) return;
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  // Passes -1, the value for no visible cursor, where Hit passes the real column: the menu is
  // about the lines, not the cursor. The height of the click is not considered.
  const EditHit h = EditHitTest(x, -1, v.markers, LineCount(v), v.kind == Kind::Resp, false);
  if (v.kind == Kind::Resp) {
    if (h.mode >= 2) {
      v.menuRecord = h.record;
      AppendMenuA(menu, MF_STRING, 2002, "ピーク点削除");
      const BreathRecord& b = v.breaths.table[size_t(h.record)];
      // Offers the opposite of the current state: kind 0 gets 2003, which sets kind 1, and other
      // kinds get 2004, which sets 0. A record that is not valid gets neither entry.
      if (b.valid) AppendMenuA(menu, MF_STRING, b.kind == 0 ? 2003 : 2004, b.kind == 0 ? "呼吸計算の無効化" : "呼吸計算の有効化");
    } else {
      v.menuRecord = DropMenuRecord(v.markers, x);
      AppendMenuA(menu, MF_STRING, 2000, "トップ点追加 (SHIFT-ｵｰﾄｻｰﾁ)");
      // An onset needs a breath to belong to, so the entry is greyed when no record was found for
      // this position.
      AppendMenuA(menu, MF_STRING | (v.menuRecord < 0 ? MF_GRAYED : 0), 2001, "ボトム点追加 (SHIFT-ｵｰﾄｻｰﾁ)");
    }
  } else if (v.kind == Kind::Pulse) {
    if (h.mode >= 2) {
      v.menuRecord = h.record;
      AppendMenuA(menu, MF_STRING, 2003, "検出点削除");
      const PulseDropEvent& e = v.drops.table[size_t(h.record)];
      if (e.status != 0) AppendMenuA(menu, MF_STRING, e.exclusion == 0 ? 2006 : 2007, e.exclusion == 0 ? "無効化" : "有効化");
    } else {
      v.menuRecord = DropMenuRecord(v.markers, x);
      AppendMenuA(menu, MF_STRING, 2000, "ボトム点追加 (SHIFT-ｵｰﾄｻｰﾁ)");
      AppendMenuA(menu, MF_STRING, 2001, "Preトップ点追加 (SHIFT-ｵｰﾄｻｰﾁ)");
      AppendMenuA(menu, MF_STRING, 2002, "Postトップ点追加 (SHIFT-ｵｰﾄｻｰﾁ)");
    }
  }
  AppendViewMenus(menu, v);
  POINT pt{x, y};
  ClientToScreen(w, &pt);
  // The choice is not returned here but comes to this window as WM_COMMAND, handled by OnCommand;
  // that is why the target was stored in menuRecord.
  TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, pt.x, pt.y, 0, w, nullptr);
  DestroyMenu(menu);
}

bool ShiftHeld() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }

// The position of an add command: the cursor, moved to the extreme near it with Shift held.
int32_t AddPosition(View& v, bool largest) {
  int32_t n = int32_t(v.viewStart + v.cursorOffset);
  if (!ShiftHeld()) return n;
  int32_t found = n;
  if (v.kind == Kind::Resp) {
    const RespExData& rx = Resp(v);
    // 1500 ms to each side, in samples: 150 at 100 samples per second.
    const int32_t half = int32_t(int64_t(1500) * rx.channelRate / 1000);
    found = EditAutoSearch(rx.samples.data(), int64_t(rx.samples.size()), n, half, largest);
  } else {
    found = EditAutoSearch(v.drops.amplitudes.data(), v.drops.epochEnd, n, DropSearchHalfWindow(UnitMs(v)), largest);
  }
  // The cursor jumps to the extreme found, so it shows where the new point is placed.
  if (found != n) v.cursorOffset = int32_t(found - v.viewStart);
  return found;
}

bool EditCommand(View& v, int id) {
  // The same ids mean different things in the two editors: 2002 deletes a breath but adds a drop
  // end. The kind must be decided before the id.
  if (v.kind == Kind::Resp) {
    const RespExData& rx = Resp(v);
    switch (id) {
      case 2000: return v.cursorOffset >= 0 && AddBreathTop(v.breaths, rx, AddPosition(v, true));
      case 2001: return v.cursorOffset >= 0 && AddBreathOnset(v.breaths, rx, v.menuRecord, AddPosition(v, false));
      case 2002: return DeleteBreath(v.breaths, v.menuRecord);
      case 2003: return SetBreathKind(v.breaths, v.menuRecord, 1);
      case 2004: return SetBreathKind(v.breaths, v.menuRecord, 0);
      default: return false;
    }
  }
  switch (id) {
    case 2000: return v.cursorOffset >= 0 && AddDropBottom(v.drops, AddPosition(v, false));
    case 2001: {
      if (v.cursorOffset < 0) return false;
      const int32_t n = AddPosition(v, true);
      // AddPosition may have changed cursorOffset, but cursorX still holds the column last
      // painted. The drop is thus chosen by where the user saw the cursor, while n can be the
      // extreme found nearby.
      return AddDropStart(v.drops, DropStartTarget(v.markers, v.cursorX), n);
    }
    case 2002: {
      if (v.cursorOffset < 0) return false;
      const int32_t n = AddPosition(v, true);
      return AddDropEnd(v.drops, DropEndTarget(v.markers, v.cursorX), n);
    }
    case 2003: return DeleteDrop(v.drops, v.menuRecord);
    case 2006: return SetDropExclusion(v.drops, v.menuRecord, 2);
    case 2007: return SetDropExclusion(v.drops, v.menuRecord, 0);
    default: return false;
  }
}

void OnCommand(HWND w, View& v, int id) {
  if (!Bound(v)) return;
  // Ids are tried as magnification first, then view time, then edit commands, so the ids of these
  // groups must not overlap.
  if (const EditMenuItem* m = FindEditMenuItem(EditMagnificationMenu(), id); m && v.kind != Kind::Score) {
    v.magNum = m->a;
    v.magDen = m->b;
    SendMessageA(w, kEditMsgRefresh, kEditRepaint, 0);
    NotifyOwner(v, kEditNoteMagnification);
    return;
  }
  const std::vector<EditMenuItem>& times = v.kind == Kind::Resp ? RespViewTimeMenu() : PulseViewTimeMenu();
  if (const EditMenuItem* m = FindEditMenuItem(times, id)) {
    // Only the setting changes here. The view keeps its old length until the owner, told by the
    // notification, sends kEditRefresh.
    if (v.kind == Kind::Resp) v.s->editors.respEditViewSeconds = m->a;
    else v.s->editors.pulseEditViewSeconds = m->a;
    NotifyOwner(v, kEditNoteViewTime);
    return;
  }
  if (v.kind == Kind::Score) return;
  if (EditCommand(v, id)) SendMessageA(w, kEditMsgRefresh, kEditRepaint, 0);
  else MessageBeep(MB_OK);
}

LRESULT Dispatch(HWND w, UINT msg, WPARAM wp, LPARAM lp, Kind kind) {
  if (msg == WM_CREATE) {
    View* v = new (std::nothrow) View();
    if (v) v->kind = kind;
    SetWindowLongPtrA(w, 0, reinterpret_cast<LONG_PTR>(v));
    // Returning -1 from WM_CREATE makes the window creation fail.
    return v ? 0 : -1;
  }
  View* v = ViewOf(w);
  // Some messages arrive before WM_CREATE and after WM_DESTROY, when there is no record; they get
  // default handling.
  if (!v) return DefWindowProcA(w, msg, wp, lp);
  // The cast to short keeps the sign: during a captured drag left of the window, 0xFFFB means -5,
  // not 65531.
  const int x = short(LOWORD(lp)), y = short(HIWORD(lp));
  switch (msg) {
    case WM_DESTROY:
      DropBitmaps(*v, true);
      // Cleared before the delete, so later messages find no record instead of a freed one.
      SetWindowLongPtrA(w, 0, 0);
      delete v;
      return 0;
    case kEditMsgOwner:
      v->owner = reinterpret_cast<HWND>(wp);
      v->id = LOWORD(lp);
      return 0;
    case kEditMsgBind: OnBind(*v, int(wp), reinterpret_cast<PluginState*>(lp)); return 0;
    case kEditMsgRefresh: return OnRefresh(w, *v, wp);
    case WM_SETFONT: OnSetFont(*v, wp); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(v->font);
    case WM_SIZE:
      if (Bound(*v)) Margins(w, *v);
      Repaint(w, *v, true);
      return 0;
    // Reports the background as erased; OnPaint fills everything, and a separate erase would
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: OnPaint(w, *v); return 0;
    // TRUE inside the client area stops the default handling from putting the class cursor back
    // over the one OnMouseMove chose.
    case WM_SETCURSOR: return LOWORD(lp) == HTCLIENT ? TRUE : DefWindowProcA(w, msg, wp, lp);
    case WM_LBUTTONDOWN: if (Bound(*v)) OnLButtonDown(w, *v, x, y); return 0;
    case WM_MOUSEMOVE: if (Bound(*v)) OnMouseMove(w, *v, x, y); return 0;
    case WM_LBUTTONUP: if (Bound(*v)) OnLButtonUp(w, *v, x); return 0;
    case WM_RBUTTONUP: OnContextMenu(w, *v, x, y); return 0;
    case WM_COMMAND: OnCommand(w, *v, LOWORD(wp)); return 0;
    default: return DefWindowProcA(w, msg, wp, lp);
  }
}

// The template argument gives each view kind its own procedure of the plain signature Windows
// expects, and passes the kind to WM_CREATE. Exceptions stop here because they must not pass
// through the system's call frames.
template <Kind K>
LRESULT CALLBACK ViewProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  try {
    return Dispatch(w, msg, wp, lp, K);
  } catch (...) {
    return 0;
  }
}

}  // namespace

LRESULT CALLBACK RespEditViewProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return ViewProc<Kind::Resp>(w, m, wp, lp); }
LRESULT CALLBACK PulseEditViewProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return ViewProc<Kind::Pulse>(w, m, wp, lp); }
LRESULT CALLBACK ScoreStripProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return ViewProc<Kind::Score>(w, m, wp, lp); }

}  // namespace vexa
