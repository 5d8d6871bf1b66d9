#pragma once
// GDI drawing of a trend picture: the operations computed by the engine (trend_render.h) drawn
// with pens, brushes and text into a device context, the window's two cached pictures
// (background, background plus data), the cursor line over them, metafiles and print.
#include <windows.h>

#include <vector>

#include "engine/view/trend_render.h"

namespace vexa {

struct PluginState;
struct TrendView;

// Draws the operations in order: fills with solid brushes, lines and polylines with pens of
// width 1 (polylines in runs of at most kPolylineRun points), texts in the DC's current font
// with a transparent background. With keepBlackText, black texts take the DC's text colour.
void DrawTrendOps(HDC dc, const std::vector<TrendOp>& ops, bool keepBlackText = false);

// Paints the whole trend of `trace` (background, data, cursor line) into the client area of
// width x height pixels, through a memory bitmap, without caches; `border` is the frame width
// the window keeps for its control frame (drawn by the caller). The character size is the
// view's, or measured from the view's font when the view has none yet.
void PaintTrend(HDC dc, int width, int height, const PluginState& s, const TrendView& v, int trace, int border = 0,
                const TrendOverlays& overlays = {});

// What the window's pictures are made from; state is null before the window has one.
struct TrendSource {
  const PluginState* state = nullptr;
  int trace = 0;
  int border = 0;
  TrendOverlays overlays;
};

// Builds the missing cached pictures of a window of width x height (v.backgroundBitmap: frame,
// axes, labels, legend, marks; v.dataBitmap: the background plus the data layer) and sets
// v.plotRect. Without a state the pictures stay empty (white).
void BuildTrendCaches(HDC paintDc, int width, int height, TrendView& v, const TrendSource& src);

// Copies the plot rectangle of the data picture to dc and draws the cursor line.
void PaintFromCaches(HDC dc, TrendView& v, const TrendSource& src);

// Draws the cursor line at v.cursorSeconds in colours[6] (black for a metafile) and keeps its x
// in v.cursorX; with restore, the column of the old line is first copied back from the data
// picture. Nothing is drawn without a state or when the cursor is outside the plot.
void DrawTrendCursor(HDC dc, TrendView& v, const TrendSource& src, bool restore, bool metafile = false);

// Draws the trend straight into a metafile DC in window client coordinates (no white fill,
// cursor line in black), in the view's font; colour modes other than 0 and 1 leave the text
// colour of the DC.
void DrawTrendMetafile(HDC dc, int width, int height, const PluginState& s, const TrendView& v, int trace,
                       const TrendOverlays& overlays = {}, int colourMode = 0);

// Draws the print form of the trend into rectangle r of a printer (or any) DC, in the DC's
// current font, with no cursor line and no pulse drop marks.
void PrintTrend(HDC dc, const RECT& r, const PluginState& s, const TrendView& v, int trace,
                const TrendOverlays& overlays = {});

}  // namespace vexa
