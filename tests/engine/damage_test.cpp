// Faults and damaged inputs: a trace count changed under an existing store, impossible conditions
// in a trend file, oversized counts in result files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/analysis/detector_passes.h"
#include "engine/analysis/trend_store.h"
#include "engine/results/store_access.h"
#include "engine/export/trend_csv.h"
#include "engine/protocol/host_protocol.h"
#include "engine/results/file_io.h"
#include "engine/results/item_file.h"
#include "engine/results/table_files.h"
#include "engine/results/result_files.h"
#include "engine/results/trend_file.h"
#include "engine/settings/settings.h"
#include "engine/view/trend_render.h"
#include "tests/engine/analysis_fixture.h"
#include "tests/engine/results_test_util.h"

using namespace vexa;
using namespace vexa::testing;

namespace {

// Four HR traces analysing one ECG channel; the run has played one page.
std::unique_ptr<PluginState> RunWithFourHrTraces(const RunEnv& h, std::vector<std::vector<int16_t>>& ecg) {
  auto s = MakeRecording(200, 30, 600);
  AddChannel(*s, "ECG", 7, 200);
  for (int k = 0; k < 4; ++k) AddTrace(*s, kTypeHr, "ECG", 7, 1);
  ecg = {Sine(size_t(200) * 600, 200, 1.2, 2000)};
  EXPECT_TRUE(StartRun(*s, h).started);
  PlayPage(*s, 0, ecg, h);
  return s;
}

// The trace count grows to 16 during a run (settings read again): every store access stays in the
// block it was allocated for, and the traces of the run keep writing their own records.
TEST(StoreShape, TraceCountRaisedDuringARunStaysInsideTheStore) {
  const RunEnv h;
  std::vector<std::vector<int16_t>> ecg;
  auto s = RunWithFourHrTraces(h, ecg);
  const size_t bytes = s->trendStore.bytes.size();
  for (int k = 4; k < 16; ++k) AddTrace(*s, kTypeHr, "ECG", 7, 1);
  ASSERT_EQ(s->traceCount(), 16);
  for (int p = 1; p < 4; ++p) PlayPage(*s, p, ecg, h);  // ASan: no write past the block
  StopRun(*s, h);
  EXPECT_EQ(s->trendStore.bytes.size(), bytes);
  // Traces beyond the block's shape have no records; the first four are laid out by four.
  EXPECT_EQ(StoreRecord(*s, 0, 4), nullptr);
  EXPECT_EQ(TraceEpochsOf(*s, 15).base, nullptr);
  ASSERT_NE(StoreRecord(*s, 7, 3), nullptr);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(StoreRecord(*s, 7, 3)) - s->trendStore.bytes.data(), (7 * 4 + 3) * 128);
  const TraceEpochs ep = TraceEpochsOf(*s, 3);
  EXPECT_EQ(ep.strideBytes, 4 * 128);
  EXPECT_LE(int64_t(ep.capacity - 1) * ep.strideBytes + 3 * 128 + 128, int64_t(bytes));
}

// The same switch while idle, then a pulse-drop redo: the smoothing reads only the block.
TEST(StoreShape, TraceCountRaisedWhileIdleThenPulseRedoReadsInsideTheStore) {
  auto s = MakeRecording(100, 30, 600);
  AddChannel(*s, "PLETH", 13, 100);
  for (int k = 0; k < 4; ++k) AddTrace(*s, kTypePulseEx, "PLETH", 13, 5);
  AllocateTrendStore(*s);
  PrepareRun(*s);
  s->analysedEpochEnd = s->epochCapacity;
  for (int k = 4; k < 16; ++k) {
    AddTrace(*s, kTypePulseEx, "PLETH", 13, 5);
    s->traces[k].run.slotIndex = 0;
  }
  RedoPulseDrops(*s, nullptr, true);  // ASan: no read past the block
  EXPECT_EQ(TraceEpochsOf(*s, 4).capacity, 0);
  EXPECT_GT(TraceEpochsOf(*s, 0).capacity, 0);
}

// ---------------------------------------------------------------- trend file conditions

// A recording of 601 s at 100 Hz with one analysed AMP trace, saved beside `base`.
std::unique_ptr<PluginState> SavedRecording(const std::string& base) {
  auto s = MakeRecording(100, 30, 601);
  std::strcpy(s->recordingBasePath, base.c_str());
  std::snprintf(s->trendFilePath, sizeof s->trendFilePath, "%s.TNDCDM", base.c_str());
  AddChannel(*s, "EEG", 4, 100);
  AddTrace(*s, kTypeAmp, "EEG", 4);
  AllocateTrendStore(*s);
  s->analysedEpochEnd = 100;
  s->resultsModified = 1;
  EXPECT_EQ(SaveTrendFile(*s, s->trendFilePath), 100);
  return s;
}

// One header field of a saved file changed to a value the set-up dialog cannot produce: the load
// refuses the file and the current conditions (which the settings file is written from) stay.
TEST(TrendFileDamage, ImpossibleConditionsAreRefusedAndNotAdopted) {
  struct Case {
    const char* name;
    size_t offset;
    int32_t value;
  };
  const Case cases[] = {{"AnalyTime bit flip", 64, 904},   {"AnalyTime 1 ms", 64, 1},
                        {"FFTPoint 3", 72, 3},             {"FFTPoint 0", 72, 0},
                        {"FFTPoint -1", 72, -1},           {"FFTPoint 2^30", 72, 1 << 30},
                        {"view time 2^31-1", 68, 2147483647}, {"trace 0 item 99", 512 + 12, 99},
                        {"trace 0 feature epoch 1 s", 512 + 100, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    auto s = SavedRecording(dir.Base("rec"));
    std::vector<uint8_t> bytes = ReadAll(s->trendFilePath);
    PutI32At(bytes, c.offset, c.value);
    WriteAll(s->trendFilePath, bytes);
    s->cond.analysisUnitMs = 10000;  // the conditions in force before the open
    s->cond.fftPoints = 256;
    EXPECT_EQ(LoadTrendFile(*s, s->trendFilePath), kTrendLoadBadConditions);
    EXPECT_EQ(s->cond.analysisUnitMs, 10000);
    EXPECT_EQ(s->cond.fftPoints, 256);
    EXPECT_EQ(s->cond.trendViewSeconds, 3600);
    EXPECT_EQ(s->traces[0].cond.trendItem, 0);
    EXPECT_EQ(s->resultsPresent, 0);
    EXPECT_TRUE(s->trendStore.bytes.empty());
    // The settings written afterwards hold the current values, not the file's.
    ProfileFile ini;
    WriteSettings(*s, ini);
    EXPECT_EQ(ini.GetInt("BIOINFO", "AnalyTime", 0), 10000);
    EXPECT_EQ(ini.GetInt("BIOINFO", "FFTPoint", 0), 256);
  }
}

// The same values in the settings file give the defaults.
TEST(TrendFileDamage, SettingsReaderReplacesImpossibleValuesByDefaults) {
  ProfileFile f;
  f.Parse("[BIOINFO]\r\nAnalyTime=1\r\nFFTPoint=1073741824\r\nTrendViewTime=2147483647\r\nFMin=0\r\n"
          "[ANALYCH1]\r\nAnalyType=40\r\nGraphType=77\r\nFeatureLineTime=0\r\n");
  auto s = std::make_unique<PluginState>();
  ReadSettings(*s, f);
  EXPECT_EQ(s->cond.analysisUnitMs, 5000);
  EXPECT_EQ(s->cond.fftPoints, 512);
  EXPECT_EQ(s->cond.trendViewSeconds, 3600);
  EXPECT_EQ(s->cond.fMin, 100);
  EXPECT_EQ(s->traces[0].cond.analysisType, 0);
  EXPECT_EQ(s->traces[0].cond.trendItem, 1);
  EXPECT_EQ(s->traces[0].cond.featureLineTime, 60);
  // Values of the set-up lists pass unchanged.
  f.Parse("[BIOINFO]\r\nAnalyTime=125\r\nFFTPoint=16384\r\nTrendViewTime=604800\r\n");
  ReadSettings(*s, f);
  EXPECT_EQ(s->cond.analysisUnitMs, 125);
  EXPECT_EQ(s->cond.fftPoints, 16384);
  EXPECT_EQ(s->cond.trendViewSeconds, 604800);
}

// A file claiming 20,000 analysed epochs for a 601-s recording shows (and exports) only the
// recording's epochs.
TEST(TrendFileDamage, AnalysedEpochsBeyondTheRecordingAreCut) {
  ScratchDir dir;
  auto s = SavedRecording(dir.Base("rec"));
  // A store section large enough for the claim, as a damaged file might carry.
  std::vector<uint8_t> bytes = ReadAll(s->trendFilePath);
  PutI32At(bytes, 96, 20000);
  PutI32At(bytes, 100, 20000);
  bytes.resize(size_t(TrendFileBytes(1, 20000)));
  WriteAll(s->trendFilePath, bytes);
  ASSERT_EQ(LoadTrendFile(*s, s->trendFilePath), 20000);
  const int32_t recordingEpochs = StoreEpochs(s->recordSamples, s->baseRate, s->pageSeconds, 5000) + 1;
  EXPECT_EQ(s->analysedEpochEnd, recordingEpochs);
  const std::string csv = dir.File("rec-TREND.CSV");
  ASSERT_EQ(WriteTrendCsvFile(TrendCsvInputFromState(*s), csv), 1);
  const std::string text = ReadText(csv);
  size_t rows = 0;
  for (size_t p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", p + 2)) ++rows;
  EXPECT_EQ(rows, size_t(5 + recordingEpochs));
}

// ---------------------------------------------------------------- view times

TEST(ViewTime, LongViewIsBoundedAndItsTicksCostWhatIsDrawn) {
  auto s = MakeRecording(100, 30, 600);
  TrendView v;
  SetTrendParam(v, kTrendViewSeconds, 0, 2147483647);
  EXPECT_EQ(v.viewSeconds, 604800);
  TrendGeometry g;
  g.xL = 0;
  g.W = 1000;
  // Even the unbounded length the old code looped over in steps of 30 s finishes at once.
  v.viewSeconds = 2147483647;
  const std::vector<TimeTick> ticks = ComputeTimeTicks(*s, v, g, TrendTarget::kScreen);
  ASSERT_FALSE(ticks.empty());
  EXPECT_EQ(ticks[0].t, 7200);
  EXPECT_EQ(ticks[1].t - ticks[0].t, 7200);
}

// The jump to the next tick gives the same ticks as visiting every step.
TEST(ViewTime, TicksOfEveryViewRangeFallOnTheirPeriod) {
  auto s = MakeRecording(100, 30, 600);
  s->timeScaleMode = 1;
  s->startDateTime[3] = 22;
  s->startDateTime[4] = 13;
  s->startDateTime[5] = 7;
  TrendGeometry g;
  g.W = 1000;
  for (int32_t view : {60, 300, 600, 1800, 7200, 86400, 172800}) {
    SCOPED_TRACE(view);
    TrendView v;
    v.viewSeconds = view;
    v.viewStartSeconds = 95;
    const std::vector<TimeTick> ticks = ComputeTimeTicks(*s, v, g, TrendTarget::kScreen);
    const int64_t period = view <= 300 ? 60 : view <= 600 ? 120 : view <= 1800 ? 600 : view <= 7200 ? 900
                           : view <= 86400 ? 3600 : 7200;
    const int64_t clock0 = 22 * 3600 + 13 * 60 + 7;
    const int64_t step = view <= 600 ? 10 : 30;
    // Brute force over every step of the view, as the tick rule reads.
    std::vector<int64_t> want;
    const int64_t start = 90, c0 = (clock0 + 95) / step * step;
    for (int64_t t = start, c = c0; t < start + view; t += step, c += step)
      if (c % period < step && t >= 1) want.push_back(t);
    std::vector<int64_t> got;
    for (const TimeTick& t : ticks) got.push_back(t.t);
    EXPECT_EQ(got, want);
  }
}

// ---------------------------------------------------------------- respiration sample file

TEST(RespFileDamage, RateAboveTheChannelsIsRefusedBeforeAnyAllocation) {
  ScratchDir dir;
  auto s = MakeRecording(100, 30, 601);
  std::strcpy(s->recordingBasePath, dir.Base("rec").c_str());
  const int ch = AddChannel(*s, "Thorax", 8, 100);
  const int k = AddTrace(*s, kTypeRespEx, "Thorax", 8, 12);
  s->traces[k].run.slotIndex = ch;
  for (int32_t rate : {65535, 101, 100}) {
    SCOPED_TRACE(rate);
    ItemFileWriter w;
    ASSERT_TRUE(w.Create(RespSampleFilePath(dir.Base("rec"), k)));
    w.SetInt(kItemTrace, 0, k);
    w.SetInt(kItemRate, 0, rate);
    ASSERT_TRUE(w.BeginSamples());
    const int16_t samples[4] = {1, 2, 3, 4};
    w.WriteSamples(samples, 4);
    w.EndSamples();
    ASSERT_TRUE(w.Close());
    LoadRespFiles(*s);
    const RespExData& rx = s->traces[k].det.respEx;
    if (rate > 100) {
      EXPECT_TRUE(rx.samples.empty());
    } else {
      EXPECT_EQ(rx.samples.size(), size_t(601 + 600) * 100 + 512);
      EXPECT_EQ(rx.respSampleEnd, 4);
    }
  }
}

// ---------------------------------------------------------------- settings text

TEST(ProfileText, LoneCarriageReturnEndsALineInReaderAndWriter) {
  ProfileFile f;
  f.Parse("[ANALYCH1]\r\nLabel=ECG\rX\r\nTitle=HR\r");
  EXPECT_EQ(f.GetString("ANALYCH1", "Label", "", 40), "ECG");
  EXPECT_EQ(f.GetString("ANALYCH1", "Title", "", 40), "HR");
  auto s = std::make_unique<PluginState>();
  ReadSettings(*s, f);
  ProfileFile out;
  WriteSettings(*s, out);
  ProfileFile again;
  again.Parse(out.Text());
  auto t = std::make_unique<PluginState>();
  ReadSettings(*t, again);
  EXPECT_STREQ(t->traces[0].cond.channelLabel, "ECG");
  EXPECT_STREQ(t->traces[0].cond.channelLabel, s->traces[0].cond.channelLabel);
}

// ---------------------------------------------------------------- the result file set

// Five result files of one recording, each holding `tag` as its only content.
const char* const kSetFiles[] = {"rec.TNDCDM", "rec.TNDEVENT", "rec.TNDRSP1", "rec.TNDRSPPK1", "rec.TNDPLSPK2"};

void WriteSet(const ScratchDir& dir, uint8_t tag) {
  for (const char* name : kSetFiles) WriteFileAtomically(dir.File(name), &tag, 1);
}

// The tag of each file (0 when missing).
std::vector<int> Tags(const ScratchDir& dir) {
  std::vector<int> out;
  for (const char* name : kSetFiles) {
    const std::vector<uint8_t> b = ReadAll(dir.File(name));
    out.push_back(b.size() == 1 ? b[0] : 0);
  }
  return out;
}

TEST(ResultFileSet, AllNewOrAllOldWhateverStepFails) {
  const std::vector<int> oldSet(5, 1), newSet(5, 2);
  // Writes fail after 2 files (a full disk), or the k-th rename fails once.
  for (int fault = -1; fault < 10; ++fault) {
    SCOPED_TRACE(fault);
    ScratchDir dir;
    WriteSet(dir, 1);
    if (fault == -1) SetWriteFaultAfterBytes(2);
    else SetRenameFaultAfter(fault);
    bool ok;
    {
      FileSet set;
      WriteSet(dir, 2);
      ok = set.Commit();
    }
    SetWriteFaultAfterBytes(-1);
    SetRenameFaultAfter(-1);
    // Ten renames move five old files aside and five new ones in: faults from 10 on never fire.
    EXPECT_EQ(ok, false);
    EXPECT_EQ(Tags(dir), oldSet);
    EXPECT_EQ(dir.Entries().size(), 5u);  // no temporary or kept-aside file is left
  }
  ScratchDir dir;
  WriteSet(dir, 1);
  FileSet set;
  WriteSet(dir, 2);
  EXPECT_TRUE(set.Commit());
  EXPECT_EQ(Tags(dir), newSet);
  EXPECT_EQ(dir.Entries().size(), 5u);
}

// A directory where a result file belongs is left as it is and the save fails.
TEST(ResultFileSet, DirectoryInPlaceOfAFileFailsTheSaveAndStays) {
  ScratchDir dir;
  std::filesystem::create_directories(dir.File("rec.TNDCDM"));
  uint8_t tag = 2;
  EXPECT_FALSE(WriteFileAtomically(dir.File("rec.TNDCDM"), &tag, 1));
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("rec.TNDCDM")));
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"rec.TNDCDM"});
}

// The plug-in's set: a failed save keeps the unsaved flags for the next try.
TEST(ResultFileSet, FailedSaveKeepsTheFlagsAndTheEarlierFiles) {
  ScratchDir dir;
  auto s = SavedRecording(dir.Base("rec"));
  const std::vector<uint8_t> before = ReadAll(s->trendFilePath);
  s->analysedEpochEnd = 50;
  s->resultsModified = 1;
  SetWriteFaultAfterBytes(100);
  EXPECT_FALSE(SaveResultSet(*s, true));
  SetWriteFaultAfterBytes(-1);
  EXPECT_EQ(s->resultsModified, 1);
  EXPECT_EQ(ReadAll(s->trendFilePath), before);
  EXPECT_TRUE(SaveResultSet(*s, true));
  EXPECT_EQ(s->resultsModified, 0);
  EXPECT_EQ(I32At(ReadAll(s->trendFilePath), 100), 50);
}

// Each file's tag as a reader of the result files sees it (a pending set's new files included).
std::vector<int> SeenTags(const ScratchDir& dir) {
  std::vector<int> out;
  for (const char* name : kSetFiles) {
    FileReader r;
    uint8_t tag = 0;
    out.push_back(r.Open(dir.File(name)) && r.Size() == 1 && r.Read(&tag, 1) == 1 ? tag : 0);
  }
  return out;
}

// The folder turns read-only after the n-th rename of the save (n = 0: before anything is
// written). Reopened while it is still read-only, and again once it is writable, the set reads
// all old (the journal never got in place) or all new; nothing of the save is left behind.
TEST(ResultFileSet, FolderTurningReadOnlyAtAnyRenameLeavesOneWholeSet) {
  const std::vector<int> oldSet(5, 1), newSet(5, 2);
  // Six renames: the journal, then the five files; the journal is removed after them.
  for (int n = 0; n <= 7; ++n) {
    SCOPED_TRACE(n);
    ScratchDir dir;
    const std::string journal = dir.File("rec.TNDSET");
    WriteSet(dir, 1);
    SetFolderReadOnlyAfterRenames(n);
    bool ok, committed;
    {
      FileSet set(journal);
      WriteSet(dir, 2);
      ok = set.Commit();
      committed = set.committed();
    }
    EXPECT_EQ(ok, n == 7);  // every failure is reported, also the one after the commit point
    EXPECT_EQ(committed, n >= 1);
    const std::vector<int>& want = n == 0 ? oldSet : newSet;
    EXPECT_EQ(SeenTags(dir), want) << "as the failed save left it";
    const bool pending = n >= 1 && n <= 6;
    EXPECT_EQ(SettleFileSet(journal), !pending) << "reopened, still read-only";
    EXPECT_EQ(SeenTags(dir), want) << "reopened, still read-only";
    if (pending) {
      FileSet further(journal);  // a further save does not start over a pending one
      WriteSet(dir, 3);
      EXPECT_FALSE(further.Commit());
      EXPECT_EQ(SeenTags(dir), newSet);
    }
    SetFolderReadOnlyAfterRenames(-1);
    EXPECT_TRUE(SettleFileSet(journal));
    EXPECT_EQ(Tags(dir), want) << "on disk once writable";
    EXPECT_EQ(dir.Entries().size(), 5u);  // neither journal nor new file left
  }
}

// A journal cut short was never renamed into place by a save: it is not a commit and is dropped.
TEST(ResultFileSet, JournalCutShortIsNotACommit) {
  ScratchDir dir;
  WriteSet(dir, 1);
  uint8_t two = 2;
  WriteFileAtomically(dir.File("rec.TNDCDM.new"), &two, 1);
  const std::string text = "VEXALOG RESULT SET 1\nR\trec.TNDCDM\trec.TNDCDM.new\n";
  WriteFileAtomically(dir.File("rec.TNDSET"), text.data(), text.size());
  EXPECT_TRUE(SettleFileSet(dir.File("rec.TNDSET")));
  EXPECT_EQ(Tags(dir), std::vector<int>(5, 1));
  EXPECT_FALSE(std::filesystem::exists(dir.File("rec.TNDSET")));
}

// The plug-in's save of trend and event files with the folder read-only after the first rename:
// reported, flags kept, reopened as the new set, completed when the folder is writable again.
TEST(ResultFileSet, PluginSaveInterruptedAfterCommitIsReadAsNewAndCompleted) {
  ScratchDir dir;
  auto s = SavedRecording(dir.Base("rec"));
  s->eventMarks.assign(kMaxEventMarks, EventMark{});
  s->eventMarks[0] = EventMark{7, 0, 1234};
  s->eventMarkCount = 1;
  ASSERT_TRUE(SaveResultSet(*s, true));
  s->analysedEpochEnd = 50;
  s->resultsModified = 1;
  s->eventMarks[1] = EventMark{8, 0, 5678};
  s->eventMarkCount = 2;
  SetFolderReadOnlyAfterRenames(1);
  EXPECT_FALSE(SaveResultSet(*s, true));
  EXPECT_EQ(s->resultsModified, 1);
  // Reopened with the folder still read-only: both files are the new ones.
  s->eventMarkCount = 0;
  EXPECT_GT(LoadTrendFile(*s, s->trendFilePath, nullptr), 0);
  EXPECT_EQ(s->analysedEpochEnd, 50);
  LoadEventMarks(*s);
  EXPECT_EQ(s->eventMarkCount, 2);
  SetFolderReadOnlyAfterRenames(-1);
  LoadEventMarks(*s);
  EXPECT_EQ(s->eventMarkCount, 2);
  EXPECT_EQ(I32At(ReadAll(s->trendFilePath), 100), 50);
  std::vector<std::string> entries = dir.Entries();
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"rec.TNDCDM", "rec.TNDEVENT"}));
}

// ---------------------------------------------------------------- host fields that size buffers

// Found by host_messages_fuzz: a channel rate of 117 MHz sized a 704 MB pulse ring at the start of
// a run. Pages carry their rate in 16 bits; a rate beyond that leaves the channel without one.
TEST(HostFieldDamage, ChannelRateBeyondSixteenBitsLeavesTheChannelWithoutARate) {
  auto s = MakeRecording(100, 30, 600);
  const int ch = AddChannel(*s, "Pleth", 13, 100);
  RunEffects fx;
  for (int32_t rate : {117440512, 65536, -5, 0}) {
    SCOPED_TRACE(rate);
    SetParam(*s, 39, uint16_t(ch), rate, fx);
    EXPECT_EQ(s->channels[ch].sampleRate, 0);
  }
  SetParam(*s, 39, uint16_t(ch), 65535, fx);
  EXPECT_EQ(s->channels[ch].sampleRate, 65535);
}

// Found by host_messages_fuzz: four days at 1-s epochs with 16 traces asked for a 708 MB store,
// which a 32-bit process cannot hold; the store is bounded at 256 MB (a day takes 177 MB).
TEST(HostFieldDamage, TrendStoreBeyondWhatThePluginCanHoldIsNotAllocated) {
  for (int days : {4, 1}) {
    SCOPED_TRACE(days);
    auto s = MakeRecording(100, 30, days * 86400);
    for (int t = 0; t < 16; ++t) AddTrace(*s, kTypeAmp, "EEG", 4);
    s->cond.analysisUnitMs = 1000;
    AllocateTrendStore(*s);
    EXPECT_EQ(s->trendStore.bytes.empty(), days == 4);
  }
}

// Found by host_messages_fuzz: sixteen RespEx traces of a week each took a whole-recording sample
// buffer (1.2 GB together). All RespEx buffers together stay within one respiration file's bound.
TEST(HostFieldDamage, RespExBuffersOfAllTracesTogetherStayWithinOneFilesBound) {
  auto s = MakeRecording(100, 30, 7 * 86400);
  AddChannel(*s, "Thorax", 8, 100);
  for (int k = 0; k < 3; ++k) AddTrace(*s, kTypeRespEx, "Thorax", 8, 12);
  PrepareRun(*s);
  // A week at 100 Hz is 60.5 M samples: two buffers fit in 2^27 samples, the third does not.
  int64_t held = 0;
  for (int k = 0; k < 3; ++k) held += int64_t(s->traces[k].det.respEx.samples.size());
  EXPECT_FALSE(s->traces[0].det.respEx.samples.empty());
  EXPECT_FALSE(s->traces[1].det.respEx.samples.empty());
  EXPECT_TRUE(s->traces[2].det.respEx.samples.empty());
  EXPECT_LE(held, kMaxRespSampleCapacity);
}

}  // namespace
