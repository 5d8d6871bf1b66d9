// Trend painting into a memory DC: the pixels of the series, background, grid, cursor and reject
// ticks against the computed picture; one full picture is saved as a BMP beside the test program.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/analysis/trend_store.h"
#include "engine/model/plugin_state.h"
#include "engine/view/trend_view.h"
#include "pixels.h"
#include "trend/trend_paint.h"

namespace {

using namespace vexa;

constexpr uint32_t kSentinel = 0x563412;  // COLORREF nothing of the picture uses: the Dib's fill

using vexatest::Dib;
using vexatest::ExeFolder;

// One amplitude trace over an hour at 5-s epochs, 600 s analysed: a sine of the Abs Mean.
std::unique_ptr<PluginState> MakeState(uint16_t type = kTypeAmp) {
  auto s = std::make_unique<PluginState>();
  s->baseRate = 100;
  s->pageSeconds = 30;
  s->recordSeconds = 3600;
  s->recordSamples = 3600 * 100;
  s->cond.analysisUnitMs = 5000;
  s->recordingOpen = 1;
  s->traceCount() = 1;
  TraceCondition& c = s->traces[0].cond;
  c.analysisType = type;
  c.trendItem = 1;
  std::strcpy(c.title, "AMP");
  std::strcpy(c.channelLabel, "EEG C3");
  AllocateTrendStore(*s);
  for (int e = 0; e < 120; ++e) {
    EpochRecord& r = *StoreRecord(*s, e, 0);
    r.Slot(9) = float(50 + 40 * std::sin(2 * M_PI * e / 40.0));
    r.Slot(8) = float(30 * std::sin(2 * M_PI * e / 60.0));
    r.rejection = (e == 17 || e == 18 || e == 90) ? kRejectedPP : kAccepted;
  }
  s->analysedEpochEnd = 120;
  s->analysedSeconds = 600;
  s->resultsPresent = 1;
  return s;
}

TrendView MakeView(PluginState& s) {
  TrendView v;
  v.stateHandle = &s;
  v.trendItem = 1;
  v.viewSeconds = 600;
  v.cursorSeconds = 450;
  v.font = GetStockObject(DEFAULT_GUI_FONT);
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, static_cast<HFONT>(v.font));
  TEXTMETRICA tm = {};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  v.charWidth = tm.tmAveCharWidth;
  v.charHeight = tm.tmHeight;
  return v;
}

const TrendOp* FirstOf(const std::vector<TrendOp>& ops, TrendRole role) {
  for (const TrendOp& op : ops)
    if (op.role == role) return &op;
  return nullptr;
}

double DistanceToPolyline(const std::vector<TrendPoint>& pts, double x, double y) {
  double best = 1e30;
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    const double ax = pts[i].x, ay = pts[i].y, bx = pts[i + 1].x, by = pts[i + 1].y;
    const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((x - ax) * dx + (y - ay) * dy) / len2 : 0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    best = std::min(best, std::hypot(x - (ax + t * dx), y - (ay + t * dy)));
  }
  return best;
}

constexpr int kW = 643, kH = 234;

TEST(TrendPaint, PixelsFollowTheComputedPicture) {
  auto s = MakeState();
  TrendView v = MakeView(*s);
  ASSERT_GT(v.charWidth, 3);
  Dib d(kW + 1, kH + 1);
  PaintTrend(d.dc, kW, kH, *s, v, 0);
  GdiFlush();
  const TrendPicture p = ComputeTrendPicture(*s, v, 0, TrendCanvas{kW, kH, 0, v.charWidth, v.charHeight});
  const TrendGeometry& g = p.geometry;
  const TrendOp* series = FirstOf(p.data, TrendRole::kSeries);
  ASSERT_NE(series, nullptr);
  ASSERT_EQ(series->points.size(), 120u);
  ASSERT_TRUE(p.cursorVisible);

  // Every vertex but the last (a polyline leaves out its end point) is in the series colour.
  for (size_t i = 0; i + 1 < series->points.size(); ++i) {
    const TrendPoint& pt = series->points[i];
    if (pt.x == p.cursorX) continue;
    EXPECT_EQ(d.At(pt.x, pt.y), v.colours[1]) << "vertex " << i << " at " << pt.x << "," << pt.y;
  }
  // Inside the plot: the series colour only along the polyline; elsewhere the cursor line, the
  // grid lines or the plot background.
  std::vector<int32_t> gridRows, gridColumns;
  for (const TrendOp& op : p.background) {
    if (op.role == TrendRole::kValueGrid) gridRows.push_back(op.points[0].y);
    if (op.role == TrendRole::kTimeGrid) gridColumns.push_back(op.points[0].x);
  }
  ASSERT_EQ(gridRows.size(), 3u);
  ASSERT_FALSE(gridColumns.empty());
  auto contains = [](const std::vector<int32_t>& v, int32_t x) { return std::find(v.begin(), v.end(), x) != v.end(); };
  int wrong = 0, seriesPixels = 0, background = 0;
  for (int y = g.yT + 1; y < g.yB; ++y) {
    for (int x = g.xL + 1; x < g.xR; ++x) {
      const uint32_t c = d.At(x, y);
      const bool onLine = DistanceToPolyline(series->points, x, y) <= 1.0;
      uint32_t expected;
      if (c == v.colours[1]) {
        ++seriesPixels;
        if (!onLine && wrong++ < 5) ADD_FAILURE() << "series colour off the line at " << x << "," << y;
        continue;
      }
      if (onLine) continue;  // the line may cover or antialias nothing else here
      if (x == p.cursorX && y <= g.yB - 2) expected = v.colours[6];  // the line ends above yB - 1
      else if (contains(gridColumns, x) || (contains(gridRows, y) && x < g.xR - 1)) expected = kTrendGrid;
      else expected = v.colours[0];
      if (expected == v.colours[0]) ++background;
      if (c != expected && wrong++ < 5) ADD_FAILURE() << std::hex << c << " at " << std::dec << x << "," << y;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GE(seriesPixels, 119);
  EXPECT_GT(background, (g.xR - g.xL) * (g.yB - g.yT) / 2);

  // Frame, reject ticks above the plot, cursor line, white margin.
  EXPECT_EQ(d.At(g.xL, g.yT + 3), v.colours[3]);
  EXPECT_EQ(d.At(g.xR, g.yT + 3), v.colours[3]);
  EXPECT_EQ(d.At((g.xL + g.xR) / 2, g.yB), v.colours[3]);
  const int32_t tick = EpochToX(g, v, 5000, 17);
  EXPECT_EQ(d.At(tick, g.yT - 2), kTrendBlue);
  EXPECT_EQ(d.At(tick + 2, g.yT - 2), kTrendWhite);
  EXPECT_EQ(d.At(p.cursorX, g.yB - 2), v.colours[6]);
  ASSERT_GE(g.rightMargin, 2);
  EXPECT_EQ(d.At(kW - 1, (g.yT + g.yB) / 2), kTrendWhite);
}

TEST(TrendPaint, TitleAndLabelsInTheWindowFontAndTheBorderIsLeftToTheCaller) {
  auto s = MakeState();
  TrendView v = MakeView(*s);
  Dib d(kW + 1, kH + 1);
  PaintTrend(d.dc, kW, kH, *s, v, 0, 1);
  GdiFlush();
  const TrendPicture p = ComputeTrendPicture(*s, v, 0, TrendCanvas{kW, kH, 1, v.charWidth, v.charHeight});
  const TrendGeometry& g = p.geometry;
  // Text pixels: black ink in the title row and beside the value axis.
  auto ink = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += d.At(x, y) == kTrendBlack;
    return n;
  };
  EXPECT_GT(ink(2, 1, 120, g.yT - 4), 20);
  EXPECT_GT(ink(1, g.yT, g.xL - 1, g.yB), 20);
  EXPECT_GT(ink(g.xL, g.yB + 2, g.xR, kH - 1), 20);  // time labels
  // The border ring on the left and top is not painted.
  for (int y = 0; y < kH; y += 7) EXPECT_EQ(d.At(0, y), kSentinel) << y;
  for (int x = 0; x < kW; x += 7) EXPECT_EQ(d.At(x, 0), kSentinel) << x;
  EXPECT_EQ(d.At(1, 1), kTrendWhite);

  // A trace of type OFF: frame and time axis only, no series in the plot.
  s->traces[0].cond.analysisType = kTypeOff;
  Dib off(kW + 1, kH + 1);
  PaintTrend(off.dc, kW, kH, *s, v, 0, 1);
  GdiFlush();
  int seriesPixels = 0;
  for (int y = g.yT; y <= g.yB; ++y)
    for (int x = g.xL; x <= g.xR; ++x) seriesPixels += off.At(x, y) == v.colours[1];
  EXPECT_EQ(seriesPixels, 0);
  int titleInk = 0;
  for (int y = 1; y < g.yT - 4; ++y)
    for (int x = 2; x < 120; ++x) titleInk += off.At(x, y) == kTrendBlack;
  EXPECT_EQ(titleInk, 0);
}

TEST(TrendPaint, PrintFormStaysInsideItsRectangle) {
  auto s = MakeState();
  TrendView v = MakeView(*s);
  v.cursorSeconds = 300;
  Dib d(800, 400);
  SelectObject(d.dc, static_cast<HFONT>(v.font));
  const RECT r{100, 60, 700, 330};
  PrintTrend(d.dc, r, *s, v, 0);
  GdiFlush();
  TrendCanvas canvas{600, 270, 0, 0, 0, TrendTarget::kPrint, 100, 60};
  canvas.charWidth = v.charWidth;
  canvas.charHeight = v.charHeight;
  const TrendPicture p = ComputeTrendPicture(*s, v, 0, canvas);
  const TrendGeometry& g = p.geometry;
  EXPECT_EQ(g.xL, 100 + 6 * v.charWidth);
  int outside = 0, cursor = 0, seriesPixels = 0;
  for (int y = 0; y < d.h; ++y)
    for (int x = 0; x < d.w; ++x) {
      const uint32_t c = d.At(x, y);
      const bool in = x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
      if (!in) outside += c != kSentinel;
      else if (x == TimeToX(g, v, 300) && y > g.yT && y < g.yB) cursor += c == v.colours[6];
      if (in) seriesPixels += c == v.colours[1];
    }
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(cursor, 0);  // no cursor line in print
  EXPECT_GE(seriesPixels, 119);
  // No white fill: the sentinel shows between the rectangle's edge and the plot.
  EXPECT_EQ(d.At(r.left + 1, (g.yT + g.yB) / 2), kSentinel);
  EXPECT_EQ(d.At(g.xL + 2, g.yT + 3), v.colours[0]);
}

TEST(TrendPaint, FullPictureSavedAsBitmap) {
  auto s = MakeState();
  s->timeScaleMode = 1;
  s->startDateTime[3] = 22;
  s->startDateTime[4] = 58;
  s->showEventSw = 1;
  s->eventMarks.assign(2, EventMark{});
  s->eventMarks[0].sampleIndex = 200 * 100;
  s->eventMarks[1].sampleIndex = 420 * 100;
  s->eventMarkCount = 2;
  TraceCondition& c = s->traces[0].cond;
  c.trendItem = 0;
  c.featureLineSw = 1 | 2 | 4 | 8 | 0x80;
  c.featureLineTime = 60;
  TraceRun& r = s->traces[0].run;
  r.selStartSeconds = 300;
  r.selEndSeconds = 360;
  TrendView v = MakeView(*s);
  v.maxScale[0] = 50;
  RefreshTrend(v, 0, 0);  // item, margins, selection means and feature trend as the window does
  ASSERT_EQ(v.trendItem, 0);
  ASSERT_FALSE(v.featureBuffer.empty());

  Dib d(kW + 1, kH + 1);
  PaintTrend(d.dc, kW, kH, *s, v, 0);
  GdiFlush();
  const TrendPicture p = ComputeTrendPicture(*s, v, 0, TrendCanvas{kW, kH, 0, v.charWidth, v.charHeight});
  const TrendOp* mean = nullptr;
  for (const TrendOp& op : p.data)
    if (op.role == TrendRole::kFeatureLine && op.colour == v.colours[8]) mean = &op;
  ASSERT_NE(mean, nullptr);
  ASSERT_GE(mean->points.size(), 3u);
  EXPECT_EQ(d.At(mean->points[1].x, mean->points[1].y), v.colours[8]);
  const TrendOp* bar = FirstOf(p.background, TrendRole::kSelectionBar);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(d.At(bar->rect.left + 1, bar->rect.top + 1), kTrendRed);
  const TrendOp* mark = FirstOf(p.background, TrendRole::kEventMark);
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(d.At(mark->points[0].x, p.geometry.yB - 3), kTrendGreen);
  EXPECT_TRUE(d.SaveBmp(ExeFolder() + "trend_paint.bmp"));
}

}  // namespace
