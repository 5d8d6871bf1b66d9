/*
 * Checks how trend results are saved to and loaded from their file. Each test builds a filled
 * state with AnalysedState and writes it out, then compares bytes at fixed offsets or loads the
 * file, often after patching or cutting it, into a fresh PluginState. A successful save returns
 * the number of analysed epochs, a successful load the epoch capacity. A load returns 0 when the
 * header is accepted but the data behind it is not, and a negative code when it is refused
 * earlier. Saving clears resultsModified, and a state without that flag is not saved.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/analysis/trend_store.h"
#include "engine/model/plugin_state.h"
#include "engine/results/file_io.h"
#include "engine/results/store_access.h"
#include "engine/results/trend_file.h"
#include "results_test_util.h"

using namespace vexa;
using namespace vexa::testing;

namespace {

// The blocks hold 16 trace records of 1024 bytes, 8 band records of 128 and 4 tables of 8 x 128
// bytes.
constexpr size_t kHeader = 512, kTraceBlock = 16384, kBandBlock = 1024, kCdmBlock = 4096;
// 512 + 16384 + 1024 + 4096 = 22016, the offset of epoch 0 of trace 0.
constexpr size_t kStoreAt = kHeader + kTraceBlock + kBandBlock + kCdmBlock;

// Writes straight into the store without a range check, so the store must be allocated and
// traceCount set first. With two traces, epoch 3, trace 1, slot 8 lands at (3 x 2 + 1) x 128 + 32
// = byte 928.
void SetStoreSlot(PluginState& s, int e, int t, int slot, float v) {
  uint8_t* b = const_cast<uint8_t*>(StoreBytes(s.trendStore));
  std::memcpy(b + (size_t(e) * s.traceCount() + size_t(t)) * 128 + size_t(slot) * 4, &v, 4);
}
float StoreSlot(const PluginState& s, int e, int t, int slot) {
  const EpochRecord* r = StoreRecord(s, e, t);
  // A missing record reads as 0, so an expected 0 does not tell an absent record from a zeroed
  // one.
  return r ? r->Slot(slot) : 0.0f;
}

// A recording with two analysed traces, 1000 epochs of room and 10 analysed epochs.
std::unique_ptr<PluginState> AnalysedState() {
  auto s = std::make_unique<PluginState>();
  s->recordingOpen = 1;
  s->resultsModified = 1;
  // Has to be set before the SetStoreSlot calls below, which use it as the record stride.
  s->cond.traceCount = 2;
  s->cond.analysisUnitMs = 2500;
  s->cond.windowType = 2;
  s->cond.logScalePSw = 1;
  s->cond.fftPoints = 1024;
  s->cond.fMax = 2000;
  s->cond.trendViewSeconds = 1800;
  std::strcpy(s->cond.condTitle, "Night study");
  s->epochCapacity = 1000;
  s->analysedEpochEnd = 10;
  // Room for 1301 epochs, more than the epochCapacity of 1000, so the file size expected in the
  // layout test also shows that the surplus is not written.
  StoreAllocate(s->trendStore, size_t(2) * (1000 + 301) * 128 + 1024);
  // The value e x 10 + t differs for each epoch and trace, so a wrong stride or swapped index
  // shows up: epoch 9 of trace 1 holds 91.
  for (int e = 0; e < 10; ++e)
    for (int t = 0; t < 2; ++t) SetStoreSlot(*s, e, t, 8, float(e * 10 + t));
  TrendTrace& tr = s->traces[1];
  tr.cond.analysisType = 12;
  tr.cond.trendItem = 5;
  // Not a multiple of 100, so the whole-unit field (123) and the exact field (12345) of the file
  // can be told apart.
  tr.cond.referenceX100 = 12345;
  tr.cond.featureLineTime = 120;
  tr.cond.minScale[31] = -7;
  tr.cond.itemSelect[9] = 3;
  std::strcpy(tr.cond.title, "PulseEx");
  std::strcpy(tr.cond.channelLabel, "Pleth");
  tr.run.slotIndex = 4;
  tr.run.rate = 200;
  tr.run.cal.calPhys = 1000;
  tr.run.defaultAmplitude = 55;
  s->traces[0].run.slotIndex = 0;
  s->traces[0].cond.analysisType = 3;
  s->freqBands[2].enable = 1;
  s->freqBands[2].color = 9;
  std::strcpy(s->freqBands[2].label, "alpha");
  s->cdmBands[1][2].centre = 1234;
  std::strcpy(s->cdmBands[1][2].label, "LF band");
  s->cdmBands[1][2].divBand = 5;
  return s;
}

}  // namespace

TEST(ResultsTrendFile, WritesTheDocumentedLayout) {
  ScratchDir dir;
  auto s = AnalysedState();
  const std::string path = dir.File("rec.TNDCDM");
  // The return value is analysedEpochEnd, not the 1000 epochs of capacity that go into the file.
  ASSERT_EQ(SaveTrendFile(*s, path), 10);
  EXPECT_EQ(s->resultsModified, 0);

  std::vector<uint8_t> b = ReadAll(path);
  // 512 + 16384 + 1024 + 4096 + 2 x 1000 x 128, whatever analysedEpochEnd is.
  ASSERT_EQ(b.size(), 278016u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "KTRNDADV");
  EXPECT_EQ(I32At(b, 8), 512);
  EXPECT_EQ(I32At(b, 12), 16384);
  EXPECT_EQ(I32At(b, 16), 1024);
  EXPECT_EQ(I32At(b, 20), 128);
  EXPECT_EQ(I32At(b, 24), 1024);
  EXPECT_EQ(I32At(b, 32), 16);
  EXPECT_EQ(I32At(b, 36), 2);
  EXPECT_EQ(I32At(b, 40), 2);
  EXPECT_EQ(I32At(b, 48), 1);
  EXPECT_EQ(I32At(b, 64), 2500);
  EXPECT_EQ(I32At(b, 68), 1800);
  EXPECT_EQ(I32At(b, 72), 1024);
  EXPECT_EQ(I32At(b, 84), 2000);
  EXPECT_EQ(I32At(b, 88), 4);
  EXPECT_EQ(I32At(b, 96), 1000);
  EXPECT_EQ(I32At(b, 100), 10);
  EXPECT_EQ(TextAt(b, 384, 128), "Night study");

  // Trace 1 is checked rather than trace 0, so that a wrong record size moves the fields.
  const size_t t1 = kHeader + 1024;
  EXPECT_EQ(I32At(b, t1 + 0), 1024);
  EXPECT_EQ(I32At(b, t1 + 4), 12);
  EXPECT_EQ(I32At(b, t1 + 12), 5);
  EXPECT_EQ(I32At(b, t1 + 16), 4);
  EXPECT_EQ(I32At(b, t1 + 48), 123);    // whole units
  EXPECT_EQ(I32At(b, t1 + 104), 12345);  // hundredths
  EXPECT_EQ(I32At(b, t1 + 64), 200);
  EXPECT_EQ(I32At(b, t1 + 68), 1000);
  EXPECT_EQ(I32At(b, t1 + 76), 55);
  EXPECT_EQ(I32At(b, t1 + 100), 120);
  EXPECT_EQ(I32At(b, t1 + 128 + 4 * 31), -7);
  EXPECT_EQ(I32At(b, t1 + 384 + 4 * 9), 3);
  EXPECT_EQ(TextAt(b, t1 + 512, 32), "PulseEx");
  EXPECT_EQ(TextAt(b, t1 + 544, 32), "Pleth");
  EXPECT_EQ(I32At(b, kHeader + 4), 3);  // trace 0's record comes first
  EXPECT_EQ(I32At(b, kHeader + 16), 0);
  EXPECT_EQ(I32At(b, kHeader + 15 * 1024 + 16), -1);  // all 16 records, whatever traceCount is

  const size_t band3 = kHeader + kTraceBlock + 2 * 128;
  EXPECT_EQ(I32At(b, band3), 128);
  EXPECT_EQ(I32At(b, band3 + 4), 1);
  EXPECT_EQ(I32At(b, band3 + 12), 9);
  EXPECT_EQ(TextAt(b, band3 + 32, 32), "alpha");
  const size_t cdm = kHeader + kTraceBlock + kBandBlock + (1 * 8 + 2) * 128;  // table 2, band 3
  EXPECT_EQ(I32At(b, cdm + 16), 1234);
  EXPECT_EQ(TextAt(b, cdm + 32, 32), "LF band");

  // Store: record e x traceCount + t, slot 8 at byte 32 of the record.
  EXPECT_FLOAT_EQ(F32At(b, kStoreAt + (3 * 2 + 1) * 128 + 32), 31.0f);
  // The last slot of epoch 999, trace 1: epochs that were not analysed are still written, as
  // zeros.
  EXPECT_EQ(I32At(b, b.size() - 4), 0);
}

TEST(ResultsTrendFile, SaveWritesNothingWithoutResults) {
  struct Case {
    const char* what;
    void (*change)(PluginState&);
  };
  // Each case takes away one condition from a state that would otherwise be saved.
  const Case cases[] = {
      {"no recording", [](PluginState& s) { s.recordingOpen = 0; }},
      {"not modified", [](PluginState& s) { s.resultsModified = 0; }},
      {"no store", [](PluginState& s) { StoreFree(s.trendStore); }},
      {"no analysed epoch", [](PluginState& s) { s.analysedEpochEnd = 0; }},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    // A new state per case keeps one change from hiding the effect of the next.
    auto s = AnalysedState();
    c.change(*s);
    const std::string path = dir.File("none.TNDCDM");
    EXPECT_EQ(SaveTrendFile(*s, path), -1) << c.what;
    EXPECT_FALSE(Exists(path)) << c.what;
  }
  auto s = AnalysedState();
  EXPECT_EQ(SaveTrendFile(*s, dir.File("missing-folder/x.TNDCDM")), -1);
  // The flag survives a failed save, so the results still count as unsaved and a later attempt is
  // not turned away.
  EXPECT_EQ(s->resultsModified, 1);
}

TEST(ResultsTrendFile, LoadRestoresConditionsAndStore) {
  ScratchDir dir;
  const std::string path = dir.File("rec.TNDCDM");
  auto saved = AnalysedState();
  ASSERT_EQ(SaveTrendFile(*saved, path), 10);

  auto s = std::make_unique<PluginState>();
  s->recordingOpen = 1;
  s->resultsModified = 1;
  // The values set from here on differ from what the load should leave, which makes a reset or an
  // untouched field visible.
  s->cursorSeconds = 77;
  s->traces[15].run.selStartSeconds = 10;
  s->traces[15].run.selEndSeconds = 20;
  s->cdmBands[1][2].divBand = 9;  // not stored: stays
  // Static storage lets the lambda use the vector without a capture. It outlives the test body, so
  // it is cleared in case the test is repeated in the same process.
  static std::vector<int> smoothed;
  smoothed.clear();
  ASSERT_EQ(LoadTrendFile(*s, path, [](PluginState&, int t) { smoothed.push_back(t); }), 1000);
  // A complete load moves recordingOpen from 1 to 2; the failing loads below leave it at 1.
  EXPECT_EQ(s->recordingOpen, 2);
  EXPECT_EQ(s->resultsPresent, 1);
  EXPECT_EQ(s->resultsModified, 0);
  EXPECT_EQ(s->cursorSeconds, 0);
  EXPECT_EQ(s->traces[15].run.selStartSeconds, 0);
  EXPECT_EQ(s->traces[15].run.selEndSeconds, 0);
  EXPECT_EQ(s->traceCount(), 2);
  EXPECT_EQ(s->cond.analysisUnitMs, 2500);
  EXPECT_EQ(s->cond.windowType, 2);
  EXPECT_EQ(s->cond.trendViewSeconds, 1800);
  EXPECT_EQ(s->epochCapacity, 1000);
  EXPECT_EQ(s->analysedEpochEnd, 10);
  // 10 epochs x 2500 ms = 25 s.
  EXPECT_EQ(s->analysedSeconds, 25);
  EXPECT_STREQ(s->cond.condTitle, "Night study");
  const TrendTrace& tr = s->traces[1];
  EXPECT_EQ(tr.cond.analysisType, 12);
  EXPECT_EQ(tr.cond.referenceX100, 12345);
  EXPECT_EQ(tr.cond.featureLineTime, 120);
  EXPECT_EQ(tr.cond.minScale[31], -7);
  EXPECT_EQ(tr.cond.itemSelect[9], 3);
  EXPECT_STREQ(tr.cond.title, "PulseEx");
  EXPECT_STREQ(tr.cond.channelLabel, "Pleth");
  EXPECT_EQ(tr.run.slotIndex, 4);
  EXPECT_EQ(tr.run.rate, 200);
  EXPECT_EQ(tr.run.defaultAmplitude, 55);
  EXPECT_EQ(s->freqBands[2].color, 9);
  EXPECT_STREQ(s->freqBands[2].label, "alpha");
  EXPECT_EQ(s->cdmBands[1][2].centre, 1234);
  EXPECT_EQ(s->cdmBands[1][2].divBand, 9);
  // traceCount x epochCapacity x 128 + 256 bytes; analysed epochs filled, the rest zero.
  EXPECT_GE(StoreByteSize(s->trendStore), size_t(2) * 1000 * 128 + 256);
  // The size may exceed 256256 bytes by less than one record, which leaves room for rounding up.
  EXPECT_LT(StoreByteSize(s->trendStore), size_t(2) * 1000 * 128 + 256 + 128);
  EXPECT_FLOAT_EQ(StoreSlot(*s, 9, 1, 8), 91.0f);
  // Epoch 10 is the first one past analysedEpochEnd.
  EXPECT_FLOAT_EQ(StoreSlot(*s, 10, 0, 8), 0.0f);
  // HR trace 0 and PulseEx trace 1 are smoothed again.
  EXPECT_EQ(smoothed, (std::vector<int>{0, 1}));
}

TEST(ResultsTrendFile, OlderFilesReferenceAndFeatureLineTime) {
  ScratchDir dir;
  const std::string path = dir.File("old.TNDCDM");
  auto saved = AnalysedState();
  ASSERT_EQ(SaveTrendFile(*saved, path), 10);
  std::vector<uint8_t> b = ReadAll(path);
  const size_t t1 = kHeader + 1024;
  // With the exact field at 0 the load falls back to the field at byte 48 and takes its value
  // unscaled, so 123 arrives as 123 in referenceX100.
  PutI32At(b, t1 + 104, 0);  // no exact reference
  PutI32At(b, t1 + 48, 123);
  PutI32At(b, t1 + 100, 0);  // no feature-line time
  PutI32At(b, kHeader + 16, 64);  // trace 0 bound to a channel slot that cannot exist
  WriteAll(path, b);

  auto s = std::make_unique<PluginState>();
  s->recordingOpen = 1;
  ASSERT_EQ(LoadTrendFile(*s, path), 1000);
  EXPECT_EQ(s->traces[1].cond.referenceX100, 123);
  // A stored 0 is replaced by 300, while the previous test shows that a stored 120 is kept.
  EXPECT_EQ(s->traces[1].cond.featureLineTime, 300);
  // The impossible slot becomes -1, unbound, without failing the load or disturbing the binding of
  // trace 1.
  EXPECT_EQ(s->traces[0].run.slotIndex, -1);
  EXPECT_EQ(s->traces[1].run.slotIndex, 4);
}

// The codes tell the stages apart: -1 for no open recording or no file, -2 for a header that is
// cut short, -3 for a wrong magic, -4 for header values out of range.
TEST(ResultsTrendFile, LoadFailures) {
  ScratchDir dir;
  const std::string good = dir.File("good.TNDCDM");
  auto saved = AnalysedState();
  ASSERT_EQ(SaveTrendFile(*saved, good), 10);
  const std::vector<uint8_t> image = ReadAll(good);

  struct Case {
    const char* what;
    int32_t expected;
    void (*edit)(std::vector<uint8_t>&);
  };
  const Case cases[] = {
      {"short header", -2, [](std::vector<uint8_t>& b) { b.resize(511); }},
      {"lower-case magic", -3, [](std::vector<uint8_t>& b) { b[0] = 'k'; }},
      {"last magic letter", -3, [](std::vector<uint8_t>& b) { b[7] = 'W'; }},
      {"trace count 0", -4, [](std::vector<uint8_t>& b) { PutI32At(b, 36, 0); }},
      {"trace count 17", -4, [](std::vector<uint8_t>& b) { PutI32At(b, 36, 17); }},
      {"analysed beyond capacity", -4, [](std::vector<uint8_t>& b) { PutI32At(b, 100, 1001); }},
      {"epoch unit 0", -4, [](std::vector<uint8_t>& b) { PutI32At(b, 64, 0); }},
      {"demodulation tables beyond the block buffer", -4, [](std::vector<uint8_t>& b) { PutI32At(b, 88, 33); }},
  };
  for (const Case& c : cases) {
    // Each edit starts from the intact image, so exactly one defect is tested at a time.
    std::vector<uint8_t> b = image;
    c.edit(b);
    const std::string path = dir.File("bad.TNDCDM");
    WriteAll(path, b);
    auto s = std::make_unique<PluginState>();
    s->recordingOpen = 1;
    // Differs from the 2500 in the file, so a header applied before its checks finished would be
    // noticed.
    s->cond.analysisUnitMs = 5000;
    // Old results are put in place so that the test can see them being dropped.
    StoreAllocate(s->trendStore, 4096);
    s->analysedEpochEnd = 3;
    EXPECT_EQ(LoadTrendFile(*s, path), c.expected) << c.what;
    // The results are emptied, the conditions stay.
    EXPECT_FALSE(StoreExists(s->trendStore)) << c.what;
    EXPECT_EQ(s->analysedEpochEnd, 0) << c.what;
    EXPECT_EQ(s->recordingOpen, 1) << c.what;
    EXPECT_EQ(s->cond.analysisUnitMs, 5000) << c.what;
    // The file holds 12 here; 0 is the value of the fresh state.
    EXPECT_EQ(s->traces[1].cond.analysisType, 0) << c.what;
  }

  auto s = std::make_unique<PluginState>();
  s->recordingOpen = 1;
  StoreAllocate(s->trendStore, 4096);
  // A missing file also empties the old results, just like a damaged one.
  EXPECT_EQ(LoadTrendFile(*s, dir.File("absent.TNDCDM")), -1);
  EXPECT_FALSE(StoreExists(s->trendStore));

  // Without an open recording the load is refused before it touches anything, so even with a good
  // file the old store and its epoch count remain.
  s->recordingOpen = 0;
  StoreAllocate(s->trendStore, 4096);
  s->analysedEpochEnd = 3;
  EXPECT_EQ(LoadTrendFile(*s, good), -1);
  EXPECT_TRUE(StoreExists(s->trendStore));
  EXPECT_EQ(s->analysedEpochEnd, 3);
}

TEST(ResultsTrendFile, ShortStoreKeepsTheConditions) {
  ScratchDir dir;
  const std::string path = dir.File("short.TNDCDM");
  auto saved = AnalysedState();
  ASSERT_EQ(SaveTrendFile(*saved, path), 10);
  std::vector<uint8_t> b = ReadAll(path);
  // Ten epochs of two traces need 20 records and only 5 are left. The blocks before the store are
  // whole, so their conditions are applied although no results are.
  b.resize(kStoreAt + 5 * 128);  // fewer than the 20 analysed records
  WriteAll(path, b);

  auto s = std::make_unique<PluginState>();
  s->recordingOpen = 1;
  EXPECT_EQ(LoadTrendFile(*s, path), 0);
  EXPECT_EQ(s->recordingOpen, 1);
  EXPECT_EQ(s->resultsPresent, 0);
  EXPECT_EQ(s->traceCount(), 2);
  EXPECT_EQ(s->traces[1].cond.analysisType, 12);
}

TEST(ResultsTrendFile, ShortTraceBlockLeavesTheTraces) {
  ScratchDir dir;
  const std::string path = dir.File("cut.TNDCDM");
  auto saved = AnalysedState();
  ASSERT_EQ(SaveTrendFile(*saved, path), 10);
  std::vector<uint8_t> b = ReadAll(path);
  // The records of traces 0 and 1 (2048 bytes) are complete and the cut falls in trace 2. Trace 1
  // still keeps its own title, because the block is applied as a whole or not at all.
  b.resize(kHeader + 3000);
  WriteAll(path, b);

  auto s = std::make_unique<PluginState>();
  s->recordingOpen = 1;
  std::strcpy(s->traces[1].cond.title, "mine");
  EXPECT_EQ(LoadTrendFile(*s, path), 0);
  EXPECT_EQ(s->cond.analysisUnitMs, 2500);  // the header was applied
  EXPECT_STREQ(s->traces[1].cond.title, "mine");
}

TEST(ResultsTrendFile, HugeCapacityIsNotAllocated) {
  // A header claiming 16 traces x 2^30 epochs (2^41 bytes, beyond 32 bits) over a small file:
  // the reader must neither allocate it nor overflow computing it.
  ScratchDir dir;
  const std::string path = dir.File("huge.TNDCDM");
  auto saved = AnalysedState();
  ASSERT_EQ(SaveTrendFile(*saved, path), 10);
  std::vector<uint8_t> b = ReadAll(path);
  PutI32At(b, 36, 16);
  PutI32At(b, 96, 1 << 30);
  // One analysed epoch of 16 traces takes 16 x 128 = 2048 bytes, which this file does hold.
  // Comparing only the analysed part with the file size would therefore not stop the oversized
  // capacity.
  PutI32At(b, 100, 1);
  WriteAll(path, b);
  auto s = std::make_unique<PluginState>();
  s->recordingOpen = 1;
  EXPECT_EQ(LoadTrendFile(*s, path), 0);
  EXPECT_FALSE(StoreExists(s->trendStore));
}

TEST(ResultsTrendFile, FileWithoutDemodulationBlock) {
  ScratchDir dir;
  const std::string path = dir.File("nocdm.TNDCDM");
  auto saved = AnalysedState();
  TrendFileImage img;
  TrendImageFromState(*saved, img);
  // A table size of 0 in the header makes the writer leave out the 4096-byte block, and the reader
  // has to move the start of the store by the same amount.
  img.cdmTableBytes = 0;
  // The image is written directly because SaveTrendFile takes a state and offers no way to change
  // the header in between.
  ASSERT_TRUE(WriteTrendFileImage(path, img, StoreBytes(saved->trendStore), StoreByteSize(saved->trendStore)));
  std::vector<uint8_t> b = ReadAll(path);
  ASSERT_EQ(b.size(), 278016u - 4096u);
  EXPECT_EQ(I32At(b, 24), 0);
  // The store follows the band block directly.
  EXPECT_FLOAT_EQ(F32At(b, kHeader + kTraceBlock + kBandBlock + (9 * 2 + 1) * 128 + 32), 91.0f);

  auto s = std::make_unique<PluginState>();
  s->recordingOpen = 1;
  s->cdmBands[1][2].centre = 4321;
  ASSERT_EQ(LoadTrendFile(*s, path), 1000);
  EXPECT_FLOAT_EQ(StoreSlot(*s, 9, 1, 8), 91.0f);
  // With no block in the file the bands already in the state are left alone, not cleared.
  EXPECT_EQ(s->cdmBands[1][2].centre, 4321);
}

TEST(ResultsTrendFile, FailedWriteKeepsThePreviousFile) {
  ScratchDir dir;
  const std::string path = dir.File("keep.TNDCDM");
  auto s = AnalysedState();
  ASSERT_EQ(SaveTrendFile(*s, path), 10);
  const std::vector<uint8_t> before = ReadAll(path);

  // A new value in the first record makes the old and the new file differ.
  SetStoreSlot(*s, 0, 0, 8, 999.0f);
  // The first save cleared the flag; without setting it again the next save would return -1 before
  // reaching the write fault.
  s->resultsModified = 1;
  SetWriteFaultAfterBytes(20000);  // the disk fills up inside the band block
  EXPECT_EQ(SaveTrendFile(*s, path), -1);
  // The fault setting stays in force across calls, so it must be lifted before the save at the end
  // can succeed.
  SetWriteFaultAfterBytes(-1);
  EXPECT_EQ(s->resultsModified, 1);
  EXPECT_EQ(ReadAll(path), before);
  // The failed attempt leaves no partly written temporary file beside the old one.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"keep.TNDCDM"});

  // Once the disk has room again the new results replace the old file.
  ASSERT_EQ(SaveTrendFile(*s, path), 10);
  EXPECT_FLOAT_EQ(F32At(ReadAll(path), kStoreAt + 32), 999.0f);
}
