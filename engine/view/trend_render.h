#pragma once
// Trend graph as plain data: from the plug-in state, a trace and its TrendView, everything a
// picture of the trend needs (geometry, frame, title, time and value axes, legend, event marks,
// selection, series, reject ticks, pulse drop marks, event-trace windows, feature lines and the
// cursor line) as an ordered list of fills, lines, polylines and texts in palette colours.
// The Win32 side only draws what this computes.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/tables/trend_items.h"
#include "engine/view/trend_view.h"

namespace vexa {

struct PluginState;

// Fixed colours of the drawing (COLORREF, 0x00BBGGRR).
constexpr uint32_t kTrendWhite = 0xFFFFFF;
constexpr uint32_t kTrendBlack = 0x000000;
constexpr uint32_t kTrendGrid = 0xE0E0E0;
constexpr uint32_t kTrendGreen = 0x00FF00;
constexpr uint32_t kTrendRed = 0x0000FF;
constexpr uint32_t kTrendBlue = 0xFF0000;
constexpr uint32_t kTrendCyan = 0xFFFF00;
constexpr uint32_t kTrendMagenta = 0xFF00FF;
constexpr uint32_t kTrendGrey = 0x808080;

// Largest polyline run handed to the system in one call.
constexpr int kPolylineRun = 16000;

enum class TrendTarget : uint8_t {
  kScreen = 1,    // the plot rectangle is first filled white
  kPrint = 2,     // a rectangle of a printer DC: wider left margin, no fill, no cursor, no drop marks
  kMetafile = 8,  // no white fill, cursor line in black
};

// What the picture is drawn onto: client size, border width and the font's character size; for
// printing, the target rectangle's size and its top-left corner (originX, originY).
struct TrendCanvas {
  int32_t width = 0;
  int32_t height = 0;
  int32_t border = 0;
  int32_t charWidth = 0;
  int32_t charHeight = 0;
  TrendTarget target = TrendTarget::kScreen;
  int32_t originX = 0;
  int32_t originY = 0;
  // Width in pixels of a text in the drawing's font, for the right-aligned texts (value labels,
  // selection values); null counts every character as charWidth.
  int32_t (*textWidth)(const void* context, const char* text, size_t length) = nullptr;
  const void* textContext = nullptr;
};
// Width of a text as the canvas measures it.
int32_t CanvasTextWidth(const TrendCanvas& c, const std::string& text);

// Plot rectangle, margins and the inner plot (xL, xR, W, yT, yB, H; Hv = yB - yT for the axis).
struct TrendGeometry {
  TrendRect plotRect;
  int32_t leftMargin = 0, rightMargin = 0, topMargin = 0, bottomMargin = 0;
  int32_t charWidth = 0, charHeight = 0;
  int32_t xL = 0, xR = 0, W = 0;
  int32_t yT = 0, yB = 0, H = 0, Hv = 0;
};

// Margins follow the character size: left 5 characters (6 in print), right half a character,
// top 4/3 of a line, bottom one line. The plot area is 1/panelCount of the height between the
// margins.
TrendGeometry ComputeTrendGeometry(const TrendCanvas& c, int32_t panelCount);

// x of a time in seconds (integer arithmetic; 64-bit so that long views cannot overflow) and
// x of the start of epoch j (mapped in tenths of a second). viewSeconds must be positive.
int32_t TimeToX(const TrendGeometry& g, const TrendView& v, int64_t seconds);
int32_t EpochToX(const TrendGeometry& g, const TrendView& v, int32_t analysisUnitMs, int64_t epoch);

// Whether the item's axis is logarithmic for this trace (never in relative mode).
bool TrendItemLog(const PluginState& s, int trace, int item);

// Scale of one series: a value v becomes (relative) v * 100 / reference or (log) log10(v)
// (0 for v <= 0), then y = yB - trunc((v - lo) * H / range), with y <= yT drawn at yT + 1.
struct TrendScale {
  double lo = 0;
  double range = 0;  // a series on a range <= 0 is not drawn
  bool log = false;
  bool relative = false;
  double reference = 1;  // referenceX100 * 0.01 (0.00001 for a zero reference)
};
TrendScale SeriesScale(const PluginState& s, const TrendView& v, int trace, int item, bool allowRelative);
// y of a value on a scale; nullopt for a value that is not a finite number or a range <= 0.
std::optional<int32_t> ValueToY(const TrendGeometry& g, const TrendScale& sc, double value);

// One tick of the time axis: relative time t (seconds from recording start), its x and label.
struct TimeTick {
  int64_t t = 0;
  int32_t x = 0;
  std::string label;
};
// In print, views up to 300 s in relative time label the minutes since the recording start.
std::vector<TimeTick> ComputeTimeTicks(const PluginState& s, const TrendView& v, const TrendGeometry& g,
                                       TrendTarget target = TrendTarget::kScreen);

// One line height of the value axis: a grid line (grid) and/or a label drawn right-aligned
// against the plot, its top at y - charHeight / 2.
struct ValueTick {
  int32_t y = 0;
  bool grid = false;
  std::string label;  // empty = no label
};
std::vector<ValueTick> ComputeValueAxis(const PluginState& s, const TrendView& v, int trace,
                                        const TrendGeometry& g, TrendTarget target = TrendTarget::kScreen);

// One drawn series and the reject ticks of the per-epoch data.
struct TrendPoint {
  int32_t x = 0, y = 0;
  bool operator==(const TrendPoint&) const = default;
};
struct TrendSeries {
  uint32_t colour = 0;
  std::vector<TrendPoint> points;  // drawn only with 2 points or more
  std::vector<size_t> pieceStarts; // indexes of points that start a new line (after a gap)
  int band = -1;                   // band index 0..7 for band series, else -1
  int slot = 0;                    // source slot (first band slot for band items)
};

// Window of the event trace (area, delay in tenths of a second, startSample at the base rate).
struct TrendEventWindow {
  int32_t area = 0;
  int32_t delay = 0;
  int32_t count = 0;
  int32_t startSample = 0;
};

// Inputs the drawing takes besides the state, the view and the trace.
struct TrendOverlays {
  bool showPulseDetectMark = false;           // pulse drop marks of PulseEx traces (item 5)
  std::span<const TrendEventWindow> eventWindows;  // drawn with the state's event trace entries
};

// The per-epoch series of the trace's item (empty when the item draws none), in drawing order.
// In print, Mean always reads slot 8 and Pulse Amp always the single slot-10 series.
std::vector<TrendSeries> ComputeSeries(const PluginState& s, const TrendView& v, int trace,
                                       const TrendGeometry& g, TrendTarget target = TrendTarget::kScreen);
// x of every analysed, rejected epoch inside the plot.
std::vector<int32_t> ComputeRejectTicks(const PluginState& s, const TrendView& v, int trace,
                                        const TrendGeometry& g);

// Drawing operations.
enum class TrendOpKind : uint8_t { kFill, kLine, kPolyline, kText };
enum class TrendPen : uint8_t { kSolid, kDot };
enum class TrendRole : uint8_t {
  kWhiteFill, kPlotFill, kFrame, kTitle, kTimeGrid, kTimeLabel, kValueGrid, kValueLabel,
  kLegendSwatch, kLegendText, kEventMark, kSelectionBar, kSelectionText,
  kEventWindow, kEventWindowLine, kRejectTick, kSeries, kPulseMark, kFeatureLine, kSdBar, kCursor,
};
struct TrendOp {
  TrendOpKind kind = TrendOpKind::kLine;
  TrendRole role = TrendRole::kFrame;
  uint32_t colour = 0;
  TrendPen pen = TrendPen::kSolid;
  TrendRect rect;                  // kFill: left, top, right, bottom; right and bottom excluded
  std::vector<TrendPoint> points;  // kLine: from, to (to excluded); kPolyline: vertices; kText: top-left
  std::string text;                // kText, code page 932 bytes
};

struct TrendPicture {
  TrendGeometry geometry;
  bool valid = false;                // false: a view of 0 s or no trace; nothing to draw
  std::vector<TrendOp> background;   // white fill, plot, frame, title, axes, legend, marks, selection
  std::vector<TrendOp> data;         // event-trace windows, reject ticks, series, drop marks, features
  bool cursorVisible = false;
  int32_t cursorX = 0;
  TrendOp cursor;                    // the cursor line when visible
};

// x of the cursor line, or nullopt when the cursor is outside [xL, xR].
std::optional<int32_t> CursorLineX(const TrendGeometry& g, const TrendView& v);

// The whole picture of trace `trace` as this view shows it.
TrendPicture ComputeTrendPicture(const PluginState& s, const TrendView& v, int trace, const TrendCanvas& canvas,
                                 const TrendOverlays& overlays = {});

// Runs of a long polyline: (first index, point count) pairs of at most maxRun points, each later
// run starting at the last point of the one before so that the line stays unbroken.
std::vector<std::pair<size_t, size_t>> PolylineRuns(size_t count, size_t maxRun = kPolylineRun);

}  // namespace vexa
