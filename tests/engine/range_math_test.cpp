// Arithmetic of the range scale: snapping, ordering, pixel mapping, handle choice, value text.
#include "plugin/controls/range_math.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vexa {
namespace {

TEST(RangeMath, SnapsToNearestStepInsideRange) {
  struct Case {
    int value, step, maximum, expected;
  } cases[] = {
      {0, 10, 5000, 0},      {4, 10, 5000, 0},       {5, 10, 5000, 10},     {704, 10, 5000, 700},
      {706, 10, 5000, 710},  {-3, 10, 5000, 0},      {5004, 10, 5000, 5000}, {99999, 10, 5000, 5000},
      {4993, 10, 4995, 4990}, {4999, 10, 4995, 4990}, {7, 1, 100, 7},        {50, 100, 30, 0},
      {33, 0, 100, 33},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SnapToStep(c.value, c.step, c.maximum), c.expected)
        << c.value << " step " << c.step << " max " << c.maximum;
}

TEST(RangeMath, ProgramSetsKeepValuesAndPushTheOtherEnd) {
  RangeValues r;
  SetRangeMaximum(r, 5000);
  SetRangeStep(r, 10);
  SetRangeLow(r, 700);  // from the reset state high is 0: it follows low up
  EXPECT_EQ(r.low, 700);
  EXPECT_EQ(r.high, 700);
  SetRangeHigh(r, 1205);  // not on a step: kept as given
  EXPECT_EQ(r.high, 1205);
  SetRangeHigh(r, 300);  // below low: low follows down
  EXPECT_EQ(r.low, 300);
  EXPECT_EQ(r.high, 300);
  SetRangeLow(r, 9000);  // above the maximum: clamped, high follows
  EXPECT_EQ(r.low, 5000);
  EXPECT_EQ(r.high, 5000);
  SetRangeLow(r, -20);
  EXPECT_EQ(r.low, 0);
  SetRangeHigh(r, 1200);
  SetRangeMaximum(r, 1000);  // a smaller maximum pulls the values in
  EXPECT_EQ(r.low, 0);
  EXPECT_EQ(r.high, 1000);
  SetRangeStep(r, 0);
  EXPECT_EQ(r.step, 1);
}

TEST(RangeMath, DraggedHandlesLandOnStepsAndStopAtEachOther) {
  RangeValues r{5000, 10, 700, 1200};
  EXPECT_TRUE(DragRangeHandle(r, RangeHandle::Low, 903));
  EXPECT_EQ(r.low, 900);
  EXPECT_FALSE(DragRangeHandle(r, RangeHandle::Low, 898));  // snaps to the same step
  EXPECT_TRUE(DragRangeHandle(r, RangeHandle::Low, 4000));
  EXPECT_EQ(r.low, 1200);  // stopped at the high handle
  EXPECT_EQ(r.high, 1200);
  EXPECT_FALSE(DragRangeHandle(r, RangeHandle::High, 100));  // cannot pass below low
  EXPECT_EQ(r.high, 1200);
  EXPECT_TRUE(DragRangeHandle(r, RangeHandle::High, 7777));
  EXPECT_EQ(r.high, 5000);  // clamped to the maximum
  EXPECT_TRUE(DragRangeHandle(r, RangeHandle::Low, -50));
  EXPECT_EQ(r.low, 0);
}

TEST(RangeMath, PixelMappingCoversTrackAndRoundTripsEveryStep) {
  const int left = 5, right = 295, maximum = 5000, step = 10;
  EXPECT_EQ(RangeValueToPixel(0, maximum, left, right), left);
  EXPECT_EQ(RangeValueToPixel(maximum, maximum, left, right), right);
  EXPECT_EQ(RangeValueToPixel(maximum + 100, maximum, left, right), right);
  EXPECT_EQ(RangePixelToValue(left - 30, maximum, left, right), 0);
  EXPECT_EQ(RangePixelToValue(right + 30, maximum, left, right), maximum);
  // With fewer pixels than steps every pixel still maps back to itself.
  for (int x = left; x <= right; ++x) {
    const int v = SnapToStep(RangePixelToValue(x, maximum, left, right), step, maximum);
    EXPECT_LE(std::abs(RangeValueToPixel(v, maximum, left, right) - x), 1) << x;
  }
  // With more pixels than steps every step survives the round trip.
  for (int v = 0; v <= 200; v += 10) {
    const int x = RangeValueToPixel(v, 200, left, right);
    EXPECT_EQ(SnapToStep(RangePixelToValue(x, 200, left, right), 10, 200), v);
  }
  EXPECT_EQ(RangeValueToPixel(2000000000, 2000000000, 0, 1000), 1000);  // no overflow
  EXPECT_EQ(RangePixelToValue(500, 2000000000, 0, 1000), 1000000000);
  EXPECT_EQ(RangeValueToPixel(10, 0, 7, 100), 7);  // empty range
  EXPECT_EQ(RangePixelToValue(50, 100, 10, 10), 0);  // empty track
}

TEST(RangeMath, PressGrabsTheNearerHandle) {
  const int left = 0, right = 100;
  RangeValues apart{100, 1, 20, 80};
  EXPECT_EQ(NearerHandle(apart, 10, left, right), RangeHandle::Low);
  EXPECT_EQ(NearerHandle(apart, 45, left, right), RangeHandle::Low);
  EXPECT_EQ(NearerHandle(apart, 55, left, right), RangeHandle::High);
  EXPECT_EQ(NearerHandle(apart, 99, left, right), RangeHandle::High);
  RangeValues together{100, 1, 50, 50};  // coinciding handles: the side of the press decides
  EXPECT_EQ(NearerHandle(together, 30, left, right), RangeHandle::Low);
  EXPECT_EQ(NearerHandle(together, 70, left, right), RangeHandle::High);
  RangeValues bottom{100, 1, 0, 0};  // both at 0: only the high handle can move right
  EXPECT_EQ(NearerHandle(bottom, 40, left, right), RangeHandle::High);
}

TEST(RangeMath, LayoutKeepsHandlesInsideAndTextAboveTrack) {
  for (int border : {0, 1, 3}) {
    const RangeLayout l = ComputeRangeLayout(300, 40, 12, border);
    EXPECT_GE(l.trackLeft - l.handleHalf, border);
    EXPECT_LT(l.trackRight + l.handleHalf, 300 - border);
    EXPECT_LE(l.textBottom, l.handleTop);
    EXPECT_LE(l.handleBottom, 40 - border);
    EXPECT_LT(l.trackLeft, l.trackRight);
  }
  const RangeLayout tiny = ComputeRangeLayout(4, 4, 12, 0);
  EXPECT_LE(tiny.trackLeft, tiny.trackRight);
}

TEST(RangeMath, FormatsScaledValues) {
  struct Case {
    int value, scale, shown;
    const char* text;
  } cases[] = {
      {700, 2, 1, "7.0"},  {705, 2, 1, "7.1"},   {704, 2, 1, "7.0"},  {1234, 2, 2, "12.34"},
      {5, 0, 2, "5.00"},   {0, 2, 1, "0.0"},     {1999, 3, 0, "2"},   {-150, 2, 1, "-1.5"},
      {-4, 2, 1, "0.0"},   {5000, 2, 1, "50.0"}, {7, 2, 2, "0.07"},   {12, 9, 9, "0.000012"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatScaleValue(c.value, c.scale, c.shown), c.text) << c.value << " " << c.scale << " " << c.shown;
}

}  // namespace
}  // namespace vexa
