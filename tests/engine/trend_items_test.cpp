// The trend-item table against what its readers showed before they read it: the item menu of
// each analysis type, the condition table's names, and the slots the series, the value at the
// cursor and the selection statistics read (values, readouts and CSV columns are checked by
// their own tests through the readers).
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "engine/model/plugin_state.h"
#include "engine/tables/trend_items.h"
#include "engine/view/cond_table.h"
#include "engine/view/trend_view.h"

using namespace vexa;

namespace {

// The item menu of a type as "text=item" entries, "-" for a separator.
std::vector<std::string> Menu(uint16_t type) {
  auto s = std::make_unique<PluginState>();
  s->traces[0].cond.analysisType = type;
  std::vector<std::string> out;
  for (const CondMenuEntry& e : CondColumnMenu(*s, kColItem, 1))
    out.push_back(e.separator ? "-" : e.text + "=" + std::to_string(e.value));
  return out;
}

TEST(TrendItems, ItemMenusPerAnalysisType) {
  using V = std::vector<std::string>;
  const V amp = {" Mean=0", "Abs Mean=1", " P-P=2", " Min=3", " Max=4", " Envelope=30"};
  const V pulse = {" Mean=0", "Abs Mean=1", " P-P=2", " Min=3", " Max=4", "-", " Amp =5", " Base=6", " Top=7"};
  const V respEx = {" Rate=12", " Amp=13",      " Speed=20",   " Speed-Up=21",
                    " Speed-Dn=22", " Up-Time=23", " Dn-Time=24", " I/E Ratio=25"};
  struct Case {
    uint16_t type;
    V menu;
  } cases[] = {
      {kTypeOff, amp},
      {kTypeAmp, amp},
      {kTypeHr, amp},
      {kTypeFreq, {" Power=9", " Contain=10", " Freq Para=11"}},
      {kTypePulse, pulse},
      {kTypePulseEx, pulse},
      {kTypeResp, {" Rate=12", " Amp=13"}},
      {kTypeRespEx, respEx},
      {kTypeHrCdm, {"LF,HF=14", "LF/HF=15"}},
      {kTypeCdm1, {"CDM1=16"}},
      {kTypeCdm2, {"CDM2=17"}},
      {kTypeCdm3, {"CDM3=18"}},
      {kTypeCdm4, {"CDM4=19"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Menu(c.type), c.menu) << "type " << c.type;
}

TEST(TrendItems, ConditionTableNames) {
  const char* const names[] = {"Mean",  "Abs Mean", "P-P",      "Min",      "Max",     "Amp",     "Base",
                               "Top",   "NPV",      "Power",    "Contain",  "Freq Para", "Rate",  "Amp",
                               "LF,HF", "LF/HF",    "CDM1",     "CDM2",     "CDM3",    "CDM4",    "Speed",
                               "Speed-Up", "Speed-Dn", "Up-Time", "Dn-Time", "I/E Ratio"};
  for (int i = 0; i <= 25; ++i) EXPECT_STREQ(TrendItemName(i), names[i]) << i;
  for (int i : {26, 27, 28, 29, 31, -1}) EXPECT_STREQ(TrendItemName(i), "OFF") << i;
  EXPECT_STREQ(TrendItemName(30), "Envelope");
}

// Series slot (value at the cursor) and selection slot differ where the readers differed: item 8
// has no series but a selection slot, item 2 draws the stored P-P while its value is max - min,
// and an HR trace's Mean draws the moving average.
TEST(TrendItems, SeriesAndSelectionSlots) {
  const int series[31] = {8,  9,  10, 11, 12, 10, 11, 12, -1, -1, -1, -1, 9,  24, -1, -1,
                          -1, -1, -1, -1, 25, 26, 27, 28, 29, 30, 11, 12, 10, 8,  20};
  const int selection[31] = {8,  9,  10, 11, 12, 10, 11, 12, 9,  -1, -1, -1, 9,  24, -1, -1,
                             -1, -1, -1, -1, 25, 26, 27, 28, 29, 30, 11, 12, 10, 8,  20};
  ASSERT_EQ(TrendItemRows().size(), 31u);
  for (int i = 0; i <= 30; ++i) {
    EXPECT_EQ(TrendItemSlot(i, kTypeAmp), series[i]) << i;
    EXPECT_EQ(TrendItemOf(i)->selectionSlot, selection[i]) << i;
  }
  EXPECT_EQ(TrendItemSlot(0, kTypeHr), 13);
  EXPECT_EQ(TrendItemSlot(1, kTypeHr), 9);
  EXPECT_EQ(TrendItemSlot(31, kTypeAmp), -1);
  EXPECT_EQ(TrendItemOf(31), nullptr);
  EXPECT_EQ(TrendItemOf(-1), nullptr);
}

}  // namespace
