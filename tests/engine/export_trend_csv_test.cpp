/*
 * Drives the trend CSV writer through real files: a test fills an in-memory store of 128-byte
 * records, describes it in a TrendCsvInput, writes into a scratch directory, then reads the text
 * back and compares it line by line and field by field. Store places the values, Input points the
 * writer at them, Trace describes one trace's columns, and WriteAndSplit does the write and the
 * read. The input holds a raw pointer into the store, so the store has to stay alive and unresized
 * until the write returns. The name test touches no file, and the last test starts from a
 * PluginState instead of a hand-made input.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/export/text_out.h"
#include "engine/export/trend_csv.h"
#include "engine/model/plugin_state.h"
#include "engine/results/file_io.h"
#include "engine/results/store_access.h"
#include "results_test_util.h"

using namespace vexa;
using namespace vexa::testing;

namespace {

// A store of `epochs` x `traces` records with slot values set through Set.
struct Store {
  int traces;
  std::vector<uint8_t> bytes;
  Store(int t, int epochs) : traces(t), bytes(size_t(t) * size_t(epochs) * 128, 0) {}
  // Records run epoch by epoch with the traces side by side: with 6 traces, epoch 2 of trace 1
  // starts at byte (2 x 6 + 1) x 128 = 1664. Nothing checks the indices, so e and t must lie
  // inside the constructed size and slot within 0..31.
  void Set(int e, int t, int slot, float v) { std::memcpy(&bytes[(size_t(e) * traces + t) * 128 + slot * 4], &v, 4); }
  // The reject code is an integer in the first four bytes, the same place as slot 0, so a Set with
  // slot 0 would overwrite it.
  void SetReject(int e, int t, int32_t code) { std::memcpy(&bytes[(size_t(e) * traces + t) * 128], &code, 4); }
};

// `analysed` is independent of the number of epochs in the store, which lets a test ask for more
// rows than there are records.
TrendCsvInput Input(const Store& st, int analysed) {
  TrendCsvInput in;
  in.traceCount = st.traces;
  in.analysedEpochEnd = analysed;
  in.store = st.bytes.data();
  in.storeBytes = st.bytes.size();
  in.startDate[0] = 2024;
  in.startDate[1] = 1;
  in.startDate[2] = 5;
  return in;
}

// slotIndex 0 only makes the trace count as analysed. The record read is chosen by the position in
// in.traces, which is why several traces can share slotIndex 0 and still show different values.
TrendCsvTrace Trace(uint16_t type, int item, const char* title, const char* label) {
  TrendCsvTrace t;
  t.slotIndex = 0;
  t.analysisType = type;
  t.trendItem = item;
  t.title = title;
  t.channelLabel = label;
  return t;
}

// The file name is fixed, so a second call with the same directory replaces the first file. `rest`
// receives whatever follows the last CR LF.
std::vector<std::string> WriteAndSplit(const TrendCsvInput& in, const ScratchDir& dir, int* result = nullptr,
                                       std::string* rest = nullptr) {
  const std::string path = dir.File("out-TREND.CSV");
  int r = WriteTrendCsvFile(in, path);
  if (result) *result = r;
  return CrLfLines(ReadText(path), rest);
}

}  // namespace

TEST(ExportCsvNames, FromTheChosenName) {
  const std::string b = CsvBasePath("C:\\DATA\\NIGHT1.CSV");
  EXPECT_EQ(b, "C:\\DATA\\NIGHT1");
  EXPECT_EQ(TrendCsvPath(b), "C:\\DATA\\NIGHT1-TREND.CSV");
  // The index counts from 0 but the number in the name counts from 1, so 1 gives PLSREPORT2.
  EXPECT_EQ(PulseReportCsvPath(b, 1), "C:\\DATA\\NIGHT1-PLSREPORT2.CSV");
  EXPECT_EQ(PulseEventCsvPath(b, 1), "C:\\DATA\\NIGHT1-PLSEVENT2.CSV");
  EXPECT_EQ(CsvBasePath("a.b.c"), "a.b");
  EXPECT_EQ(CsvBasePath("ab.c"), "ab");
  EXPECT_EQ(CsvBasePath("a.bc"), "a.bc");  // a "." among the first two characters does not count
  EXPECT_EQ(CsvBasePath("NIGHT"), "NIGHT");
}

TEST(ExportTrendCsv, HeadingsRowsAndClock) {
  // Trace 0 an Amp trace with item 0, trace 1 a RespEx trace with item 12, 30-s epochs, a start
  // at 23:30:00 and no sleep score.
  ScratchDir dir;
  // 3001 epochs are needed to reach e = 3000, which at 30 s each is 90000 s, or 25 hours after the
  // start.
  Store st(2, 3001);
  for (int e = 0; e < 3001; ++e) {
    st.Set(e, 0, 8, 1.5f);
    st.Set(e, 1, 9, 15.0f);
    st.Set(e, 1, 30, 0.5f);
  }
  st.SetReject(120, 0, 2);
  TrendCsvInput in = Input(st, 3001);
  in.analysisUnitMs = 30000;
  in.startTime[0] = 23;
  in.startTime[1] = 30;
  in.traces[0] = Trace(1, 0, "AMP", "C3");
  in.traces[1] = Trace(11, 12, "Resp", "Thorax");
  int result = -1;
  std::string rest;
  std::vector<std::string> lines = WriteAndSplit(in, dir, &result, &rest);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(rest, std::string(1, '\0'));  // one zero byte after the last CR LF
  ASSERT_EQ(lines.size(), 5u + 3001u);
  EXPECT_EQ(lines[0], "Vexalog Epoch Data");
  EXPECT_EQ(lines[1], "Start Date,2024/01/05");
  EXPECT_EQ(lines[2], "Analysis Time(sec),30.000");

  // Item 0 gives trace 0 a single column, while item 12 expands trace 1 into 11 columns that
  // repeat the same title. The comma after the last field makes the split end in an empty string.
  std::vector<std::string> row4 = SplitCommas(lines[3]);
  ASSERT_EQ(row4.size(), 4u + 1u + 11u + 1u);  // every field followed by a comma
  EXPECT_EQ(row4[0], "Epoch");
  EXPECT_EQ(row4[1], "Clock");
  EXPECT_EQ(row4[2], "Time");
  EXPECT_EQ(row4[3], "Reject");
  EXPECT_EQ(row4[4], "AMP[C3]");
  for (int i = 5; i < 16; ++i) EXPECT_EQ(row4[size_t(i)], "Resp[Thorax]");
  EXPECT_EQ(row4.back(), "");
  EXPECT_EQ(lines[4], " , , , ,[Mean],[Rate],[UpAmp],[DnAmp],[TopAmp],[BottomAmp],[I/E Ratio],[Up-Time],"
                      "[Dn-Time],[Speed],[Up-Speed],[Dn-Speed],");

  // Epoch 121 (e = 120): one hour after the start.
  std::vector<std::string> r = SplitCommas(lines[5 + 120]);
  // 120 x 30 s = 3600 s, so Clock, the time since the start, shows 1:00:00, while Time adds it to
  // 23:30:00 and wraps past midnight to 0:30:00.
  EXPECT_EQ(r[0], "121");
  EXPECT_EQ(r[1], "1:00:00");
  EXPECT_EQ(r[2], "0:30:00");
  EXPECT_EQ(r[3], "2");
  EXPECT_EQ(r[4], " 1.50");
  EXPECT_EQ(r[5], "15.000");  // Rate "%3.3f"
  EXPECT_EQ(r[10], "0.500");  // I/E Ratio "%4.3f"
  EXPECT_EQ(r[6], " 0.00");
  EXPECT_EQ(r.back(), "");
  // 25 hours after the start the clock is not wrapped.
  std::vector<std::string> last = SplitCommas(lines[5 + 3000]);
  // Time does wrap: 23:30 plus 25 hours is 48:30, printed as 0:30:00.
  EXPECT_EQ(last[1], "25:00:00");
  EXPECT_EQ(last[2], "0:30:00");
  EXPECT_EQ(SplitCommas(lines[5])[1], "0:00:00");
  EXPECT_EQ(SplitCommas(lines[5])[2], "23:30:00");
}

TEST(ExportTrendCsv, ValueColumnsByItem) {
  ScratchDir dir;
  Store st(6, 1);
  // Each slot holds its own number, so a printed value tells which slot the column was read from.
  // Slot 0 is left at zero because it carries the reject code.
  for (int t = 0; t < 6; ++t)
    for (int k = 1; k < 32; ++k) st.Set(0, t, k, float(k));
  st.Set(0, 3, 19, 0.0f);  // no total power: Contain columns blank
  TrendCsvInput in = Input(st, 1);
  // Band 1 stays disabled and gets no column, yet the later bands keep their places: band 0 reads
  // slot 24 and band 2 reads slot 26.
  in.bands[0] = {true, "delta"};
  in.bands[2] = {true, "alpha"};
  in.cdm[1][4] = {true, "VLF"};
  in.traces[0] = Trace(12, 5, "P", "Pl");   // PulseEx: Amp from slot 13
  in.traces[1] = Trace(2, 9, "F", "C3");    // powers of the enabled bands
  in.traces[2] = Trace(2, 10, "F", "C4");   // contains
  in.traces[3] = Trace(2, 10, "F", "O1");   // contains without total power
  in.traces[4] = Trace(6, 15, "H", "ECG");  // LF/HF "%3.4f"
  in.traces[5] = Trace(8, 17, "C", "X");    // CDM2
  std::vector<std::string> lines = WriteAndSplit(in, dir);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[4], " , , , ,[Pulse Amp],[Pulse Base],[Pulse Top],(Power)[delta],(Power)[alpha],"
                      "(Contain)[delta],(Contain)[alpha],(Contain)[delta],(Contain)[alpha],[LF/HF],CDM2[VLF],");
  std::vector<std::string> r = SplitCommas(lines[5]);
  EXPECT_EQ(r[3], "0");
  EXPECT_EQ(r[4], "13.00");
  EXPECT_EQ(r[5], "11.00");
  EXPECT_EQ(r[6], "12.00");
  EXPECT_EQ(r[7], "24.00");
  EXPECT_EQ(r[8], "26.00");
  EXPECT_EQ(r[9], "126.32");   // 24 x 100 / 19
  EXPECT_EQ(r[10], "136.84");  // 26 x 100 / 19
  // A value that can't be computed is written as one space rather than an empty field, so the
  // columns after it keep their positions.
  EXPECT_EQ(r[11], " ");
  EXPECT_EQ(r[12], " ");
  EXPECT_EQ(r[13], "10.0000");
  EXPECT_EQ(r[14], "28.00");  // band 5 of table 2: slot 24 + 4
}

TEST(ExportTrendCsv, RelativeMode) {
  ScratchDir dir;
  Store st(2, 1);
  // A relative value is value x 100 / reference, and the reference is stored times 100: 5000 means
  // 50.00, so 25 becomes 50.00 percent.
  st.Set(0, 0, 8, 25.0f);
  st.Set(0, 1, 13, 7.0f);
  st.Set(0, 1, 11, 10.0f);
  TrendCsvInput in = Input(st, 1);
  in.traces[0] = Trace(1, 0, "AMP", "C3");
  in.traces[0].relativeSw = 1;
  in.traces[0].referenceX100 = 5000;
  in.traces[1] = Trace(12, 6, "P", "Pl");
  in.traces[1].relativeSw = 1;
  in.traces[1].referenceX100 = 2000;
  std::vector<std::string> lines = WriteAndSplit(in, dir);
  ASSERT_EQ(lines.size(), 6u);
  // The "-R" suffix follows the trace's relative switch, so it also appears on Pulse Amp, whose
  // value stays absolute.
  EXPECT_EQ(lines[4], " , , , ,[Mean-R],[Pulse Amp-R],[Pulse Base-R],[Pulse Top-R],");
  std::vector<std::string> r = SplitCommas(lines[5]);
  EXPECT_EQ(r[4], "50.00");
  EXPECT_EQ(r[5], " 7.00");  // PulseEx amplitude is never relative
  EXPECT_EQ(r[6], "50.00");  // 10 x 100 / 20
  EXPECT_EQ(r[7], "0.00");
}

TEST(ExportTrendCsv, StageColumnAndSkippedTraces) {
  ScratchDir dir;
  Store st(3, 4);
  TrendCsvInput in = Input(st, 4);
  in.analysisUnitMs = 1000;
  in.hasStages = true;
  // Epochs last one second here, so each row takes one entry in order: 8 prints S1, 12 prints "-",
  // 0 prints W and 7 prints MT.
  in.stages = {8, 12, 0, 7};  // second 4 has no code
  in.traces[0] = Trace(1, 1, "A", "a");
  in.traces[1] = Trace(1, 1, "B", "b");
  in.traces[1].slotIndex = -1;  // not analysed
  in.traces[2] = Trace(1, 31, "C", "c");  // no such item
  st.Set(0, 0, 9, 4.0f);
  in.analysedEpochEnd = 4;
  std::vector<std::string> lines = WriteAndSplit(in, dir);
  ASSERT_EQ(lines.size(), 9u);
  // Traces 1 and 2 leave neither a heading nor a value column, so headings and rows stay aligned.
  EXPECT_EQ(lines[3], "Epoch,Clock,Time,Stage,Reject,A[a],");
  EXPECT_EQ(lines[4], " , , , , ,[Abs Mean],");
  EXPECT_EQ(SplitCommas(lines[5])[3], "S1");
  EXPECT_EQ(SplitCommas(lines[6])[3], "-");
  EXPECT_EQ(SplitCommas(lines[7])[3], "W");
  EXPECT_EQ(SplitCommas(lines[8])[3], "MT");
  EXPECT_EQ(SplitCommas(lines[5])[5], " 4.00");
  const int codes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15};
  const char* letters[] = {"W", "W", "R", "1", "2", "3", "4", "MT", "S1", "AD", "-", "-"};
  for (int i = 0; i < 12; ++i) EXPECT_STREQ(TrendStageLetters(codes[i]), letters[i]);
}

TEST(ExportTrendCsv, NoEpochsOrNoStoreGiveTheHeadingsOnly) {
  ScratchDir dir;
  Store st(1, 10);
  TrendCsvInput in = Input(st, 0);
  in.traces[0] = Trace(1, 0, "AMP", "C3");
  int result = -1;
  std::string rest;
  std::vector<std::string> lines = WriteAndSplit(in, dir, &result, &rest);
  // A result of 0 doesn't mean that no file was made: the five heading lines and the closing zero
  // byte are still written.
  EXPECT_EQ(result, 0);
  EXPECT_EQ(lines.size(), 5u);
  EXPECT_EQ(rest, std::string(1, '\0'));

  in.analysedEpochEnd = 10;
  in.store = nullptr;
  lines = WriteAndSplit(in, dir, &result, &rest);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(lines.size(), 5u);

  // Rows stop where the store ends.
  in.store = st.bytes.data();
  // The store holds 1280 bytes, which is 10 records of one trace, so 50 requested epochs yield 10
  // rows after the 5 heading lines.
  in.analysedEpochEnd = 50;
  lines = WriteAndSplit(in, dir, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(lines.size(), 15u);
}

TEST(ExportTrendCsv, FailuresReturnZeroAndKeepThePreviousFile) {
  ScratchDir dir;
  Store st(1, 200);
  TrendCsvInput in = Input(st, 200);
  in.traces[0] = Trace(1, 0, "AMP", "C3");
  const std::string path = dir.File("keep-TREND.CSV");
  ASSERT_EQ(WriteTrendCsvFile(in, path), 1);
  const std::string before = ReadText(path);
  // The changed date makes the second output differ from the first, so a partial or full overwrite
  // would show in the comparison below.
  in.startDate[0] = 1999;
  SetWriteFaultAfterBytes(300);
  EXPECT_EQ(WriteTrendCsvFile(in, path), 0);
  // The fault setting outlives the call, so it is switched off here; otherwise the missing-folder
  // check could return 0 for the wrong reason and later tests could fail to write.
  SetWriteFaultAfterBytes(-1);
  EXPECT_EQ(ReadText(path), before);
  EXPECT_EQ(WriteTrendCsvFile(in, dir.File("no-folder/x.CSV")), 0);
}

TEST(ExportTrendCsv, FromThePluginState) {
  ScratchDir dir;
  auto s = std::make_unique<PluginState>();
  s->cond.traceCount = 1;
  s->cond.analysisUnitMs = 5000;
  s->analysedEpochEnd = 2;
  for (int i = 0; i < 6; ++i) s->startDateTime[i] = std::vector<int>{2023, 12, 31, 22, 0, 5}[size_t(i)];
  StoreAllocate(s->trendStore, 4 * 128);
  float v = 3.25f;
  // With one trace, byte 128 begins the record of the second epoch, and slot 20 is what item 30
  // prints as Envelope. Its row reads 22:00:10, 5 s after the start.
  std::memcpy(const_cast<uint8_t*>(StoreBytes(s->trendStore)) + 128 + 20 * 4, &v, 4);
  TrendTrace& tr = s->traces[0];
  tr.run.slotIndex = 2;
  tr.cond.analysisType = 1;
  tr.cond.trendItem = 30;
  std::strcpy(tr.cond.title, "\x83\x41\x83\x93\x83\x76");  // code page 932 text is copied byte for byte
  std::strcpy(tr.cond.channelLabel, "Fp1");
  const std::string path = dir.File("s-TREND.CSV");
  ASSERT_EQ(WriteTrendCsv(*s, path), 1);
  std::vector<std::string> lines = CrLfLines(ReadText(path));
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[1], "Start Date,2023/12/31");
  EXPECT_EQ(lines[2], "Analysis Time(sec),5.000");
  EXPECT_EQ(lines[3], "Epoch,Clock,Time,Reject,\x83\x41\x83\x93\x83\x76[Fp1],");
  EXPECT_EQ(lines[4], " , , , ,[Envelope],");
  EXPECT_EQ(lines[6], "2,0:00:05,22:00:10,0, 3.25,");
}
