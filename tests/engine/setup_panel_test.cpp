// Setup panel, channel table, detail set-up and reference value rules on plain state; the
// condition table's column widths, row area and menu check marks.
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include "engine/analysis/trend_store.h"
#include "engine/model/analysis_type.h"
#include "engine/view/detail_rules.h"
#include "engine/view/setup_panel.h"
#include "tests/engine/analysis_fixture.h"

using namespace vexa;
using namespace vexa::testing;

namespace {

// The traces cover the cases the table tells apart: 0 and 2 name existing channels, 1 names a
// channel the recording lacks, 3 has another signal type and 4 is off. With 20-pixel rows a height
// of 240 leaves room for more rows than there are traces, so tests can also aim at an empty row.
class ChannelTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s = MakeRecording(200, 30, 600);
    AddChannel(*s, "EEG Fpz-Cz", 4, 100);
    AddChannel(*s, "ECG", 7, 200);
    AddChannel(*s, "EEG Pz-Oz", 4, 100);
    AddChannel(*s, "C3-A2", 4, 100);
    AddTrace(*s, kTypeAmp, "EEG Fpz-Cz", 4);
    AddTrace(*s, kTypeFreq, "Fp1", 4);  // no such channel
    AddTrace(*s, kTypeAmp, "EEG Pz-Oz", 4);
    AddTrace(*s, kTypeHr, "ECG", 7);
    AddTrace(*s, kTypeOff, "nothing", 4);
    v.rowHeight = 20;
    CondTableResize(v, kHeight, s->traceCount());
  }
  // Centre of a cell (row 1-based among the visible rows).
  CondHit At(int column, int row) const {
    const CellSpan c = ChColumnSpan(column, kWidth), r = CondRowSpan(v, row - 1, kHeight);
    return ChHitTest(v, s->traceCount(), kWidth, kHeight, (c.from + c.to) / 2, (r.from + r.to) / 2);
  }
  static constexpr int32_t kWidth = 170, kHeight = 240;
  std::unique_ptr<PluginState> s;
  ChannelTableView v;
};

}  // namespace

TEST(SetupPanel, UnitTextShowsTheEpochAndTheDcTrend) {
  PluginState s;
  s.cond.analysisUnitMs = 5000;
  EXPECT_EQ(PanelUnitText(s), "解析単位 5.0sec");
  // The DC mark needs both the switch and DC data from the host, so the switch alone leaves the
  // text unchanged.
  s.cond.dcTrendSw = 1;
  EXPECT_EQ(PanelUnitText(s), "解析単位 5.0sec") << "no DC data from the host";
  s.dcAvailable = 1;
  EXPECT_EQ(PanelUnitText(s), "解析単位 5.0sec(DC)");
  s.cond.analysisUnitMs = 125;
  s.cond.dcTrendSw = 0;
  EXPECT_EQ(PanelUnitText(s), "解析単位 0.1sec");
  EXPECT_EQ(PolarityFromCheck(true), -1);
  EXPECT_EQ(PolarityFromCheck(false), 1);
  EXPECT_TRUE(PolarityChecked(-1));
  EXPECT_FALSE(PolarityChecked(1));
}

TEST_F(ChannelTableTest, ColumnsCellsAndColours) {
  EXPECT_EQ(ChColumnSpan(kChColNo, kWidth).to, 30);
  EXPECT_EQ(ChColumnSpan(kChColTitle, kWidth).from, 30);
  EXPECT_EQ(ChColumnSpan(kChColTitle, kWidth).to, 100);
  EXPECT_EQ(ChColumnSpan(kChColLabel, kWidth).to, kWidth);
  // Cell functions take the trace index from 0, but the number shown counts from 1.
  EXPECT_EQ(ChCellText(*s, 3, kChColNo), "4");
  EXPECT_EQ(ChCellText(*s, 0, kChColTitle), "AMP");
  EXPECT_EQ(ChCellText(*s, 0, kChColLabel), "EEG Fpz-Cz");
  EXPECT_EQ(ChCellColour(*s, v, 0, kChColNo), kCondHeaderColour);
  EXPECT_EQ(ChCellColour(*s, v, 0, kChColTitle), kCondInactiveColour);
  EXPECT_EQ(ChCellColour(*s, v, 0, kChColLabel), kCondActiveColour);
  EXPECT_EQ(ChCellColour(*s, v, 4, kChColLabel), kCondInactiveColour) << "OFF trace";
  // Red text only where no host channel of the trace's signal type has the label.
  EXPECT_EQ(ChTextColour(*s, 0, kChColLabel), 0u);
  EXPECT_EQ(ChTextColour(*s, 1, kChColLabel), kChMissingInk);
  EXPECT_EQ(ChTextColour(*s, 1, kChColTitle), 0u);
  // Matching goes by label and signal type together, so the same text turns red once the types
  // differ.
  s->traces[3].cond.signalType = 4;  // "ECG" exists, but as an ECG channel
  EXPECT_EQ(ChTextColour(*s, 3, kChColLabel), kChMissingInk);
  EXPECT_EQ(ChTextColour(*s, 4, kChColLabel), 0u) << "OFF trace";
}

TEST_F(ChannelTableTest, HitTestAndDragSelectOnlyLabels) {
  EXPECT_EQ(At(kChColTitle, 2).column, kChColTitle);
  EXPECT_EQ(At(kChColLabel, 2).row, 2);
  // x = 10 falls in the number column (0 to 30) and y = 30 in the first row. The next check has x
  // = 120 in the label column but y = 5 in the 20-pixel header.
  EXPECT_FALSE(ChHitTest(v, 5, kWidth, kHeight, 10, 30).Hit()) << "the CH column";
  EXPECT_FALSE(ChHitTest(v, 5, kWidth, kHeight, 120, 5).Hit()) << "the header";
  EXPECT_FALSE(At(kChColLabel, 6).Hit()) << "past the last trace";

  // Pressing on a title is refused and leaves selStart at 0, the value for no selection.
  EXPECT_FALSE(ChLeftDown(v, 0, At(kChColTitle, 1)));
  EXPECT_EQ(v.selStart, 0);
  // The drag runs upwards from row 4 to row 2, yet the selection is kept with its start at or
  // below its end.
  ASSERT_TRUE(ChLeftDown(v, 0, At(kChColLabel, 4)));
  EXPECT_TRUE(CondMouseMove(v, At(kChColLabel, 2)));
  EXPECT_TRUE(CondLeftUp(v));
  EXPECT_EQ(v.selColumn, kChColLabel);
  EXPECT_EQ(v.selStart, 2);
  EXPECT_EQ(v.selEnd, 4);
  // Index 2 is row 3, inside the selected rows 2 to 4; index 0 is row 1, outside them.
  EXPECT_EQ(ChCellColour(*s, v, 2, kChColLabel), kCondSelectedColour);
  EXPECT_EQ(ChCellColour(*s, v, 0, kChColLabel), kCondActiveColour);

  // A right click inside the selection keeps it; outside it selects that one cell.
  EXPECT_TRUE(ChRightUp(v, 0, At(kChColLabel, 3)));
  EXPECT_EQ(v.selStart, 2);
  EXPECT_EQ(v.selEnd, 4);
  EXPECT_TRUE(ChRightUp(v, 0, At(kChColLabel, 1)));
  EXPECT_EQ(v.selStart, 1);
  EXPECT_EQ(v.selEnd, 1);
  EXPECT_EQ(v.anchorRow, 1);
  EXPECT_FALSE(ChRightUp(v, 0, At(kChColTitle, 1)));
}

TEST_F(ChannelTableTest, DuringARunNothingIsSelectedOrOffered) {
  // The second argument of 1 stands for a run in progress; the same press with 0 selects.
  EXPECT_FALSE(ChLeftDown(v, 1, At(kChColLabel, 2)));
  EXPECT_EQ(v.dragging, 0);
  EXPECT_FALSE(ChRightUp(v, 1, At(kChColLabel, 2)));
  EXPECT_EQ(v.selStart, 0);
  // A selection left from before the run offers no menu either.
  ChLeftDown(v, 0, At(kChColLabel, 2));
  CondLeftUp(v);
  EXPECT_FALSE(ChRightUp(v, 1, At(kChColLabel, 2)));
}

TEST_F(ChannelTableTest, MenuOffersTheAnchorTypesChannelsAndAssignsEverySelectedRow) {
  // The anchor stays on row 1 where the button went down, and its trace alone decides which signal
  // type the menu lists. That leaves the ECG channel out.
  ChLeftDown(v, 0, At(kChColLabel, 1));
  CondMouseMove(v, At(kChColLabel, 3));
  CondLeftUp(v);
  const auto menu = ChLabelMenu(*s, v.anchorRow);
  ASSERT_EQ(menu.size(), 3u);
  EXPECT_EQ(menu[0].text, "EEG Fpz-Cz");
  EXPECT_EQ(menu[1].text, "EEG Pz-Oz");
  EXPECT_EQ(menu[2].text, "C3-A2");
  // An entry's value is the channel's index among all host channels, not its place in the menu:
  // C3-A2 is the third entry but channel 3 counted from 0, as the ECG channel lies between.
  EXPECT_EQ(menu[2].value, 3);
  EXPECT_TRUE(menu[0].checked) << "the anchor row's current label";
  EXPECT_FALSE(menu[1].checked);
  // The choice below passes only an item position, so the view must hold the menu's entries before
  // one can be applied.
  ChRememberMenu(v, menu);
  ASSERT_TRUE(ChApplyMenuChoice(*s, v, 2));
  // Rows 1 to 3 are traces 0 to 2. Each gets the chosen label, and trace 3 keeps its own.
  for (int t = 0; t < 3; ++t) EXPECT_STREQ(s->traces[t].cond.channelLabel, "C3-A2");
  EXPECT_STREQ(s->traces[3].cond.channelLabel, "ECG");
  EXPECT_FALSE(ChApplyMenuChoice(*s, v, 3)) << "no such item";

  // A signal type no host channel carries gives an empty menu; the map is capped at 33.
  s->traces[0].cond.signalType = 11;
  EXPECT_TRUE(ChLabelMenu(*s, 1).empty());
  while (s->channelCount < 40) AddChannel(*s, "EEG", 4, 100);
  EXPECT_EQ(ChLabelMenu(*s, 2).size(), size_t(kChTableMenuItems));
}

TEST(DetailRules, ValueListsAndTheCopy) {
  const auto pages = RefreshPageChoices();
  ASSERT_EQ(pages.size(), 10u);
  EXPECT_EQ(pages[0].text, " 1 ");
  EXPECT_EQ(pages[9].value, 10);
  const auto interval = RespIntervalChoices();
  ASSERT_EQ(interval.size(), 8u + 21u);
  EXPECT_EQ(interval[0].text, " 0.10 ");
  EXPECT_EQ(interval[ChoiceIndex(interval, 700)].text, " 0.70 ");
  // 725 lies between two entries, so there is no index for it.
  EXPECT_EQ(ChoiceIndex(interval, 725), -1);
  EXPECT_EQ(interval.back().value, 2500);
  const auto top = RespTopDivChoices();
  EXPECT_EQ(top[0].text, " OFF ");
  // Denominators are padded to two digits here and to three in the bottom list, so that the texts
  // line up.
  EXPECT_EQ(top[1].text, " 1/ 4 ");
  EXPECT_EQ(top[7].text, " 1/10 ");
  EXPECT_EQ(top.back().value, 40);
  EXPECT_EQ(top.size(), 1u + 6u + 16u);
  const auto bottom = RespBottomDivChoices();
  EXPECT_EQ(bottom[1].text, " 1/ 20 ");
  EXPECT_EQ(bottom[9].text, " 1/100 ");
  EXPECT_EQ(bottom.back().value, 300);
  EXPECT_EQ(bottom.size(), 1u + 8u + 11u);
  const auto freq = RespFreqChoices();
  EXPECT_EQ(freq[0].text, " 100Hz");
  EXPECT_EQ(freq[3].value, 10);

  PluginState s;
  s.refreshPages = 3;
  // A value that is not in the choice list must pass through the copy unchanged, so storing the
  // copy without touching this field does not alter the setting.
  s.detectorCond.resp.autoRespInterval = 725;
  DetailCopy d = TakeDetailCopy(s);
  EXPECT_EQ(d.autoRespInterval, 725);
  d.refreshPages = 7;
  d.respAnalyFreq = 50;
  d.autoLinkMeas = 0;
  EXPECT_EQ(s.refreshPages, 3) << "the copy is separate";
  StoreDetailCopy(s, d);
  EXPECT_EQ(s.refreshPages, 7);
  EXPECT_EQ(s.detectorCond.resp.respAnalyFreq, 50);
  EXPECT_EQ(s.detectorCond.resp.autoRespInterval, 725);
}

TEST(ReferenceRules, TypedValuesInsideTheLimitsOnly) {
  struct Case {
    const char* text;
    bool accepted;
    int32_t x100;
  };
  // Results are hundredths with further digits cut: 83.456 gives 8345. 0.29 must give 29 although
  // 0.29 * 100 in binary floating point falls just under 29, so bare truncation would lose one.
  // 0.001 comes to zero hundredths and is refused, while 50000 itself is still accepted.
  const Case cases[] = {{"0", false, 0},          {"-5", false, 0},         {"abc", false, 0},
                        {"", false, 0},           {"0.001", false, 0},      {"0.01", true, 1},
                        {"0.29", true, 29},       {"83.456", true, 8345},   {"50000", true, 5000000},
                        {"50000.01", false, 0},   {"1e30", false, 0},       {" 12.5", true, 1250}};
  for (const Case& c : cases) {
    // 777 is a marker: after a refused text the output must still hold it.
    int32_t v = 777;
    EXPECT_EQ(ParseReference(c.text, v), c.accepted) << c.text;
    EXPECT_EQ(v, c.accepted ? c.x100 : 777) << c.text;
  }
  EXPECT_EQ(ReferenceEditText(8345), "83.45");
  EXPECT_EQ(ReferenceEditText(10000), "100.00");
}

TEST(ReferenceRules, CursorValuesTruncatedToHundredthsOnlyWherePositive) {
  auto s = MakeRecording(100, 30, 600);
  AddTrace(*s, kTypeAmp, "X", 4, 0);
  AddTrace(*s, kTypeAmp, "X", 4, 0);
  AddTrace(*s, kTypeAmp, "X", 4, 0);
  AllocateTrendStore(*s);
  // 12 / 5 gives epoch 2, so the records filled below are the ones under the cursor.
  s->cursorSeconds = 12;  // epoch 2 of 5 s
  StoreRecord(*s, 2, 0)->Slot(8) = 83.4512f;
  StoreRecord(*s, 2, 1)->Slot(8) = -3.0f;
  // 7.019 separates cutting from rounding: 701 is expected where rounding would give 702.
  StoreRecord(*s, 2, 2)->Slot(8) = 7.019f;
  // Every trace starts with a different reference, so an untouched entry shows its own number,
  // such as 105 for trace 5.
  for (int t = 0; t < kMaxTraces; ++t) s->traces[t].cond.referenceX100 = 100 + t;

  ReferenceCopy one = TakeReferenceCopy(*s);
  TakeCursorReferences(*s, one, 2, false);
  EXPECT_EQ(one.values[2], 701);
  EXPECT_EQ(one.values[0], 100) << "only trace k without Shift";

  ReferenceCopy all = TakeReferenceCopy(*s);
  TakeCursorReferences(*s, all, 2, true);
  EXPECT_EQ(all.values[0], 8345);
  EXPECT_EQ(all.values[1], 101) << "a negative value keeps the reference";
  EXPECT_EQ(all.values[2], 701);
  EXPECT_EQ(all.values[5], 105) << "no trace there";
  EXPECT_EQ(s->traces[0].cond.referenceX100, 100) << "the copy is separate";
  // Taking values into the copy leaves the recording unmarked; only storing the copy sets the
  // modified flag.
  EXPECT_EQ(s->resultsModified, 0);
  StoreReferenceCopy(*s, all);
  EXPECT_EQ(s->traces[0].cond.referenceX100, 8345);
  EXPECT_EQ(s->resultsModified, 1);
}

TEST(CondTableLayout, MeasuredColumnsGetTheirWidthAndTheRestIsShared) {
  CondTableView v;
  v.columnUnit = 6;
  // Number, type and title take 18 + 48 + 120 = 186 pixels. The remaining 500 are split over ten
  // columns at 50 each, so the signal column runs from 186 to 236.
  const int32_t width = 18 + 48 + 120 + 500;
  // Not measured: the nominal widths, the ten columns equal.
  EXPECT_EQ(CondColumnSpan(v, kColSignal, width).from, 186);
  EXPECT_EQ(CondColumnSpan(v, kColSignal, width).to, 236);
  EXPECT_EQ(CondColumnSpan(v, kColAmp, width).to, width);
  // Type needs more than its 8 units; Label needs 95 pixels, the others 40.
  v.minWidth[kColType] = 60;
  for (int c = kColSignal; c <= kColAmp; ++c) v.minWidth[c] = 40;
  // Set after the loop because Label is one of the ten columns that have just been given 40.
  v.minWidth[kColLabel] = 95;
  EXPECT_EQ(CondColumnSpan(v, kColType, width).to, 18 + 60);
  // x = 198 leaves 686 - 198 = 488 pixels. The least widths need 9 * 40 + 95 = 455, so 33 are left
  // to share and no column may get more than 33 / 10 + 1 = 4 of them.
  const int32_t x = 18 + 60 + 120, rest = width - x, extra = rest - (9 * 40 + 95);
  for (int c = kColSignal; c <= kColAmp; ++c) {
    const CellSpan sp = CondColumnSpan(v, c, width);
    EXPECT_GE(sp.to - sp.from, v.minWidth[c]) << "column " << c;
    EXPECT_LE(sp.to - sp.from, v.minWidth[c] + extra / 10 + 1) << "column " << c;
    if (c < kColAmp) {
      // Each column must start where the one before ends, so rounding the shares leaves neither
      // gap nor overlap.
      EXPECT_EQ(sp.to, CondColumnSpan(v, c + 1, width).from);
    }
  }
  EXPECT_EQ(CondColumnSpan(v, kColAmp, width).to, width);
  // Too narrow for the least widths: they shrink in proportion and still fill the table.
  const int32_t narrow = x + 300;
  EXPECT_EQ(CondColumnSpan(v, kColSignal, narrow).from, x);
  EXPECT_EQ(CondColumnSpan(v, kColAmp, narrow).to, narrow);
  EXPECT_GT(CondColumnSpan(v, kColLabel, narrow).to - CondColumnSpan(v, kColLabel, narrow).from,
            CondColumnSpan(v, kColLff, narrow).to - CondColumnSpan(v, kColLff, narrow).from);
}

TEST(CondTableLayout, SamplesHoldTheLongestDefaultTexts) {
  auto s = MakeRecording(200, 30, 600);
  // This channel belongs to no trace but could be picked from the menu, so its name must count.
  // The trace's own label counts too, although no channel has it.
  AddChannel(*s, "Resp oro-nasal", 8, 100);
  AddTrace(*s, kTypeAmp, "EEG Fpz-Cz", 4);
  s->traces[0].cond.rejMode = 1;
  // Rejection levels are held in tenths here: -10000 appears as "-1000.0".
  s->traces[0].cond.rejLevelMin = -10000;
  auto has = [&](int column, const char* text) {
    for (const std::string& t : CondColumnSamples(*s, column))
      if (t == text) return true;
    return false;
  };
  EXPECT_TRUE(has(kColType, "HR(CDM)"));
  EXPECT_TRUE(has(kColType, "PulseEx"));
  EXPECT_TRUE(has(kColSignal, "Pressure"));
  EXPECT_TRUE(has(kColLabel, "Resp oro-nasal"));
  EXPECT_TRUE(has(kColLabel, "EEG Fpz-Cz"));
  EXPECT_TRUE(has(kColItem, "I/E Ratio"));
  EXPECT_TRUE(has(kColLff, "30.00"));
  EXPECT_TRUE(has(kColHff, "1000.0"));
  EXPECT_TRUE(has(kColRejMin, "Rej(Min)"));
  EXPECT_TRUE(has(kColRejMin, "-1000.0"));
  EXPECT_TRUE(has(kColAmp, "Bottom"));
  EXPECT_EQ(CondColumnSamples(*s, kColTitle).size(), 1u) << "titles are typed, only the header counts";
}

TEST(CondTableLayout, RowsEndAtTheLastTraceAndMenusCheckTheCurrentValue) {
  GridViewState v;
  v.rowHeight = 20;
  CondTableResize(v, 220, 4);  // room for ten rows
  // The header and four rows of 20 pixels end at 100. With ten traces the rows end at the table's
  // height of 220.
  EXPECT_EQ(CondRowsBottom(v, 4, 220), 100);
  EXPECT_EQ(CondRowsBottom(v, 10, 220), 220);
  EXPECT_EQ(CondRowsBottom(v, 0, 220), 20) << "only the header";

  auto s = MakeRecording(200, 30, 600);
  AddChannel(*s, "ECG", 7, 200);
  AddTrace(*s, kTypeHr, "ECG", 7, 1);
  // Held in hundredths of a hertz, so 400 must tick the 4.0Hz entry.
  s->traces[0].cond.lff = 400;
  s->traces[0].cond.rejMode = 2;
  // All ticked entries are joined into one text, so an exact match also proves that no second
  // entry is ticked.
  auto checked = [&](int column) {
    std::string out;
    for (const CondMenuEntry& e : CondColumnMenu(*s, column, 1))
      if (e.checked) out += e.text + "|";
    return out;
  };
  EXPECT_EQ(checked(kColType), " HR |");
  EXPECT_EQ(checked(kColSignal), "ECG|");
  EXPECT_EQ(checked(kColLabel), "ECG|");
  EXPECT_EQ(checked(kColItem), "Abs Mean|");
  EXPECT_EQ(checked(kColLff), " 4.0Hz |");
  EXPECT_EQ(checked(kColRejMode), "  P-P  |");
  EXPECT_EQ(checked(kColSample), " Mean |");
}
