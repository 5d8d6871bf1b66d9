// Event trace: windows cut out after the enabled occurrences, their results and the result text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/analysis/trend_store.h"
#include "engine/eventtrace/auto_setup.h"
#include "engine/eventtrace/event_trace.h"
#include "engine/export/event_trace_files.h"
#include "engine/results/file_io.h"
#include "tests/engine/results_test_util.h"
#include "tests/engine/analysis_fixture.h"

using namespace vexa;
using namespace vexa::testing;

namespace {

// Base rate 200, 1-s epochs, one hour; trace 0 an exported Amp trace "EEG" with item 0 and
// ampMode 1 whose slot 8 holds epoch + 1 and slot 19 epoch mod 2.
struct Fixture {
  std::unique_ptr<PluginState> s = MakeRecording(200, 10, 3600, 1000);
  Fixture(int analysed = 1000) {
    AddTrace(*s, kTypeAmp, "EEG", 4, 0);
    std::strcpy(s->traces[0].cond.title, "EEG");
    s->traces[0].cond.ampMode = 1;
    s->traces[0].run.slotIndex = 0;
    AllocateTrendStore(*s);
    s->analysedEpochEnd = analysed;
    for (int e = 0; e < analysed; ++e) {
      rec(e, 0).Slot(8) = float(e + 1);
      rec(e, 0).Slot(19) = float(e % 2);
    }
    s->elapsedTimeMode = 1;
  }
  EpochRecord& rec(int e, int t) { return *StoreRecord(*s, e, t); }
  const WindowResult& result(int entry, int window, int trace = 0) {
    return s->eventTrace.eventTraces[entry].results[trace][window];
  }
  void Run(std::vector<EventListItem> items) { CollectEventTraces(*s, items); }
};

EventListItem Item(int32_t sample, int32_t delay, int32_t area, int32_t count, const char* text = "Arousal",
                   uint16_t code = 0x1100) {
  EventListItem it;
  it.enabled = true;
  it.markCode = code;
  it.startSample = sample;
  it.delay = delay;
  it.area = area;
  it.count = count;
  std::strncpy(it.text, text, sizeof it.text - 1);
  return it;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  for (size_t eol; (eol = text.find("\r\n", at)) != std::string::npos; at = eol + 2)
    out.push_back(text.substr(at, eol - at));
  EXPECT_EQ(at, text.size()) << "every line ends with CR LF";
  return out;
}

}  // namespace

TEST(EventTrace, WorkedExampleWindowsResultsAndText) {
  // Mark at 300 s, delay -10 s, two 20-s windows: epochs 290..309 and 310..329.
  Fixture f;
  f.s->startDateTime[0] = 2024;
  f.s->startDateTime[1] = 3;
  f.s->startDateTime[2] = 7;
  f.s->startDateTime[3] = 23;
  f.s->startDateTime[4] = 59;
  f.Run({Item(60000, -100, 200, 2)});
  ASSERT_EQ(f.s->eventTrace.eventTraceCount, 1);
  const EventTraceEntry& e = f.s->eventTrace.eventTraces[0];
  EXPECT_EQ(EventWindowEpochs(*f.s, e, 0).first, 290);
  EXPECT_EQ(EventWindowEpochs(*f.s, e, 0).end, 310);
  EXPECT_EQ(EventWindowEpochs(*f.s, e, 1).first, 310);
  EXPECT_EQ(EventWindowEpochs(*f.s, e, 1).end, 330);
  const WindowResult& w1 = f.result(0, 0);
  EXPECT_EQ(w1.accepted, 20);
  EXPECT_FLOAT_EQ(w1.mean8_12_20[0], 300.5f);  // epochs 290..309 hold 291..310
  EXPECT_FLOAT_EQ(w1.peak, 310.0f);
  EXPECT_EQ(w1.peakOffset, 19);
  EXPECT_FLOAT_EQ(w1.trough, 291.0f);
  EXPECT_EQ(w1.troughOffset, 0);
  EXPECT_FLOAT_EQ(w1.mean17_19[2], 0.5f);
  EXPECT_FLOAT_EQ(f.result(0, 1).mean8_12_20[0], 320.5f);

  const auto lines = Lines(BuildEventTraceText(*f.s, ','));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "イベント切り出し集計結果 ");
  EXPECT_EQ(lines[1], "計測日時,2024/03/07,23:59:00");
  EXPECT_EQ(lines[2], " , , , , ,EEG, , ,");  // the title spans the value and the two peak columns
  EXPECT_EQ(lines[3], "No.,Time,Area(sec),Count,Event,Mean,Top(Mean),Top(Ltn.),");
  EXPECT_EQ(lines[4], " 1-1,0:04:50,20.0,1,Arousal,300.50,310.00, 19.00,");
  EXPECT_EQ(lines[5], " 1-2,0:05:10,20.0,2,Arousal,320.50,330.00, 19.00,");

  // Time of day: 290 s after 23:59:00 wraps past midnight; tabs for the clipboard.
  f.s->elapsedTimeMode = 0;
  const auto tabbed = Lines(BuildEventTraceText(*f.s, '\t'));
  EXPECT_EQ(tabbed[4], " 1-1\t0:03:50\t20.0\t1\tArousal\t300.50\t310.00\t 19.00\t");
  // Bottom mode reports the trough and its latency.
  f.s->traces[0].cond.ampMode = 2;
  EXPECT_EQ(Lines(BuildEventTraceText(*f.s, ','))[3], "No.,Time,Area(sec),Count,Event,Mean,Bottom(Mean),Bottom(Ltn.),");
  EXPECT_EQ(Lines(BuildEventTraceText(*f.s, ','))[4], " 1-1,0:03:50,20.0,1,Arousal,300.50,291.00,  0.00,");
}

TEST(EventTrace, RejectedStartEndAndOutsideWindows) {
  Fixture f(100);
  for (int e = 20; e < 30; ++e) f.rec(e, 0).rejection = kRejectedHigh;
  f.Run({
      Item(20 * 200, 0, 100, 1),      // epochs 20..29, all rejected
      Item(200, -100, 50, 1),         // begins 9 s before the recording start: raised to epoch 0
      Item(95 * 200, 0, 100, 2),      // 95..104 cut to 95..98; the second window lies beyond the end
  });
  const WindowResult& rejected = f.result(0, 0);
  EXPECT_EQ(rejected.accepted, 0);
  EXPECT_FLOAT_EQ(rejected.mean8_12_20[0], 0.0f);
  EXPECT_FLOAT_EQ(rejected.peak, 21.0f);  // the first epoch's value, rejected or not
  EXPECT_FLOAT_EQ(rejected.trough, 21.0f);
  EXPECT_EQ(rejected.peakOffset, 0);

  const EpochSpan early = EventWindowEpochs(*f.s, f.s->eventTrace.eventTraces[1], 0);
  EXPECT_EQ(early.first, 0);
  EXPECT_EQ(early.end, 1);
  EXPECT_EQ(f.result(1, 0).accepted, 1);
  EXPECT_FLOAT_EQ(f.result(1, 0).mean8_12_20[0], 1.0f);

  const WindowResult& cut = f.result(2, 0);
  EXPECT_EQ(cut.accepted, 4);
  EXPECT_FLOAT_EQ(cut.mean8_12_20[0], 97.5f);  // 96..99
  EXPECT_FALSE(EventWindowEpochs(*f.s, f.s->eventTrace.eventTraces[2], 1).inside);
  const WindowResult zero{};
  EXPECT_EQ(std::memcmp(&f.result(2, 1), &zero, sizeof(WindowResult)), 0);
  // Every window still has its row, the one outside with zero values.
  const auto lines = Lines(BuildEventTraceText(*f.s, ','));
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[6], " 3-1,0:01:35,10.0,1,Arousal, 97.50, 99.00,  3.00,");
  EXPECT_EQ(lines[7], " 3-2,0:01:45,10.0,2,Arousal,  0.00,  0.00,  0.00,");
}

TEST(EventTrace, CollectsEnabledItemsUpToCapacity) {
  Fixture f;
  std::vector<EventListItem> items(202, Item(1000, 0, 50, 7));
  items[1].enabled = false;
  items[5].markCode = 0x1103;
  f.Run(items);
  EXPECT_EQ(f.s->eventTrace.eventListCount, 202);
  EXPECT_EQ(f.s->eventTrace.eventTraceCount, 200);
  EXPECT_EQ(f.s->eventTrace.eventTraces[4].markCode, 0x1103);  // the disabled item left no gap
  EXPECT_EQ(f.s->eventTrace.eventTraces[0].count, 5);          // at most five windows
  EXPECT_EQ(CountSavableEventTypes(*f.s), 2);
  // A rebuild from a shorter list forgets the old entries.
  f.Run({Item(1000, 0, 0, 1)});
  EXPECT_EQ(f.s->eventTrace.eventTraceCount, 1);
  EXPECT_EQ(f.s->eventTrace.eventTraces[1].markCode, 0);
  EXPECT_EQ(CountSavableEventTypes(*f.s), 0);  // area 0 cannot be saved
}

TEST(EventTrace, NoStoreListsEntriesWithZeroResults) {
  Fixture f;
  f.s->trendStore.bytes.clear();
  f.Run({Item(60000, 0, 100, 1)});
  EXPECT_EQ(f.s->eventTrace.eventTraceCount, 1);
  EXPECT_EQ(f.result(0, 0).accepted, 0);
  EXPECT_EQ(Lines(BuildEventTraceText(*f.s, ','))[4], " 1-1,0:05:00,10.0,1,Arousal,  0.00,  0.00,  0.00,");
}

TEST(EventTrace, ColumnsByItemContainBlanksAndUnexportedTraces) {
  Fixture f;
  // Trace 1: Freq with item 10 over bands 1 and 3 (band 2 off); trace 2 not exported; trace 3 OFF.
  AddTrace(*f.s, kTypeFreq, "C3", 4, 10);
  AddTrace(*f.s, kTypeAmp, "X", 4, 0);
  AddTrace(*f.s, kTypeOff, "Y", 4, 0);
  AllocateTrendStore(*f.s);
  f.s->analysedEpochEnd = 1000;
  f.s->traces[0].run.slotIndex = 0;
  f.s->traces[1].run.slotIndex = 1;
  f.s->traces[2].run.slotIndex = -1;
  f.s->traces[3].run.slotIndex = 2;
  std::strcpy(f.s->traces[3].cond.title, "OFF");
  f.s->traces[3].cond.trendItem = 8;
  f.s->freqBands[0] = FreqBand{1, 1, 1, 800, 1200, "Alpha"};
  f.s->freqBands[2] = FreqBand{1, 1, 1, 1300, 3000, "Beta"};
  for (int e = 0; e < 1000; ++e) {
    f.rec(e, 1).Slot(24) = 2.0f;
    f.rec(e, 1).Slot(26) = 6.0f;
    f.rec(e, 1).Slot(19) = e >= 500 ? 8.0f : 0.0f;
    f.rec(e, 3).Slot(8) = 5.0f;
  }
  f.Run({Item(100 * 200, 0, 100, 1), Item(600 * 200, 0, 100, 1)});
  EXPECT_FLOAT_EQ(f.result(0, 0, 1).bands[2], 6.0f);
  EXPECT_EQ(f.result(0, 0, 3).accepted, 0) << "a trace of type 0 keeps a zero result";
  const auto lines = Lines(BuildEventTraceText(*f.s, ','));
  EXPECT_EQ(lines[2], " , , , , ,EEG, , ,FREQ, ,OFF,");  // a trace without columns keeps its title
  EXPECT_EQ(lines[3], "No.,Time,Area(sec),Count,Event,Mean,Top(Mean),Top(Ltn.),Contain(Alpha),Contain(Beta),");
  EXPECT_EQ(lines[4].substr(lines[4].size() - 5), ", , ,");  // slot-19 mean 0: blank Contain fields
  EXPECT_EQ(lines[5].substr(lines[5].size() - 10), "0.25,0.75,");
}

TEST(EventTrace, ItemSlotsAndRespExColumns) {
  const int cases[][2] = {{0, 8},   {29, 8},  {1, 9},   {12, 9},  {2, 10}, {5, 10}, {28, 10}, {3, 11},
                          {6, 11},  {26, 11}, {4, 12},  {7, 12},  {27, 12}, {13, 24}, {20, 25}, {25, 30},
                          {30, 20}, {8, 0},   {11, 0},  {14, 0},  {19, 0}};
  for (const auto& c : cases) EXPECT_EQ(EventTraceItemSlot(c[0]), c[1]) << "item " << c[0];
  Fixture f;
  f.s->traces[0].cond.analysisType = kTypeRespEx;
  f.s->traces[0].cond.trendItem = 12;
  f.s->traces[0].cond.ampMode = 0;
  f.Run({Item(60000, 0, 100, 1)});
  EXPECT_EQ(Lines(BuildEventTraceText(*f.s, ','))[3],
            "No.,Time,Area(sec),Count,Event,Rate,Up-Amp,Dn-Amp,Top-Amp,Bottom-Amp,I/E,Up-Time,Dn-Time,Speed,"
            "Up-Speed,Dn-Speed,");
  f.s->traces[0].cond.analysisType = kTypeHr;
  EXPECT_EQ(Lines(BuildEventTraceText(*f.s, ','))[3], "No.,Time,Area(sec),Count,Event,Rate,Amp,");
}

namespace {

// Two occurrences of type 0 (at 300 s and 400 s, two windows) and one of type 2, with names.
struct SaveFixture : Fixture {
  SaveFixture() {
    s->eventTypeCount = 2;
    s->eventTypes[0] = EventType{0x1100, "Arousal"};
    s->eventTypes[1] = EventType{0x1102, "Stimulus"};
    Run({Item(60000, -100, 200, 2), Item(80000, -100, 200, 2), Item(20000, 0, 50, 1, "Stim", 0x1102),
         Item(1000, 0, 0, 1)});  // area 0: not saved
  }
};

int32_t I32(const std::vector<uint8_t>& b, size_t at) {
  return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
}
float F32(const std::vector<uint8_t>& b, size_t at) {
  const int32_t i = I32(b, at);
  float f;
  std::memcpy(&f, &i, 4);
  return f;
}

}  // namespace

TEST(EventTraceFiles, AverageAndSingleFilesReadBackAsComputed) {
  SaveFixture f;
  ScratchDir dir;
  const std::string base = dir.File("TRACE");
  std::vector<std::string> written;
  EXPECT_EQ(WriteEventTraceFiles(*f.s, base, {true, true, true}, &written), 0);
  EXPECT_EQ(written, (std::vector<std::string>{base + ".EPW", base + ".RAW", base + ".CSV"}));

  // Bytes of the average file as its header documents them: one trace, types 0 and 2.
  const auto epw = ReadAll(base + ".EPW");
  ASSERT_EQ(epw.size(), 32u + 48 + (108 + 2 * 88) + (108 + 1 * 88));
  EXPECT_EQ(std::string(epw.begin(), epw.begin() + 8), "VXETAVG1");
  EXPECT_EQ(I32(epw, 8), 1);
  EXPECT_EQ(I32(epw, 12), 1);
  EXPECT_EQ(I32(epw, 16), 2);
  EXPECT_EQ(I32(epw, 20), 1000);
  EXPECT_EQ(I32(epw, 24), 200);
  const size_t block = 32 + 48;
  EXPECT_EQ(I32(epw, block) & 0xFFFF, 0x1100);
  EXPECT_EQ(I32(epw, block + 4), 2);   // two occurrences
  EXPECT_EQ(I32(epw, block + 20), 2);  // two windows
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&epw[block + 24])), "Arousal");
  // Window 1: means 300.5 and 400.5 average to 350.5; the peak offset is 19 in both.
  EXPECT_FLOAT_EQ(F32(epw, block + 108 + 3 * 4), 350.5f);
  EXPECT_FLOAT_EQ(F32(epw, block + 108 + 1 * 4), 19.0f);
  EXPECT_FLOAT_EQ(F32(epw, block + 108 + 88 + 3 * 4), 370.5f);

  EventTraceFile avg, single;
  ASSERT_TRUE(ReadEventTraceFile(base + ".EPW", avg));
  ASSERT_TRUE(ReadEventTraceFile(base + ".RAW", single));
  EXPECT_EQ(avg.kind, EventTraceFileKind::kAverage);
  ASSERT_EQ(avg.traces.size(), 1u);
  EXPECT_EQ(avg.traces[0].title, "EEG");
  ASSERT_EQ(avg.blocks.size(), 2u);
  EXPECT_EQ(avg.blocks[1].markCode, 0x1102);
  EXPECT_EQ(avg.blocks[1].text, "Stimulus");
  ASSERT_EQ(single.blocks.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    const EventTraceEntry& e = f.s->eventTrace.eventTraces[k];
    const EventTraceBlock& b = single.blocks[size_t(k)];
    EXPECT_EQ(b.startSample, e.startSample);
    EXPECT_EQ(b.text, e.text);
    for (int w = 0; w < e.count; ++w) EXPECT_EQ(b.values[w][0], ToWindowValues(e.results[0][w])) << k << " " << w;
  }
  // The combined text: the table's headings, the average rows, then the single rows.
  const std::string csv = ReadText(base + ".CSV");
  EXPECT_EQ(csv, BuildEventTraceCsv(*f.s) + std::string(1, '\0'));
  const auto lines = Lines(csv.substr(0, csv.size() - 1));
  ASSERT_EQ(lines.size(), 4u + 3 + 6);
  EXPECT_EQ(lines[4], "AVE 1-1, ,20.0,1,Arousal,350.50,360.00, 19.00,");
  EXPECT_EQ(lines[6].substr(0, 22), "AVE 3-1, ,5.0,1,Stimul");
  EXPECT_EQ(lines[7], Lines(BuildEventTraceText(*f.s, ','))[4]);
}

TEST(EventTraceFiles, FailedWriteLeavesNoFileAndIsCounted) {
  SaveFixture f;
  ScratchDir dir;
  SetWriteFaultAfterBytes(40);
  const int failed = WriteEventTraceFiles(*f.s, dir.File("T"), {true, false, true});
  SetWriteFaultAfterBytes(-1);
  EXPECT_EQ(failed, 2);
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(EventTraceFiles, ReaderRefusesDamagedFiles) {
  SaveFixture f;
  const auto good = EncodeEventTraceFile(EventTraceFileFromState(*f.s, EventTraceFileKind::kSingle));
  EventTraceFile out;
  ASSERT_TRUE(DecodeEventTraceFile(good.data(), good.size(), out));
  auto bad = [&](auto change) {
    auto b = good;
    change(b);
    EventTraceFile o;
    return !DecodeEventTraceFile(b.data(), b.size(), o);
  };
  EXPECT_TRUE(bad([](auto& b) { b[0] = 'X'; }));
  EXPECT_TRUE(bad([](auto& b) { b[8] = 2; }));                      // version
  EXPECT_TRUE(bad([](auto& b) { b[12] = 17; }));                    // traces
  EXPECT_TRUE(bad([](auto& b) { b[16] = 201; }));                   // blocks
  EXPECT_TRUE(bad([](auto& b) { b[32] = 16; }));                    // trace index
  EXPECT_TRUE(bad([](auto& b) { b[32 + 48 + 20] = 6; }));           // windows
  EXPECT_TRUE(bad([](auto& b) { b.pop_back(); }));                  // short
  EXPECT_TRUE(bad([](auto& b) { b.push_back(0); }));                // trailing byte
  EXPECT_TRUE(bad([](auto& b) { b[16] = 4; }));                     // more blocks than bytes
}

TEST(EventTraceFiles, RawSavePathDropsTheExtension) {
  EXPECT_EQ(RawSaveBasePath("C:\\A.B\\TRACE.RAW"), "C:\\A.B\\TRACE");
  EXPECT_EQ(RawSaveBasePath("C:\\TRACE"), "C:\\TRACE");
  EXPECT_EQ(RawSaveBasePath("A.B"), "A.B");  // a "." among the first three characters does not count
}

TEST(EventTraceAutoSetup, ListsAndChoices) {
  EXPECT_EQ(AutoCountChoices(false).size(), 6u);
  ASSERT_EQ(AutoCountChoices(true).size(), 2u);
  EXPECT_STREQ(AutoCountChoices(true)[1].text, " 1 ");
  ASSERT_EQ(AutoAreaChoices().size(), 25u);
  EXPECT_STREQ(AutoAreaChoices()[10].text, "  40sec");
  EXPECT_EQ(AutoAreaChoices()[24].value, 3000);
  ASSERT_EQ(AutoDelayChoices().size(), 35u);
  EXPECT_EQ(AutoDelayChoices()[13].value, 0);

  AutoEventWork w;
  for (int i = 0; i < 20; ++i) w.area[i] = 200;
  w.count[0] = w.count[3] = 1;
  w.delay[0] = 50;
  EXPECT_FALSE(ApplyAutoChoice(w, false, 0, AutoList::kDelay, -300));  // longer than the 20-s area
  EXPECT_EQ(w.delay[0], 50);
  // Graph mode: a 60-s area goes to every used row; a negative delay only to its own row.
  EXPECT_TRUE(ApplyAutoChoice(w, true, 0, AutoList::kArea, 600));
  EXPECT_EQ(w.area[3], 600);
  EXPECT_EQ(w.area[1], 200);
  EXPECT_TRUE(ApplyAutoChoice(w, true, 3, AutoList::kDelay, -50));
  EXPECT_EQ(w.delay[3], -50);
  EXPECT_EQ(w.delay[0], 50);
  // Outside graph mode nothing spreads.
  EXPECT_TRUE(ApplyAutoChoice(w, false, 0, AutoList::kArea, 100));
  EXPECT_EQ(w.area[3], 600);
}
