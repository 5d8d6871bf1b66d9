// The one-page report's layout rules with values worked out by hand: trend rectangles of the
// three trace-count layouts, header item texts with masking and suppression, layout numbers and
// free items, and the preview dialog's sizes.
#include <gtest/gtest.h>

#include <memory>

#include "engine/protocol/host_protocol.h"
#include "engine/model/plugin_state.h"
#include "engine/view/report_layout.h"

using namespace vexa;

namespace {

ReportRect R(int l, int t, int r, int b) { return ReportRect{l, t, r, b}; }

// ASSERT_GE can return only from a void function, and it leaves just this helper: after an unknown
// code the calling test goes on with that text unset.
void SetInfo(PluginState& s, uint16_t code, const char* text) {
  const int i = InfoTextIndex(code);
  ASSERT_GE(i, 0) << code;
  CopyText(s.infoTexts[i], text);
}

// An unknown key is recorded as a failure, and the first row is returned so that the caller still
// holds a valid reference.
const ReportItemRow& Row(const char* key) {
  for (const ReportItemRow& r : kReportItems)
    if (std::string(r.positionKey) == key) return r;
  ADD_FAILURE() << key;
  return kReportItems[0];
}

}  // namespace

// Height 800 in four rows gives steps of 200, and each bottom edge stops 2 short of the next row:
// 100 + 200 - 2 = 298. One trace keeps the quarter height instead of growing to fill the area.
TEST(ReportLayoutTest, UpToFourTracesUseFourRowsAndLeaveTheRestEmpty) {
  const auto r = ReportTrendRects(R(0, 100, 1000, 900), 3);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0], R(0, 100, 1000, 298));
  EXPECT_EQ(r[1], R(0, 300, 1000, 498));
  EXPECT_EQ(r[2], R(0, 500, 1000, 698));  // the fourth row, 700..898, stays blank
  EXPECT_EQ(ReportTrendRects(R(0, 100, 1000, 900), 1)[0], R(0, 100, 1000, 298));
}

TEST(ReportLayoutTest, FiveToEightTracesShareTheHeightInIntegerSteps) {
  // H = 757: 757 * 1 / 5 = 151 and 757 * 2 / 5 = 302 (multiplication before division).
  const auto r = ReportTrendRects(R(10, 20, 1011, 777), 5);
  ASSERT_EQ(r.size(), 5u);
  // The top is 20 + 151 = 171 and the bottom 20 + 302 - 2 = 320. Each edge is computed from the
  // full height, so rounding errors do not add up and the last row ends at 775.
  EXPECT_EQ(r[1], R(10, 171, 1011, 320));
  EXPECT_EQ(r[4], R(10, 20 + 757 * 4 / 5, 1011, 757 + 20 - 2));
  // The font index steps up between eight and nine traces, the same place where the layout changes
  // to two columns.
  EXPECT_EQ(ReportTrendFontIndex(8), 5);
  EXPECT_EQ(ReportTrendFontIndex(9), 6);
}

TEST(ReportLayoutTest, MoreThanEightTracesUseTwoColumns) {
  // Nine traces: five rows of two, the last row holds only trace 8 on the left.
  const auto r = ReportTrendRects(R(10, 20, 1011, 777), 9);
  ASSERT_EQ(r.size(), 9u);
  // The width 1001 is odd, so half is 500: the left column spans 10 to 508 and the right one 510
  // to 1008. The odd unit stays unused at the right edge.
  const int half = 1001 / 2;
  EXPECT_EQ(r[0], R(10, 20, 10 + half - 2, 757 / 5 + 20 - 2));
  EXPECT_EQ(r[1], R(10 + half, 20, 10 + 2 * half - 2, 757 / 5 + 20 - 2));
  // Row 3: 3 * 757 / 5 = 454 (not 3 * 151 = 453).
  EXPECT_EQ(r[6].top, 20 + 454);
  EXPECT_EQ(r[7].top, 20 + 454);
  EXPECT_EQ(r[8], R(10, 20 + 4 * 757 / 5, 10 + half - 2, 757 + 20 - 2));
  const auto sixteen = ReportTrendRects(R(0, 0, 800, 800), 16);
  // Sixteen traces fill eight rows of 100. Trace 15 is row 7 on the right, so its top is 700 and
  // its bottom 800 - 2.
  EXPECT_EQ(sixteen[15], R(400, 700, 798, 798));
  EXPECT_TRUE(ReportTrendRects(R(0, 0, 800, 800), 0).empty());
}

TEST(ReportLayoutTest, HeaderItemsWithMaskingAndSuppression) {
  auto s = std::make_unique<PluginState>();
  SetInfo(*s, 13, "Abe");
  SetInfo(*s, 11, "ID-42");
  SetInfo(*s, 107, "\x88\xe3\x8e\x74");  // two double-byte characters: four bytes
  s->reportDate[0] = 2026;
  s->reportDate[1] = 3;
  s->reportDate[2] = 7;
  EXPECT_EQ(ReportItemValue(*s, Row("DatePos")), "2026/03/07");
  EXPECT_EQ(ReportItemValue(*s, Row("Name1Pos")), "Abe");
  s->hideNames = 1;
  EXPECT_EQ(ReportItemValue(*s, Row("Name1Pos")), "***");
  // The mask has one asterisk for each byte, not for each character, so two double-byte characters
  // give four.
  EXPECT_EQ(ReportItemValue(*s, Row("ReadDoctorPos")), "****");
  EXPECT_EQ(ReportItemValue(*s, Row("IDPos")), "ID-42") << "only names are masked";
  // An item without stored text stays empty while names are hidden, so no asterisks appear for it.
  EXPECT_EQ(ReportItemValue(*s, Row("Name2Pos")), "");

  // Label and value are joined by one space, even when the label already ends in a space or the
  // value is empty. The last argument is the number of position values found, and fewer than two
  // drop the item.
  EXPECT_EQ(ReportItemText("Name:", "***", 2), "Name: ***");
  EXPECT_EQ(ReportItemText("ID ", "", 4), "ID  ");
  EXPECT_EQ(ReportItemText("ID", "x", 2), std::nullopt) << "a label of two characters suppresses the item";
  EXPECT_EQ(ReportItemText("Name:", "x", 1), std::nullopt) << "a point needs two numbers";

  // The table order and the masked rows.
  int masked = 0;
  for (const ReportItemRow& r : kReportItems) masked += r.masked;
  EXPECT_EQ(masked, 5);
  EXPECT_STREQ(kReportItems.front().positionKey, "DatePos");
  EXPECT_STREQ(kReportItems.back().labelKey, "Comment5Item");
}

TEST(ReportLayoutTest, LayoutNumbersAndPageCoordinates) {
  struct Case {
    const char* text;
    std::vector<int32_t> numbers;
  };
  const Case cases[] = {
      {"40,20", {40, 20}},         {" 40 , 20 ", {40, 20}}, {"0 150 1000 1000", {0, 150, 1000, 1000}},
      {"40", {40}},                {"", {}},                {"x,1", {}},
      {"10,20,abc", {10, 20}},     {"-5,+7", {-5, 7}},      {"1,2,3,4,5", {1, 2, 3, 4}},
      {"99999999999,1", {100000000, 1}},
  };
  // At most four numbers are taken, parted by commas or blanks. Parsing stops at the first part
  // that is no number, keeping what came before, and a value that is too large is held at
  // 100000000.
  for (const Case& c : cases) EXPECT_EQ(ParseLayoutNumbers(c.text, 4), c.numbers) << c.text;

  const ReportRect page = ReportPageRect(2000, 3000, 100, 200, 100, 200);
  EXPECT_EQ(page, R(100, 200, 1900, 2800));
  const int32_t in[4] = {0, 150, 1000, 1000};
  int32_t out[4] = {};
  // Layout values are thousandths of the page rectangle, alternating x and y. The second one gives
  // 200 + 2600 * 150 / 1000 = 590.
  LayoutToPage(page, in, 4, out);
  EXPECT_EQ(out[0], 100);
  EXPECT_EQ(out[1], 200 + 2600 * 150 / 1000);
  EXPECT_EQ(out[2], 1900);
  EXPECT_EQ(out[3], 2800);
  // The two section names count differently: the condition section is one below its argument, the
  // free section one above.
  EXPECT_STREQ(ReportCondSection(1), "PRINTCOND0");
  EXPECT_STREQ(ReportCondSection(2), "PRINTCOND1");
  EXPECT_STREQ(ReportFreeSection(0), "PRINTFREE1");
}

TEST(ReportLayoutTest, FreeItems) {
  // Only the first three commas separate fields. The rest is the text, which keeps its own comma
  // and loses the leading blank.
  auto text = ParseFreeItem(FreeItemKind::kText, "500,10,0, Sleep lab, ward 3");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->pos[0], 500);
  EXPECT_EQ(text->font, 0);
  EXPECT_EQ(text->text, "Sleep lab, ward 3");
  EXPECT_FALSE(ParseFreeItem(FreeItemKind::kText, "500,10,3,bad font"));
  EXPECT_FALSE(ParseFreeItem(FreeItemKind::kText, "500,10,1,"));
  auto line = ParseFreeItem(FreeItemKind::kLine, "0,100,1000,100");
  ASSERT_TRUE(line);
  EXPECT_EQ(line->pos, (std::array<int32_t, 4>{0, 100, 1000, 100}));
  EXPECT_FALSE(ParseFreeItem(FreeItemKind::kBox, "0,100,1000"));
  auto bmp = ParseFreeItem(FreeItemKind::kBitmap, "0,0,100,50,LOGO.BMP ");
  ASSERT_TRUE(bmp);
  EXPECT_EQ(bmp->text, "LOGO.BMP");
  // A bitmap must be given as a bare file name. Parent steps, drive letters and either kind of
  // slash are refused, as is an empty name.
  for (const char* bad : {"0,0,1,1,..\\secret.bmp", "0,0,1,1,C:\\x.bmp", "0,0,1,1,sub/x.bmp", "0,0,1,1,"})
    EXPECT_FALSE(ParseFreeItem(FreeItemKind::kBitmap, bad)) << bad;
}

TEST(ReportLayoutTest, PreviewSizes) {
  const PreviewSize p = PreviewFirstSize(true, 1024);
  EXPECT_EQ(p, (PreviewSize{690, 921}));
  // The final height 972 sets the width by the first size's proportions: 690 * 972 / 921 = 728.
  // Centring then leaves (1024 - 972) / 2 = 26 above. In landscape the width 1216 leads, and the
  // height becomes 912.
  const PreviewSize pf = PreviewFinalSize(true, p, 1280, 1024);
  EXPECT_EQ(pf, (PreviewSize{690 * 972 / 921, 972}));
  EXPECT_EQ(PreviewCentredOrigin(pf, 1280, 1024), (PreviewSize{(1280 - 728) / 2, 26}));

  const PreviewSize l = PreviewFirstSize(false, 1024);
  EXPECT_EQ(l, (PreviewSize{1092, 819}));
  EXPECT_EQ(PreviewFinalSize(false, l, 1280, 1024), (PreviewSize{1216, 819 * 1216 / 1092}));

  EXPECT_EQ(PreviewStaticAtStart(700, 900, 30), R(3, 35, 3 + 695, 35 + 859));
  // After a resize the static is one unit smaller each way than at the start. Sizes that would
  // turn negative become zero, as the 4 by 20 client shows.
  EXPECT_EQ(PreviewStaticOnSize(700, 900, 30), R(3, 35, 3 + 694, 35 + 858));
  EXPECT_EQ(PreviewStaticOnSize(4, 20, 30), R(3, 35, 3, 35)) << "a tiny client gives an empty static";
}
