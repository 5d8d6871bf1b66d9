// Trend picture as data: geometry, time axis ticks and labels, value axes, value mapping,
// series points, reject ticks, overlays, selection and the cursor line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/analysis/trend_store.h"
#include "engine/view/trend_render.h"
#include "tests/engine/analysis_fixture.h"

using namespace vexa;
using namespace vexa::testing;

namespace {

// 643 x 234 with an 8 x 15 font: xL 40, xR 639, W 600, yT 20, yB 219, H 200, Hv 199.
constexpr TrendCanvas kCanvas{643, 234, 0, 8, 15};

// One trace with its store, view and screen geometry. Tests of single steps pass g to the Compute
// functions, while Picture() lets the picture work out its geometry from the same kCanvas, so
// expected pixels are equal either way.
struct Fixture {
  std::unique_ptr<PluginState> s;
  TrendView v;
  TrendGeometry g = ComputeTrendGeometry(kCanvas, 1);

  // The analysed end is not set here, so a test that wants points drawn has to fill records
  // through rec() and then set analysedEpochEnd itself.
  explicit Fixture(uint16_t type = kTypeAmp, int item = 1, int recordSeconds = 3600) {
    s = MakeRecording(100, 30, recordSeconds);
    AddTrace(*s, type, "X", 4, item);
    AllocateTrendStore(*s);
    // The view refers to the state by raw pointer; the fixture owns the state through s and has to
    // outlive the use of v.
    v.stateHandle = s.get();
    v.trendItem = uint16_t(item);
    // With W = 600 this makes one second one pixel, so a 5 s epoch is 5 pixels wide and epoch j
    // sits at x = 40 + 5 j. Many expected values below rest on that.
    v.viewSeconds = 600;
  }
  TraceCondition& cond() { return s->traces[0].cond; }
  // Gives the store's own record for trace 0, unchecked, so e must be within the store that
  // recordSeconds allows for.
  EpochRecord& rec(int e) { return *StoreRecord(*s, e, 0); }
  // Computes a whole new picture on each call; one taken earlier does not follow later changes to
  // the state or the view.
  TrendPicture Picture(const TrendOverlays& o = {}) { return ComputeTrendPicture(*s, v, 0, kCanvas, o); }
};

// Collects from the background layer first and then from the data layer, keeping the drawing order
// within each. The pointers lead into p, so a picture whose ops are read later must be held in a
// variable. The cursor line is a separate member of the picture and is not found here.
std::vector<const TrendOp*> OpsOf(const TrendPicture& p, TrendRole role) {
  std::vector<const TrendOp*> out;
  for (const auto* layer : {&p.background, &p.data})
    for (const TrendOp& op : *layer)
      if (op.role == role) out.push_back(&op);
  return out;
}

// Copies the strings, so unlike OpsOf its result may outlive a temporary picture.
std::vector<std::string> Texts(const TrendPicture& p, TrendRole role) {
  std::vector<std::string> out;
  for (const TrendOp* op : OpsOf(p, role)) out.push_back(op->text);
  return out;
}

// Both edges belong to the plot: W = 639 - 40 + 1 = 600 and H = 219 - 20 + 1 = 200, while Hv is
// one less, the distance between the top and bottom lines. Other tests rely on these numbers.
TEST(TrendRender, GeometryFromClientAndCharacterSize) {
  const TrendGeometry g = ComputeTrendGeometry(kCanvas, 1);
  EXPECT_EQ(g.leftMargin, 40);
  EXPECT_EQ(g.rightMargin, 4);
  EXPECT_EQ(g.topMargin, 20);
  EXPECT_EQ(g.bottomMargin, 15);
  EXPECT_EQ(g.xL, 40);
  EXPECT_EQ(g.xR, 639);
  EXPECT_EQ(g.W, 600);
  EXPECT_EQ(g.yT, 20);
  EXPECT_EQ(g.yB, 219);
  EXPECT_EQ(g.H, 200);
  EXPECT_EQ(g.Hv, 199);
  // A border insets the plot rectangle; two panels halve the plot height.
  const TrendGeometry b = ComputeTrendGeometry(TrendCanvas{645, 236, 1, 8, 15}, 2);
  EXPECT_EQ(b.plotRect.left, 1);
  EXPECT_EQ(b.plotRect.bottom, 235);
  // The border of 1 moves the origin, and the canvas is 2 larger each way, so the plot keeps its
  // 600 pixels. With two panels the height of 200 is halved, and the panel's lower edge is 21 +
  // 100 - 1 = 120.
  EXPECT_EQ(b.xL, 41);
  EXPECT_EQ(b.W, 600);
  EXPECT_EQ(b.yT, 21);
  EXPECT_EQ(b.H, 100);
  EXPECT_EQ(b.yB, 120);
}

// One view setting with the ticks it must give. The list t is complete and compared as a whole,
// while labels may stop early and checks only the ticks it covers.
struct TickCase {
  const char* name;
  // Both in seconds; start is counted from the beginning of the recording.
  int32_t view, start;
  // Go to timeScaleMode and elapsedTimeMode. With both set, the label counts from the recording
  // start and ignores the start clock time.
  uint16_t clock, elapsed;
  int32_t hour, minute, second;
  std::vector<int64_t> t;
  std::vector<std::string> labels;  // of the first ticks
};

// Ticks fall on multiples of the step in recording time, not on round clock times: a start at
// 8:00:05 puts the first at 8:02:05, labelled 8:02. The step grows with the view, one minute up to
// 300 s and two from 301 s. Time 0 and the end of the view get no tick, but a later view start on
// a multiple does, as 3600 shows.
TEST(TrendRender, TimeAxisTicksAndLabels) {
  const std::vector<TickCase> cases = {
      {"300 s, every minute", 300, 0, 0, 0, 0, 0, 0, {60, 120, 180, 240}, {"1m", "2m", "3m", "4m"}},
      {"301 s, every 2 minutes", 301, 0, 0, 0, 0, 0, 0, {120, 240}, {"2m", "4m"}},
      {"clock over midnight", 300, 0, 1, 0, 23, 59, 0, {60, 120, 180, 240}, {" 0:00", " 0:01", " 0:02", " 0:03"}},
      {"clock start off the step", 600, 0, 1, 0, 8, 0, 5, {120, 240, 360, 480}, {" 8:02", " 8:04", " 8:06", " 8:08"}},
      {"30 min view, every 10 minutes", 1800, 1500, 0, 0, 0, 0, 0, {1800, 2400, 3000}, {"30m", "40m", "50m"}},
      {"elapsed time, every 15 minutes", 7200, 3600, 1, 1, 23, 59, 0,
       {3600, 4500, 5400, 6300, 7200, 8100, 9000, 9900}, {" 1:00", " 1:15", " 1:30", " 1:45", " 2:00"}},
      {"clock, 2 h view, hours wrap", 7200, 0, 1, 0, 23, 0, 0,
       {900, 1800, 2700, 3600, 4500, 5400, 6300}, {"23:15", "23:30", "23:45", " 0:00", " 0:15"}},
  };
  for (const TickCase& c : cases) {
    Fixture f;
    f.v.viewSeconds = c.view;
    f.v.viewStartSeconds = c.start;
    f.s->timeScaleMode = c.clock;
    f.s->elapsedTimeMode = c.elapsed;
    f.s->startDateTime[3] = c.hour;
    f.s->startDateTime[4] = c.minute;
    f.s->startDateTime[5] = c.second;
    const std::vector<TimeTick> ticks = ComputeTimeTicks(*f.s, f.v, f.g);
    std::vector<int64_t> t;
    for (const TimeTick& k : ticks) t.push_back(k.t);
    EXPECT_EQ(t, c.t) << c.name;
    // The second bound only prevents reading past the ticks; a missing tick has already failed the
    // comparison of the times above.
    for (size_t i = 0; i < c.labels.size() && i < ticks.size(); ++i) {
      EXPECT_EQ(ticks[i].label, c.labels[i]) << c.name << " tick " << i;
      // Integer division after multiplying, so positions are cut to whole pixels from the view
      // start; dividing first would lose the position inside the plot.
      EXPECT_EQ(ticks[i].x, 40 + (ticks[i].t - c.start) * 600 / c.view) << c.name << " tick " << i;
    }
  }
}

// Three days hold 36 steps of two hours, and leaving out the end of the view gives 35 ticks. Tick
// i is at (i + 1) * 7200 s, so index 11 is hour 24, at x = 40 + 86400 * 600 / 259200 = 240.
TEST(TrendRender, LongViewsLabelHours) {
  Fixture f;
  f.v.viewSeconds = 259200;  // 3 days: every 2 hours
  std::vector<TimeTick> ticks = ComputeTimeTicks(*f.s, f.v, f.g);
  ASSERT_EQ(ticks.size(), 35u);
  EXPECT_EQ(ticks[0].t, 7200);
  EXPECT_EQ(ticks[0].label, " 2h");
  EXPECT_EQ(ticks[11].t, 86400);
  EXPECT_EQ(ticks[11].label, " 0h");  // hour 24 shown modulo 24
  EXPECT_EQ(ticks[11].x, 240);
  f.s->elapsedTimeMode = 1;
  ticks = ComputeTimeTicks(*f.s, f.v, f.g);
  // Index 12 is 13 * 2 = 26 hours; elapsed time keeps counting past a day, whereas the other mode
  // starts again at 0.
  EXPECT_EQ(ticks[12].label, "26h");
  f.v.viewSeconds = 86400;  // one day: every hour
  f.s->elapsedTimeMode = 0;
  ticks = ComputeTimeTicks(*f.s, f.v, f.g);
  ASSERT_EQ(ticks.size(), 23u);
  EXPECT_EQ(ticks[0].label, " 1h");
}

// The first tick, 60 s into a 300 s view, is at 40 + 60 * 600 / 300 = 160. Its grid line starts
// one pixel below the frame's top line, and its label lies one pixel below yB.
TEST(TrendRender, TimeAxisInThePicture) {
  Fixture f;
  f.v.viewSeconds = 300;
  const TrendPicture p = f.Picture();
  const auto grid = OpsOf(p, TrendRole::kTimeGrid);
  const auto labels = OpsOf(p, TrendRole::kTimeLabel);
  ASSERT_EQ(grid.size(), 4u);
  ASSERT_EQ(labels.size(), 4u);
  EXPECT_EQ(grid[0]->colour, kTrendGrid);
  EXPECT_EQ(grid[0]->points, (std::vector<TrendPoint>{{160, 21}, {160, 219}}));
  EXPECT_EQ(labels[0]->points[0], (TrendPoint{152, 220}));  // x - charWidth, below the plot
}

// Limits as stored in the view for one item, with the five labels expected from bottom to top.
struct AxisCase {
  const char* name;
  int item;
  // Raw settings whose meaning depends on the item: lo has no effect on a symmetric axis, and the
  // thousandths items divide both by 1000.
  int32_t lo, hi;
  std::vector<std::string> labels;
};

// Five ticks at the quarters of Hv: 219 minus 0, 49, 99, 149 and 199, after cutting the fractions.
// Values are cut as well when shown as integers, so a 0 to 10 axis reads 2 and 7 at 2.5 and 7.5. A
// symmetric item given 0 and 100 runs from -100 to 100.
TEST(TrendRender, LinearValueAxes) {
  const std::vector<AxisCase> cases = {
      {"Min, symmetric", 3, 0, 100, {"-100", "-50", "0", "50", "100"}},
      {"Resp Rate, range", 12, 10, 30, {"10", "15", "20", "25", "30"}},
      {"Resp Up-Time, thousandths", 23, 500, 4500, {"0.50", "1.50", "2.50", "3.50", "4.50"}},
      {"P-P, integer steps", 2, 0, 10, {"0", "2", "5", "7", "10"}},
  };
  for (const AxisCase& c : cases) {
    // Every case uses an amplitude trace, even for the respiration items, because the layout of
    // the axis follows the item number.
    Fixture f(kTypeAmp, c.item);
    f.v.minScale[c.item] = c.lo;
    f.v.maxScale[c.item] = c.hi;
    const std::vector<ValueTick> ticks = ComputeValueAxis(*f.s, f.v, 0, f.g);
    std::vector<std::string> labels;
    std::vector<int32_t> ys;
    for (const ValueTick& t : ticks) {
      labels.push_back(t.label);
      ys.push_back(t.y);
    }
    EXPECT_EQ(labels, c.labels) << c.name;
    EXPECT_EQ(ys, (std::vector<int32_t>{219, 170, 120, 70, 20})) << c.name;
    ASSERT_EQ(ticks.size(), 5u);
    // The lowest and highest ticks lie on the frame and get a label but no grid line, which leaves
    // three lines in the picture.
    EXPECT_FALSE(ticks[0].grid);
    EXPECT_TRUE(ticks[2].grid);
    EXPECT_FALSE(ticks[4].grid);
  }
  // Labels are right-aligned against the plot, centred on their line.
  Fixture f(kTypeAmp, 3);
  const TrendPicture p = f.Picture();
  const auto labels = OpsOf(p, TrendRole::kValueLabel);
  ASSERT_EQ(labels.size(), 5u);
  EXPECT_EQ(labels[0]->text, "-100");
  // "-100" is four characters of 8 pixels, placed one pixel short of xL, and raised by half the
  // character height, 15 / 2 = 7, to centre it on the line.
  EXPECT_EQ(labels[0]->points[0], (TrendPoint{40 - 4 * 8 - 1, 219 - 7}));
  const auto grid = OpsOf(p, TrendRole::kValueGrid);
  ASSERT_EQ(grid.size(), 3u);
  // The grid line runs from xL + 1 to xR - 1 and so stays off the frame.
  EXPECT_EQ(grid[0]->points, (std::vector<TrendPoint>{{41, 170}, {638, 170}}));
}

// In relative mode the limits come from the trace's reference scale, not from the view. Item 0 is
// symmetric and uses only the maximum, 200. Item 1 runs from 50 to 200 in steps of 37.5, and the
// labels are cut to 87 and 162.
TEST(TrendRender, RelativeValueAxes) {
  Fixture f(kTypeAmp, 0);
  f.cond().relativeSw = 1;
  f.cond().maxRefScale = 200;
  f.cond().minRefScale = 50;
  // Captures by reference and computes the axis on each call, so the second use sees the changed
  // item and log switch.
  auto labels = [&] {
    std::vector<std::string> out;
    for (const ValueTick& t : ComputeValueAxis(*f.s, f.v, 0, f.g)) out.push_back(t.label);
    return out;
  };
  EXPECT_EQ(labels(), (std::vector<std::string>{"-200%", "-100%", "0%", "100%", "200%"}));
  f.v.trendItem = 1;  // range group; relative mode also switches the log axis off
  f.s->cond.logScaleASw = 1;
  EXPECT_EQ(labels(), (std::vector<std::string>{"50%", "87%", "125%", "162%", "200%"}));
}

// A top of 10000 gives four decades of 199 / 4 = 49.75 pixels. Each decade has lines at 2, 5 and
// 10 times its start, which makes 12, and only powers of ten carry a label. The bottom stands for
// value 1 but is labelled "0".
TEST(TrendRender, LogarithmicValueAxes) {
  Fixture f(kTypeFreq, 9);
  f.s->cond.logScalePSw = 1;
  f.v.maxScale[9] = 10000;
  std::vector<std::string> labels;
  std::vector<int32_t> grid;
  for (const ValueTick& t : ComputeValueAxis(*f.s, f.v, 0, f.g)) {
    // Lines without a label come back with an empty string, so a reader of the ticks has to test
    // label and grid separately.
    if (!t.label.empty()) labels.push_back(t.label + "@" + std::to_string(t.y));
    if (t.grid) grid.push_back(t.y);
  }
  // log10(v) * 199 / 4 above yB; 10000 sits on the top edge, 20000 and 50000 are above it.
  EXPECT_EQ(labels, (std::vector<std::string>{"0@219", "10@170", "100@120", "1000@70", "10000@20"}));
  EXPECT_EQ(grid.size(), 12u);
  // log10(2) * 199 / 4 is 14.97, cut to 14.
  EXPECT_EQ(grid.front(), 219 - 14);  // value 2
  EXPECT_EQ(grid.back(), 20);         // value 10000
  // LA applies to amplitude traces only.
  Fixture hr(kTypeHr, 1);
  hr.s->cond.logScaleASw = 1;
  EXPECT_FALSE(TrendItemLog(*hr.s, 0, 1));
  Fixture amp(kTypeAmp, 30);
  amp.s->cond.logScaleASw = 1;
  EXPECT_TRUE(TrendItemLog(*amp.s, 0, 30));
  EXPECT_FALSE(TrendItemLog(*amp.s, 0, 0));
  // A top of 1 or less has no decades: only the "0" label.
  f.v.maxScale[9] = 1;
  const std::vector<ValueTick> flat = ComputeValueAxis(*f.s, f.v, 0, f.g);
  ASSERT_EQ(flat.size(), 1u);
  EXPECT_EQ(flat[0].label, "0");
}

// Points scale by H = 200 while axis ticks use Hv = 199, so 50 on a 0 to 100 scale lands at 119
// although its grid line is at 120. Tests must not take a tick's y as the y of a point.
TEST(TrendRender, ValueMappingAndClipping) {
  Fixture f(kTypeAmp, 1);
  const TrendScale sc = SeriesScale(*f.s, f.v, 0, 1, true);  // 0..100
  EXPECT_EQ(ValueToY(f.g, sc, 0), 219);
  EXPECT_EQ(ValueToY(f.g, sc, 50), 119);
  // 99.7 * 200 / 100 is cut to 199, which gives y 20 and would draw over the frame; from there
  // upwards values are put on 21. Below the scale nothing is held back, so -50 lands at 319.
  EXPECT_EQ(ValueToY(f.g, sc, 99.7), 20 + 1);   // y = yT: replaced by yT + 1
  EXPECT_EQ(ValueToY(f.g, sc, 100), 21);        // y = yT - 1
  EXPECT_EQ(ValueToY(f.g, sc, 1e9), 21);
  EXPECT_EQ(ValueToY(f.g, sc, -50), 319);       // below the scale: not clipped
  EXPECT_EQ(ValueToY(f.g, sc, 0.9), 218);       // truncated toward zero
  // NaN and infinity give no point at all, whereas a finite value such as 1e9 is held at the top.
  // Callers must be ready for the empty optional.
  EXPECT_EQ(ValueToY(f.g, sc, std::numeric_limits<double>::quiet_NaN()), std::nullopt);
  EXPECT_EQ(ValueToY(f.g, sc, std::numeric_limits<double>::infinity()), std::nullopt);
  // Only the direction is checked. Turning such a value straight into a 32-bit integer would be
  // undefined, so it has to be limited before the conversion.
  EXPECT_GT(*ValueToY(f.g, sc, -1e30), 219);     // far below, without overflow

  f.v.minScale[3] = 0;
  f.v.maxScale[3] = 50;
  const TrendScale sym = SeriesScale(*f.s, f.v, 0, 3, true);  // -50..50
  // The range is 100 wide from -50, so 0 is 50 above the bottom, or 100 pixels, and -25 is 25
  // above it, or 50 pixels.
  EXPECT_EQ(ValueToY(f.g, sym, 0), 119);
  EXPECT_EQ(ValueToY(f.g, sym, -25), 169);

  f.v.minScale[23] = 500;
  f.v.maxScale[23] = 4500;
  const TrendScale th = SeriesScale(*f.s, f.v, 0, 23, true);  // 0.5..4.5 s
  // The limits are thousandths but the values are in seconds: (2.5 - 0.5) / 4 * 200 = 100 pixels.
  EXPECT_EQ(ValueToY(f.g, th, 2.5), 119);

  f.s->cond.logScaleASw = 1;
  f.v.maxScale[1] = 10000;
  const TrendScale lg = SeriesScale(*f.s, f.v, 0, 1, true);
  EXPECT_TRUE(lg.log);
  // log10(100) = 2 of 4 decades is half of 200 pixels. Zero and negative values have no logarithm
  // and are put on the bottom line instead of being dropped.
  EXPECT_EQ(ValueToY(f.g, lg, 100), 119);
  EXPECT_EQ(ValueToY(f.g, lg, 0), 219);
  EXPECT_EQ(ValueToY(f.g, lg, -3), 219);

  f.s->cond.logScaleASw = 0;
  f.cond().relativeSw = 1;
  f.cond().referenceX100 = 5000;  // 50.00
  f.cond().minRefScale = 0;
  f.cond().maxRefScale = 200;
  const TrendScale rel = SeriesScale(*f.s, f.v, 0, 1, true);
  // 25 against the reference 50.00 is 50 %, a quarter of the 0 to 200 scale, so 50 pixels up. With
  // a reference of 0 the same value is drawn at the top rather than left out.
  EXPECT_EQ(ValueToY(f.g, rel, 25), 169);  // 50 %
  f.cond().referenceX100 = 0;              // no division by zero
  EXPECT_EQ(ValueToY(f.g, SeriesScale(*f.s, f.v, 0, 1, true), 25), 21);
  // An empty range draws nothing.
  f.cond().relativeSw = 0;
  // Minimum and maximum are now both 0, so there is no range to divide by and the value gives no
  // point.
  f.v.maxScale[1] = 0;
  EXPECT_EQ(ValueToY(f.g, SeriesScale(*f.s, f.v, 0, 1, true), 25), std::nullopt);
}

// Values climb from 0 to 95 in steps of 5 and repeat every 20 epochs, which on a 0 to 100 scale is
// 10 pixels per epoch. 130 epochs are analysed but the view holds 600 / 5 = 120, so the test sees
// the view cut the series.
TEST(TrendRender, SeriesPointsAndRejectTicks) {
  Fixture f(kTypeAmp, 1);
  for (int e = 0; e < 130; ++e) f.rec(e).Slot(9) = float(5 * (e % 20));
  // Rejected epochs 3 and 7 keep their points in the line and only add ticks, at 40 + 15 and 40 +
  // 35.
  f.rec(3).rejection = kRejectedHigh;
  f.rec(7).rejection = kRejectedPP;
  f.s->analysedEpochEnd = 130;
  std::vector<TrendSeries> series = ComputeSeries(*f.s, f.v, 0, f.g);
  ASSERT_EQ(series.size(), 1u);
  EXPECT_EQ(series[0].colour, f.v.colours[1]);
  EXPECT_EQ(series[0].slot, 9);
  // Epoch j at x = 40 + 5 j; epoch 120 would land on xR and is left out.
  ASSERT_EQ(series[0].points.size(), 120u);
  for (int j : {0, 3, 7, 19, 20, 119}) {
    EXPECT_EQ(series[0].points[size_t(j)], (TrendPoint{40 + 5 * j, 219 - 10 * (j % 20)})) << j;
  }
  EXPECT_EQ(series[0].points[19].y, 219 - 190);
  EXPECT_EQ(ComputeRejectTicks(*f.s, f.v, 0, f.g), (std::vector<int32_t>{55, 75}));
  const TrendPicture p = f.Picture();
  const auto ticks = OpsOf(p, TrendRole::kRejectTick);
  ASSERT_EQ(ticks.size(), 2u);
  EXPECT_EQ(ticks[0]->colour, kTrendBlue);
  EXPECT_EQ(ticks[0]->rect.left, 55);
  // The tick is one pixel wide and covers the three rows directly above the plot, so it does not
  // hide any point.
  EXPECT_EQ(ticks[0]->rect.top, 17);
  EXPECT_EQ(ticks[0]->rect.right, 56);
  EXPECT_EQ(ticks[0]->rect.bottom, 20);
  // Scrolled by 30 s: epochs before the view are left out.
  f.v.viewStartSeconds = 30;
  series = ComputeSeries(*f.s, f.v, 0, f.g);
  EXPECT_EQ(series[0].points.front(), (TrendPoint{40, 219 - 60}));
  EXPECT_EQ(ComputeRejectTicks(*f.s, f.v, 0, f.g), (std::vector<int32_t>{45}));
  // Only what was analysed is drawn.
  f.s->analysedEpochEnd = 1;
  f.v.viewStartSeconds = 0;
  f.rec(0).rejection = kRejectedLow;
  const TrendPicture one = f.Picture();
  EXPECT_TRUE(OpsOf(one, TrendRole::kSeries).empty());  // a series needs two points
  EXPECT_EQ(OpsOf(one, TrendRole::kRejectTick).size(), 1u);
  f.s->analysedEpochEnd = 0;
  EXPECT_TRUE(f.Picture().data.empty());
}

// Epochs in a gap of the recording (code 4) are no points and break the line into pieces; they
// get no reject tick, unlike rejected epochs.
TEST(TrendRender, GapEpochsBreakTheSeriesLine) {
  Fixture f(kTypeAmp, 1);
  for (int e = 0; e < 40; ++e) f.rec(e).Slot(9) = 50.0f;
  // Replaces the whole record, code and slots, as a gap holds no values. Epochs 10 to 13 and 20
  // are gaps, leaving 40 - 5 = 35 points.
  for (int e = 10; e < 14; ++e) f.rec(e) = EpochRecord{kRejectedGap, {}};
  f.rec(20) = EpochRecord{kRejectedGap, {}};
  // The contrast case: this epoch is rejected but not a gap, so it stays in the line and gets the
  // only tick.
  f.rec(30).rejection = kRejectedHigh;
  f.s->analysedEpochEnd = 40;
  const std::vector<TrendSeries> series = ComputeSeries(*f.s, f.v, 0, f.g);
  ASSERT_EQ(series.size(), 1u);
  ASSERT_EQ(series[0].points.size(), 35u);
  // Indices into points, not epochs, and the first piece starting at 0 is not listed. Epochs 0 to
  // 9 fill points 0 to 9, epochs 14 to 19 points 10 to 15, and epochs 21 to 39 the last 19 from
  // point 16.
  EXPECT_EQ(series[0].pieceStarts, (std::vector<size_t>{10, 16}));
  EXPECT_EQ(series[0].points[10].x, 40 + 5 * 14);
  EXPECT_EQ(ComputeRejectTicks(*f.s, f.v, 0, f.g), (std::vector<int32_t>{40 + 5 * 30}));
  const TrendPicture pic = f.Picture();
  const auto lines = OpsOf(pic, TrendRole::kSeries);
  // The picture draws one polyline per piece; joining them would show values across time that was
  // not recorded.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]->points.size(), 10u);
  EXPECT_EQ(lines[1]->points.front().x, 40 + 5 * 14);
  EXPECT_EQ(lines[1]->points.back().x, 40 + 5 * 19);
  EXPECT_EQ(lines[2]->points.size(), 19u);
}

TEST(TrendRender, EpochsJustBeforeTheViewStartTruncateOntoTheLeftEdge) {
  // A day across 600 pixels: 1440 tenths of a second per pixel. (50 j - 36000) * 600 / 864000
  // truncates to 0 for j = 692 .. 748, so 57 epochs land on xL, the earliest before the view.
  Fixture f(kTypeAmp, 1, 7200);
  // 1000 epochs take 5000 s, so this fixture asks for a 7200 s recording; the default of 3600 s is
  // too short.
  for (int e = 0; e < 1000; ++e) {
    f.rec(e).Slot(9) = 10;
    // Each epoch is rejected, so the reject ticks can be counted against the same limit of 692 as
    // the points.
    f.rec(e).rejection = kRejectedLow;
  }
  f.s->analysedEpochEnd = 1000;
  f.v.viewSeconds = 86400;
  f.v.viewStartSeconds = 3600;
  const auto series = ComputeSeries(*f.s, f.v, 0, f.g);
  ASSERT_EQ(series.size(), 1u);
  EXPECT_EQ(series[0].points.size(), 1000u - 692u);
  size_t atLeft = 0;
  // Counts the epochs sharing the left column. Epoch 720 is the one at the view start; 692 to 719
  // begin before it but are less than one pixel away, so integer division gives them 0. Rounding
  // down for negative numbers would drop those 28.
  for (const TrendPoint& p : series[0].points) atLeft += p.x == 40;
  EXPECT_EQ(atLeft, 57u);
  EXPECT_EQ(ComputeRejectTicks(*f.s, f.v, 0, f.g).size(), 1000u - 692u);
}

TEST(TrendRender, SourcesOfTheSpecialItems) {
  {  // HR mean reads the moving average and ignores the relative switch.
    Fixture f(kTypeHr, 0);
    f.cond().relativeSw = 1;
    // Slot 8 is a decoy: if the plain mean were read, the point would be 190 pixels up instead of
    // 150.
    f.rec(0).Slot(8) = 90;
    f.rec(0).Slot(13) = 50;
    f.rec(1).Slot(13) = 50;
    f.s->analysedEpochEnd = 2;
    const auto series = ComputeSeries(*f.s, f.v, 0, f.g);
    ASSERT_EQ(series.size(), 1u);
    EXPECT_EQ(series[0].slot, 13);
    EXPECT_EQ(series[0].points[0].y, 219 - 150);  // -100..100
  }
  {  // PulseEx amplitude: baseline in colour 2, then the moving average in colour 1, never relative.
    Fixture f(kTypePulseEx, 5);
    f.cond().relativeSw = 1;
    for (int e = 0; e < 4; ++e) {
      // On the 0 to 100 scale 40 gives 80 pixels and 20 gives 40, so the heights show which slot
      // each series was read from. The baseline comes first in the list and is therefore drawn
      // below the average.
      f.rec(e).Slot(13) = 40;
      f.rec(e).Slot(14) = 20;
    }
    f.s->analysedEpochEnd = 4;
    const auto series = ComputeSeries(*f.s, f.v, 0, f.g);
    ASSERT_EQ(series.size(), 2u);
    EXPECT_EQ(series[0].colour, f.v.colours[2]);
    EXPECT_EQ(series[0].points[0].y, 219 - 40);
    EXPECT_EQ(series[1].colour, f.v.colours[1]);
    EXPECT_EQ(series[1].points[0].y, 219 - 80);
  }
  {  // LF,HF: both series; LF/HF one; Freq Parameter leaves out values <= 0.
    Fixture f(kTypeHrCdm, 14);
    for (int e = 0; e < 3; ++e) {
      f.rec(e).Slot(8) = 10;
      f.rec(e).Slot(9) = 30;
      f.rec(e).Slot(10) = 5;
      // The 0 at epoch 1 removes a point from this series alone. Each series filters its own
      // values, so the two may differ in length and can't be read side by side by index.
      f.rec(e).Slot(17) = e == 1 ? 0.0f : 8.0f;
      f.rec(e).Slot(18) = 20;
    }
    f.s->analysedEpochEnd = 3;
    auto series = ComputeSeries(*f.s, f.v, 0, f.g);
    ASSERT_EQ(series.size(), 2u);
    EXPECT_EQ(series[0].colour, f.v.colours[8]);
    EXPECT_EQ(series[0].points[0].y, 219 - 20);
    EXPECT_EQ(series[1].colour, f.v.colours[9]);
    EXPECT_EQ(series[1].points[0].y, 219 - 60);
    // The item is switched in the view only. Items 15 and 11 then read other slots of the same
    // records: slot 10 holds 5, or 10 pixels.
    f.v.trendItem = 15;
    series = ComputeSeries(*f.s, f.v, 0, f.g);
    ASSERT_EQ(series.size(), 1u);
    EXPECT_EQ(series[0].points[2].y, 219 - 10);
    f.v.trendItem = 11;
    series = ComputeSeries(*f.s, f.v, 0, f.g);
    ASSERT_EQ(series.size(), 2u);
    EXPECT_EQ(series[0].points.size(), 2u);
    EXPECT_EQ(series[1].points.size(), 3u);
    f.v.trendItem = 8;  // Pulse NPV draws nothing
    EXPECT_TRUE(ComputeSeries(*f.s, f.v, 0, f.g).empty());
  }
}

// The same four epochs are drawn as root, plain power, logarithm and share of the total. Bands 0
// and 2 hold 2500 and 100, chosen so that their roots, 50 and 10, fit the 0 to 100 scale.
TEST(TrendRender, BandSeriesSquareRootAndContain) {
  Fixture f(kTypeFreq, 9);
  f.s->cond.trendPowerMode = 1;
  // Enables the band whatever else it sets, so show and colour alone decide here whether a series
  // appears.
  auto band = [&](int b, uint16_t show, uint16_t colour) {
    f.s->freqBands[b].enable = 1;
    f.s->freqBands[b].show = show;
    f.s->freqBands[b].color = colour;
  };
  band(0, 1, 1);
  band(1, 1, 0);  // shown, but colour 0 has no series
  band(2, 1, 3);
  band(3, 0, 4);  // not shown
  std::strcpy(f.s->freqBands[0].label, "Delta");
  std::strcpy(f.s->freqBands[1].label, "Theta");
  std::strcpy(f.s->freqBands[2].label, "Alpha");
  for (int e = 0; e < 4; ++e) {
    f.rec(e).Slot(24) = 2500;  // sqrt 50
    f.rec(e).Slot(26) = 100;   // sqrt 10
    // Slot 19 is the total power. Its 0 at epoch 2 matters only for the share at the end, where it
    // takes one point out of each band.
    f.rec(e).Slot(19) = e == 2 ? 0.0f : 5000.0f;
  }
  f.s->analysedEpochEnd = 4;
  auto series = ComputeSeries(*f.s, f.v, 0, f.g);
  ASSERT_EQ(series.size(), 2u);  // bands 8 down to 1
  EXPECT_EQ(series[0].band, 2);
  // Band colour n uses entry 7 + n of the view's colours: 3 gives 10 and 1 gives 8. Series run
  // from the highest band down, so index 1 is band 0.
  EXPECT_EQ(series[0].colour, f.v.colours[10]);
  EXPECT_EQ(series[0].points[0].y, 219 - 20);
  EXPECT_EQ(series[1].band, 0);
  EXPECT_EQ(series[1].colour, f.v.colours[8]);
  EXPECT_EQ(series[1].points[0].y, 219 - 100);
  f.s->cond.trendPowerMode = 0;  // plain power 2500 is far above the scale
  series = ComputeSeries(*f.s, f.v, 0, f.g);
  EXPECT_EQ(series[1].points[0].y, 21);
  f.s->cond.logScalePSw = 1;  // log of the power on a 0..log10(100) scale
  series = ComputeSeries(*f.s, f.v, 0, f.g);
  EXPECT_EQ(series[0].points[0].y, 21);  // log 100 = 2 = top of the scale: drawn at yT + 1
  f.s->cond.trendPowerMode = 1;              // log of sqrt: log10(50) / 2 of the height
  series = ComputeSeries(*f.s, f.v, 0, f.g);
  // log10(50) is about 1.699 of 2 decades, or 169 pixels after the cut. The root is taken before
  // the logarithm; the other way round would give another height.
  EXPECT_EQ(series[1].points[0].y, 219 - int(std::log10(50.0) * 200 / 2));

  // Contain: band share of the total power, no point where the total is 0.
  f.s->cond.logScalePSw = 0;
  f.v.trendItem = 10;
  series = ComputeSeries(*f.s, f.v, 0, f.g);
  ASSERT_EQ(series.size(), 2u);
  ASSERT_EQ(series[1].points.size(), 3u);
  EXPECT_EQ(series[1].points[0].y, 219 - 100);  // 50 %
  // Epoch 2 has no point, so the third point is epoch 3 at 40 + 3 * 5. Matching points to epochs
  // by index would be wrong here.
  EXPECT_EQ(series[1].points[2].x, 40 + 15);

  // Legend: every enabled, shown band, colour 0 in palette entry 7; title shows the root.
  f.v.trendItem = 9;
  const TrendPicture p = f.Picture();
  // The legend lists bands upwards, opposite to the series, and includes Theta although its colour
  // 0 gives it no line. Band 3 is enabled but not shown and is missing from both.
  EXPECT_EQ(Texts(p, TrendRole::kLegendText), (std::vector<std::string>{"Delta", "Theta", "Alpha"}));
  const auto swatches = OpsOf(p, TrendRole::kLegendSwatch);
  ASSERT_EQ(swatches.size(), 3u);
  EXPECT_EQ(swatches[1]->colour, f.v.colours[7]);
  // The legend starts halfway across the plot, 40 + 600 / 2. The width left to the canvas edge is
  // divided by three, (643 - 340) / 3 = 101 pixels per entry.
  EXPECT_EQ(swatches[0]->rect.left, 40 + 300);
  EXPECT_EQ(swatches[1]->rect.left, 340 + (643 - 340) / 3);
  EXPECT_EQ(Texts(p, TrendRole::kTitle), (std::vector<std::string>{"FREQ X [sqrt(Power)] "}));
}

// Feature lines come from the view's buffer of summary records, not from the epochs. The records
// share the same mean, minimum and maximum and differ only in time and SD, so each missing point
// has one possible cause.
TEST(TrendRender, AmplitudeFeatureLinesReplaceTheSeries) {
  Fixture f(kTypeAmp, 0);
  f.cond().featureLineSw = 2 | 4 | 8 | 0x80;  // no "Original": no per-epoch series or reject ticks
  // Epoch 5 is rejected so that a tick would show up if the missing "Original" bit did not
  // suppress it.
  for (int e = 0; e < 60; ++e) f.rec(e).rejection = e == 5 ? kRejectedLow : 0;
  f.s->analysedEpochEnd = 60;
  f.v.featureBuffer.assign(4, FeatureRecord{});
  // The count is kept beside the vector and has to be set together with its size.
  f.v.featureCount = 4;
  const int times[4] = {0, 0, 120, 240};  // the second record at time 0 is not used
  for (int i = 0; i < 4; ++i) {
    FeatureRecord& r = f.v.featureBuffer[size_t(i)];
    r.seconds = times[i];
    r.group[kFeatMean][kStatMean] = 10;
    r.group[kFeatMean][kStatSd] = i == 3 ? 0.0f : 5.0f;  // SD 0: no mean point
    r.group[kFeatMean][kStatMin] = -20;
    r.group[kFeatMean][kStatMax] = 40;
  }
  const TrendPicture p = f.Picture();
  EXPECT_TRUE(OpsOf(p, TrendRole::kSeries).empty());
  EXPECT_TRUE(OpsOf(p, TrendRole::kRejectTick).empty());
  const auto lines = OpsOf(p, TrendRole::kFeatureLine);
  ASSERT_EQ(lines.size(), 3u);
  // -100..100: 10 -> 219 - 110 = 109, -20 -> 219 - 80 = 139, 40 -> 219 - 140 = 79.
  EXPECT_EQ(lines[0]->colour, f.v.colours[8]);
  // The mean line has two points where minimum and maximum have three, because the record at 240 s
  // has an SD of 0. Seconds map to pixels one to one, so 120 s is x 160.
  EXPECT_EQ(lines[0]->points, (std::vector<TrendPoint>{{40, 109}, {160, 109}}));
  EXPECT_EQ(lines[1]->colour, f.v.colours[11]);
  EXPECT_EQ(lines[1]->points, (std::vector<TrendPoint>{{40, 139}, {160, 139}, {280, 139}}));
  EXPECT_EQ(lines[2]->colour, f.v.colours[10]);
  EXPECT_EQ(lines[2]->points.back(), (TrendPoint{280, 79}));
  const auto bars = OpsOf(p, TrendRole::kSdBar);
  ASSERT_EQ(bars.size(), 2u);  // SD 5 = 5 pixels each way
  EXPECT_EQ(bars[0]->colour, kTrendRed);
  // The mean 10 is at y 109; five pixels up is 104 and five down is 114, and the line's end point
  // is given one further, at 115.
  EXPECT_EQ(bars[0]->points, (std::vector<TrendPoint>{{40, 104}, {40, 115}}));
  EXPECT_EQ(Texts(p, TrendRole::kLegendText), (std::vector<std::string>{"Mean", "Min", "Max"}));
  // Relative mode shows neither feature lines nor their legend.
  f.cond().relativeSw = 1;
  const TrendPicture rel = f.Picture();
  EXPECT_TRUE(OpsOf(rel, TrendRole::kFeatureLine).empty());
  EXPECT_TRUE(OpsOf(rel, TrendRole::kLegendText).empty());
}

// The cursor shows from the view start up to but not including its end: 599 lies on xR 639 and 600
// is hidden, while 99 is hidden in a view starting at 100. The line runs from 21 to 218, inside
// the frame.
TEST(TrendRender, CursorLine) {
  Fixture f;
  struct Case { int32_t start, cursor; bool visible; int32_t x; };
  for (const Case c : {Case{0, 300, true, 340}, Case{0, 0, true, 40}, Case{100, 99, false, 0},
                       Case{0, 599, true, 639}, Case{0, 600, false, 0}, Case{60, 360, true, 340}}) {
    f.v.viewStartSeconds = c.start;
    f.v.cursorSeconds = c.cursor;
    const TrendPicture p = f.Picture();
    EXPECT_EQ(p.cursorVisible, c.visible) << c.cursor;
    // For a hidden cursor the position is not checked, so code using the picture must look at
    // cursorVisible before cursorX.
    if (!c.visible) continue;
    EXPECT_EQ(p.cursorX, c.x) << c.cursor;
    EXPECT_EQ(p.cursor.colour, f.v.colours[6]);
    EXPECT_EQ(p.cursor.points, (std::vector<TrendPoint>{{c.x, 21}, {c.x, 218}}));
  }
  f.v.viewStartSeconds = 0;
  f.v.cursorSeconds = 300;
  // A metafile draws the cursor in black instead of the view's cursor colour; the position is not
  // affected by the target.
  EXPECT_EQ(ComputeTrendPicture(*f.s, f.v, 0, TrendCanvas{643, 234, 0, 8, 15, TrendTarget::kMetafile}).cursor.colour,
            kTrendBlack);
}

TEST(TrendRender, FrameTitleAndWhatTypeOffShows) {
  Fixture f(kTypeAmp, 1);
  f.cond().relativeSw = 1;
  TrendPicture p = f.Picture();
  ASSERT_GE(p.background.size(), 3u);
  // The first three background ops have fixed places: white fill, plot fill, frame. Each covers
  // what came before, so a fill moved behind the frame would erase it.
  EXPECT_EQ(p.background[0].role, TrendRole::kWhiteFill);
  EXPECT_EQ(p.background[1].rect.left, 40);
  EXPECT_EQ(p.background[1].rect.bottom, 219);
  EXPECT_EQ(p.background[1].colour, f.v.colours[0]);
  EXPECT_EQ(p.background[2].points,
            (std::vector<TrendPoint>{{40, 20}, {40, 219}, {639, 219}, {639, 20}, {40, 20}}));
  EXPECT_EQ(Texts(p, TrendRole::kTitle), (std::vector<std::string>{"AMP X [Abs Mean] (Relative) "}));
  EXPECT_EQ(OpsOf(p, TrendRole::kTitle)[0]->points[0], (TrendPoint{1, 0}));
  // A metafile gets no white fill.
  EXPECT_EQ(ComputeTrendPicture(*f.s, f.v, 0, TrendCanvas{643, 234, 0, 8, 15, TrendTarget::kMetafile})
                .background[0].role, TrendRole::kPlotFill);

  // Type off drops the title, the value axis and the data, even with 10 epochs analysed, but keeps
  // the time axis.
  f.cond().analysisType = kTypeOff;
  f.v.viewSeconds = 300;
  f.s->analysedEpochEnd = 10;
  p = f.Picture();
  EXPECT_TRUE(OpsOf(p, TrendRole::kTitle).empty());
  EXPECT_TRUE(OpsOf(p, TrendRole::kValueLabel).empty());
  EXPECT_EQ(OpsOf(p, TrendRole::kTimeLabel).size(), 4u);
  EXPECT_TRUE(p.data.empty());

  // Pulse NPV: no value axis and no legend, but the title.
  Fixture n(kTypePulse, 8);
  p = n.Picture();
  EXPECT_EQ(Texts(p, TrendRole::kTitle), (std::vector<std::string>{"AMP X [Pulse NPV] "}));
  EXPECT_TRUE(OpsOf(p, TrendRole::kValueLabel).empty());
  EXPECT_TRUE(OpsOf(p, TrendRole::kValueGrid).empty());
  // Items beyond the table: blank label and nothing else of it.
  n.v.trendItem = 31;
  p = n.Picture();
  EXPECT_EQ(Texts(p, TrendRole::kTitle), (std::vector<std::string>{"AMP X  "}));
  EXPECT_TRUE(OpsOf(p, TrendRole::kValueLabel).empty());
}

TEST(TrendRender, EventMarksAndSelection) {
  Fixture f(kTypeAmp, 1);
  // Marks are drawn only with the switch on, and the count is set along with the vector's size.
  f.s->showEventSw = 1;
  f.s->eventMarks.resize(3);
  f.s->eventMarkCount = 3;
  f.s->eventMarks[0].sampleIndex = 100 * 100;  // 100 s
  f.s->eventMarks[1].sampleIndex = 600 * 100;  // the right edge: outside
  // At 100 samples per second this is 1.5 s, cut to 1 s and so drawn at x 41.
  f.s->eventMarks[2].sampleIndex = 150;        // 1 s
  TraceRun& r = f.s->traces[0].run;
  r.selStartSeconds = 60;
  r.selEndSeconds = 120;
  r.selMean = 12.34f;
  TrendPicture p = f.Picture();
  const auto marks = OpsOf(p, TrendRole::kEventMark);
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0]->colour, kTrendGreen);
  EXPECT_EQ(marks[0]->points, (std::vector<TrendPoint>{{140, 21}, {140, 218}}));
  EXPECT_EQ(marks[1]->points[0].x, 41);
  const auto bar = OpsOf(p, TrendRole::kSelectionBar);
  ASSERT_EQ(bar.size(), 1u);
  // Seconds 60 and 120 become 100 and 160. The bar is three pixels high and starts two below the
  // plot's top line.
  EXPECT_EQ(bar[0]->rect.left, 100);
  EXPECT_EQ(bar[0]->rect.top, 22);
  EXPECT_EQ(bar[0]->rect.right, 160);
  EXPECT_EQ(bar[0]->rect.bottom, 25);
  const auto text = OpsOf(p, TrendRole::kSelectionText);
  ASSERT_EQ(text.size(), 1u);
  EXPECT_EQ(text[0]->text, " 12.3  ");
  EXPECT_EQ(text[0]->colour, kTrendRed);
  // Seven characters of 8 pixels end two pixels before the canvas edge, so the text is placed from
  // the right and its start moves with its length, trailing blanks included.
  EXPECT_EQ(text[0]->points[0], (TrendPoint{643 - 7 * 8 - 2, 22}));
  // Start after end: the bar between the two positions.
  r.selStartSeconds = 120;
  r.selEndSeconds = 60;
  p = f.Picture();
  ASSERT_EQ(OpsOf(p, TrendRole::kSelectionBar).size(), 1u);
  EXPECT_EQ(OpsOf(p, TrendRole::kSelectionBar)[0]->rect.left, 100);
  // Entirely after the view: both ends clamp to xR, no bar, the values are still written.
  r.selStartSeconds = 700;
  r.selEndSeconds = 800;
  p = f.Picture();
  EXPECT_TRUE(OpsOf(p, TrendRole::kSelectionBar).empty());
  EXPECT_EQ(OpsOf(p, TrendRole::kSelectionText).size(), 1u);
  // Freq parameter: two rows.
  f.v.trendItem = 11;
  r.selMean2 = 3.5f;
  EXPECT_EQ(Texts(f.Picture(), TrendRole::kSelectionText), (std::vector<std::string>{"M 12.34  ", "E 3.50  "}));
}

// Five drops go through the cases of the mark drawing, and each epoch number becomes x = 40 + 5 *
// epoch. The sixth element lies beyond dropCount and is not used.
TEST(TrendRender, PulseDropMarksAndEventTraceWindows) {
  Fixture f(kTypePulseEx, 5);
  for (int e = 0; e < 40; ++e) {
    f.rec(e).Slot(13) = 50;
    f.rec(e).Slot(14) = 30;
  }
  f.s->analysedEpochEnd = 40;
  PulseExData& px = f.s->traces[0].det.pulseEx;
  px.drops.resize(6);
  px.dropCount = 5;
  px.drops[0] = {};  // status 0: skipped
  px.drops[0].minEpoch = 4;
  px.drops[1].status = 1;  // stage 1: grey dotted only
  px.drops[1].stage = 1;
  px.drops[1].minEpoch = 6;
  // Draws three lines: red at the minimum epoch 10, x 90, cyan at the start epoch 8, x 80, and
  // magenta at the end epoch 12, x 100. The order in the list is minimum, start, end.
  px.drops[2].status = 2;
  px.drops[2].stage = 2;
  px.drops[2].minEpoch = 10;
  px.drops[2].startEpoch = 8;
  px.drops[2].endEpoch = 12;
  // Epoch 500 is 2500 s, far past the 600 s view. The walk stops there, so the drop after it is
  // not drawn although epoch 20 is visible; the drops are expected in order of time.
  px.drops[3].status = 1;  // beyond the view: ends the walk
  px.drops[3].stage = 3;
  px.drops[3].minEpoch = 500;
  px.drops[4].status = 1;
  px.drops[4].stage = 3;
  px.drops[4].minEpoch = 20;
  TrendOverlays o;
  o.showPulseDetectMark = true;
  // Area and delay are tenths of a second: 200 is 20 s wide, and the second entry is 10 s wide
  // with a delay of 5 s. The last value is the starting sample, 100 * 100 for 100 s.
  const TrendEventWindow windows[] = {{200, 0, 2, 100 * 100}, {100, 50, 9, 0}};
  o.eventWindows = windows;
  TrendPicture p = f.Picture(o);
  // Order: event windows, then series 14, marks, series 13.
  ASSERT_FALSE(p.data.empty());
  EXPECT_EQ(p.data[0].role, TrendRole::kEventWindow);
  // Neighbouring ops of the same role are merged, so the check is about layers and not about how
  // many marks there are. The marks must lie above the baseline series and below the average.
  std::vector<TrendRole> order;
  for (const TrendOp& op : p.data)
    if (op.role == TrendRole::kSeries || op.role == TrendRole::kPulseMark)
      if (order.empty() || order.back() != op.role) order.push_back(op.role);
  EXPECT_EQ(order, (std::vector<TrendRole>{TrendRole::kSeries, TrendRole::kPulseMark, TrendRole::kSeries}));
  const auto marks = OpsOf(p, TrendRole::kPulseMark);
  ASSERT_EQ(marks.size(), 4u);
  EXPECT_EQ(marks[0]->colour, kTrendGrey);
  EXPECT_EQ(marks[0]->pen, TrendPen::kDot);
  // Grey marks stop 7 pixels short of the plot's top and bottom and cyan ones 15, so the lines can
  // be told apart by length as well as by colour.
  EXPECT_EQ(marks[0]->points, (std::vector<TrendPoint>{{70, 27}, {70, 212}}));
  EXPECT_EQ(marks[1]->colour, kTrendRed);
  EXPECT_EQ(marks[1]->pen, TrendPen::kSolid);
  EXPECT_EQ(marks[1]->points[0].x, 90);
  EXPECT_EQ(marks[2]->colour, kTrendCyan);
  EXPECT_EQ(marks[2]->points, (std::vector<TrendPoint>{{80, 35}, {80, 204}}));
  EXPECT_EQ(marks[3]->colour, kTrendMagenta);
  EXPECT_EQ(marks[3]->points[0].x, 100);

  // Event trace: two 20-s windows from 100 s, then at most five windows of the second entry.
  const auto fills = OpsOf(p, TrendRole::kEventWindow);
  const auto lines = OpsOf(p, TrendRole::kEventWindowLine);
  // The first entry gives its 2 windows; the second asks for 9 and is limited to 5, which makes 7.
  ASSERT_EQ(lines.size(), 7u);
  ASSERT_EQ(fills.size(), 7u);
  EXPECT_EQ(lines[0]->points, (std::vector<TrendPoint>{{140, 21}, {140, 218}}));
  EXPECT_EQ(fills[0]->rect.left, 140);
  EXPECT_EQ(fills[0]->rect.right, 160);
  EXPECT_EQ(fills[0]->rect.top, 215);
  // The fill is a strip three pixels high at the bottom of the plot, so it leaves the trend above
  // it visible.
  EXPECT_EQ(fills[0]->rect.bottom, 218);
  EXPECT_EQ(lines[1]->points[0].x, 160);
  EXPECT_EQ(lines[2]->points[0].x, 40);  // second entry: window 0 at the mark, area shifted by the delay
  // The line stands at the window's start, x 40, but the filled area begins 5 s later and covers
  // 10 s, from 45 to 55.
  EXPECT_EQ(fills[2]->rect.left, 45);
  EXPECT_EQ(fills[2]->rect.right, 55);

  // The flag controls the marks only; the drop data remains in the state.
  o.showPulseDetectMark = false;
  EXPECT_TRUE(OpsOf(f.Picture(o), TrendRole::kPulseMark).empty());
}

TEST(TrendRender, EventTraceWindowsOfTheState) {
  // The event trace's entries are drawn without being handed over: two 20-s windows from 100 s.
  Fixture f(kTypeAmp, 0);
  f.s->analysedEpochEnd = 40;
  // The count decides how many entries are read. Setting it back to 0 below removes the windows
  // while the entry itself stays filled.
  f.s->eventTrace.eventTraceCount = 1;
  EventTraceEntry& e = f.s->eventTrace.eventTraces[0];
  e.area = 200;
  e.count = 2;
  e.startSample = 100 * 100;
  const TrendPicture p = f.Picture();
  const auto lines = OpsOf(p, TrendRole::kEventWindowLine);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]->points, (std::vector<TrendPoint>{{140, 21}, {140, 218}}));
  EXPECT_EQ(lines[1]->points[0].x, 160);
  EXPECT_EQ(OpsOf(p, TrendRole::kEventWindow).size(), 2u);
  f.s->eventTrace.eventTraceCount = 0;
  EXPECT_TRUE(OpsOf(f.Picture(), TrendRole::kEventWindowLine).empty());
}

TEST(TrendRender, PrintForm) {
  // A 643 x 234 rectangle at (100, 50) of a printer DC, 8 x 15 font: left margin 48.
  const TrendCanvas print{643, 234, 0, 8, 15, TrendTarget::kPrint, 100, 50};
  // 7200 s of recording are needed because the view starts at 3600 s and 800 epochs, 4000 s, are
  // filled to cover it.
  Fixture f(kTypeHr, 0, 7200);
  f.v.viewSeconds = 300;
  f.v.viewStartSeconds = 3600;
  // Inside the view on purpose, to prove that print hides the cursor because of the target and not
  // because of its time.
  f.v.cursorSeconds = 3700;
  for (int e = 0; e < 800; ++e) {
    f.rec(e).Slot(8) = 50;
    // The opposite sign separates the two sources: slot 8 gives 150 pixels up, whereas slot 13
    // would give 50.
    f.rec(e).Slot(13) = -50;
  }
  f.s->analysedEpochEnd = 800;
  TraceRun& r = f.s->traces[0].run;
  r.selStartSeconds = 3660;
  r.selEndSeconds = 3720;
  TrendPicture p = ComputeTrendPicture(*f.s, f.v, 0, print);
  const TrendGeometry& g = p.geometry;
  EXPECT_EQ(g.leftMargin, 48);
  // The printed plot is offset by the origin: 100 + 48, and on the right 100 + 639 = 739. Only the
  // left margin differs from the screen's 40, so the print plot is narrower and screen x values
  // can't be reused by adding the origin.
  EXPECT_EQ(g.xL, 148);
  EXPECT_EQ(g.xR, 739);
  EXPECT_EQ(g.yT, 70);
  EXPECT_EQ(g.yB, 269);
  EXPECT_TRUE(OpsOf(p, TrendRole::kWhiteFill).empty());
  EXPECT_FALSE(p.cursorVisible);
  // Minutes since the recording start, not of the hour.
  EXPECT_EQ(Texts(p, TrendRole::kTimeLabel), (std::vector<std::string>{"60m", "61m", "62m", "63m", "64m"}));
  EXPECT_EQ(Texts(ComputeTrendPicture(*f.s, f.v, 0, kCanvas), TrendRole::kTimeLabel),
            (std::vector<std::string>{"0m", "1m", "2m", "3m", "4m"}));
  // Mean always reads slot 8 in print (on screen an HR trace draws slot 13).
  const auto series = OpsOf(p, TrendRole::kSeries);
  ASSERT_EQ(series.size(), 1u);
  EXPECT_EQ(series[0]->points[0].y, 269 - 150);
  // Selection a fifth of a line below the plot top.
  const auto bar = OpsOf(p, TrendRole::kSelectionBar);
  ASSERT_EQ(bar.size(), 1u);
  // 70 + 15 / 5 = 73. It depends on the font height in print, where the screen uses a fixed
  // looking two pixels, and the text row starts at the same y.
  EXPECT_EQ(bar[0]->rect.top, 73);
  EXPECT_EQ(bar[0]->rect.bottom, 76);
  EXPECT_EQ(OpsOf(p, TrendRole::kSelectionText)[0]->points[0].y, 73);
  // Up and down times with one decimal, the I/E ratio with two.
  f.v.trendItem = 24;
  f.v.minScale[24] = 500;
  f.v.maxScale[24] = 4500;
  EXPECT_EQ(Texts(ComputeTrendPicture(*f.s, f.v, 0, print), TrendRole::kValueLabel),
            (std::vector<std::string>{"0.5", "1.5", "2.5", "3.5", "4.5"}));
  f.v.trendItem = 25;
  f.v.minScale[25] = 500;
  f.v.maxScale[25] = 4500;
  EXPECT_EQ(Texts(ComputeTrendPicture(*f.s, f.v, 0, print), TrendRole::kValueLabel)[0], "0.50");

  // PulseEx amplitude in print: the single slot-10 series and no drop marks.
  Fixture x(kTypePulseEx, 5);
  // Only slot 10 is filled, so a series at 50 pixels can't come from slots 13 and 14, which the
  // screen reads for this item.
  for (int e = 0; e < 10; ++e) x.rec(e).Slot(10) = 25;
  x.s->analysedEpochEnd = 10;
  x.s->traces[0].det.pulseEx.drops.resize(1);
  x.s->traces[0].det.pulseEx.dropCount = 1;
  x.s->traces[0].det.pulseEx.drops[0].status = 1;
  x.s->traces[0].det.pulseEx.drops[0].minEpoch = 5;
  TrendOverlays o;
  o.showPulseDetectMark = true;
  p = ComputeTrendPicture(*x.s, x.v, 0, print, o);
  const auto single = OpsOf(p, TrendRole::kSeries);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0]->points[0].y, 269 - 50);
  EXPECT_TRUE(OpsOf(p, TrendRole::kPulseMark).empty());
  // The same state and overlays give one mark on the screen canvas, which proves that the empty
  // result above is due to the print target and not to the drop data.
  EXPECT_EQ(OpsOf(ComputeTrendPicture(*x.s, x.v, 0, kCanvas, o), TrendRole::kPulseMark).size(), 1u);
}

// Each pair is a start index and a count, with at most 16000 points. The next run begins on the
// last point of the one before, otherwise the line would have a hole between runs. So starts
// advance by 15999, and 40000 points end with 40000 - 31998 = 8002.
TEST(TrendRender, PolylineRunsOverlapByOnePoint) {
  using Runs = std::vector<std::pair<size_t, size_t>>;
  EXPECT_EQ(PolylineRuns(0), Runs{});
  EXPECT_EQ(PolylineRuns(1), (Runs{{0, 1}}));
  EXPECT_EQ(PolylineRuns(16000), (Runs{{0, 16000}}));
  EXPECT_EQ(PolylineRuns(16001), (Runs{{0, 16000}, {15999, 2}}));
  EXPECT_EQ(PolylineRuns(40000), (Runs{{0, 16000}, {15999, 16000}, {31998, 8002}}));
}

}  // namespace
