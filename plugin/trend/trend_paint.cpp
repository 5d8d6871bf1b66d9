// Draws the trend picture that the engine computes; no layout or value work happens here.
#include "trend/trend_paint.h"

#include "engine/model/plugin_state.h"
#include "engine/view/trend_view.h"

namespace vexa {

namespace {

// One pen and one brush at a time, re-made only when the colour or style changes.
class GdiTools {
 public:
  explicit GdiTools(HDC dc) : dc_(dc) {}
  ~GdiTools() {
    if (pen_) {
      SelectObject(dc_, oldPen_);
      DeleteObject(pen_);
    }
    if (brush_) DeleteObject(brush_);
  }
  GdiTools(const GdiTools&) = delete;
  GdiTools& operator=(const GdiTools&) = delete;

  void Pen(uint32_t colour, TrendPen style) {
    if (pen_ && colour == penColour_ && style == penStyle_) return;
    HPEN pen = CreatePen(style == TrendPen::kDot ? PS_DOT : PS_SOLID, 1, COLORREF(colour));
    if (!pen) return;
    HGDIOBJ old = SelectObject(dc_, pen);
    if (pen_) DeleteObject(pen_);
    else oldPen_ = old;
    pen_ = pen;
    penColour_ = colour;
    penStyle_ = style;
  }

  HBRUSH Brush(uint32_t colour) {
    if (brush_ && colour == brushColour_) return brush_;
    if (brush_) DeleteObject(brush_);
    brush_ = CreateSolidBrush(COLORREF(colour));
    brushColour_ = colour;
    return brush_;
  }

 private:
  HDC dc_;
  HPEN pen_ = nullptr;
  HGDIOBJ oldPen_ = nullptr;
  uint32_t penColour_ = 0;
  TrendPen penStyle_ = TrendPen::kSolid;
  HBRUSH brush_ = nullptr;
  uint32_t brushColour_ = 0;
};

void DrawPolyline(HDC dc, const std::vector<TrendPoint>& pts) {
  std::vector<POINT> run;
  for (const auto& [first, n] : PolylineRuns(pts.size())) {
    run.resize(n);
    for (size_t i = 0; i < n; ++i) run[i] = POINT{LONG(pts[first + i].x), LONG(pts[first + i].y)};
    Polyline(dc, run.data(), int(n));
  }
}

// Draws a computed picture with transparent text and copy-pen lines, restoring the DC after.
void DrawPicture(HDC dc, const TrendPicture& p) {
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const int oldRop = SetROP2(dc, R2_COPYPEN);
  const COLORREF oldText = GetTextColor(dc);
  DrawTrendOps(dc, p.background);
  DrawTrendOps(dc, p.data);
  if (p.cursorVisible) DrawTrendOps(dc, {p.cursor});
  SetTextColor(dc, oldText);
  SetROP2(dc, oldRop);
  SetBkMode(dc, oldMode);
}

void MeasureFont(HDC dc, TrendCanvas& c) {
  TEXTMETRICA tm = {};
  GetTextMetricsA(dc, &tm);
  c.charWidth = tm.tmAveCharWidth;
  c.charHeight = tm.tmHeight;
}

}  // namespace

void DrawTrendOps(HDC dc, const std::vector<TrendOp>& ops) {
  GdiTools tools(dc);
  for (const TrendOp& op : ops) {
    switch (op.kind) {
      case TrendOpKind::kFill: {
        const RECT r{LONG(op.rect.left), LONG(op.rect.top), LONG(op.rect.right), LONG(op.rect.bottom)};
        if (HBRUSH b = tools.Brush(op.colour)) FillRect(dc, &r, b);
        break;
      }
      case TrendOpKind::kLine:
        if (op.points.size() < 2) break;
        tools.Pen(op.colour, op.pen);
        MoveToEx(dc, op.points[0].x, op.points[0].y, nullptr);
        LineTo(dc, op.points[1].x, op.points[1].y);
        break;
      case TrendOpKind::kPolyline:
        tools.Pen(op.colour, op.pen);
        DrawPolyline(dc, op.points);
        break;
      case TrendOpKind::kText:
        if (op.points.empty() || op.text.empty()) break;
        SetTextColor(dc, COLORREF(op.colour));
        TextOutA(dc, op.points[0].x, op.points[0].y, op.text.data(), int(op.text.size()));
        break;
    }
  }
}

void PaintTrend(HDC dc, int width, int height, const PluginState& s, const TrendView& v, int trace, int border,
                const TrendOverlays& overlays) {
  if (!dc || width <= 0 || height <= 0) return;
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bmp = mem ? CreateCompatibleBitmap(dc, width + 1, height + 1) : nullptr;
  HDC target = bmp ? mem : dc;  // without a memory bitmap, draw straight into the target
  HGDIOBJ oldBmp = bmp ? SelectObject(mem, bmp) : nullptr;
  HGDIOBJ oldFont = v.font ? SelectObject(target, static_cast<HFONT>(v.font)) : nullptr;

  TrendCanvas canvas{width, height, border, v.charWidth, v.charHeight, TrendTarget::kScreen};
  if (canvas.charWidth <= 0 || canvas.charHeight <= 0) MeasureFont(target, canvas);
  const TrendPicture p = ComputeTrendPicture(s, v, trace, canvas, overlays);
  DrawPicture(target, p);

  if (bmp) {
    const TrendRect& r = p.geometry.plotRect;
    BitBlt(dc, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1, mem, r.left, r.top, SRCCOPY);
  }
  if (oldFont) SelectObject(target, oldFont);
  if (oldBmp) SelectObject(mem, oldBmp);
  if (bmp) DeleteObject(bmp);
  if (mem) DeleteDC(mem);
}

void DrawTrendMetafile(HDC dc, int width, int height, const PluginState& s, const TrendView& v, int trace,
                       const TrendOverlays& overlays) {
  if (!dc) return;
  HGDIOBJ oldFont = v.font ? SelectObject(dc, static_cast<HFONT>(v.font)) : nullptr;
  TrendCanvas canvas{width, height, 0, v.charWidth, v.charHeight, TrendTarget::kMetafile};
  if (canvas.charWidth <= 0 || canvas.charHeight <= 0) MeasureFont(dc, canvas);
  DrawPicture(dc, ComputeTrendPicture(s, v, trace, canvas, overlays));
  if (oldFont) SelectObject(dc, oldFont);
}

void PrintTrend(HDC dc, const RECT& r, const PluginState& s, const TrendView& v, int trace,
                const TrendOverlays& overlays) {
  if (!dc || r.right <= r.left || r.bottom <= r.top) return;
  TrendCanvas canvas{int32_t(r.right - r.left), int32_t(r.bottom - r.top), 0, 0, 0, TrendTarget::kPrint,
                     int32_t(r.left), int32_t(r.top)};
  MeasureFont(dc, canvas);
  DrawPicture(dc, ComputeTrendPicture(s, v, trace, canvas, overlays));
}

}  // namespace vexa
