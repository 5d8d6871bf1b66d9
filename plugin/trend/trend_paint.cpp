// Draws the trend picture that the engine computes; no layout or value work happens here.
#include "trend/trend_paint.h"

#include "engine/model/plugin_state.h"
#include "engine/view/trend_view.h"

#include <optional>

namespace vexa {

namespace {

// One pen and one brush at a time, re-made only when the colour or style changes.
class GdiTools {
 public:
  explicit GdiTools(HDC dc) : dc_(dc) {}
  // GDI will not delete an object that is still selected, so the DC gets its own pen back before
  // ours is deleted. The brush is only handed to FillRect and never selected, so it needs no such
  // step.
  ~GdiTools() {
    if (pen_) {
      SelectObject(dc_, oldPen_);
      DeleteObject(pen_);
    }
    if (brush_) DeleteObject(brush_);
  }
  GdiTools(const GdiTools&) = delete;
  GdiTools& operator=(const GdiTools&) = delete;

  // Leaves a pen of this colour and style selected in the DC. The test of pen_ comes first because
  // the initial fields, colour 0 and kSolid, would otherwise match a request for a solid black pen
  // before one exists.
  void Pen(uint32_t colour, TrendPen style) {
    if (pen_ && colour == penColour_ && style == penStyle_) return;
    HPEN pen = CreatePen(style == TrendPen::kDot ? PS_DOT : PS_SOLID, 1, COLORREF(colour));
    // On failure the previous pen stays selected and the fields still describe it, so the next
    // different request tries again.
    if (!pen) return;
    HGDIOBJ old = SelectObject(dc_, pen);
    // Selecting the new pen has just released the previous one, which makes deleting it possible.
    // Only the first selection returns the DC's own pen, so oldPen_ is set that once and kept for
    // the destructor.
    if (pen_) DeleteObject(pen_);
    else oldPen_ = old;
    pen_ = pen;
    penColour_ = colour;
    penStyle_ = style;
  }

  // The brush stays owned by this object and is valid until a call with another colour. If
  // creation fails the result is null, and the next call tries again even for the same colour.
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

// Each pair from PolylineRuns is a start index and a point count. The buffer is shared by the
// runs, so it is resized to the count of the current one before Polyline reads it.
void DrawPolyline(HDC dc, const std::vector<TrendPoint>& pts) {
  std::vector<POINT> run;
  for (const auto& [first, n] : PolylineRuns(pts.size())) {
    run.resize(n);
    for (size_t i = 0; i < n; ++i) run[i] = POINT{LONG(pts[first + i].x), LONG(pts[first + i].y)};
    Polyline(dc, run.data(), int(n));
  }
}

// Transparent text and copy-pen lines for the time of one drawing; the DC is restored after.
class DrawingMode {
 public:
  // SetBkMode and SetROP2 return the previous setting, so one call both saves and sets. The text
  // colour is only read here because DrawTrendOps changes it with the text operations.
  explicit DrawingMode(HDC dc)
      : dc_(dc), mode_(SetBkMode(dc, TRANSPARENT)), rop_(SetROP2(dc, R2_COPYPEN)), text_(GetTextColor(dc)) {}
  ~DrawingMode() {
    SetTextColor(dc_, text_);
    SetROP2(dc_, rop_);
    SetBkMode(dc_, mode_);
  }
  DrawingMode(const DrawingMode&) = delete;
  DrawingMode& operator=(const DrawingMode&) = delete;

 private:
  HDC dc_;
  int mode_, rop_;
  COLORREF text_;
};

// The layers go from back to front, since later operations paint over earlier ones: background,
// data, then the cursor line.
void DrawPicture(HDC dc, const TrendPicture& p, bool keepBlackText = false) {
  DrawingMode mode(dc);
  DrawTrendOps(dc, p.background, keepBlackText);
  DrawTrendOps(dc, p.data, keepBlackText);
  if (p.cursorVisible) DrawTrendOps(dc, {p.cursor});
}

// Reads the font that is selected in dc at this moment, so callers select theirs first. If the
// call fails, the zeroed structure gives 0 for both sizes.
void MeasureFont(HDC dc, TrendCanvas& c) {
  TEXTMETRICA tm = {};
  GetTextMetricsA(dc, &tm);
  c.charWidth = tm.tmAveCharWidth;
  c.charHeight = tm.tmHeight;
}

// Text widths measured with the font selected into a DC (the context).
int32_t MeasureText(const void* context, const char* text, size_t length) {
  SIZE size = {};
  // The canvas carries the DC as a const pointer, while GDI wants a plain handle. A text that
  // cannot be measured counts as 0 wide.
  if (!GetTextExtentPoint32A(static_cast<HDC>(const_cast<void*>(context)), text, int(length), &size)) return 0;
  return int32_t(size.cx);
}

// A memory DC with the view's font for measuring texts drawn into DCs that cannot measure
// (metafiles) or whose font is selected only for the drawing.
class MeasuringDc {
 public:
  explicit MeasuringDc(const TrendView& v) : dc_(CreateCompatibleDC(nullptr)) {
    if (dc_ && v.font) old_ = SelectObject(dc_, static_cast<HFONT>(v.font));
  }
  ~MeasuringDc() {
    if (old_) SelectObject(dc_, old_);
    if (dc_) DeleteDC(dc_);
  }
  MeasuringDc(const MeasuringDc&) = delete;
  MeasuringDc& operator=(const MeasuringDc&) = delete;
  // The canvas keeps dc_ as its text context, so this object must live until the picture has been
  // computed. Character sizes that are already positive are kept; others are measured here.
  void Attach(TrendCanvas& c) const {
    if (!dc_) return;
    c.textWidth = MeasureText;
    c.textContext = dc_;
    if (c.charWidth <= 0 || c.charHeight <= 0) MeasureFont(dc_, c);
  }

 private:
  HDC dc_;
  HGDIOBJ old_ = nullptr;
};

// Copies the character sizes of the view even when they are still 0 and sets no text measuring;
// the callers fill in both before computing a picture.
TrendCanvas ScreenCanvas(int width, int height, const TrendView& v, int border) {
  return TrendCanvas{width, height, border, v.charWidth, v.charHeight, TrendTarget::kScreen};
}

// A memory DC holding one bitmap, with the view's font selected.
class BitmapDc {
 public:
  // A bitmap can be selected into only one DC at a time. If the selection fails, oldBmp_ stays
  // null and dc() reports that.
  BitmapDc(HBITMAP bmp, const TrendView& v) : dc_(CreateCompatibleDC(nullptr)) {
    if (!dc_ || !bmp) return;
    oldBmp_ = SelectObject(dc_, bmp);
    if (v.font) oldFont_ = SelectObject(dc_, static_cast<HFONT>(v.font));
  }
  // Takes the bitmap out of the DC but does not delete it, so that it can be selected elsewhere
  // afterwards.
  ~BitmapDc() {
    if (oldFont_) SelectObject(dc_, oldFont_);
    if (oldBmp_) SelectObject(dc_, oldBmp_);
    if (dc_) DeleteDC(dc_);
  }
  BitmapDc(const BitmapDc&) = delete;
  BitmapDc& operator=(const BitmapDc&) = delete;
  // Null unless the bitmap is really selected. A new memory DC holds a one-pixel bitmap, and
  // drawing into that would be lost.
  HDC dc() const { return oldBmp_ ? dc_ : nullptr; }

 private:
  HDC dc_;
  HGDIOBJ oldBmp_ = nullptr, oldFont_ = nullptr;
};

void FillWhite(HDC dc, int width, int height) {
  // FillRect leaves out the right and bottom edges. For a width of 200 the rectangle ends at 201,
  // which covers columns 0 to 200 of a bitmap made 201 wide.
  const RECT r{0, 0, width + 1, height + 1};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

}  // namespace

// One GdiTools serves the whole list, so neighbouring operations of the same colour and style
// share a pen or brush.
void DrawTrendOps(HDC dc, const std::vector<TrendOp>& ops, bool keepBlackText) {
  GdiTools tools(dc);
  for (const TrendOp& op : ops) {
    switch (op.kind) {
      case TrendOpKind::kFill: {
        const RECT r{LONG(op.rect.left), LONG(op.rect.top), LONG(op.rect.right), LONG(op.rect.bottom)};
        if (HBRUSH b = tools.Brush(op.colour)) FillRect(dc, &r, b);
        break;
      }
      case TrendOpKind::kLine:
        // A line uses its first two points; with fewer there is nothing to join. LineTo does not
        // draw the end point itself.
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
        if (!(keepBlackText && op.colour == kTrendBlack)) SetTextColor(dc, COLORREF(op.colour));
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
  // From here on, font, measuring and drawing all use target, so both cases take the same path up
  // to the final copy.
  HDC target = bmp ? mem : dc;  // without a memory bitmap, draw straight into the target
  HGDIOBJ oldBmp = bmp ? SelectObject(mem, bmp) : nullptr;
  HGDIOBJ oldFont = v.font ? SelectObject(target, static_cast<HFONT>(v.font)) : nullptr;

  TrendCanvas canvas = ScreenCanvas(width, height, v, border);
  // Must follow the selection of the font, because the sizes are read from whatever font target
  // holds.
  if (canvas.charWidth <= 0 || canvas.charHeight <= 0) MeasureFont(target, canvas);
  canvas.textWidth = MeasureText;
  canvas.textContext = target;
  const TrendPicture p = ComputeTrendPicture(s, v, trace, canvas, overlays);
  DrawPicture(target, p);

  if (bmp) {
    const TrendRect& r = p.geometry.plotRect;
    // The plot rectangle includes its right and bottom edges, hence the + 1: left 10 and right 109
    // make 100 columns.
    BitBlt(dc, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1, mem, r.left, r.top, SRCCOPY);
  }
  // The old font and bitmap go back first, since the bitmap cannot be deleted while it is
  // selected.
  if (oldFont) SelectObject(target, oldFont);
  if (oldBmp) SelectObject(mem, oldBmp);
  if (bmp) DeleteObject(bmp);
  if (mem) DeleteDC(mem);
}

void BuildTrendCaches(HDC paintDc, int width, int height, TrendView& v, const TrendSource& src) {
  if (width <= 0 || height <= 0) return;
  TrendCanvas canvas = ScreenCanvas(width, height, v, src.border);
  // Set on each call, even when both pictures exist, because PaintFromCaches and DrawTrendCursor
  // take their coordinates from it.
  v.plotRect = ComputeTrendGeometry(canvas, v.panelCount).plotRect;
  if (v.backgroundBitmap && v.dataBitmap) return;

  std::optional<TrendPicture> picture;
  // Computes the picture on first use and hands the same one to both bitmaps, so the background
  // and data layers share one layout. When both bitmaps are present it never runs.
  auto compute = [&](HDC measure) -> const TrendPicture* {
    if (!src.state) return nullptr;
    if (!picture) {
      if (canvas.charWidth <= 0 || canvas.charHeight <= 0) MeasureFont(measure, canvas);
      canvas.textWidth = MeasureText;
      canvas.textContext = measure;
      picture = ComputeTrendPicture(*src.state, v, src.trace, canvas, src.overlays);
    }
    return &*picture;
  };

  if (!v.backgroundBitmap) {
    // Compatible with the screen, not with the paint DC, so that it outlives DC changes.
    HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    HBITMAP bmp = display ? CreateCompatibleBitmap(display, width + 1, height + 1) : nullptr;
    if (display) DeleteDC(display);
    if (bmp) {
      BitmapDc mem(bmp, v);
      if (HDC dc = mem.dc()) {
        FillWhite(dc, width, height);
        if (const TrendPicture* p = compute(dc)) {
          DrawingMode mode(dc);
          DrawTrendOps(dc, p->background);
        }
      }
      // The view takes the handle even if nothing could be drawn. The inner block's end deselects
      // the bitmap, which the data picture below needs in order to select it again.
      v.backgroundBitmap = bmp;
    }
  }
  // The data picture starts as a copy of the background. If that could not be made, this step is
  // skipped and a later paint tries both again.
  if (!v.dataBitmap && v.backgroundBitmap) {
    HBITMAP bmp = CreateCompatibleBitmap(paintDc, width + 1, height + 1);
    if (bmp) {
      BitmapDc mem(bmp, v);
      BitmapDc back(static_cast<HBITMAP>(v.backgroundBitmap), v);
      if (HDC dc = mem.dc()) {
        if (back.dc()) BitBlt(dc, 0, 0, width + 1, height + 1, back.dc(), 0, 0, SRCCOPY);
        if (const TrendPicture* p = compute(dc)) {
          DrawingMode mode(dc);
          DrawTrendOps(dc, p->data);
        }
      }
      v.dataBitmap = bmp;
    }
  }
}

void DrawTrendCursor(HDC dc, TrendView& v, const TrendSource& src, bool restore, bool metafile) {
  if (!src.state || !dc) return;
  // Rebuilds the geometry from the stored plot rectangle, with its corner as origin. The border is
  // 0 here because BuildTrendCaches already counted it when it computed that rectangle.
  const TrendCanvas canvas{v.plotRect.right - v.plotRect.left, v.plotRect.bottom - v.plotRect.top, 0, v.charWidth,
                           v.charHeight, TrendTarget::kScreen, v.plotRect.left, v.plotRect.top};
  const TrendGeometry g = ComputeTrendGeometry(canvas, v.panelCount);
  const int32_t bottom = g.plotRect.bottom - g.bottomMargin;
  if (restore && v.dataBitmap) {
    BitmapDc data(static_cast<HBITMAP>(v.dataBitmap), v);
    // The data picture covers the whole client area, so source and target coordinates are equal.
    // With yT 20 and bottom 120, rows 20 to 120 are copied, 101 in all.
    if (data.dc()) BitBlt(dc, v.cursorX, g.yT, 1, bottom - g.yT + 1, data.dc(), v.cursorX, g.yT, SRCCOPY);
  }
  const std::optional<int32_t> x = CursorLineX(g, v);
  // Comes after the restore, so a cursor that has left the plot is still erased.
  if (!x) return;
  HPEN pen = CreatePen(PS_SOLID, 1, metafile ? COLORREF(kTrendBlack) : COLORREF(v.colours[6]));
  HGDIOBJ old = pen ? SelectObject(dc, pen) : nullptr;
  const int oldRop = SetROP2(dc, R2_COPYPEN);
  MoveToEx(dc, *x, g.yT + 1, nullptr);
  // The end point is not drawn: with yT 20 and bottom 120 the line covers rows 21 to 118, inside
  // the column that the restore copies back.
  LineTo(dc, *x, bottom - 1);
  SetROP2(dc, oldRop);
  if (old) SelectObject(dc, old);
  if (pen) DeleteObject(pen);
  // The next restore erases the column at this x, so it must be the one just drawn.
  v.cursorX = *x;
}

void PaintFromCaches(HDC dc, TrendView& v, const TrendSource& src) {
  const TrendRect& r = v.plotRect;
  if (v.dataBitmap) {
    BitmapDc data(static_cast<HBITMAP>(v.dataBitmap), v);
    if (data.dc()) BitBlt(dc, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1, data.dc(), r.left, r.top, SRCCOPY);
  } else {
    const RECT all{r.left, r.top, r.right + 1, r.bottom + 1};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  // No restore is needed, since the whole plot rectangle was just replaced.
  DrawTrendCursor(dc, v, src, false);
}

void DrawTrendMetafile(HDC dc, int width, int height, const PluginState& s, const TrendView& v, int trace,
                       const TrendOverlays& overlays, int colourMode) {
  if (!dc) return;
  HGDIOBJ oldFont = v.font ? SelectObject(dc, static_cast<HFONT>(v.font)) : nullptr;
  TrendCanvas canvas{width, height, 0, v.charWidth, v.charHeight, TrendTarget::kMetafile};
  const MeasuringDc measure(v);
  // Texts are measured on the separate DC while the drawing goes to dc; both have the view's font,
  // so the measured widths match.
  measure.Attach(canvas);
  // Modes 0 and 1 set black text explicitly; a mode such as 2 passes true and leaves the DC's
  // colour for it.
  DrawPicture(dc, ComputeTrendPicture(s, v, trace, canvas, overlays), colourMode != 0 && colourMode != 1);
  if (oldFont) SelectObject(dc, oldFont);
}

void PrintTrend(HDC dc, const RECT& r, const PluginState& s, const TrendView& v, int trace,
                const TrendOverlays& overlays) {
  if (!dc || r.right <= r.left || r.bottom <= r.top) return;
  // The character sizes start at 0 and are measured from dc, because the view's sizes are in
  // screen pixels. The corner of r becomes the origin: left 100 and right 1100 give a width of
  // 1000 starting at 100.
  TrendCanvas canvas{int32_t(r.right - r.left), int32_t(r.bottom - r.top), 0, 0, 0, TrendTarget::kPrint,
                     int32_t(r.left), int32_t(r.top)};
  MeasureFont(dc, canvas);
  canvas.textWidth = MeasureText;
  canvas.textContext = dc;
  DrawPicture(dc, ComputeTrendPicture(s, v, trace, canvas, overlays));
}

}  // namespace vexa
