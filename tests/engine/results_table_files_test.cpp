/*
 * Saves result tables and respiration samples beside a recording in a scratch directory, checks
 * the bytes at fixed offsets, then loads the files into a second, empty state and compares. The
 * table files share a 512-byte header with the capacity at offset 16 and the count at offset 20,
 * followed by fixed-size records; the samples go into a separate item file with numbered entries.
 * Several tests change bytes between saving and loading to pin down what a damaged file leaves in
 * memory. Respiration and pulse saves depend on each trace's unsaved flag, so the helpers set it
 * before a save is expected to write.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/analysis/detector_passes.h"
#include "engine/analysis/trend_store.h"
#include "engine/model/plugin_state.h"
#include "engine/tables/trend_items.h"
#include "engine/results/file_io.h"
#include "engine/results/item_file.h"
#include "engine/results/result_files.h"
#include "engine/results/table_files.h"
#include "results_test_util.h"

using namespace vexa;
using namespace vexa::testing;

namespace {

// Every call with the same directory yields the same base path, so a second state finds the files
// the first one saved. 360000 samples at 100 Hz make 3600 s, the length behind the load capacities
// expected below.
std::unique_ptr<PluginState> OpenRecording(const ScratchDir& dir) {
  auto s = std::make_unique<PluginState>();
  s->recordingOpen = 1;
  std::strcpy(s->recordingBasePath, dir.Base("rec").c_str());
  s->baseRate = 100;
  s->recordSamples = 100 * 3600;  // one hour
  return s;
}

// Trace t as a RespEx trace on channel slot 3 with collected samples and a breath table.
void MakeRespExTrace(PluginState& s, int t, int32_t rate, int32_t samples) {
  // The count only grows: building trace 2 in an empty state gives 3, and rebuilding trace 0 later
  // would leave it at 3.
  s.cond.traceCount = uint16_t(std::max<int>(s.traceCount(), t + 1));
  TrendTrace& tr = s.traces[t];
  tr.cond.analysisType = 11;
  tr.run.slotIndex = 3;
  tr.run.rate = rate;
  ChannelSlot& ch = s.channels[3];
  ch.signalType = 8;
  ch.cal.calPhys = 500;
  ch.cal.calRaw = 2000;
  ch.sensitivity = 70;
  std::strcpy(ch.label, "Thorax");
  std::strcpy(ch.unit, "uV");
  RespExData& rx = tr.det.respEx;
  rx.channelRate = rate;
  // The buffer is 100 samples longer than the recorded part, so a save that used its size instead
  // of respSampleEnd would store too many.
  rx.samples.assign(size_t(samples) + 100, 0);
  // Values run from -10000 to 10000 and differ between neighbours, so a shifted read shows up:
  // sample 299 is 11063 - 10000 = 1063.
  for (int32_t i = 0; i < samples; ++i) rx.samples[size_t(i)] = int16_t((i * 37) % 20001 - 10000);
  rx.respSampleEnd = samples;
  rx.breathCapacity = 3600;
  // 32 blank records follow the capacity. The loader is expected to allocate the same surplus,
  // giving 3632 records.
  rx.breaths.assign(3600 + 32, BreathRecord{});
  rx.breathCount = 850;
  // The breath table does not depend on the number of samples. At 100 Hz an onset every 400
  // samples is one breath per 4 s, and breath 849 starts at 339600, within the hour even when only
  // 100 samples exist.
  for (int k = 0; k < 850; ++k) {
    BreathRecord& b = rx.breaths[size_t(k)];
    b.valid = 1;
    b.kind = uint16_t(k % 2);
    b.onsetIndex = k * 400;
    b.topIndex = k * 400 + 150;
    b.onsetValue = -k;
    b.topValue = k * 3;
  }
  rx.unsaved = true;
}

// Fills the first count records of a table with 8 records beyond its capacity and marks it
// unsaved. Calling it again rebuilds the table and sets the flag once more, which tests use after
// a save has cleared it.
void MakePulseExTrace(PluginState& s, int t, int32_t capacity, int32_t count) {
  s.cond.traceCount = uint16_t(std::max<int>(s.traceCount(), t + 1));
  TrendTrace& tr = s.traces[t];
  tr.cond.analysisType = 12;
  tr.run.slotIndex = 5;
  PulseExData& px = tr.det.pulseEx;
  px.tableExists = true;
  px.dropCapacity = capacity;
  px.drops.assign(size_t(capacity) + 8, PulseDropEvent{});
  px.dropCount = count;
  for (int k = 0; k < count; ++k) {
    PulseDropEvent& d = px.drops[size_t(k)];
    d.status = 2;
    d.exclusion = 1;
    d.stage = 4;
    // 0x201 and 0x102 are byte-swapped forms of each other, so exchanged fields or a wrong byte
    // order cannot go unnoticed.
    d.respType = 0x201;
    d.arousalType = 0x102;
    d.minEpoch = 1000 + k;
    d.startEpoch = 990 + k;
    d.endEpoch = 1050 + k;
    d.respIndex = k;
    d.respStart = 123;
    d.respDuration = 150;
    d.arousalIndex = -1;
    // The three values are exact in binary floating point and differ from each other, so a mix-up
    // of the fields is visible.
    d.minValue = 1.5f;
    d.startValue = 3.25f;
    d.endValue = 2.75f;
  }
  px.unsaved = true;
}

}  // namespace

// Trace indexes count from 0 but file suffixes from 1, without padding: trace 0 gives 1 and trace
// 15 gives 16.
TEST(ResultsFileNames, BesideTheRecording) {
  EXPECT_EQ(EventFilePath("C:\\data\\rec"), "C:\\data\\rec.TNDEVENT");
  EXPECT_EQ(RespSampleFilePath("C:\\data\\rec", 0), "C:\\data\\rec.TNDRSP1");
  EXPECT_EQ(RespPeakFilePath("C:\\data\\rec", 0), "C:\\data\\rec.TNDRSPPK1");
  EXPECT_EQ(PulsePeakFilePath("C:\\data\\rec", 2), "C:\\data\\rec.TNDPLSPK3");
  EXPECT_EQ(PulsePeakFilePath("C:\\data\\rec", 15), "C:\\data\\rec.TNDPLSPK16");
}

// The file holds the whole capacity, not just the marks in use. The chosen marks test the field
// limits: a code above 0x7FFF must stay unsigned, a sample index may be negative, and the largest
// int32 must survive.
TEST(ResultsEventFile, ThreeMarksLayout) {
  ScratchDir dir;
  auto s = OpenRecording(dir);
  s->eventMarks.assign(kMaxEventMarks, EventMark{});
  s->eventMarks[0] = EventMark{7, 0, 1200};
  s->eventMarks[1] = EventMark{0xFFFE, 0, -5};
  s->eventMarks[2] = EventMark{3, 0, 2147483647};
  s->eventMarkCount = 3;
  SaveEventMarks(*s);
  std::vector<uint8_t> b = ReadAll(dir.File("rec.TNDEVENT"));
  // 10000 marks of 8 bytes follow the header, although only three are set.
  ASSERT_EQ(b.size(), 512u + 80000u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "KVXLEVNT");
  EXPECT_EQ(I32At(b, 8), 512);
  EXPECT_EQ(I32At(b, 12), 100);
  EXPECT_EQ(I32At(b, 16), 10000);
  EXPECT_EQ(I32At(b, 20), 3);
  // Mark k starts at 512 + 8k, with its 16-bit code first and its sample index 4 bytes in.
  EXPECT_EQ(U16At(b, 512 + 8), 0xFFFE);
  EXPECT_EQ(I32At(b, 512 + 8 + 4), -5);
  EXPECT_EQ(I32At(b, 512 + 16 + 4), 2147483647);
  EXPECT_EQ(I32At(b, 512 + 24), 0);

  auto r = OpenRecording(dir);
  // A stale count that the load has to replace with the 3 from the file.
  r->eventMarkCount = 99;
  LoadEventMarks(*r);
  EXPECT_EQ(r->eventMarkCount, 3);
  ASSERT_EQ(r->eventMarks.size(), size_t(kMaxEventMarks));  // room for a further run
  EXPECT_EQ(r->eventMarks[1].code, 0xFFFE);
  EXPECT_EQ(r->eventMarks[2].sampleIndex, 2147483647);
}

// The count decides, not the vector: eventMarks still has its full size when the count of 0 makes
// the save remove the file.
TEST(ResultsEventFile, NoMarkDeletesTheFile) {
  ScratchDir dir;
  auto s = OpenRecording(dir);
  s->eventMarks.assign(kMaxEventMarks, EventMark{});
  s->eventMarkCount = 1;
  SaveEventMarks(*s);
  ASSERT_TRUE(Exists(dir.File("rec.TNDEVENT")));
  s->eventMarkCount = 0;
  SaveEventMarks(*s);
  EXPECT_FALSE(Exists(dir.File("rec.TNDEVENT")));
  SaveEventMarks(*s);  // a missing file is no error
  EXPECT_FALSE(Exists(dir.File("rec.TNDEVENT")));

  LoadEventMarks(*s);  // no file: no marks
  EXPECT_EQ(s->eventMarkCount, 0);
  EXPECT_TRUE(s->eventMarks.empty());
}

// Damage to the magic, the header length or the capacity drops all marks. A count above the
// capacity is cut to 10000, and a file that ends within its records keeps the count of 3 from its
// header: 512 + 20 bytes hold two whole marks and half of the third.
TEST(ResultsEventFile, BadHeadersLeaveNoMarks) {
  ScratchDir dir;
  auto s = OpenRecording(dir);
  s->eventMarks.assign(kMaxEventMarks, EventMark{});
  s->eventMarkCount = 3;
  SaveEventMarks(*s);
  const std::vector<uint8_t> good = ReadAll(dir.File("rec.TNDEVENT"));
  struct Case {
    const char* what;
    int32_t count;  // expected after the load
    void (*edit)(std::vector<uint8_t>&);
  };
  const Case cases[] = {
      {"magic case", 0, [](std::vector<uint8_t>& b) { b[4] = 'e'; }},
      {"header cut", 0, [](std::vector<uint8_t>& b) { b.resize(100); }},
      {"negative capacity", 0, [](std::vector<uint8_t>& b) { PutI32At(b, 16, -1); }},
      {"capacity beyond the file", 0, [](std::vector<uint8_t>& b) { PutI32At(b, 16, 0x7FFFFFFF); }},
      {"count beyond capacity", 10000, [](std::vector<uint8_t>& b) { PutI32At(b, 20, 50000); }},
      {"short file", 3, [](std::vector<uint8_t>& b) { b.resize(512 + 20); }},
  };
  // Each case starts from the good bytes and loads into a new state, so no case sees the damage or
  // the marks of another.
  for (const Case& c : cases) {
    std::vector<uint8_t> b = good;
    c.edit(b);
    WriteAll(dir.File("rec.TNDEVENT"), b);
    auto r = OpenRecording(dir);
    LoadEventMarks(*r);
    EXPECT_EQ(r->eventMarkCount, c.count) << c.what;
    // Code that walks the marks up to the count relies on this bound, whatever the header claimed.
    EXPECT_LE(size_t(r->eventMarkCount), r->eventMarks.size()) << c.what;
  }
}

// The reader over bytes in memory gives what the reader of the same file gives, damaged or not.
TEST(ResultsTableBytes, MemoryReadMatchesFileRead) {
  ScratchDir dir;
  auto s = OpenRecording(dir);
  MakeRespExTrace(*s, 0, 100, 5000);
  SaveRespFiles(*s);
  const std::vector<uint8_t> good = ReadAll(dir.File("rec.TNDRSPPK1"));
  struct Case {
    const char* what;
    void (*edit)(std::vector<uint8_t>&);
  };
  // The sizes sit on the edges: 512 + 32 * 3 + 7 ends 7 bytes into the fourth record, 512 leaves
  // no record, and 511 is one byte short of a header.
  const Case cases[] = {
      {"whole file", [](std::vector<uint8_t>&) {}},
      {"short file", [](std::vector<uint8_t>& b) { b.resize(512 + 32 * 3 + 7); }},
      {"header only", [](std::vector<uint8_t>& b) { b.resize(512); }},
      {"header cut", [](std::vector<uint8_t>& b) { b.resize(511); }},
      {"magic", [](std::vector<uint8_t>& b) { b[7] = 'X'; }},
      {"capacity beyond the file", [](std::vector<uint8_t>& b) { PutI32At(b, 16, kMaxShortFileBreaths + 1); }},
      {"count beyond capacity", [](std::vector<uint8_t>& b) { PutI32At(b, 20, 5000); }},
      {"negative count", [](std::vector<uint8_t>& b) { PutI32At(b, 20, -4); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = good;
    c.edit(b);
    WriteAll(dir.File("rec.TNDRSPPK1"), b);
    // Both sides start from equal two-record vectors and counts of -1, so outputs that a reader
    // leaves untouched are compared as well as those it sets.
    std::vector<BreathRecord> fromFile(2), fromBytes(2);
    int32_t capFile = -1, countFile = -1, capBytes = -1, countBytes = -1;
    const TableRead rf = ReadRecordTable(dir.File("rec.TNDRSPPK1"), kRespPeakFileMagic, kBreathFileBytes,
                                         kMaxShortFileBreaths, 32, fromFile, capFile, countFile,
                                         &DecodeBreath<BreathRecord>);
    const TableRead rb = ReadRecordTable(b.data(), b.size(), kRespPeakFileMagic, kBreathFileBytes,
                                         kMaxShortFileBreaths, 32, fromBytes, capBytes, countBytes,
                                         &DecodeBreath<BreathRecord>);
    EXPECT_EQ(int(rb), int(rf)) << c.what;
    EXPECT_EQ(capBytes, capFile) << c.what;
    EXPECT_EQ(countBytes, countFile) << c.what;
    // Must stop the test on a mismatch, because the memcmp below takes its length from one vector
    // and reads both.
    ASSERT_EQ(fromBytes.size(), fromFile.size()) << c.what;
    EXPECT_EQ(std::memcmp(fromBytes.data(), fromFile.data(), fromFile.size() * sizeof(BreathRecord)), 0) << c.what;
  }
  // The short file keeps its header's capacity and count, with the records it holds.
  std::vector<uint8_t> b = good;
  // Exactly three whole records remain, so records 0 to 2 are decoded and record 3 onward must be
  // blank.
  b.resize(512 + 32 * 3);
  std::vector<BreathRecord> t;
  int32_t cap = -1, count = -1;
  ASSERT_EQ(ReadRecordTable(b.data(), b.size(), kRespPeakFileMagic, kBreathFileBytes, kMaxShortFileBreaths, 32, t,
                            cap, count, &DecodeBreath<BreathRecord>),
            TableRead::kOk);
  EXPECT_EQ(cap, 3600);
  EXPECT_EQ(count, 850);
  // The header's capacity of 3600 plus the 32 extra records asked for in the call, even though the
  // file holds only three.
  ASSERT_EQ(t.size(), 3632u);
  EXPECT_EQ(t[2].topIndex, 2 * 400 + 150);
  EXPECT_EQ(t[3].valid, 0);
  // With no bytes there is no magic to match, so empty input gives kBadMagic and not a status of
  // its own.
  EXPECT_EQ(ReadRecordTable(b.data(), 0, kRespPeakFileMagic, kBreathFileBytes, kMaxShortFileBreaths, 32, t, cap,
                            count, &DecodeBreath<BreathRecord>),
            TableRead::kBadMagic);
}

TEST(ResultsRespFiles, PeakFileLayoutAndRoundTrip) {
  ScratchDir dir;
  auto s = OpenRecording(dir);
  MakeRespExTrace(*s, 0, 100, 5000);
  SaveRespFiles(*s);
  EXPECT_FALSE(s->traces[0].det.respEx.unsaved);

  std::vector<uint8_t> b = ReadAll(dir.File("rec.TNDRSPPK1"));
  ASSERT_EQ(b.size(), 512u + 3600u * 32u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "KVXLRSPK");
  EXPECT_EQ(I32At(b, 16), 3600);
  EXPECT_EQ(I32At(b, 20), 850);
  // Record 5 by the helper's formulas: kind 5 % 2 = 1, onset 5 * 400 = 2000, top 2000 + 150 =
  // 2150, values -5 and 15.
  const size_t r5 = 512 + 5 * 32;
  EXPECT_EQ(U16At(b, r5 + 0), 1);
  EXPECT_EQ(U16At(b, r5 + 2), 1);
  EXPECT_EQ(I32At(b, r5 + 12), 2000);
  EXPECT_EQ(I32At(b, r5 + 16), 2150);
  EXPECT_EQ(I32At(b, r5 + 20), -5);
  EXPECT_EQ(I32At(b, r5 + 24), 15);
  EXPECT_TRUE(Exists(dir.File("rec.TNDRSP1")));

  auto r = OpenRecording(dir);
  // Only the trace count, analysis type and slot are set up here; rate, calibration, samples and
  // breaths have to come from the two files.
  r->cond.traceCount = 1;
  r->traces[0].cond.analysisType = 11;
  r->traces[0].run.slotIndex = 3;
  r->traces[0].det.respEx.unsaved = true;
  LoadRespFiles(*r);
  const RespExData& rx = r->traces[0].det.respEx;
  EXPECT_EQ(rx.breathCapacity, 3600);
  EXPECT_EQ(rx.breathCount, 850);
  EXPECT_EQ(rx.breaths.size(), 3632u);
  EXPECT_EQ(rx.breaths[5].topIndex, 2150);
  EXPECT_EQ(rx.breaths[849].topValue, 849 * 3);
  EXPECT_EQ(rx.breaths[850].valid, 0);
  EXPECT_TRUE(rx.unsaved);  // loading does not change the flag
  // The sample file brings back the samples and the calibration.
  EXPECT_EQ(rx.respSampleEnd, 5000);
  EXPECT_EQ(r->traces[0].run.rate, 100);
  EXPECT_EQ(r->traces[0].run.cal.calPhys, 500);
  EXPECT_EQ(r->traces[0].run.cal.calRaw, 2000);
  // The buffer is sized from the recording and not from the 5000 stored samples: (3600 + 600) s at
  // 100 Hz is 420000.
  ASSERT_GE(rx.samples.size(), size_t((3600 + 600) * 100));
  EXPECT_EQ(rx.samples[4999], s->traces[0].det.respEx.samples[4999]);
  EXPECT_EQ(rx.samples[5000], 0);
}

// After a load and no run, an edit derives the breath series again: the amplitudes take the
// calibration the sample file brought back (500 / 2000), the rate is unit-free.
TEST(ResultsRespFiles, LoadedBreathsGiveAmplitudesInTheChannelUnit) {
  // Loads the same files twice and derives the series with two calibrations, so the expected
  // factor of 500 / 2000 = 0.25 needs no absolute amplitude.
  ScratchDir dir;
  auto s = OpenRecording(dir);
  MakeRespExTrace(*s, 0, 100, 5000);
  SaveRespFiles(*s);
  auto loaded = [&](bool unitCalibration) {
    auto r = OpenRecording(dir);
    r->cond.traceCount = 1;
    r->traces[0].cond.analysisType = 11;
    r->traces[0].run.slotIndex = 3;
    // The store has to exist before the derivation writes to it, and the analysed end of 10 covers
    // the epochs 1 to 9 compared below.
    AllocateTrendStore(*r);
    r->analysedEpochEnd = 10;
    LoadRespFiles(*r);
    // Has to follow the load, which would otherwise overwrite it with the calibration from the
    // file.
    if (unitCalibration) r->traces[0].run.cal = {1, 1, 0, 0};
    DeriveTraceBreathSeries(*r, 0);
    return r;
  };
  auto channelUnit = loaded(false), counts = loaded(true);
  for (int e = 1; e < 10; ++e) {
    const EpochRecord* a = StoreRecord(*channelUnit, e, 0);
    const EpochRecord* b = StoreRecord(*counts, e, 0);
    // Breath 0 has a top value of 0, and zeros would satisfy the ratio below without proving
    // anything, so a positive amplitude is required first.
    ASSERT_GT(b->Slot(kRespExTopAmp), 0.0f) << e;
    EXPECT_FLOAT_EQ(a->Slot(kRespExTopAmp), 0.25f * b->Slot(kRespExTopAmp)) << e;
    EXPECT_FLOAT_EQ(a->Slot(kRespExRate), b->Slot(kRespExRate)) << e;
  }
}

TEST(ResultsRespFiles, SampleFileItems) {
  ScratchDir dir;
  auto s = OpenRecording(dir);
  // Six different numbers rather than a real date, so elements stored in the wrong order are
  // noticed.
  for (int i = 0; i < 6; ++i) s->startDateTime[i] = 2020 + i;
  MakeRespExTrace(*s, 2, 50, 300);
  SaveRespFiles(*s);
  ItemFileReader f;
  ASSERT_TRUE(f.Open(dir.File("rec.TNDRSP3")));
  for (int e = 0; e < 6; ++e) EXPECT_EQ(f.GetInt(10, e), 2020 + e);
  // The time of writing comes from the clock, so only plausible ranges can be checked.
  EXPECT_GE(f.GetInt(11, 0), 2000);  // year of writing, four digits
  EXPECT_GE(f.GetInt(11, 1), 1);
  EXPECT_LE(f.GetInt(11, 1), 12);
  EXPECT_EQ(f.GetInt(100, 0), 2);
  EXPECT_EQ(f.GetInt(101, 0), 8);
  EXPECT_EQ(f.GetInt(110, 0), 50);
  EXPECT_EQ(f.GetInt(116, 0), 500);
  EXPECT_EQ(f.GetInt(117, 0), 2000);
  EXPECT_EQ(f.GetInt(118, 0), 70);
  EXPECT_EQ(f.GetInt(119, 0), 0);
  EXPECT_EQ(f.GetInt(120, 0), 0);
  EXPECT_EQ(f.GetInt(125, 0), 2);
  // The count follows respSampleEnd, not the 400 samples in the helper's buffer.
  EXPECT_EQ(f.GetInt(111, 0), 300);
  EXPECT_EQ(f.GetText(20, 0), "Thorax");
  EXPECT_EQ(f.GetText(21, 0), "uV");
  std::vector<int16_t> got(300);
  ASSERT_EQ(f.ReadSamples(got.data(), 0, 300), 300);
  EXPECT_EQ(got[299], s->traces[2].det.respEx.samples[299]);
}

TEST(ResultsRespFiles, MoreSamplesThanTheRecordingHoldsLoadsOnlyTheCapacity) {
  ScratchDir dir;
  auto s = OpenRecording(dir);
  s->recordSamples = 100 * 10;  // a 10-second recording: capacity (10 + 600) x 10 Hz = 6100
  MakeRespExTrace(*s, 0, 10, 7000);
  SaveRespFiles(*s);
  auto r = OpenRecording(dir);
  // The loader derives its capacity from its own recording length, so this state needs the same 10
  // seconds.
  r->recordSamples = 100 * 10;
  r->cond.traceCount = 1;
  r->traces[0].cond.analysisType = 11;
  r->traces[0].run.slotIndex = 3;
  LoadRespFiles(*r);
  EXPECT_EQ(r->traces[0].det.respEx.respSampleEnd, 6100);
  // Sample 6099 is the last one that fits, so the cut drops the tail and does not shift the start.
  EXPECT_EQ(r->traces[0].det.respEx.samples[6099], s->traces[0].det.respEx.samples[6099]);
}

TEST(ResultsRespFiles, OnlyUnsavedTracesAreWritten) {
  ScratchDir dir;
  auto s = OpenRecording(dir);
  MakeRespExTrace(*s, 0, 100, 100);
  // The helper set the flag; clearing it makes the save skip both files of the trace.
  s->traces[0].det.respEx.unsaved = false;
  SaveRespFiles(*s);
  EXPECT_FALSE(Exists(dir.File("rec.TNDRSP1")));
  EXPECT_FALSE(Exists(dir.File("rec.TNDRSPPK1")));

  // A sample file without usable data is skipped; the peak file is still read.
  MakeRespExTrace(*s, 0, 100, 100);
  SaveRespFiles(*s);
  // Replaces only the sample file. The peak file from the save above stays beside it and supplies
  // the 850 breaths expected below.
  ItemFileWriter w;
  ASSERT_TRUE(w.Create(dir.File("rec.TNDRSP1")));
  w.SetInt(100, 0, -1);
  ASSERT_TRUE(w.Close());
  auto r = OpenRecording(dir);
  r->cond.traceCount = 1;
  r->traces[0].cond.analysisType = 11;
  r->traces[0].run.slotIndex = 3;
  // A rate found in neither file, so finding it unchanged after the load shows that the refused
  // sample file did not touch the run settings.
  r->traces[0].run.rate = 33;
  LoadRespFiles(*r);
  EXPECT_EQ(r->traces[0].det.respEx.respSampleEnd, 0);
  EXPECT_EQ(r->traces[0].run.rate, 33);
  EXPECT_EQ(r->traces[0].det.respEx.breathCount, 850);

  // A rate that would ask for a buffer of gigabytes is refused before anything is allocated.
  ASSERT_TRUE(w.Create(dir.File("rec.TNDRSP1")));
  w.SetInt(100, 0, 0);
  // For this recording the buffer would take 4200 s x 2^30 samples/s x 2 bytes, or 8400 GiB.
  w.SetInt(110, 0, 1 << 30);
  ASSERT_TRUE(w.Close());
  LoadRespFiles(*r);
  EXPECT_TRUE(r->traces[0].det.respEx.samples.empty());
  EXPECT_EQ(r->traces[0].run.rate, 33);
}

TEST(ResultsRespFiles, WrongMagicFreesTheTable) {
  ScratchDir dir;
  auto s = OpenRecording(dir);
  MakeRespExTrace(*s, 0, 100, 100);
  SaveRespFiles(*s);
  std::vector<uint8_t> b = ReadAll(dir.File("rec.TNDRSPPK1"));
  b[0] = 'X';
  WriteAll(dir.File("rec.TNDRSPPK1"), b);
  // Loads into the state that still holds the full table, so the empty result shows that the load
  // released it.
  LoadRespFiles(*s);
  EXPECT_TRUE(s->traces[0].det.respEx.breaths.empty());
  EXPECT_EQ(s->traces[0].det.respEx.breathCount, 0);  // no count may point into a freed table
}

// Follows one table through save, load and hook. The load calls the hook with the index of the
// trace, and a load followed by a save without changes leaves the file alone.
TEST(ResultsPulseFile, LayoutRoundTripAndStageHook) {
  ScratchDir dir;
  auto s = OpenRecording(dir);
  MakePulseExTrace(*s, 2, 361, 4);
  SavePulsePeaks(*s);
  EXPECT_FALSE(s->traces[2].det.pulseEx.unsaved);
  std::vector<uint8_t> b = ReadAll(dir.File("rec.TNDPLSPK3"));
  ASSERT_EQ(b.size(), 512u + 361u * 128u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "KVXLPLPK");
  EXPECT_EQ(I32At(b, 16), 361);
  EXPECT_EQ(I32At(b, 20), 4);
  // Record 1 is checked rather than record 0 so that a wrong record size shows: with k = 1 the
  // epochs are 1001, 991 and 1051.
  const size_t d1 = 512 + 128;
  EXPECT_EQ(U16At(b, d1 + 0), 2);
  EXPECT_EQ(U16At(b, d1 + 2), 1);
  EXPECT_EQ(U16At(b, d1 + 6), 4);
  EXPECT_EQ(U16At(b, d1 + 8), 0x201);
  EXPECT_EQ(U16At(b, d1 + 10), 0x102);
  EXPECT_EQ(I32At(b, d1 + 32), 1001);
  EXPECT_EQ(I32At(b, d1 + 36), 991);
  EXPECT_EQ(I32At(b, d1 + 40), 1051);
  EXPECT_EQ(I32At(b, d1 + 48), 1);
  EXPECT_EQ(I32At(b, d1 + 52), 123);
  EXPECT_EQ(I32At(b, d1 + 56), 150);
  EXPECT_EQ(I32At(b, d1 + 64), -1);
  EXPECT_FLOAT_EQ(F32At(b, d1 + 96), 1.5f);
  EXPECT_FLOAT_EQ(F32At(b, d1 + 100), 3.25f);
  EXPECT_FLOAT_EQ(F32At(b, d1 + 104), 2.75f);

  auto r = OpenRecording(dir);
  r->cond.traceCount = 3;
  r->traces[2].cond.analysisType = 12;
  r->traces[2].run.slotIndex = 5;
  r->traces[2].det.pulseEx.unsaved = true;
  // Static, so the lambda can write to it without a capture. The separate assignment resets it on
  // each run of the test, which an initializer would do only once per process.
  static int tagged;
  tagged = -1;
  LoadPulsePeaks(*r, [](PluginState&, int t) { tagged = t; });
  const PulseExData& px = r->traces[2].det.pulseEx;
  EXPECT_EQ(tagged, 2);
  // Unlike LoadRespFiles, which leaves the flag as it was, this load clears it.
  EXPECT_FALSE(px.unsaved);
  EXPECT_TRUE(px.tableExists);
  EXPECT_EQ(px.dropCapacity, 361);
  EXPECT_EQ(px.dropCount, 4);
  EXPECT_EQ(px.drops.size(), 369u);
  EXPECT_EQ(px.drops[3].minEpoch, 1003);
  EXPECT_EQ(px.drops[3].respType, 0x201);
  EXPECT_FLOAT_EQ(px.drops[3].endValue, 2.75f);

  // A trace whose flag is clear keeps its file as it is.
  std::vector<uint8_t> before = ReadAll(dir.File("rec.TNDPLSPK3"));
  // Changes the table in memory without setting the flag, so any write by the save would alter the
  // file's bytes.
  r->traces[2].det.pulseEx.drops[0].minEpoch = 5;
  SavePulsePeaks(*r);
  EXPECT_EQ(ReadAll(dir.File("rec.TNDPLSPK3")), before);
}

TEST(ResultsPulseFile, WrongMagicStillTagsAndFreesTheTable) {
  ScratchDir dir;
  auto s = OpenRecording(dir);
  MakePulseExTrace(*s, 0, 10, 2);
  SavePulsePeaks(*s);
  std::vector<uint8_t> b = ReadAll(dir.File("rec.TNDPLSPK1"));
  // Only the case of the eighth byte changes, so the comparison must be exact and cover the whole
  // magic.
  b[7] = 'k';
  WriteAll(dir.File("rec.TNDPLSPK1"), b);
  // The save above cleared the flag. Rebuilding sets it again, so the checks below show the load
  // itself resetting table, count and flag.
  MakePulseExTrace(*s, 0, 10, 2);
  static int tagged;
  tagged = -1;
  LoadPulsePeaks(*s, [](PluginState&, int t) { tagged = t; });
  // The hook runs for the trace even though its file was refused, so a hook must cope with a
  // missing table.
  EXPECT_EQ(tagged, 0);
  EXPECT_FALSE(s->traces[0].det.pulseEx.tableExists);
  EXPECT_EQ(s->traces[0].det.pulseEx.dropCount, 0);
  EXPECT_FALSE(s->traces[0].det.pulseEx.unsaved);
}

TEST(ResultsPulseFile, FailedWriteKeepsThePreviousFileAndClearsTheFlag) {
  ScratchDir dir;
  auto s = OpenRecording(dir);
  MakePulseExTrace(*s, 0, 100, 3);
  SavePulsePeaks(*s);
  const std::vector<uint8_t> before = ReadAll(dir.File("rec.TNDPLSPK1"));
  MakePulseExTrace(*s, 0, 100, 7);
  // Stops the write 88 bytes into the first 128-byte record, after a complete header. The counts 3
  // and 7 differ, so even a replaced header alone would show.
  SetWriteFaultAfterBytes(600);
  SavePulsePeaks(*s);
  // Turns the fault off again; left on, it would reach the writes of later tests.
  SetWriteFaultAfterBytes(-1);
  // The flag is cleared even though the write failed, so it does not tell whether the file holds
  // the current table.
  EXPECT_FALSE(s->traces[0].det.pulseEx.unsaved);
  EXPECT_EQ(ReadAll(dir.File("rec.TNDPLSPK1")), before);
}

// Integers are addressed by item number and element, and setting a pair again replaces its value.
// Samples form a single block that several writes extend.
TEST(ResultsItemFile, ItemsTextsAndSamples) {
  ScratchDir dir;
  const std::string path = dir.File("items.bin");
  ItemFileWriter w;
  ASSERT_TRUE(w.Create(path));
  w.SetInt(10, 0, 1999);
  w.SetInt(10, 1, 12);
  w.SetInt(10, 1, 11);  // replaces
  w.SetInt(111, 0, 5);  // the sample count is never stored
  w.SetText(20, 0, "\x83\x65\x83\x58\x83\x67");  // code page 932 bytes pass unchanged
  ASSERT_TRUE(w.BeginSamples());
  const int16_t a[] = {1, -2, 32767};
  const int16_t c[] = {-32768};
  w.WriteSamples(a, 3);
  w.WriteSamples(c, 1);
  w.EndSamples();
  EXPECT_FALSE(w.BeginSamples());  // one block per file
  ASSERT_TRUE(w.Close());

  ItemFileReader r;
  ASSERT_TRUE(r.Open(path));
  EXPECT_EQ(r.GetInt(10, 0), 1999);
  EXPECT_EQ(r.GetInt(10, 1), 11);
  // An element that was never set reads as -1, so a stored -1 cannot be told from a missing one.
  EXPECT_EQ(r.GetInt(10, 2), -1);
  // The answer is the 3 + 1 samples written, not the 5 set above.
  EXPECT_EQ(r.GetInt(111, 0), 4);
  EXPECT_EQ(r.GetText(20, 0), "\x83\x65\x83\x58\x83\x67");
  int16_t got[8] = {};
  // Asks for 8 samples from index 1, but only three are left; the return value is the number
  // delivered. Starting at the end, as in the last check, gives 0.
  EXPECT_EQ(r.ReadSamples(got, 1, 8), 3);
  EXPECT_EQ(got[0], -2);
  EXPECT_EQ(got[1], 32767);
  EXPECT_EQ(got[2], -32768);
  EXPECT_EQ(r.ReadSamples(got, 4, 1), 0);
}

TEST(ResultsItemFile, CorruptFilesAreRefused) {
  ScratchDir dir;
  const std::string path = dir.File("items.bin");
  ItemFileWriter w;
  ASSERT_TRUE(w.Create(path));
  w.SetText(21, 0, "mV");
  ASSERT_TRUE(w.BeginSamples());
  const int16_t a[] = {1, 2, 3, 4};
  w.WriteSamples(a, 4);
  // Close is called without EndSamples; the size check below shows that the four samples still
  // reach the file.
  ASSERT_TRUE(w.Close());
  const std::vector<uint8_t> good = ReadAll(path);
  // A 24-byte header, one 16-byte entry, the 2 bytes of "mV" and four 2-byte samples. The edits
  // below rely on this layout.
  ASSERT_EQ(good.size(), 24u + 16u + 2u + 8u);

  struct Case {
    const char* what;
    void (*edit)(std::vector<uint8_t>&);
  };
  // The header has the entry count at offset 12 and the sample count at 16; the entry at 24 has
  // its kind 8 bytes in and its text length 12 bytes in. Five samples would need 10 bytes where 8
  // remain, and 0x7FFFFFFF doubled to bytes no longer fits in a signed 32-bit integer. A cut at 30
  // leaves 6 bytes of the entry.
  const Case cases[] = {
      {"magic", [](std::vector<uint8_t>& b) { b[3] = 'i'; }},
      {"entry count beyond the file", [](std::vector<uint8_t>& b) { PutI32At(b, 12, 4000); }},
      {"negative entry count", [](std::vector<uint8_t>& b) { PutI32At(b, 12, -3); }},
      {"sample count beyond the file", [](std::vector<uint8_t>& b) { PutI32At(b, 16, 5); }},
      {"huge sample count", [](std::vector<uint8_t>& b) { PutI32At(b, 16, 0x7FFFFFFF); }},
      {"text longer than the file", [](std::vector<uint8_t>& b) { PutI32At(b, 24 + 12, 1000); }},
      {"negative text length", [](std::vector<uint8_t>& b) { PutI32At(b, 24 + 12, -1); }},
      {"unknown kind", [](std::vector<uint8_t>& b) { PutI32At(b, 24 + 8, 7); }},
      {"cut in the entries", [](std::vector<uint8_t>& b) { b.resize(30); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = good;
    c.edit(b);
    WriteAll(path, b);
    ItemFileReader r;
    // Open itself must refuse the file, before any item or sample is asked for.
    EXPECT_FALSE(r.Open(path)) << c.what;
  }
}
