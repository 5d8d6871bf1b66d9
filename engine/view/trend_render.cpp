/*
 * Turns one trace's analysis results and view settings into lists of drawing operations; nothing
 * is drawn here and neither the state nor the view is changed. The entry function fixes the pixel
 * geometry first, because every later step reads it, then fills the background list, then the data
 * list, and sets the cursor line last. Times, epochs and values reach pixels through a few mapping
 * functions, so curves, grid lines and marks share one coordinate system. A value that has no
 * place on the scale travels as nullopt and leaves no point. Operations stay in the order they
 * were appended, so a step that must lie over another has to run after it.
 */
#include "engine/view/trend_render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/analysis/trend_store.h"
#include "engine/model/plugin_state.h"

namespace vexa {

namespace {

// Pixel offsets beyond this are cut so that a far-off value cannot overflow a coordinate.
constexpr double kFarPixels = 1 << 20;

// Guards every index into s.traces. The Add... helpers further down index without checking and
// rely on ComputeTrendPicture having called this first.
bool TraceOk(int trace) { return trace >= 0 && trace < kMaxTraces; }

// Rounds down to a multiple of step, also below zero: integer division cuts toward zero, so -25 /
// 10 gives -2 and the correction makes it -3, hence -30. step must be positive.
int64_t FloorTo(int64_t v, int64_t step) {
  int64_t q = v / step;
  if (v % step != 0 && v < 0) --q;
  return q * step;
}

// The result is cut at 63 characters by the buffer size.
std::string Printf(const char* fmt, double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, x);
  return buf;
}
// The format must use a long long conversion such as %lli. A plain int argument would be ambiguous
// between this overload and the double one, so callers pass an int64_t.
std::string Printf(const char* fmt, int64_t x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, static_cast<long long>(x));
  return buf;
}
std::string Printf2(const char* fmt, int64_t a, int64_t b) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, static_cast<long long>(a), static_cast<long long>(b));
  return buf;
}

// The fixed-size fields may be filled to the last byte without a terminator; strnlen keeps the
// read inside the array.
std::string Text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// The corners may come in either order. The selection bar relies on this when its end lies before
// its start.
TrendOp Fill(TrendRole role, uint32_t colour, int32_t l, int32_t t, int32_t r, int32_t b) {
  TrendOp op;
  op.kind = TrendOpKind::kFill;
  op.role = role;
  op.colour = colour;
  op.rect = {std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
  return op;
}

TrendOp Line(TrendRole role, uint32_t colour, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
             TrendPen pen = TrendPen::kSolid) {
  TrendOp op;
  op.kind = TrendOpKind::kLine;
  op.role = role;
  op.colour = colour;
  op.pen = pen;
  op.points = {{x0, y0}, {x1, y1}};
  return op;
}

TrendOp Poly(TrendRole role, uint32_t colour, std::vector<TrendPoint> points) {
  TrendOp op;
  op.kind = TrendOpKind::kPolyline;
  op.role = role;
  op.colour = colour;
  op.points = std::move(points);
  return op;
}

TrendOp Label(TrendRole role, uint32_t colour, int32_t x, int32_t y, std::string text) {
  TrendOp op;
  op.kind = TrendOpKind::kText;
  op.role = role;
  op.colour = colour;
  op.points = {{x, y}};
  op.text = std::move(text);
  return op;
}

// Stops at half the int32 range so that callers can still add margins or line heights to the
// result without overflow.
int32_t Clamp32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
}

// y before the top clip, for SD bar lengths; nullopt as ValueToY.
std::optional<double> RawOffset(const TrendGeometry& g, const TrendScale& sc, double value) {
  // Written as a negated comparison so that a NaN range is refused together with zero and negative
  // ones.
  if (!(sc.range > 0) || !std::isfinite(value)) return std::nullopt;
  double v = value;
  // The value becomes a percentage of the reference: 50 against a reference of 40 gives 125. The
  // scale limits are percentages too in this mode.
  if (sc.relative) v = v * 100.0 / sc.reference;
  // Zero and negative values have no logarithm and are put at 0, the bottom of a log scale,
  // instead of being dropped. Values between 0 and 1 give a negative offset.
  if (sc.log) v = v > 0 ? std::log10(v) : 0.0;
  // Pixels above yB. A value at the top of the scale gives exactly H, which is one row above yT.
  const double d = (v - sc.lo) * g.H / sc.range;
  if (!std::isfinite(d)) return std::nullopt;
  // The cut keeps the conversion to int32_t in RawY defined for extreme values.
  return std::clamp(d, -kFarPixels, kFarPixels);
}

// Not clipped at the plot top, so the difference of two results is a true length even where a
// value lies above the plot.
std::optional<int32_t> RawY(const TrendGeometry& g, const TrendScale& sc, double value) {
  const std::optional<double> d = RawOffset(g, sc, value);
  if (!d) return std::nullopt;
  return g.yB - int32_t(std::trunc(*d));
}

// Band tables of the band items: (enable, show, colour, label) of band b.
struct BandView {
  // A band is drawn only when both flags are set.
  bool enable, show;
  uint16_t colour;
  std::string label;
};
// Hidden bands stay in the list: the position in the result is the band number, and ComputeSeries
// derives the store slot from it. Items without bands give an empty list.
std::vector<BandView> BandsOf(const PluginState& s, int item) {
  std::vector<BandView> out;
  const TrendItemRow* row = TrendItemOf(item);
  if (row && row->sub == ItemSub::kFreqBand) {
    for (const FreqBand& b : s.freqBands)
      out.push_back({b.enable != 0, b.show != 0, b.color, Text(b.label, sizeof b.label)});
  } else if (row && row->sub == ItemSub::kCdmBand) {
    for (const CdmBand& b : s.cdmBands[row->cdmTable])
      out.push_back({b.enable != 0, b.show != 0, b.color, Text(b.label, sizeof b.label)});
  }
  return out;
}

// Palette entry of band colour c (1..8); colour 0, and any value beyond the palette, has no series.
std::optional<uint32_t> BandSeriesColour(const TrendView& v, uint16_t c) {
  if (c < 1 || c > 8) return std::nullopt;
  // Colour 1 is palette entry 8 and colour 8 is entry 15.
  return v.colours[7 + c];
}
// Unlike the series colour this has a fallback, entry 7, so a shown band whose colour is 0 or
// above 8 still gets a legend swatch although no curve is drawn for it.
uint32_t BandLegendColour(const TrendView& v, uint16_t c) { return v.colours[7 + (c <= 8 ? c : 0)]; }

bool HasData(const PluginState& s) { return s.analysedEpochEnd > 0 && !s.trendStore.bytes.empty(); }

// First analysed epoch that can map into [xL, xR): every earlier epoch lies at least one view
// width / W before the view start and so maps left of xL (x grows with the epoch).
int32_t FirstVisibleEpoch(const PluginState& s, const TrendView& v, const TrendGeometry& g) {
  // Works in tenths of a second, like EpochToX. Example: unit 1000 ms, view of 3600 s from 600 s,
  // W = 600. One pixel is 60 tenths, so tenths = 6000 - 60 - 1 = 5939 and j = 593 - 1 = 592. The
  // margin is needed because EpochToX cuts toward zero, so epochs less than a pixel before the
  // view start still land on xL.
  const int64_t unit = s.cond.analysisUnitMs;
  // Avoids dividing by zero; starting at epoch 0 is slower but misses nothing.
  if (unit <= 0 || g.W <= 0) return 0;
  const int64_t across = int64_t(v.viewSeconds) * 10;
  const int64_t tenths = int64_t(v.viewStartSeconds) * 10 - across / g.W - 1;
  const int64_t j = tenths * 100 / unit - 1;
  // A view that starts after the data gives analysedEpochEnd, so the callers' loops end at once.
  return int32_t(std::clamp<int64_t>(j, 0, std::max(s.analysedEpochEnd, 0)));
}

}  // namespace

int32_t CanvasTextWidth(const TrendCanvas& c, const std::string& text) {
  // Without a measuring callback the text is taken as fixed pitch, one charWidth per byte.
  if (c.textWidth) return c.textWidth(c.textContext, text.data(), text.size());
  return int32_t(text.size()) * c.charWidth;
}

// Example for a 600 x 300 screen canvas at the origin with no border, characters 8 x 12 and one
// panel: the margins are 40 left, 4 right, 16 top and 12 bottom, so xL = 40, xR = 596, W = 557, yT
// = 16, H = 273, yB = 288 and Hv = 272.
TrendGeometry ComputeTrendGeometry(const TrendCanvas& c, int32_t panelCount) {
  TrendGeometry g;
  g.charWidth = c.charWidth;
  g.charHeight = c.charHeight;
  g.plotRect = {c.originX + c.border, c.originY + c.border, c.originX + c.width - c.border,
                c.originY + c.height - c.border};
  g.leftMargin = (c.target == TrendTarget::kPrint ? 6 : 5) * c.charWidth;
  g.rightMargin = c.charWidth / 2;
  g.topMargin = 4 * c.charHeight / 3;
  g.bottomMargin = c.charHeight;
  g.xL = g.plotRect.left + g.leftMargin;
  g.xR = g.plotRect.right - g.rightMargin;
  g.W = g.xR - g.xL + 1;
  g.yT = g.plotRect.top + g.topMargin;
  // With several panels this is the height of one of them, and yB is the bottom of the first. The
  // max keeps a zero panel count from dividing by zero.
  g.H = (g.plotRect.bottom - g.bottomMargin - g.yT + 1) / std::max(panelCount, 1);
  g.yB = g.yT + g.H - 1;
  // H counts pixel rows, while Hv is the distance from the first row to the last. The value axis
  // uses Hv so that its top division falls exactly on yT.
  g.Hv = g.yB - g.yT;
  return g;
}

// The view start maps to xL and the view end to xL + W, one pixel past xR. The product is formed
// in 64 bits before the division to keep precision: with W = 557 and a 600 s view from 0, 300 s
// gives 278.
int32_t TimeToX(const TrendGeometry& g, const TrendView& v, int64_t seconds) {
  if (v.viewSeconds <= 0) return g.xL;
  return Clamp32(g.xL + (seconds - v.viewStartSeconds) * g.W / v.viewSeconds);
}

// Epoch times are cut to tenths of a second: with a 250 ms unit, epoch 3 starts at 750 ms and
// counts as 7 tenths. For a positive unit x does not decrease as the epoch grows, which lets the
// epoch loops stop at the right edge.
int32_t EpochToX(const TrendGeometry& g, const TrendView& v, int32_t analysisUnitMs, int64_t epoch) {
  if (v.viewSeconds <= 0) return g.xL;
  const int64_t tenths = epoch * analysisUnitMs / 100;
  return Clamp32(g.xL + (tenths - int64_t(v.viewStartSeconds) * 10) * g.W / (int64_t(v.viewSeconds) * 10));
}

// Relative display switches the log scale off. The logA switch counts only for the amplitude
// analysis type, the logP switch for any type. Curves, axis and feature lines all ask here, so
// they agree on the scale.
bool TrendItemLog(const PluginState& s, int trace, int item) {
  const TrendItemRow* info = TrendItemOf(item);
  if (!info || !TraceOk(trace)) return false;
  const TraceCondition& c = s.traces[trace].cond;
  if (c.relativeSw) return false;
  if (info->logA && s.cond.logScaleASw && c.analysisType == kTypeAmp) return true;
  return info->logP && s.cond.logScalePSw;
}

// The checks run in order of precedence: relative, then log, then the item's axis kind. With
// allowRelative false a relative trace gets the linear scale of its item, because TrendItemLog
// refuses relative traces as well.
TrendScale SeriesScale(const PluginState& s, const TrendView& v, int trace, int item, bool allowRelative) {
  TrendScale sc;
  const TrendItemRow* info = TrendItemOf(item);
  if (!info || !TraceOk(trace)) return sc;  // range 0: nothing is drawn
  const TraceCondition& c = s.traces[trace].cond;
  const double mx = v.maxScale[item], mn = v.minScale[item];
  if (allowRelative && c.relativeSw) {
    sc.relative = true;
    // The reference is stored in hundredths, so 4000 means 40.0. Zero is replaced by a tiny value
    // because RawOffset divides by it.
    sc.reference = c.referenceX100 != 0 ? c.referenceX100 * 0.01 : 0.00001;
    if (info->axis == TrendAxis::kSymmetric) {
      sc.lo = -double(c.maxRefScale);
      sc.range = 2.0 * c.maxRefScale;
    } else {
      sc.lo = c.minRefScale;
      sc.range = double(c.maxRefScale) - c.minRefScale;
    }
  } else if (TrendItemLog(s, trace, item)) {
    // The minimum setting is not used on a log scale. A maximum of 1000 gives range 3, so a value
    // of 100 sits two thirds up. A maximum of 1 or less leaves no positive range and nothing is
    // drawn.
    sc.log = true;
    sc.lo = 0;
    sc.range = mx > 0 ? std::log10(mx) : 0.0;
  } else if (info->axis == TrendAxis::kSymmetric) {
    // Only the maximum counts here; zero lies in the middle.
    sc.lo = -mx;
    sc.range = 2.0 * mx;
  } else if (info->axis == TrendAxis::kThousandths) {
    // The limits are stored in thousandths of the plotted unit: 500 and 1500 give a scale from 0.5
    // to 1.5.
    sc.lo = mn * 0.001;
    sc.range = (mx - mn) * 0.001;
  } else {
    sc.lo = mn;
    sc.range = mx - mn;
  }
  return sc;
}

// Values at or above the plot top are held at yT + 1, just inside the frame. There is no matching
// limit at the bottom: a value below sc.lo gives a y below yB.
std::optional<int32_t> ValueToY(const TrendGeometry& g, const TrendScale& sc, double value) {
  const std::optional<int32_t> y = RawY(g, sc, value);
  if (!y) return std::nullopt;
  return *y <= g.yT ? g.yT + 1 : *y;
}

std::vector<TimeTick> ComputeTimeTicks(const PluginState& s, const TrendView& v, const TrendGeometry& g,
                                       TrendTarget target) {
  std::vector<TimeTick> ticks;
  const int64_t view = v.viewSeconds;
  if (view <= 0) return ticks;
  const bool clock = s.timeScaleMode != 0;
  // Two counters run side by side: t is the time in the view and gives the position, c is the time
  // the label shows. They differ when the time of day at the start is added below.
  int64_t c0 = v.viewStartSeconds;
  if (clock && s.elapsedTimeMode == 0)
    c0 += int64_t(s.startDateTime[3]) * 3600 + int64_t(s.startDateTime[4]) * 60 + s.startDateTime[5];
  const int64_t step = view <= 600 ? 10 : 30;
  // Ticks fall where the clock is a multiple of this period (step divides it).
  const int64_t period = view <= 300 ? 60 : view <= 600 ? 120 : view <= 1800 ? 600 : view <= 7200 ? 900
                         : view <= 86400 ? 3600 : 7200;
  // Both counters are rounded down to the step and then always advance together, so their
  // difference stays fixed. A start time that is no multiple of the step is thereby rounded down
  // to one.
  const int64_t start = FloorTo(v.viewStartSeconds, step);
  int64_t c = FloorTo(c0, step);
  int64_t t = start;
  if (t < 1) {  // times before 1 are never labelled
    // The smallest number of steps that brings t to at least 1: t = -30 with step 10 needs (31 +
    // 9) / 10 = 4 steps and becomes 10. The clock moves by the same amount.
    const int64_t k = (1 - t + step - 1) / step;
    t += k * step;
    c += k * step;
  }
  // The loop visits the ticks, not every step of the view: its cost follows what is drawn.
  for (; t < start + view; t += step, c += step) {
    if (c >= 0 && c % period != 0) {
      // Example: start at 09:58:20 with a 600 s clock view from 0. After the shift above t = 10
      // and c = 35910; with period 120 the remainder is 30, so both move on by 90 to t = 100 and c
      // = 36000, which is labelled 10:00.
      const int64_t skip = period - c % period;
      t += skip;
      c += skip;
      // The jump can pass the end of the view, after the loop condition was already tested.
      if (t >= start + view) break;
    }
    const int64_t hour = c / 3600, minute = (c % 3600) / 60, second = c % 60, secondOfHour = c % 3600;
    bool tick;
    // For a c of zero or more the jump has already put it on a multiple of the period, which
    // satisfies these tests. The limits must stay in step with those of period, or ticks would be
    // lost.
    if (view <= 300) tick = second < 10;
    else if (view <= 600) tick = minute % 2 == 0 && second < 10;
    else if (view <= 1800) tick = minute % 10 == 0 && second < 30;
    else if (view <= 7200) tick = minute % 15 == 0 && second < 30;
    else if (view <= 86400) tick = minute == 0 && secondOfHour < 30;
    else tick = minute == 0 && secondOfHour < 30 && hour % 2 == 0;
    if (!tick || t < 1) continue;
    // Only mode 0 wraps at midnight: hour 25 is shown as 1 there and as 25 in the other modes.
    const int64_t shownHour = s.elapsedTimeMode == 0 ? hour % 24 : hour;
    std::string label;
    if (view <= 300 && !clock && target == TrendTarget::kPrint) label = Printf("%llim", c / 60);
    else if (view <= 1800) label = clock ? Printf2("%2lli:%02lli", shownHour, minute) : Printf("%llim", minute);
    else if (view <= 7200) label = Printf2("%2lli:%02lli", shownHour, minute);
    else label = Printf("%2llih", shownHour);
    ticks.push_back({t, TimeToX(g, v, t), std::move(label)});
  }
  return ticks;
}

std::vector<ValueTick> ComputeValueAxis(const PluginState& s, const TrendView& v, int trace,
                                        const TrendGeometry& g, TrendTarget target) {
  std::vector<ValueTick> out;
  const int item = v.trendItem;
  const TrendItemRow* info = TrendItemOf(item);
  // A zero division count has to leave here, since the labels below divide by it.
  if (!info || info->axis == TrendAxis::kNone || !TraceOk(trace) || v.valueDivisions == 0) return out;
  const TraceCondition& c = s.traces[trace].cond;
  if (TrendItemLog(s, trace, item)) {
    // The bottom line is labelled 0 because values of zero and below are drawn there, together
    // with the value 1, whose logarithm is 0.
    if (g.yB >= g.yT) out.push_back({g.yB, false, "0"});
    const double top = v.maxScale[item] > 0 ? std::log10(double(v.maxScale[item])) : 0.0;
    if (!(top > 0)) return out;
    static constexpr int kValues[] = {2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000};
    for (int value : kValues) {
      // With a maximum of 1000, Hv = 272 and yB = 288, the value 100 gives 2 * 272 / 3 = 181 and y
      // = 107. Values above the maximum end up above yT and are dropped by the tests below.
      const int32_t y = g.yB - int32_t(std::trunc(std::clamp(std::log10(double(value)) * g.Hv / top,
                                                             -kFarPixels, kFarPixels)));
      // The row at yB gets no grid line because the frame runs there. Only powers of ten carry a
      // label.
      const bool grid = g.yT <= y && y < g.yB;
      const bool labelled = (value == 10 || value == 100 || value == 1000 || value == 10000) && y >= g.yT;
      if (grid || labelled) out.push_back({y, grid, labelled ? Printf("%lli", int64_t(value)) : std::string()});
    }
    return out;
  }
  const int64_t d = v.valueDivisions;
  // Runs from 0 to d inclusive: d + 1 labels but d - 1 grid lines, as the outermost two fall on
  // the frame. With Hv = 272, yB = 288 and d = 4 the rows are 288, 220, 152, 84 and 16.
  for (int64_t m = 0; m <= d; ++m) {
    ValueTick t;
    t.y = Clamp32(g.yB - (m * g.Hv) / d);
    t.grid = m > 0 && m < d;
    if (c.relativeSw) {
      if (info->axis == TrendAxis::kSymmetric) {
        const int64_t mx = c.maxRefScale;
        // A maximum of 200 with four divisions gives -200, -100, 0, 100 and 200. Integer division
        // cuts uneven steps to whole numbers.
        t.label = Printf("%lli", (2 * m * mx) / d - mx) + "%";
      } else {
        t.label = Printf("%lli", c.minRefScale + m * (int64_t(c.maxRefScale) - c.minRefScale) / d) + "%";
      }
    } else {
      const int64_t mx = v.maxScale[item], mn = v.minScale[item];
      if (info->axis == TrendAxis::kSymmetric) t.label = Printf("%lli", (2 * m * mx) / d - mx);
      else if (info->axis == TrendAxis::kRange) t.label = Printf("%lli", mn + m * (mx - mn) / d);
      else {
        const bool tenths = target == TrendTarget::kPrint && (item == 23 || item == 24);
        // The division is done in whole thousandths before the conversion: 500 to 1500 in four
        // steps gives 0.50, 0.75, 1.00, 1.25 and 1.50.
        t.label = Printf(tenths ? "%2.1f" : "%2.2f", double(mn + m * (mx - mn) / d) / 1000.0);
      }
    }
    out.push_back(std::move(t));
  }
  return out;
}

std::vector<int32_t> ComputeRejectTicks(const PluginState& s, const TrendView& v, int trace,
                                        const TrendGeometry& g) {
  std::vector<int32_t> xs;
  if (!TraceOk(trace) || v.viewSeconds <= 0) return xs;
  for (int32_t j = FirstVisibleEpoch(s, v, g); j < s.analysedEpochEnd; ++j) {
    const EpochRecord* r = StoreRecord(s, j, trace);
    // A missing record ends the scan; no later epoch is looked at.
    if (!r) break;
    const int32_t x = EpochToX(g, v, s.cond.analysisUnitMs, j);
    if (x >= g.xR) break;
    // An epoch without a recording also has a positive-looking mark in this field, so it is
    // excluded by name: it breaks the curve in ComputeSeries instead of getting a tick.
    if (r->rejection > 0 && r->rejection != kRejectedGap && x >= g.xL) xs.push_back(x);
  }
  return xs;
}

// The branches are ordered from special to general, and the first match decides. AddData emits the
// series in the order returned here, and for the pulse item it relies on the position of the
// second one.
std::vector<TrendSeries> ComputeSeries(const PluginState& s, const TrendView& v, int trace,
                                       const TrendGeometry& g, TrendTarget target) {
  std::vector<TrendSeries> out;
  const int item = v.trendItem;
  const TrendItemRow* row = TrendItemOf(item);
  if (!TraceOk(trace) || v.viewSeconds <= 0 || !row || row->axis == TrendAxis::kNone) return out;
  const TraceCondition& c = s.traces[trace].cond;
  const uint16_t type = c.analysisType;
  if (type == kTypeOff) return out;

  // One pass over the analysed epochs; value(r) gives the value or nullopt for no point.
  auto series = [&](uint32_t colour, int slot, int band, const TrendScale& sc, auto value) {
    TrendSeries ts;
    ts.colour = colour;
    ts.slot = slot;
    ts.band = band;
    // An empty series is still returned, so the positions of the others do not shift.
    if (!(sc.range > 0)) return ts;
    bool gap = false;
    for (int32_t j = FirstVisibleEpoch(s, v, g); j < s.analysedEpochEnd; ++j) {
      const EpochRecord* r = StoreRecord(s, j, trace);
      if (!r) break;
      const int32_t x = EpochToX(g, v, s.cond.analysisUnitMs, j);
      if (x >= g.xR) break;  // x grows with the epoch
      if (x < g.xL) continue;
      if (r->rejection == kRejectedGap) {  // no recording here: the line breaks
        // Only remembered here and turned into a break at the next valid point. Several gaps in a
        // row therefore make one break, and a gap before the first point makes none.
        gap = true;
        continue;
      }
      const std::optional<double> val = value(*r);
      // An epoch without a usable value does not break the line; the points on either side are
      // joined.
      if (!val) continue;
      const std::optional<int32_t> y = ValueToY(g, sc, *val);
      if (!y) continue;
      // Holds the index of the first point after the gap: with five points before it the entry is
      // 5.
      if (gap && !ts.points.empty()) ts.pieceStarts.push_back(ts.points.size());
      gap = false;
      ts.points.push_back({x, *y});
    }
    return ts;
  };
  // The slot is captured by value because the returned function outlives this call's parameter.
  auto slotValue = [](int slot) {
    return [slot](const EpochRecord& r) -> std::optional<double> { return r.Slot(slot); };
  };
  // Also drops NaN, since the comparison is negated.
  auto positiveSlot = [](int slot) {
    return [slot](const EpochRecord& r) -> std::optional<double> {
      const double x = r.Slot(slot);
      if (!(x > 0)) return std::nullopt;
      return x;
    };
  };

  const bool print = target == TrendTarget::kPrint;
  // Must be tested before the analysis type: in print these two items use slot 8 or 10 whatever
  // the type is.
  if (print && (item == 0 || item == 5)) {
    const int slot = item == 0 ? 8 : 10;
    out.push_back(series(v.colours[1], slot, -1, SeriesScale(s, v, trace, item, true), slotValue(slot)));
  } else if (item == 0 && type == kTypeHr) {
    out.push_back(series(v.colours[1], 13, -1, SeriesScale(s, v, trace, 0, false), slotValue(13)));
  } else if (item == 5 && type == kTypePulseEx) {
    const TrendScale sc = SeriesScale(s, v, trace, 5, false);
    // Slot 14 comes first so that AddData can put the pulse marks between the two curves.
    out.push_back(series(v.colours[2], 14, -1, sc, slotValue(14)));
    out.push_back(series(v.colours[1], 13, -1, sc, slotValue(13)));
  } else if (row->sub == ItemSub::kFreqBand || row->sub == ItemSub::kCdmBand) {
    const std::vector<BandView> bands = BandsOf(s, item);
    const TrendScale sc = SeriesScale(s, v, trace, item, true);
    const bool root = row->rule == ItemValueRule::kBandRoot && s.cond.trendPowerMode != 0;
    // Runs backwards so that the lowest band is appended last and lies over the higher ones.
    for (int b = int(bands.size()) - 1; b >= 0; --b) {
      const BandView& bv = bands[size_t(b)];
      const std::optional<uint32_t> colour = BandSeriesColour(v, bv.colour);
      if (!bv.enable || !bv.show || !colour) continue;
      const int slot = kFreqBand1 + b;
      if (row->rule == ItemValueRule::kBandShare) {
        const int totalSlot = row->b;
        out.push_back(series(*colour, slot, b, sc, [slot, totalSlot](const EpochRecord& r) -> std::optional<double> {
          // Share of the total in percent: 20 out of 80 gives 25. A total that is zero, negative
          // or NaN gives no point.
          const double total = r.Slot(totalSlot);
          if (!(total > 0)) return std::nullopt;
          return double(r.Slot(slot)) * 100.0 / total;
        }));
      } else if (root) {
        out.push_back(series(*colour, slot, b, sc, [slot](const EpochRecord& r) -> std::optional<double> {
          const double p = r.Slot(slot);
          if (!(p >= 0)) return std::nullopt;
          return std::sqrt(p);
        }));
      } else {
        out.push_back(series(*colour, slot, b, sc, slotValue(slot)));
      }
    }
  } else if (row->sub == ItemSub::kMeanEdge) {
    const TrendScale sc = SeriesScale(s, v, trace, item, true);
    out.push_back(series(v.colours[8], row->a, -1, sc, positiveSlot(row->a)));
    out.push_back(series(v.colours[9], row->b, -1, sc, positiveSlot(row->b)));
  } else if (row->sub == ItemSub::kLfHf) {
    const TrendScale sc = SeriesScale(s, v, trace, item, true);
    out.push_back(series(v.colours[8], row->a, -1, sc, slotValue(row->a)));
    out.push_back(series(v.colours[9], row->b, -1, sc, slotValue(row->b)));
  } else if (row->seriesSlot < 0 && row->rule == ItemValueRule::kSlot) {
    // A ratio without a series slot of its own (LF/HF): its value slot in palette colour 8.
    out.push_back(series(v.colours[8], row->a, -1, SeriesScale(s, v, trace, item, true), slotValue(row->a)));
  } else {
    const int slot = TrendItemSlot(item, type);
    // A slot of zero or less means that the item has no curve for this analysis type.
    if (slot > 0) out.push_back(series(v.colours[1], slot, -1, SeriesScale(s, v, trace, item, true), slotValue(slot)));
  }
  return out;
}

// Neighbouring runs share one point so that the line stays joined. Ten points with a maximum of 4
// give (0, 4), (3, 4) and (6, 4), each as first index and count.
std::vector<std::pair<size_t, size_t>> PolylineRuns(size_t count, size_t maxRun) {
  std::vector<std::pair<size_t, size_t>> runs;
  if (count == 0) return runs;
  // With a run length of 1 the loop would advance by n - 1 = 0 and not end.
  maxRun = std::max<size_t>(maxRun, 2);
  if (count <= maxRun) {
    runs.emplace_back(0, count);
    return runs;
  }
  for (size_t first = 0; first + 1 < count;) {
    const size_t n = std::min(maxRun, count - first);
    runs.emplace_back(first, n);
    first += n - 1;
  }
  return runs;
}

namespace {

void AddBackground(TrendPicture& p, const PluginState& s, const TrendView& v, int trace, const TrendCanvas& canvas) {
  const TrendGeometry& g = p.geometry;
  const TraceCondition& c = s.traces[trace].cond;
  const int item = v.trendItem;
  const TrendItemRow* info = TrendItemOf(item);
  const int32_t cw = g.charWidth, ch = g.charHeight;
  auto& ops = p.background;

  if (canvas.target == TrendTarget::kScreen)
    ops.push_back(Fill(TrendRole::kWhiteFill, kTrendWhite, g.plotRect.left, g.plotRect.top, g.plotRect.right,
                       g.plotRect.bottom));
  ops.push_back(Fill(TrendRole::kPlotFill, v.colours[0], g.xL, g.yT, g.xR, g.yB));
  ops.push_back(Poly(TrendRole::kFrame, v.colours[3],
                     {{g.xL, g.yT}, {g.xL, g.yB}, {g.xR, g.yB}, {g.xR, g.yT}, {g.xL, g.yT}}));

  // A trace that is switched off still gets the plot area, frame and time grid, but no title,
  // value axis, legend or marks.
  const bool on = c.analysisType != kTypeOff;
  if (on) {
    std::string title = Text(c.title, sizeof c.title) + " " + Text(c.channelLabel, sizeof c.channelLabel) + " ";
    if (item == 9 && s.cond.trendPowerMode) title += "[sqrt(Power)] ";
    else title += info ? info->label : " ";
    if (c.relativeSw) title += "(Relative) ";
    ops.push_back(Label(TrendRole::kTitle, kTrendBlack, g.plotRect.left + 1, g.plotRect.top, std::move(title)));
  }

  for (TimeTick& t : ComputeTimeTicks(s, v, g, canvas.target)) {
    ops.push_back(Line(TrendRole::kTimeGrid, kTrendGrid, t.x, g.yT + 1, t.x, g.yB));
    ops.push_back(Label(TrendRole::kTimeLabel, kTrendBlack, t.x - cw, g.plotRect.bottom - g.bottomMargin + 1,
                        std::move(t.label)));
  }
  if (!on) return;

  for (ValueTick& t : ComputeValueAxis(s, v, trace, g, canvas.target)) {
    if (t.grid)
      ops.push_back(Line(TrendRole::kValueGrid, kTrendGrid, g.xL + 1, t.y, g.plotRect.right - g.rightMargin - 1, t.y));
    if (!t.label.empty()) {
      // The label ends one pixel left of the plot. Its width has to be measured before the text is
      // moved into the operation.
      const int32_t x = g.xL - CanvasTextWidth(canvas, t.label) - 1;
      ops.push_back(Label(TrendRole::kValueLabel, kTrendBlack, x, t.y - ch / 2, std::move(t.label)));
    }
  }

  // Legend in the top margin.
  const int32_t x0 = g.xL + g.W * 50 / 100;
  const int32_t span = g.plotRect.right - x0;
  auto legend = [&](int32_t x, uint32_t colour, std::string text) {
    ops.push_back(Fill(TrendRole::kLegendSwatch, colour, x, g.plotRect.top + g.topMargin / 3, x + cw / 2,
                       g.plotRect.top + 2 * g.topMargin / 3));
    ops.push_back(Label(TrendRole::kLegendText, kTrendBlack, x + cw, g.plotRect.top + 1, std::move(text)));
  };
  const TrendItemRow* row = TrendItemOf(item);
  const ItemSub sub = row ? row->sub : ItemSub::kNone;
  if (row && row->featureGroup >= 0 && c.analysisType == kTypeAmp && !c.relativeSw) {
    struct Entry { uint16_t flag; uint32_t colour; const char* text; };
    const Entry entries[] = {{2, v.colours[8], "Mean"}, {4, v.colours[11], "Min"}, {8, v.colours[10], "Max"}};
    // Counts only the lines switched on, so they fill the legend's thirds from the left without
    // holes.
    int k = 0;
    for (const Entry& e : entries)
      if (c.featureLineSw & e.flag) legend(x0 + k++ * span / 3, e.colour, e.text);
  } else if (sub == ItemSub::kFreqBand || sub == ItemSub::kCdmBand) {
    const std::vector<BandView> bands = BandsOf(s, item);
    int n = 0;
    // Counted beforehand to share out the width. The division by n below is reached only when at
    // least one band is shown, so n is not zero there.
    for (const BandView& b : bands) n += b.enable && b.show;
    int k = 0;
    for (const BandView& b : bands)
      if (b.enable && b.show) legend(x0 + span * k++ / n, BandLegendColour(v, b.colour), b.label);
  } else if (sub == ItemSub::kMeanEdge) {
    legend(x0, v.colours[8], "Mean");
    legend(x0 + span / 2, v.colours[9], "Edge");
  } else if (sub == ItemSub::kLfHf) {
    legend(x0, v.colours[8], "LF");
    legend(x0 + span / 2, v.colours[9], "HF");
  }

  // Event marks of the run.
  if (s.showEventSw && s.eventMarkCount > 0 && s.baseRate > 0) {
    // The stored count may exceed the array, so the smaller of the two limits the loop.
    const int32_t n = std::min<int32_t>(s.eventMarkCount, int32_t(s.eventMarks.size()));
    for (int32_t i = 0; i < n; ++i) {
      const int64_t t = s.eventMarks[size_t(i)].sampleIndex / s.baseRate;
      if (t < v.viewStartSeconds || t >= int64_t(v.viewStartSeconds) + v.viewSeconds) continue;
      const int32_t x = TimeToX(g, v, t);
      ops.push_back(Line(TrendRole::kEventMark, kTrendGreen, x, g.yT + 1, x,
                         g.plotRect.bottom - g.bottomMargin - 1));
    }
  }

  // Measurement selection: bar and values.
  const TraceRun& r = s.traces[trace].run;
  if (r.selStartSeconds != r.selEndSeconds) {
    // std::clamp needs its lower limit not above the upper one. In a very narrow window xR falls
    // left of xL, hence the max.
    const int32_t x1 = std::clamp(TimeToX(g, v, r.selStartSeconds), g.xL, std::max(g.xL, g.xR));
    const int32_t x2 = std::clamp(TimeToX(g, v, r.selEndSeconds), g.xL, std::max(g.xL, g.xR));
    // In print the bar and the values sit a fifth of a line below the plot top.
    const bool print = canvas.target == TrendTarget::kPrint;
    const int32_t barTop = print ? g.yT + ch / 5 : g.yT + 2, barBottom = print ? g.yT + 2 * ch / 5 : g.yT + 5;
    const int32_t rowTop = print ? g.yT + ch / 5 : g.yT + 2;
    // Both ends meet when the selection lies wholly on one side of the view or is narrower than a
    // pixel. The bar is then left out, but the values are still listed.
    if (x1 != x2) ops.push_back(Fill(TrendRole::kSelectionBar, kTrendRed, x1, barTop, x2, barBottom));
    std::vector<std::string> rows;
    if (sub == ItemSub::kFreqBand) {
      const bool share = row->rule == ItemValueRule::kBandShare;
      for (int b = 0; b < kMaxFreqBands; ++b)
        if (s.freqBands[b].enable && s.freqBands[b].show)
          rows.push_back(Printf(share ? "%3.2f  " : "%6.1f  ", double(r.selBandMean[b])));
    } else if (sub == ItemSub::kMeanEdge) {
      rows.push_back(Printf("M %4.2f  ", double(r.selMean)));
      rows.push_back(Printf("E %4.2f  ", double(r.selMean2)));
    } else if (c.relativeSw) {
      // The same replacement for a zero reference as in SeriesScale, so the printed percentage
      // agrees with the curve.
      const double ref = c.referenceX100 != 0 ? c.referenceX100 * 0.01 : 0.00001;
      rows.push_back(Printf("%4.1f", double(r.selMean) * 100.0 / ref) + "% ");
    } else {
      rows.push_back(Printf("%5.1f  ", double(r.selMean)));
    }
    for (size_t k = 0; k < rows.size(); ++k) {
      const int32_t x = g.plotRect.right - CanvasTextWidth(canvas, rows[k]) - 2;
      ops.push_back(Label(TrendRole::kSelectionText, kTrendRed, x, rowTop + int32_t(k) * ch, std::move(rows[k])));
    }
  }
}

void AddPulseMarks(TrendPicture& p, const PluginState& s, const TrendView& v, int trace) {
  const TrendGeometry& g = p.geometry;
  const PulseExData& px = s.traces[trace].det.pulseEx;
  const int32_t unit = s.cond.analysisUnitMs;
  const int32_t ch = g.charHeight;
  // The count is limited to the size of the array on both sides before it is used as an index
  // bound.
  const size_t n = size_t(std::clamp<int64_t>(px.dropCount, 0, int64_t(px.drops.size())));
  for (size_t i = 0; i < n; ++i) {
    const PulseDropEvent& d = px.drops[i];
    if (d.status == 0 || d.minEpoch <= 0) continue;
    const int32_t x = EpochToX(g, v, unit, d.minEpoch);
    // Stops at the first drop right of the plot, which requires the drops to be stored in
    // ascending order of minEpoch.
    if (x > g.xR) break;
    if (x < g.xL) continue;
    // These stages get a single grey dotted line; the others get a solid red one with dotted lines
    // at their start and end.
    if (d.stage == 0 || d.stage == 1 || d.stage == 7) {
      p.data.push_back(Line(TrendRole::kPulseMark, kTrendGrey, x, g.yT + ch / 2, x, g.yB - ch / 2, TrendPen::kDot));
      continue;
    }
    p.data.push_back(Line(TrendRole::kPulseMark, kTrendRed, x, g.yT + ch / 2, x, g.yB - ch / 2));
    auto edge = [&](int32_t epoch, uint32_t colour) {
      if (epoch <= 0) return;
      // Each edge is tested against the plot on its own, since a drop inside the view can begin or
      // end outside it.
      const int32_t xe = EpochToX(g, v, unit, epoch);
      if (xe >= g.xL && xe <= g.xR)
        p.data.push_back(Line(TrendRole::kPulseMark, colour, xe, g.yT + ch, xe, g.yB - ch, TrendPen::kDot));
    };
    edge(d.startEpoch, kTrendCyan);
    edge(d.endEpoch, kTrendMagenta);
  }
}

void AddEventWindows(TrendPicture& p, const PluginState& s, const TrendView& v, const TrendOverlays& o) {
  const TrendGeometry& g = p.geometry;
  if (s.baseRate <= 0) return;
  const int64_t tenthsAcross = int64_t(v.viewSeconds) * 10;
  // Takes tenths of a second from the view start. The divisor is positive because
  // ComputeTrendPicture returns early for an empty view.
  auto X = [&](int64_t u) { return Clamp32(g.xL + u * g.W / tenthsAcross); };
  std::vector<TrendEventWindow> windows(o.eventWindows.begin(), o.eventWindows.end());
  for (int k = 0; k < std::clamp(s.eventTrace.eventTraceCount, 0, kMaxEventTraceEntries); ++k) {
    const EventTraceEntry& t = s.eventTrace.eventTraces[k];
    windows.push_back({t.area, t.delay, t.count, t.startSample});
  }
  for (const TrendEventWindow& e : windows) {
    const int32_t count = std::clamp(e.count, 0, 5);
    for (int32_t k = 0; k < count; ++k) {
      // Repetitions follow each other at intervals of area, in tenths of a second. With
      // startSample 5000 at base rate 500, area 30, delay 5 and a view from 0, k = 1 gives w = 30
      // + 100 = 130 and a bar from 135 to 165.
      const int64_t w = int64_t(k) * e.area + int64_t(e.startSample) * 10 / s.baseRate -
                        int64_t(v.viewStartSeconds) * 10;
      const int32_t x0 = X(w), x1 = X(w + e.delay), x2 = X(w + e.delay + e.area);
      if (x1 < x2) p.data.push_back(Fill(TrendRole::kEventWindow, kTrendGreen, x1, g.yB - 4, x2, g.yB - 1));
      p.data.push_back(Line(TrendRole::kEventWindowLine, kTrendMagenta, x0, g.yT + 1, x0, g.yB - 1));
    }
  }
}

void AddFeatureLines(TrendPicture& p, const PluginState& s, const TrendView& v, int trace) {
  const TrendGeometry& g = p.geometry;
  const TraceCondition& c = s.traces[trace].cond;
  const int item = v.trendItem;
  if (c.relativeSw || c.analysisType != kTypeAmp || v.featureBuffer.empty()) return;
  const TrendItemRow* row = TrendItemOf(item);
  if (!row || row->featureGroup < 0) return;
  const int group = row->featureGroup;
  // A separate scale is built here. It has no relative case because relative traces have already
  // returned.
  TrendScale sc;
  const double mx = v.maxScale[item];
  if (row->logA && TrendItemLog(s, trace, item)) {
    sc.log = true;
    sc.range = mx > 0 ? std::log10(mx) : 0.0;
  } else if (row->axis == TrendAxis::kSymmetric) {
    sc.lo = -mx;
    sc.range = 2 * mx;
  } else {
    sc.range = mx;
  }
  const size_t n = size_t(std::clamp<int64_t>(v.featureCount, 0, int64_t(v.featureBuffer.size())));
  std::vector<TrendPoint> mean, lo, hi;
  for (size_t i = 0; i < n; ++i) {
    const FeatureRecord& f = v.featureBuffer[i];
    // The first record may lie at time 0 or before; later ones need at least one second.
    if (i != 0 && f.seconds < 1) continue;
    const int32_t x = TimeToX(g, v, f.seconds);
    if (x < g.xL || x >= g.xR) continue;
    const float* st = f.group[group];
    // Without a positive standard deviation the record gives no mean point. Minimum and maximum
    // are tested independently of it.
    if ((c.featureLineSw & 2) && st[kStatSd] > 0) {
      const std::optional<int32_t> y = ValueToY(g, sc, st[kStatMean]);
      if (y) {
        mean.push_back({x, *y});
        if (c.featureLineSw & 0x80) {
          // Measured without the top clip: where the mean was held at yT + 1, using y would
          // shorten the bar. The length is then laid around the clipped mean, at least one pixel
          // each way.
          const std::optional<int32_t> y0 = RawY(g, sc, st[kStatMean]);
          const std::optional<int32_t> y1 = RawY(g, sc, double(st[kStatMean]) + st[kStatSd]);
          if (y0 && y1) {
            const int32_t d = std::max(std::abs(*y0 - *y1), 1);
            p.data.push_back(Line(TrendRole::kSdBar, kTrendRed, x, *y - d, x, *y + d + 1));
          }
        }
      }
    }
    if (c.featureLineSw & 4)
      if (const std::optional<int32_t> y = ValueToY(g, sc, st[kStatMin])) lo.push_back({x, *y});
    if (c.featureLineSw & 8)
      if (const std::optional<int32_t> y = ValueToY(g, sc, st[kStatMax])) hi.push_back({x, *y});
  }
  // Added after the loop, so the three lines lie over all deviation bars.
  if (!mean.empty()) p.data.push_back(Poly(TrendRole::kFeatureLine, v.colours[8], std::move(mean)));
  if (!lo.empty()) p.data.push_back(Poly(TrendRole::kFeatureLine, v.colours[11], std::move(lo)));
  if (!hi.empty()) p.data.push_back(Poly(TrendRole::kFeatureLine, v.colours[10], std::move(hi)));
}

void AddData(TrendPicture& p, const PluginState& s, const TrendView& v, int trace, const TrendCanvas& canvas,
             const TrendOverlays& o) {
  const TrendGeometry& g = p.geometry;
  const TraceCondition& c = s.traces[trace].cond;
  if (c.analysisType == kTypeOff) return;
  const bool data = HasData(s);
  // On screen the data layer needs an analysed epoch; a metafile still gets the overlays.
  if (canvas.target == TrendTarget::kScreen && !data) return;
  AddEventWindows(p, s, v, o);
  // For the amplitude type bit 1 of featureLineSw switches the per-epoch curve and the reject
  // ticks: 7 shows them, 6 leaves only the feature lines. Other types ignore the bit.
  const bool perEpoch = !(c.analysisType == kTypeAmp && !(c.featureLineSw & 1));
  if (perEpoch && data) {
    for (int32_t x : ComputeRejectTicks(s, v, trace, g))
      p.data.push_back(Fill(TrendRole::kRejectTick, kTrendBlue, x, g.yT - 3, x + 1, g.yT));
    const std::vector<TrendSeries> series = ComputeSeries(s, v, trace, g, canvas.target);
    const bool pulseEx =
        v.trendItem == 5 && c.analysisType == kTypePulseEx && canvas.target != TrendTarget::kPrint;
    for (size_t i = 0; i < series.size(); ++i) {
      // Reached before the second curve is added, so the marks lie over the first curve and under
      // the second.
      if (pulseEx && i == 1 && o.showPulseDetectMark) AddPulseMarks(p, s, v, trace);
      const std::vector<TrendPoint>& pts = series[i].points;
      std::vector<size_t> cuts = series[i].pieceStarts;
      // The end of the points closes the last piece: starts {5} with nine points give [0, 5) and
      // [5, 9).
      cuts.push_back(pts.size());
      size_t from = 0;
      for (size_t to : cuts) {
        // A piece of a single point cannot form a line and is skipped.
        if (to - from >= 2)
          p.data.push_back(Poly(TrendRole::kSeries, series[i].colour,
                                std::vector<TrendPoint>(pts.begin() + long(from), pts.begin() + long(to))));
        from = to;
      }
    }
  }
  AddFeatureLines(p, s, v, trace);
}

}  // namespace

// A cursor outside the plot gives nullopt rather than being held at the edge.
std::optional<int32_t> CursorLineX(const TrendGeometry& g, const TrendView& v) {
  if (v.viewSeconds <= 0) return std::nullopt;
  const int32_t x = TimeToX(g, v, v.cursorSeconds);
  if (x < g.xL || x > g.xR) return std::nullopt;
  return x;
}

TrendPicture ComputeTrendPicture(const PluginState& s, const TrendView& v, int trace, const TrendCanvas& canvas,
                                 const TrendOverlays& overlays) {
  TrendPicture p;
  // The geometry is filled in even when the picture stays invalid, so a caller can still read the
  // layout.
  p.geometry = ComputeTrendGeometry(canvas, v.panelCount);
  if (!TraceOk(trace) || v.viewSeconds <= 0) return p;
  p.valid = true;
  AddBackground(p, s, v, trace, canvas);
  AddData(p, s, v, trace, canvas, overlays);
  const TrendGeometry& g = p.geometry;
  const std::optional<int32_t> x = CursorLineX(g, v);
  if (x && canvas.target != TrendTarget::kPrint) {
    // The cursor line is kept out of both lists, which lets it be redrawn without rebuilding the
    // picture. Print gets none.
    p.cursorVisible = true;
    p.cursorX = *x;
    p.cursor = Line(TrendRole::kCursor, canvas.target == TrendTarget::kMetafile ? kTrendBlack : v.colours[6], *x,
                    g.yT + 1, *x, g.plotRect.bottom - g.bottomMargin - 1);
  }
  return p;
}

}  // namespace vexa
