#pragma once
// GDI drawing of a trend picture: the operations computed by the engine (trend_render.h) drawn
// with pens, brushes and text into a device context.
#include <windows.h>

#include <vector>

#include "engine/view/trend_render.h"

namespace vexa {

struct PluginState;
struct TrendView;

// Draws the operations in order: fills with solid brushes, lines and polylines with pens of
// width 1 (polylines in runs of at most kPolylineRun points), texts in the DC's current font
// with a transparent background.
void DrawTrendOps(HDC dc, const std::vector<TrendOp>& ops);

// Paints the whole trend of `trace` (background, data, cursor line) into the client area of
// width x height pixels, through a memory bitmap; `border` is the frame width the window keeps
// for its control frame (drawn by the caller). The character size is the view's, or measured
// from the view's font when the view has none yet.
void PaintTrend(HDC dc, int width, int height, const PluginState& s, const TrendView& v, int trace, int border = 0,
                const TrendOverlays& overlays = {});

// Draws the trend straight into a metafile DC in window client coordinates (no white fill,
// cursor line in black), in the view's font.
void DrawTrendMetafile(HDC dc, int width, int height, const PluginState& s, const TrendView& v, int trace,
                       const TrendOverlays& overlays = {});

// Draws the print form of the trend into rectangle r of a printer (or any) DC, in the DC's
// current font, with no cursor line and no pulse drop marks.
void PrintTrend(HDC dc, const RECT& r, const PluginState& s, const TrendView& v, int trace,
                const TrendOverlays& overlays = {});

}  // namespace vexa
