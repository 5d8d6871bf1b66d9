// The trace condition table on plain state: cells, layout, selection, menus and edits.
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include "engine/model/analysis_type.h"
#include "engine/view/cond_table.h"

using namespace vexa;

namespace {

// Drives the condition table without a window: a PluginState holds the trace conditions and a
// CondTableView holds layout, scroll position and selection. The fixture sizes the view for six
// traces, and its helpers stand in for the user, one by turning a cell into a hit at its centre,
// the other by selecting rows, building the column's menu, remembering it and applying an entry.
// The tests then read the changed conditions, or the texts and colours derived from them. Rows in
// selections and hits count from 1, with 0 for none, while the cell text and colour calls take a
// 0-based row.
class CondTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s = std::make_unique<PluginState>();
    s->cond.traceCount = 6;
    v.columnUnit = 8;
    v.rowHeight = 20;
    // Needs the row height set above, since the number of visible rows is worked out from it.
    CondTableResize(v, kHeight, 6);
  }
  TraceCondition& Row(int r) { return s->traces[r - 1].cond; }
  // Selects rows from..to of a column as a drag does and chooses the menu item with the text.
  int Choose(int column, int from, int to, const char* text) {
    v.selColumn = column;
    v.selStart = from;
    v.selEnd = to;
    v.anchorRow = from;
    // The menu depends on the anchor row's type and signal, so it is built for the first selected
    // row.
    const auto menu = CondColumnMenu(*s, column, from);
    CondRememberMenu(v, column, menu);
    int index = 0;
    for (const CondMenuEntry& e : menu) {
      // Separators take no index; counting them would apply the wrong entry in menus that have
      // them.
      if (e.separator) continue;
      if (e.text == text) return CondApplyMenuChoice(*s, v, index);
      ++index;
    }
    ADD_FAILURE() << "no menu item " << text;
    return -1;
  }
  // Centre of the cell of a column and a visible row (0-based).
  CondHit At(int column, int visibleRow) const {
    const CellSpan c = CondColumnSpan(v, column, kWidth), r = CondRowSpan(v, visibleRow, kHeight);
    return CondHitTest(v, s->traceCount(), kWidth, kHeight, (c.from + c.to) / 2, (r.from + r.to) / 2);
  }

  static constexpr int32_t kWidth = 648, kHeight = 220;  // header and ten rows of 20
  std::unique_ptr<PluginState> s;
  CondTableView v;
};

}  // namespace

TEST_F(CondTableTest, TypeChoiceGivesEverySelectedRowTheTypeDefaults) {
  EXPECT_EQ(Choose(kColType, 2, 5, " HR "), 10);
  for (int r = 2; r <= 5; ++r) {
    EXPECT_EQ(Row(r).analysisType, kTypeHr);
    EXPECT_STREQ(Row(r).title, "HR");
    // Rejection levels are in tenths and filters in hundredths: 1800 is shown as 180.0, and an lff
    // of 400 as 4.00.
    EXPECT_EQ(Row(r).rejLevelMin, 300);
    EXPECT_EQ(Row(r).rejLevelMax, 1800);
    EXPECT_EQ(CondCellText(*s, r - 1, kColLff), "4.00");
    EXPECT_EQ(CondCellText(*s, r - 1, kColHff), "30.0");
    EXPECT_EQ(CondCellText(*s, r - 1, kColItem), "Abs Mean");
    EXPECT_EQ(CondCellText(*s, r - 1, kColType), "HR");
  }
  // Rows 1 and 6 lie just outside the selection 2 to 5 and guard against an off-by-one at either
  // end.
  EXPECT_EQ(Row(1).analysisType, kTypeOff);
  EXPECT_EQ(Row(6).analysisType, kTypeOff);
  // The limits have text only while a rejection mode uses them, so the mode is switched on first.
  Row(3).rejMode = 1;
  EXPECT_EQ(CondCellText(*s, 2, kColRejMin), " 30.0");
  EXPECT_EQ(CondCellText(*s, 2, kColRejMax), "180.0");
  // OFF changes only the type.
  EXPECT_EQ(Choose(kColType, 3, 3, " OFF "), 10);
  EXPECT_EQ(Row(3).analysisType, kTypeOff);
  EXPECT_STREQ(Row(3).title, "HR");
  EXPECT_EQ(Row(3).lff, 400);
}

TEST_F(CondTableTest, MenusFollowTheRowAndTheColumn) {
  const auto types = CondColumnMenu(*s, kColType, 1);
  ASSERT_EQ(types.size(), 13u);
  EXPECT_EQ(types[3].text, " CDM1 ");
  // An entry's value is not its position: the fourth entry carries type code 7.
  EXPECT_EQ(types[3].value, 7);
  EXPECT_EQ(types[7].text, " HR ");
  EXPECT_EQ(types[12].text, " RespEx ");
  EXPECT_EQ(types[12].value, kTypeRespEx);

  const auto lff = CondColumnMenu(*s, kColLff, 1);
  // The sum follows the groups of the list, so a group's first entry is at the total of those
  // before it, here index 7 for 1.0 Hz.
  ASSERT_EQ(lff.size(), 7u + 18u + 21u);
  EXPECT_EQ(lff[7].text, " 1.0Hz ");
  EXPECT_EQ(lff.back().text, " 30.0Hz ");
  const auto hff = CondColumnMenu(*s, kColHff, 1);
  ASSERT_EQ(hff.size(), 6u + 19u + 6u + 15u + 17u);
  EXPECT_EQ(hff[6].text, "   1Hz ");
  // Index 25 is 6 + 19, the start of the third group. Values are in hundredths of a hertz, so 2000
  // is 20 Hz.
  EXPECT_EQ(hff[25].value, 2000);
  EXPECT_EQ(hff[31].value, 5000);
  EXPECT_EQ(hff.back().text, " 1000Hz ");
  EXPECT_EQ(hff.back().value, 100000);

  const auto signals = CondColumnMenu(*s, kColSignal, 1);
  ASSERT_EQ(signals.size(), 20u);
  EXPECT_EQ(signals[0].value, 0);
  EXPECT_EQ(signals[1].value, 2) << "code 1 has no name";

  Row(2).analysisType = kTypeRespEx;
  EXPECT_EQ(CondColumnMenu(*s, kColItem, 2).size(), 8u);
  EXPECT_EQ(CondColumnMenu(*s, kColItem, 1).back().value, 30) << "OFF rows offer the amplitude items";
  // Title and upper limit are typed in place, so they have no menu.
  EXPECT_TRUE(CondColumnMenu(*s, kColTitle, 1).empty());
  EXPECT_TRUE(CondColumnMenu(*s, kColRejMax, 1).empty());
}

TEST_F(CondTableTest, ItemChoiceChangesOnlyRowsOfTheAnchorType) {
  Row(1).analysisType = kTypePulse;
  Row(2).analysisType = kTypeAmp;
  Row(3).analysisType = kTypePulse;
  // Starts from a known item so that an untouched row can be told from a changed one.
  for (int r = 1; r <= 3; ++r) Row(r).trendItem = 0;
  // The Pulse menu has a separator before " Amp ": the item index skips it.
  EXPECT_EQ(Choose(kColItem, 1, 3, " Amp "), 14);
  EXPECT_EQ(Row(1).trendItem, 5);
  EXPECT_EQ(Row(2).trendItem, 0) << "an Amp row keeps its item";
  EXPECT_EQ(Row(3).trendItem, 5);
  // The sampling mode follows the same rule: row 1, a Pulse row, is the anchor, and the Amp row
  // between is passed over.
  EXPECT_EQ(Choose(kColSample, 1, 3, " Thin "), 14);
  EXPECT_EQ(Row(1).sampleMode, 1);
  EXPECT_EQ(Row(2).sampleMode, 0);
}

TEST_F(CondTableTest, RejectionAndAmplitudeModesOnlyWhereTheyApply) {
  Row(1).analysisType = kTypeAmp;
  Row(2).analysisType = kTypeHrCdm;
  Row(3).analysisType = kTypePulse;
  // A mode that this type cannot have, set to show that the choice resets such a row to 0 and does
  // not merely skip it.
  Row(2).rejMode = 2;
  EXPECT_EQ(Choose(kColRejMode, 1, 3, " Level "), 0);
  EXPECT_EQ(Row(1).rejMode, 1);
  EXPECT_EQ(Row(2).rejMode, 0);
  EXPECT_EQ(Row(3).rejMode, 0);
  EXPECT_EQ(Choose(kColAmp, 1, 3, " Bottom"), 0);
  EXPECT_EQ(Row(1).ampMode, 2);
  EXPECT_EQ(Row(2).ampMode, 0);
  EXPECT_EQ(Row(3).ampMode, 2);
  EXPECT_EQ(CondCellText(*s, 1, kColAmp), "") << "HR(CDM) has no amplitude mode";
  EXPECT_EQ(CondCellText(*s, 2, kColAmp), "Bottom");
  EXPECT_EQ(CondCellText(*s, 2, kColRejMode), "OFF");
  EXPECT_EQ(CondCellText(*s, 2, kColRejMax), "");
  // Row index 2 is the Pulse row. Its rejection is OFF, so the limit is drawn inactive although
  // the row itself is active.
  EXPECT_EQ(CondCellColour(*s, v, 2, kColRejMax), kCondInactiveColour);
  EXPECT_EQ(CondCellColour(*s, v, 2, kColTitle), kCondActiveColour);
  EXPECT_EQ(CondCellColour(*s, v, 4, kColTitle), kCondInactiveColour) << "OFF row";
  // The last Choose left rows 1 to 3 of this column selected, and selection decides the colour
  // here.
  EXPECT_EQ(CondCellColour(*s, v, 0, kColAmp), kCondSelectedColour);
}

TEST_F(CondTableTest, FreqRowShowsNoFiltersAndDrawingClearsThem) {
  Row(1).analysisType = kTypeFreq;
  Row(1).lff = 100;
  Row(1).hff = 3000;
  // Only the text is masked at this point: the fields still hold 100 and 3000 until
  // ClearUnusedFilters zeroes them.
  EXPECT_EQ(CondCellText(*s, 0, kColLff), "OFF");
  EXPECT_EQ(CondCellText(*s, 0, kColHff), "OFF");
  ClearUnusedFilters(Row(1));
  EXPECT_EQ(Row(1).lff, 0);
  EXPECT_EQ(Row(1).hff, 0);
  Row(2).analysisType = kTypeAmp;
  Row(2).lff = 100;
  ClearUnusedFilters(Row(2));
  EXPECT_EQ(Row(2).lff, 100);
}

TEST_F(CondTableTest, LabelIsMissingWithoutAHostChannelOfTheSignalTypeAndLabel) {
  s->channelCount = 2;
  s->channels[0].signalType = 7;
  std::strcpy(s->channels[0].label, "ECG");
  s->channels[1].signalType = 4;
  std::strcpy(s->channels[1].label, "C3-A2");
  Row(1).analysisType = kTypeHr;
  Row(1).signalType = 7;
  std::strcpy(Row(1).channelLabel, "ECG");
  EXPECT_FALSE(CondLabelMissing(*s, 0));
  Row(1).signalType = 4;  // the label exists, but on a channel of another type
  EXPECT_TRUE(CondLabelMissing(*s, 0));
  Row(1).analysisType = kTypeOff;
  EXPECT_FALSE(CondLabelMissing(*s, 0)) << "OFF rows are never red";

  Row(2).signalType = 4;
  const auto labels = CondColumnMenu(*s, kColLabel, 2);
  // Only channel 1 has the row's signal type 4. The entry's value is the channel index, 1, not its
  // menu position, 0.
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0].text, "C3-A2");
  EXPECT_EQ(labels[0].value, 1);
  EXPECT_EQ(Choose(kColLabel, 2, 2, "C3-A2"), 13);
  EXPECT_STREQ(Row(2).channelLabel, "C3-A2");
}

TEST_F(CondTableTest, LayoutHitTestAndScrolling) {
  // (220 - 20 for the header) / 20 = 10 rows.
  EXPECT_EQ(v.visibleRows, 10);
  // The CH column before it takes three units of 8 pixels.
  EXPECT_EQ(CondColumnSpan(v, kColType, kWidth).from, 24);
  EXPECT_EQ(CondColumnSpan(v, kColTitle, kWidth).to, 248);
  EXPECT_EQ(CondColumnSpan(v, kColSignal, kWidth).to, 288);
  EXPECT_EQ(CondColumnSpan(v, kColAmp, kWidth).to, kWidth);
  EXPECT_EQ(CondHitTest(v, 6, kWidth, kHeight, 10, 30).column, 0) << "the CH column hits nothing";
  EXPECT_EQ(CondHitTest(v, 6, kWidth, kHeight, 30, 5).row, 0) << "the header hits nothing";
  EXPECT_FALSE(At(kColType, 6).Hit()) << "below the last trace";
  const CondHit h = At(kColHff, 2);
  EXPECT_EQ(h.column, kColHff);
  EXPECT_EQ(h.row, 3);

  s->cond.traceCount = 16;
  CondTableResize(v, kHeight, 16);
  // 16 traces less 10 visible rows leaves 6 as the highest first row.
  EXPECT_EQ(CondScrollMax(v, 16), 6);
  // Nine pages go far past the end, so the first row must stop at 6.
  for (int i = 0; i < 9; ++i) CondTableScroll(v, 16, CondScroll::PageDown, 0);
  EXPECT_EQ(v.firstRow, 6);
  EXPECT_EQ(At(kColType, 0).row, 7);
  CondTableScroll(v, 16, CondScroll::LineUp, 0);
  EXPECT_EQ(v.firstRow, 5);
  // Gives the Position scroll below a selection to clear; rows selected before a scroll do not
  // stay selected.
  v.selStart = v.selEnd = 3;
  EXPECT_FALSE(CondTableScroll(v, 16, CondScroll::Track, 1));
  EXPECT_EQ(v.firstRow, 5) << "tracking moves only the scroll box";
  CondTableScroll(v, 16, CondScroll::Position, 2);
  EXPECT_EQ(v.firstRow, 2);
  EXPECT_EQ(v.selStart, 0);
  s->cond.traceCount = 4;
  // With four traces everything fits, so the resize has to pull the first row back from 2 to 0.
  CondTableResize(v, kHeight, 4);
  EXPECT_EQ(v.firstRow, 0);
  EXPECT_EQ(CondScrollMax(v, 4), 0);
}

TEST_F(CondTableTest, SelectionDragsAndRunLimitsClicksToTheItemColumn) {
  EXPECT_TRUE(CondLeftDown(v, 0, At(kColLff, 4)));
  // The drag runs upwards from row 5 to row 2, yet selStart must end up as the smaller row.
  EXPECT_TRUE(CondMouseMove(v, At(kColLff, 1)));
  EXPECT_FALSE(CondMouseMove(v, At(kColHff, 0))) << "another column does not extend";
  EXPECT_TRUE(CondLeftUp(v));
  EXPECT_EQ(v.selColumn, kColLff);
  EXPECT_EQ(v.selStart, 2);
  EXPECT_EQ(v.selEnd, 5);
  // A right click inside the selection keeps it and opens the column's menu.
  EXPECT_TRUE(CondRightUp(v, 0, At(kColLff, 2)));
  EXPECT_EQ(v.selStart, 2);
  EXPECT_EQ(v.selEnd, 5);

  CondTableView run;
  run.columnUnit = 8;
  run.rowHeight = 20;
  CondTableResize(run, kHeight, 6);
  // These hits come from v's layout but suit run as well, since both have the same units, height
  // and first row.
  const CondHit type = At(kColType, 0), item = At(kColItem, 0);
  EXPECT_FALSE(CondLeftDown(run, 1, type));
  EXPECT_EQ(run.selColumn, 0) << "nothing is selected during a run";
  EXPECT_FALSE(CondRightUp(run, 1, type));
  EXPECT_TRUE(CondLeftDown(run, 1, item));
  EXPECT_EQ(run.selColumn, kColItem);
  EXPECT_TRUE(CondRightUp(run, 1, item));

  // A double click selects a cell that can be edited in place and refuses a menu column such as
  // Type.
  EXPECT_TRUE(CondDoubleClick(v, At(kColRejMax, 0)));
  EXPECT_EQ(v.selColumn, kColRejMax);
  EXPECT_FALSE(CondDoubleClick(v, At(kColType, 0)));
}

TEST_F(CondTableTest, InPlaceEditTextsAndCommits) {
  TraceCondition& c = Row(1);
  c.analysisType = kTypeAmp;
  std::strcpy(c.title, "AMP");
  c.rejMode = 1;
  EXPECT_EQ(CondEditText(c, kColTitle), "AMP");
  EXPECT_EQ(CondEditText(c, kColRejMin), "-100.0");
  EXPECT_EQ(CondEditText(c, kColRejMax), "100.0");
  CondCommitEdit(c, kColRejMin, "-12.34");
  // Typed numbers become tenths: -12.34 is -123.4, stored as -123.
  EXPECT_EQ(c.rejLevelMin, -123);
  CondCommitEdit(c, kColRejMax, "abc");
  EXPECT_EQ(c.rejLevelMax, 0) << "text that is not a number commits 0";
  CondCommitEdit(c, kColRejMax, "1e300");
  EXPECT_EQ(c.rejLevelMax, 2147483647) << "kept inside the field";
  CondCommitEdit(c, kColRejMax, "nan");
  EXPECT_EQ(c.rejLevelMax, 0);
  c.rejMode = 2;
  CondCommitEdit(c, kColRejMax, "250");
  // In mode 2 the upper limit cell edits rejPP instead of rejLevelMax, so 250 is stored as 2500.
  EXPECT_EQ(c.rejPP, 2500);
  CondCommitEdit(c, kColRejMin, "5");
  EXPECT_EQ(c.rejLevelMin, -123) << "the lower level needs mode Level";
  CondCommitEdit(c, kColTitle, std::string(40, 't'));
  // Longer titles are cut to 30 characters.
  EXPECT_EQ(std::strlen(c.title), 30u);

  TraceCondition& off = Row(2);
  std::strcpy(off.title, "old");
  off.rejMode = 1;
  EXPECT_EQ(CondEditText(off, kColTitle), "") << "an OFF row starts with an empty title";
  EXPECT_EQ(CondEditText(off, kColRejMin), "");
  CondCommitEdit(off, kColRejMin, "7");
  // An OFF row ignores the typed limit even with mode 1 set and keeps the default -1000, but it
  // does accept a new title.
  EXPECT_EQ(off.rejLevelMin, -1000);
  CondCommitEdit(off, kColTitle, "new");
  EXPECT_STREQ(off.title, "new");
}
