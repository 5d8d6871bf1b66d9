// Trend store: size arithmetic, record addressing, item values, readout texts and titles.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>

#include "engine/analysis/trend_store.h"
#include "tests/engine/analysis_fixture.h"

using namespace vexa;
using namespace vexa::testing;

namespace {

// Checks how analysed values get from the trend store to the screen. A fixture recording gets its
// traces first, because the trace count sets the stride between epochs when AllocateTrendStore
// sizes the block. Known numbers are then written through StoreRecord and read back as raw items,
// as cursor texts and as plotted values, all of which depend on the item and selection in the
// trace's condition. Trace titles need only those conditions and the band labels, so their test
// allocates no store.
TEST(AnalysisStore, CapacityAndBlockSize) {
  auto s = MakeRecording(1000, 30, 3600, 5000);
  s->traceCount() = 3;
  // Stale counters from an earlier analysis, set so that the zeros expected below prove that
  // allocation resets them.
  s->eventMarkCount = 5;
  s->analysedEpochEnd = 9;
  s->resultsPresent = 1;
  AllocateTrendStore(*s);
  // E = (3600 + 1 + 30) * 1000 / 5000 = 726
  EXPECT_EQ(s->epochCapacity, 727);
  // The block holds 300 epochs more than epochCapacity: 3 traces * 1027 epochs * 128 bytes + 1024
  // = 395392 bytes.
  EXPECT_EQ(s->trendStore.bytes.size(), size_t(3) * (726 + 301) * 128 + 1024);
  EXPECT_EQ(s->eventMarks.size(), size_t(kMaxEventMarks));
  EXPECT_EQ(s->eventMarkCount, 0);
  EXPECT_EQ(s->analysedEpochEnd, 0);
  EXPECT_EQ(s->resultsPresent, 0);
  // Epoch-major: record (e, t) at e * traceCount + t.
  EpochRecord* r = StoreRecord(*s, 2, 1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(r) - s->trendStore.bytes.data(), (2 * 3 + 1) * 128);
  // Epoch 727 would still lie inside the block's spare bytes; the limit is epochCapacity, not the
  // block size.
  EXPECT_EQ(StoreRecord(*s, 727, 0), nullptr);
  EXPECT_EQ(StoreRecord(*s, 0, 3), nullptr);
  EXPECT_EQ(StoreRecord(*s, -1, 0), nullptr);
}

// Each allocation is a new zero-filled block, whatever the one before held.
TEST(AnalysisStore, EveryAllocationIsZeroFilled) {
  auto s = MakeRecording(1000, 30, 3600, 1000);
  s->traceCount() = 4;
  for (int round = 0; round < 3; ++round) {
    AllocateTrendStore(*s);
    ASSERT_FALSE(s->trendStore.bytes.empty());
    const uint8_t* b = s->trendStore.bytes.data();
    const size_t n = s->trendStore.bytes.size();
    EXPECT_EQ(std::count(b, b + n, uint8_t(0)), ptrdiff_t(n)) << round;
    std::memset(s->trendStore.bytes.data(), 0xA5, n);
    s->traceCount() = 4 + round;  // a differently sized block the next time
  }
  // A copied state has its own copy of the block.
  PluginState copy = *s;
  ASSERT_EQ(copy.trendStore.bytes.size(), s->trendStore.bytes.size());
  EXPECT_NE(copy.trendStore.bytes.data(), s->trendStore.bytes.data());
  EXPECT_EQ(copy.trendStore.bytes[17], 0xA5);
}

TEST(AnalysisStore, UnusableRecordingParametersGiveNoStore) {
  // With a sample rate of 0 no epoch count can be formed, so the store stays empty and its readers
  // must cope with that.
  auto s = MakeRecording(0, 30, 10);
  s->traceCount() = 2;
  AllocateTrendStore(*s);
  EXPECT_TRUE(s->trendStore.bytes.empty());
  EXPECT_EQ(StoreRecord(*s, 0, 0), nullptr);
  EXPECT_EQ(ShowCursorValues(*s, 0)[0], "---");
}

// A store with one Freq trace and one Amp trace and one record of known values at epoch 2.
std::unique_ptr<PluginState> ValueState() {
  auto s = MakeRecording(100, 30, 600);
  AddTrace(*s, kTypeFreq, "X", 4, 9);
  AddTrace(*s, kTypeAmp, "X", 4, 0);
  AllocateTrendStore(*s);
  // Slot values all differ, so an item read from the wrong slot cannot pass by chance. Trace 1
  // gets a copy, which lets both trace types be tested on the same numbers.
  EpochRecord* r = StoreRecord(*s, 2, 0);
  r->Slot(8) = 1.5f;
  r->Slot(9) = 2.5f;
  r->Slot(10) = 3.5f;
  r->Slot(11) = -4.0f;
  r->Slot(12) = 6.0f;
  r->Slot(17) = 9.5f;
  r->Slot(18) = 12.25f;
  r->Slot(19) = 50.0f;
  r->Slot(20) = 7.0f;
  // Band powers are the squares 1, 4, 9 to 64, so the square root taken for item 9 gives whole
  // numbers.
  for (int b = 0; b < 8; ++b) r->Slot(24 + b) = float((b + 1) * (b + 1));
  *StoreRecord(*s, 2, 1) = *r;
  return s;
}

TEST(AnalysisStore, ItemValuesAndMissingValues) {
  auto s = ValueState();
  const EpochRecord& r = *StoreRecord(*s, 2, 0);
  uint16_t sel[32] = {};
  struct Case { int item; uint16_t select; bool present; float value; };
  // Most items return one slot as it is. Item 2 is a difference, 6.0 - (-4.0) = 10; item 9 is a
  // root, sqrt(9) = 3 for band 2; item 10 is a percentage of slot 19, 4 * 100 / 50 = 8 for band 1.
  // A selection past the item's last choice gives no value.
  const Case cases[] = {
      {0, 0, true, 1.5f},   {29, 0, true, 1.5f}, {1, 0, true, 2.5f},   {12, 0, true, 2.5f},
      {2, 0, true, 10.0f},  {3, 0, true, -4.0f}, {26, 0, true, -4.0f}, {4, 0, true, 6.0f},
      {5, 0, true, 3.5f},   {15, 0, true, 3.5f}, {28, 0, true, 3.5f},  {9, 2, true, 3.0f},
      {9, 8, false, 0},     {10, 1, true, 8.0f}, {10, 8, false, 0},    {11, 0, true, 9.5f},
      {11, 1, true, 12.25f}, {11, 2, false, 0},  {13, 0, true, 1.0f},  {14, 0, true, 1.5f},
      {14, 1, true, 2.5f},  {14, 2, false, 0},   {17, 3, true, 16.0f}, {19, 8, false, 0},
      {20, 0, true, 4.0f},  {25, 0, true, 49.0f}, {30, 0, true, 7.0f}, {31, 0, false, 0},
  };
  for (const Case& c : cases) {
    // Selections are kept per item, so the previous case's entry has to go before this one is set.
    std::fill(std::begin(sel), std::end(sel), 0);
    sel[c.item < 32 ? c.item : 0] = c.select;
    const auto v = ItemValue(r, c.item, sel);
    EXPECT_EQ(v.has_value(), c.present) << "item " << c.item << " select " << c.select;
    if (v && c.present) {
      EXPECT_FLOAT_EQ(*v, c.value) << "item " << c.item;
    }
  }
  EpochRecord zeroTotal = r;
  // Slot 19 is the divisor of item 10, so a zero total must give no value instead of a division by
  // zero.
  zeroTotal.Slot(19) = 0;
  EXPECT_FALSE(ItemValue(zeroTotal, 10, sel).has_value());
}

TEST(AnalysisStore, CursorReadoutFormats) {
  auto s = ValueState();
  TraceCondition& f = s->traces[0].cond;
  TraceCondition& a = s->traces[1].cond;
  // The reference is held in hundredths: 5000 stands for 50.00. Leading spaces in the text are
  // part of the format.
  struct Case { int trace, item; uint16_t select, relative; int32_t ref; const char* text; };
  const Case cases[] = {
      {0, 9, 1, 0, 0, " 2.00"},      // sqrt(4)
      {0, 9, 8, 0, 0, "---"},        // band above 7
      {0, 10, 2, 0, 0, "18.00"},     // 9 * 100 / 50
      {0, 11, 0, 0, 0, "9.50Hz"},
      {0, 11, 1, 0, 0, "12.25Hz"},
      {1, 0, 0, 0, 0, " 1.50"},
      {1, 0, 0, 1, 5000, "3.00"},    // relative: 1.5 * 100 / 50
      {1, 9, 0, 1, 5000, " 1.00"},   // power is never relative
      {1, 12, 0, 0, 0, "2.50"},
      {1, 25, 0, 0, 0, "49.000"},
      {1, 8, 0, 0, 0, "3.500"},
      {1, 15, 0, 1, 5000, "3.500"},
      {1, 0, 0, 1, 0, "---"},        // no reference value: no relative value
  };
  for (const Case& c : cases) {
    TraceCondition& t = c.trace == 0 ? f : a;
    t.trendItem = c.item;
    std::fill(std::begin(t.itemSelect), std::end(t.itemSelect), 0);
    t.itemSelect[c.item] = c.select;
    t.relativeSw = c.relative;
    t.referenceX100 = c.ref;
    // Second 12 falls in epoch 2 (12 / 5 s), the only one ValueState fills.
    EXPECT_EQ(ShowCursorValues(*s, 12)[c.trace], c.text) << "item " << c.item << " select " << c.select;
  }
  // The last case left a relative readout without a reference; switching relative off is enough to
  // bring the value back.
  a.trendItem = 0;
  a.relativeSw = 0;
  EXPECT_EQ(ShowCursorValues(*s, 12)[1], " 1.50");
  // Beyond the store, or no recording open: every readout shows "---".
  for (const std::string& t : ShowCursorValues(*s, s->epochCapacity * 5)) EXPECT_EQ(t, "---");
  // The records are still in memory here; the open flag alone hides them.
  s->recordingOpen = 0;
  for (const std::string& t : ShowCursorValues(*s, 12)) EXPECT_EQ(t, "---");
  s->recordingOpen = 1;
  a.analysisType = kTypeOff;
  EXPECT_EQ(ShowCursorValues(*s, 12)[1], "---");
  EXPECT_EQ(ShowCursorValues(*s, 12)[2], "---");  // beyond traceCount
}

TEST(AnalysisStore, TrendValueAtIgnoresTheRelativeSwitch) {
  auto s = ValueState();
  TraceCondition& a = s->traces[1].cond;
  a.relativeSw = 1;
  a.referenceX100 = 5000;
  // The readout would show 3.00 with this reference, but the plotted value stays the raw 1.5.
  EXPECT_FLOAT_EQ(TrendValueAt(*s, 14, 1), 1.5f);
  s->traces[0].cond.trendItem = 10;
  s->traces[0].cond.itemSelect[10] = 3;
  // Band 3 holds 16, and 16 * 100 / 50 = 32.
  EXPECT_FLOAT_EQ(TrendValueAt(*s, 14, 0), 32.0f);
  s->traces[0].cond.itemSelect[10] = 9;
  // A missing value comes back as 0, so a caller cannot tell it from a measured zero.
  EXPECT_FLOAT_EQ(TrendValueAt(*s, 14, 0), 0.0f);
  EXPECT_FLOAT_EQ(TrendValueAt(*s, 600000, 1), 0.0f);
  a.analysisType = kTypeOff;
  EXPECT_FLOAT_EQ(TrendValueAt(*s, 14, 1), 0.0f);
}

TEST(AnalysisStore, TraceTitlesWithSelectionSuffixes) {
  auto s = MakeRecording(100, 30, 600);
  for (int k = 0; k < 6; ++k) AddTrace(*s, kTypeFreq, "X", 4);
  s->traces[5].cond.analysisType = kTypeOff;
  std::strcpy(s->traces[0].cond.title, "FREQ");
  std::strcpy(s->freqBands[2].label, "Alpha");
  std::strcpy(s->cdmBands[1][4].label, "LF1");
  struct Case { int item; uint16_t select; const char* suffix; };
  // The suffix comes from the frequency band label, a fixed name or the CDM band label, depending
  // on the item. Selection 8 is past the last band and adds nothing.
  const Case cases[] = {{9, 2, "[Alpha]"}, {10, 8, ""}, {11, 1, "[Edge]"}, {14, 0, "[LF]"}, {17, 4, "[LF1]"}};
  for (int k = 0; k < 5; ++k) {
    TraceCondition& c = s->traces[k].cond;
    std::strcpy(c.title, "FREQ");
    c.trendItem = cases[k].item;
    c.itemSelect[cases[k].item] = cases[k].select;
  }
  const auto titles = ShowTraceTitles(*s);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(titles[k], std::string("FREQ") + cases[k].suffix) << k;
  // An OFF trace and an index past the trace count give the same placeholder.
  EXPECT_EQ(titles[5], " -- ");
  EXPECT_EQ(titles[15], " -- ");
}

}  // namespace
