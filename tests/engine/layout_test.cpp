// Main window geometry: expected rectangles are worked out by hand from the layout rules for an
// 800 x 600 client with a 150-pixel setup panel and a line height of 14.
#include <gtest/gtest.h>
#include <cstdio>
#include <memory>
#include "engine/view/layout.h"
#include "engine/model/plugin_state.h"

using namespace vexa;

namespace {

// Builds the layout for the fixed client size. A panel width of -1 gives a layout without a panel,
// and the trace count is passed on unchecked, so out-of-range counts reach ComputeMainLayout.
MainLayout Layout800(int traces, int panel = 150) {
  MainLayoutInput in;
  in.clientWidth = 800;
  in.clientHeight = 600;
  in.lineHeight = 14;
  in.panelWidth = panel;
  in.traceCount = traces;
  return ComputeMainLayout(in);
}

// The commas of a braced LayoutRect would split a gtest macro's arguments, so expected rectangles
// go through this call.
LayoutRect R(int x, int y, int w, int h) { return LayoutRect{x, y, w, h}; }

}  // namespace

TEST(LayoutTest, SharedMeasuresOf800x600WithPanel) {
  const MainLayout m = Layout800(2);
  EXPECT_EQ(m.buttonHeight, 21);
  // 800 - 150 - 1 = 649. The trend then runs from x = 85 to 85 + 563 = 648.
  EXPECT_EQ(m.trendArea, 649);
  EXPECT_EQ(m.readoutWidth, 84);
  EXPECT_EQ(m.trendWidth, 563);
  EXPECT_EQ(m.rowsHeight, 562);
  EXPECT_EQ(m.scrollBar, R(85, 563, 563, 14));
  ASSERT_TRUE(m.hasPanel);
  EXPECT_EQ(m.panel, R(650, 1, 150, 575));
  // Button row across the whole client width, below the panel: slot width 798 / 8 = 99.
  const int xs[8] = {1, 100, 200, 300, 400, 499, 599, 699};
  // Each left edge is 1 + k * 798 / 8, multiplied before dividing: k = 5 gives 1 + 498 = 499.
  // Steps are therefore 99 or 100 pixels while the width stays 99.
  for (int k = 0; k < 8; ++k) EXPECT_EQ(m.buttons[k], R(xs[k], 578, 99, 21)) << "button " << kButtonRowIds[k];
}

TEST(LayoutTest, WithoutPanelTheTrendAreaIsTheWholeWidth) {
  const MainLayout m = Layout800(1, -1);
  EXPECT_FALSE(m.hasPanel);
  EXPECT_EQ(m.trendArea, 800);
  EXPECT_EQ(m.readoutWidth, 104);
  // Here the bar reaches the client edge, 105 + 695 = 800.
  EXPECT_EQ(m.scrollBar, R(105, 563, 695, 14));
}

TEST(LayoutTest, OneTraceFillsAllRowsHeight) {
  const MainLayout m = Layout800(1);
  const TrendRowLayout& r = m.rows[0];
  ASSERT_TRUE(r.visible);
  // c = 83, reference width 75 * 83 / 100 - 1 = 61, "R" at 1 + 62 with width 20.
  EXPECT_EQ(r.title, R(1, 1, 83, 20));
  // The value box takes what title and reference leave: 562 - 42 - 1 = 519, ending at 541, one
  // pixel above the reference.
  EXPECT_EQ(r.value, R(1, 22, 83, 519));
  EXPECT_EQ(r.reference, R(1, 542, 61, 20));
  EXPECT_EQ(r.relButton, R(63, 542, 20, 20));
  EXPECT_EQ(r.trend, R(85, 1, 563, 561));
  for (int i = 1; i < kMaxTraces; ++i) EXPECT_FALSE(m.rows[i].visible) << i;
}

TEST(LayoutTest, EightTracesShareTheHeightInOneColumn) {
  const MainLayout m = Layout800(8);
  // Row edges are i * 562 / 8 rounded down, so rounding does not add up: rows are 70 or 71 high
  // and the last edge is exactly 562.
  const int tops[9] = {0, 70, 140, 210, 281, 351, 421, 491, 562};
  for (int i = 0; i < 8; ++i) {
    const TrendRowLayout& r = m.rows[i];
    ASSERT_TRUE(r.visible) << i;
    EXPECT_EQ(r.trend, R(85, tops[i] + 1, 563, tops[i + 1] - tops[i] - 1)) << i;
    EXPECT_EQ(r.title, R(1, tops[i] + 1, 83, 20)) << i;
    EXPECT_EQ(r.relButton, R(63, tops[i + 1] - 20, 20, 20)) << i;
  }
  for (int i = 8; i < kMaxTraces; ++i) EXPECT_FALSE(m.rows[i].visible) << i;
}

TEST(LayoutTest, NineTracesUseTwoColumnsWithTheLastAloneOnTheLeft) {
  const MainLayout m = Layout800(9);
  // 5 rows of 562 / 5; left trend at 85 and right at 63 * 649 / 100 + 1 = 409, both 239 wide;
  // the right readout column starts at 50 * 649 / 100 + 1 = 325.
  const int tops[6] = {0, 112, 224, 337, 449, 562};
  for (int i = 0; i < 9; ++i) {
    const TrendRowLayout& r = m.rows[i];
    // Traces fill the rows from left to right, so index 8 stands alone on the left of row 4.
    const int row = i / 2;
    const bool left = i % 2 == 0;
    ASSERT_TRUE(r.visible) << i;
    EXPECT_EQ(r.trend, R(left ? 85 : 409, tops[row] + 1, 239, tops[row + 1] - tops[row] - 1)) << i;
    EXPECT_EQ(r.title.x, left ? 1 : 325) << i;
    EXPECT_EQ(r.relButton.x, (left ? 1 : 325) + 62) << i;
    EXPECT_EQ(r.reference, R(left ? 1 : 325, tops[row + 1] - 20, 61, 20)) << i;
  }
  EXPECT_EQ(m.rows[8].trend.y, 450);
  for (int i = 9; i < kMaxTraces; ++i) EXPECT_FALSE(m.rows[i].visible) << i;
}

TEST(LayoutTest, SixteenTracesFillEightRowsOfTwoColumns) {
  const MainLayout m = Layout800(16);
  for (int i = 0; i < kMaxTraces; ++i) ASSERT_TRUE(m.rows[i].visible) << i;
  EXPECT_EQ(m.rows[14].trend, R(85, 492, 239, 70));
  EXPECT_EQ(m.rows[15].trend, R(409, 492, 239, 70));
  // Row 7 spans 491 to 562, which leaves a value box only 28 pixels high.
  EXPECT_EQ(m.rows[15].value, R(325, 492 + 21, 83, 562 - 42 - 491 - 1));
}

// A count of 0 is laid out as one trace, and 40 gives the same last row as 16.
TEST(LayoutTest, TraceCountOutsideRangeIsLimited) {
  EXPECT_TRUE(Layout800(0).rows[0].visible);
  EXPECT_FALSE(Layout800(0).rows[1].visible);
  const MainLayout many = Layout800(40);
  EXPECT_TRUE(many.rows[15].visible);
  EXPECT_EQ(many.rows[15].trend, Layout800(16).rows[15].trend);
}

// The panel alone is wider than this client and the 21-pixel button row is taller, so plain
// subtraction would go below zero.
TEST(LayoutTest, TinyClientGivesNoNegativeSizes) {
  MainLayoutInput in;
  in.clientWidth = 30;
  in.clientHeight = 20;
  in.lineHeight = 14;
  in.panelWidth = 150;
  in.traceCount = 16;
  const MainLayout m = ComputeMainLayout(in);
  auto ok = [](const LayoutRect& r) { return r.width >= 0 && r.height >= 0; };
  EXPECT_TRUE(ok(m.panel) && ok(m.scrollBar));
  for (const TrendRowLayout& r : m.rows)
    EXPECT_TRUE(ok(r.title) && ok(r.value) && ok(r.reference) && ok(r.relButton) && ok(r.trend));
  for (const LayoutRect& b : m.buttons) EXPECT_TRUE(ok(b));
}

// The cases sit on both sides of each change, between 4 and 5 and between 8 and 9 traces.
TEST(LayoutTest, TrendFontFollowsTheTraceCount) {
  const struct {
    int traces, font;
  } cases[] = {{1, 0}, {4, 0}, {5, 14}, {8, 14}, {9, 13}, {16, 13}};
  for (const auto& c : cases) EXPECT_EQ(TrendFontIndex(c.traces), c.font) << c.traces;
}

// Values are in hundredths, shown with two decimals and a space on each side; 5 needs its zero
// padding and -150 its sign.
TEST(LayoutTest, ReferenceReadoutText) {
  EXPECT_EQ(ReferenceText(10000), " 100.00 ");
  EXPECT_EQ(ReferenceText(5), " 0.05 ");
  EXPECT_EQ(ReferenceText(-150), " -1.50 ");
}

TEST(LayoutTest, ItemMenuListsEnabledBandsOrFrequencyParameters) {
  auto s = std::make_unique<PluginState>();
  TraceCondition& c = s->traces[3].cond;
  s->freqBands[0].enable = 1;
  std::snprintf(s->freqBands[0].label, sizeof s->freqBands[0].label, "Delta");
  s->freqBands[2].enable = 1;
  std::snprintf(s->freqBands[2].label, sizeof s->freqBands[2].label, "Alpha");
  // Band 5 has a label but is not enabled, so it must not appear in the menu.
  std::snprintf(s->freqBands[5].label, sizeof s->freqBands[5].label, "Off");

  c.trendItem = 10;
  c.itemSelect[10] = 2;
  ItemMenu m = BuildItemMenu(*s, 3);
  ASSERT_TRUE(m.offered);
  ASSERT_EQ(m.entries.size(), 2u);
  EXPECT_EQ(m.entries[0].id, 1400);
  EXPECT_EQ(m.entries[0].text, "Delta");
  EXPECT_FALSE(m.entries[0].checked);
  // The id is 1400 plus the band index, not the menu position: band 2 is the second entry yet
  // keeps 1402. The check mark follows itemSelect[10] = 2.
  EXPECT_EQ(m.entries[1].id, 1402);
  EXPECT_EQ(m.entries[1].text, "Alpha");
  EXPECT_TRUE(m.entries[1].checked);

  // Item 11 has its own selection slot and two fixed entries, independent of the enabled bands.
  c.trendItem = 11;
  c.itemSelect[11] = 1;
  m = BuildItemMenu(*s, 3);
  ASSERT_EQ(m.entries.size(), 2u);
  EXPECT_EQ(m.entries[0].text, "Mean Freq.");
  EXPECT_FALSE(m.entries[0].checked);
  EXPECT_EQ(m.entries[1].id, 1401);
  EXPECT_TRUE(m.entries[1].checked);

  for (int item : {0, 8, 12, 30}) {
    c.trendItem = item;
    EXPECT_FALSE(BuildItemMenu(*s, 3).offered) << item;
  }
  // Trace indexes run from 0 to 15, so 16 is the first one refused.
  EXPECT_FALSE(BuildItemMenu(*s, 16).offered);
}
