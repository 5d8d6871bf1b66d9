/*
 * Checks the CSV text that the pulse writers produce, by writing into a scratch directory and
 * comparing what is read back. The first tests fill a PulseCsvInput by hand, adjust one or two
 * fields and call the report or event writer directly; two later ones build a PluginState and go
 * through WriteCsvOutputs, which names the files and merges the writers' results into one code.
 * Epoch numbers become seconds through analysisUnitMs, while the response and arousal times are
 * already in tenths of a second. A return value of 0 does not tell whether a file exists, so file
 * presence is checked separately.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/export/pulse_csv.h"
#include "engine/export/trend_csv.h"
#include "engine/model/plugin_state.h"
#include "results_test_util.h"

using namespace vexa;
using namespace vexa::testing;

namespace {

// Baseline that passes both gates of the event writer, exported and tableExists; a test clears one
// of them to get no file. The start time is 22:00:00 because only the hour is set.
PulseCsvInput Input() {
  PulseCsvInput in;
  in.exported = true;
  in.tableExists = true;
  in.trendFilePath = "C:\\data\\rec.TNDCDM";
  in.startDate[0] = 2024;
  in.startDate[1] = 3;
  in.startDate[2] = 9;
  in.startTime[0] = 22;
  in.analysisUnitMs = 250;  // 4 epochs per second
  in.stageEpochSeconds = 30;
  return in;
}

// The numbers give round results at 4 epochs per second: (4060 - 3980) / 4 = 20.0 s duration, and
// (8.0 - 2.0) / 8.0 = 75 % drop level. No response or arousal is attached, so a test must set the
// index as well as the type and times to get those columns.
PulseDropRecord Drop() {
  PulseDropRecord d;
  d.status = 2;
  d.stage = 4;
  d.minEpoch = 4002;
  d.startEpoch = 3980;
  d.endEpoch = 4060;
  d.minValue = 2.0f;
  d.startValue = 8.0f;
  d.endValue = 7.5f;
  return d;
}

// Writes the event file and splits it at CR LF. Whatever follows the last line end goes to rest,
// which is how the tests see the single NUL byte that closes the file.
std::vector<std::string> EventLines(const PulseCsvInput& in, const ScratchDir& dir, int* result = nullptr,
                                    std::string* rest = nullptr) {
  const std::string path = dir.File("x-PLSEVENT1.CSV");
  int r = WritePulseEventCsvFile(in, path);
  if (result) *result = r;
  return CrLfLines(ReadText(path), rest);
}

}  // namespace

TEST(ExportPulseCsv, SummaryFile) {
  ScratchDir dir;
  const std::string path = dir.File("x-PLSREPORT1.CSV");
  EXPECT_EQ(WritePulseReportCsvFile(Input(), path), 0);
  // The 250 ms unit is 0.25 s, shown with one decimal as 0.2. The explicit NUL is part of the
  // expected file content.
  EXPECT_EQ(ReadText(path), std::string("Pulse Report Data\r\nData File,C:\\data\\rec.TNDCDM\r\n"
                                        "Start Date,2024/03/09,22:00:00\r\nAnalysis Time(sec),0.2\r\n") +
                                '\0');
  PulseCsvInput off = Input();
  off.exported = false;
  const std::string none = dir.File("none.CSV");
  EXPECT_EQ(WritePulseReportCsvFile(off, none), 0);
  EXPECT_FALSE(Exists(none));
}

// Fills every column. Latencies are event start minus the drop minimum at 1000.5 s: 995.0 gives
// -5.5 and 1001.0 gives 0.5. Arousal index 0 is a real association, not an empty one.
TEST(ExportPulseCsv, EventRowFields) {
  ScratchDir dir;
  PulseCsvInput in = Input();
  PulseDropRecord d = Drop();
  d.exclusion = 1;
  d.respIndex = 3;
  d.respType = 0x201;
  d.respStart = 9950;   // 995.0 s
  d.respDuration = 215;
  d.arousalIndex = 0;
  d.arousalType = 0x1153;  // & 0xF0F = 0x103
  d.arousalStart = 10010;
  d.arousalDuration = 30;
  in.drops = {d};
  int result = -1;
  std::string rest;
  std::vector<std::string> lines = EventLines(in, dir, &result, &rest);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(rest, std::string(1, '\0'));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "Pulse Event Data");
  EXPECT_EQ(lines[1], "Data File,C:\\data\\rec.TNDCDM");
  EXPECT_EQ(lines[2], "Start Date,2024/03/09,22:00:00");
  EXPECT_EQ(lines[3], "Detect Number,1");
  EXPECT_EQ(lines[4], "No,Time,Epoch,Reject,Stage,Duration(sec),Drop Level(Bottom/Pre),Pre Level,Bottom Level,"
                      "Post Level,Resp Event,Type,Latency,Duration,Arousal Event,Type,Latency,Duration");
  // minEpoch 4002 at 4 epochs/s: 1000.5 s after a 22:00:00 start; score epoch 1000 / 30 = 33.
  EXPECT_EQ(lines[5], "0, 22:16:40.500, 33,1,2,20.0,75.00,8.00,2.00,7.50,3,Apn:Obs,-5.5,21.5,0,Ars:PLM, 0.5, 3.0,");
}

TEST(ExportPulseCsv, BlankAndEmptyFields) {
  ScratchDir dir;
  PulseCsvInput in = Input();
  PulseDropRecord d = Drop();
  // Epoch 0 marks an edge that was not found. With both edges at 0 the duration, drop level, pre
  // level and post level are blank although their values are set; only the bottom level is still
  // printed.
  d.startEpoch = 0;  // start not found
  d.endEpoch = 0;
  d.stage = 12;
  in.drops = {d};
  std::vector<std::string> lines = EventLines(in, dir);
  ASSERT_EQ(lines.size(), 6u);
  // No associations: nine commas after Post Level.
  EXPECT_EQ(lines[5], "0, 22:16:40.500, 33,0,-,  ,  ,  ,2.00,  ,,,,,,,,,");
}

TEST(ExportPulseCsv, TypesStagesAndTimes) {
  // Codes 0 and 10 lie just outside the lettered range and give a dash, so the function must
  // accept them without a table overrun.
  EXPECT_STREQ(PulseStageLetters(0), "-");
  EXPECT_STREQ(PulseStageLetters(1), "W");
  EXPECT_STREQ(PulseStageLetters(7), "M");
  EXPECT_STREQ(PulseStageLetters(8), "1R");
  EXPECT_STREQ(PulseStageLetters(9), "AD");
  EXPECT_STREQ(PulseStageLetters(10), "-");

  struct Case {
    uint16_t respType;
    const char* text;
  };
  // The third hex digit picks the word before the colon (2 Apn, 1 Hyp, 0 and 3 Rsp) and the last
  // digit the part after it; 5 has no text, so the field ends at the colon.
  const Case cases[] = {{0x201, "Apn:Obs"}, {0x305, "Rsp:"}, {0x102, "Hyp:Cen"}, {0x003, "Rsp:Mix"}};
  ScratchDir dir;
  for (const Case& c : cases) {
    PulseCsvInput in = Input();
    PulseDropRecord d = Drop();
    d.respIndex = 0;
    d.respType = c.respType;
    in.drops = {d};
    std::vector<std::string> lines = EventLines(in, dir);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(SplitCommas(lines[5])[11], c.text) << std::hex << c.respType;
  }

  // Elapsed times are not shifted by the start time nor wrapped.
  PulseCsvInput in = Input();
  in.elapsedTimeMode = 1;
  PulseDropRecord d = Drop();
  d.minEpoch = 4 * 90061 + 3;  // 25:01:01.750
  in.drops = {d};
  std::vector<std::string> lines = EventLines(in, dir);
  EXPECT_EQ(SplitCommas(lines[5])[1], " 25:01:01.750");
  // Without a sleep score there is no score epoch.
  in.stageEpochSeconds = 0;
  lines = EventLines(in, dir);
  EXPECT_EQ(SplitCommas(lines[5])[2], " -");
}

TEST(ExportPulseCsv, NoDropsAndNoTable) {
  ScratchDir dir;
  PulseCsvInput in = Input();
  int result = -1;
  std::string rest;
  std::vector<std::string> lines = EventLines(in, dir, &result, &rest);
  // The result is 0 here too, but the file is written with its five heading lines; the cases below
  // also return 0 and leave no file.
  EXPECT_EQ(result, 0);
  EXPECT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3], "Detect Number,0");
  EXPECT_EQ(rest, std::string(1, '\0'));

  for (int which = 0; which < 2; ++which) {
    PulseCsvInput n = Input();
    if (which == 0) n.exported = false;
    if (which == 1) n.tableExists = false;
    const std::string path = dir.File("no" + std::to_string(which) + ".CSV");
    EXPECT_EQ(WritePulseEventCsvFile(n, path), 0);
    EXPECT_FALSE(Exists(path)) << which;
  }
}

TEST(ExportPulseCsv, SaveCommandOutputsFromTheState) {
  ScratchDir dir;
  auto s = std::make_unique<PluginState>();
  s->cond.traceCount = 2;
  s->cond.analysisUnitMs = 500;
  std::strcpy(s->trendFilePath, "C:\\data\\rec.TNDCDM");
  TrendTrace& tr = s->traces[1];
  tr.run.slotIndex = 1;
  tr.cond.analysisType = 12;
  tr.det.pulseEx.tableExists = true;
  // The table holds ten entries but dropCount is 2, so the file must have five heading lines and
  // two rows, not ten.
  tr.det.pulseEx.drops.assign(10, PulseDropEvent{});
  tr.det.pulseEx.dropCount = 2;
  tr.det.pulseEx.drops[1].minEpoch = 7;
  const std::string chosen = dir.File("NIGHT1.CSV");
  // No store and no epochs: the trend writer gives 0 and so decides the result.
  EXPECT_EQ(WriteCsvOutputs(*s, chosen), 0);
  // The suffix 2 is one more than the trace's index and slot, both 1 here. The chosen name loses
  // its extension before the suffixes are added.
  EXPECT_TRUE(Exists(dir.File("NIGHT1-PLSREPORT2.CSV")));
  EXPECT_TRUE(Exists(dir.File("NIGHT1-TREND.CSV")));
  std::vector<std::string> lines = CrLfLines(ReadText(dir.File("NIGHT1-PLSEVENT2.CSV")));
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[3], "Detect Number,2");
  // Epoch 7 at 500 ms is 3.5 s, and the start time in the fresh state is zero.
  EXPECT_EQ(SplitCommas(lines[6])[1], " 0:00:03.500");

  s->detectorCond.pulse.trendGraphSw = 0;
  // Two drops still give 1, so the result is not a row count. Files from the first call remain in
  // the directory, so only the return value is checked from here on.
  EXPECT_EQ(WriteCsvOutputs(*s, chosen), 1);  // the event writer's result
  s->detectorCond.pulse.reportTableSw = 0;
  s->detectorCond.pulse.eventTableSw = 0;
  EXPECT_EQ(WriteCsvOutputs(*s, chosen), -2);  // nothing selected
}

// Epochs longer than a second (the default 5 s) have no whole number of epochs per second; the
// times come from the epoch length.
TEST(ExportPulseCsv, FiveSecondEpochsWriteTheEventFile) {
  ScratchDir dir;
  PulseCsvInput in = Input();
  in.analysisUnitMs = 5000;
  PulseDropRecord d = Drop();
  d.minEpoch = 101;  // 505 s
  d.startEpoch = 98;
  d.endEpoch = 104;
  d.respIndex = 0;
  d.respStart = 5000;  // 500.0 s
  d.respDuration = 100;
  in.drops = {d};
  int result = -1;
  std::vector<std::string> lines = EventLines(in, dir, &result);
  EXPECT_EQ(result, 1);
  ASSERT_EQ(lines.size(), 6u);
  const std::vector<std::string> f = SplitCommas(lines[5]);
  EXPECT_EQ(f[1], " 22:08:25.000");
  EXPECT_EQ(f[2], " 16");  // 505 s / 30 s
  // (104 - 98) epochs of 5 s each. A whole-number rate of 1000 / 5000 would be 0 and could not
  // give this duration.
  EXPECT_EQ(f[5], "30.0");
  EXPECT_EQ(f[12], "-5.0");
}

TEST(ExportPulseCsv, SaveReportsAFailureWhenAChosenEventFileWasNotWritten) {
  ScratchDir dir;
  auto s = std::make_unique<PluginState>();
  s->cond.traceCount = 1;
  s->cond.analysisUnitMs = 5000;
  TrendTrace& tr = s->traces[0];
  tr.run.slotIndex = 0;
  tr.cond.analysisType = 12;
  // Turns the trend output off, since its result would otherwise decide the return value and hide
  // that of the event file.
  s->detectorCond.pulse.trendGraphSw = 0;
  const std::string chosen = dir.File("NIGHT.CSV");
  // No drop table yet (no run): no event file, and the save is not reported as done.
  EXPECT_EQ(WriteCsvOutputs(*s, chosen), 2);
  EXPECT_FALSE(Exists(dir.File("NIGHT-PLSEVENT1.CSV")));
  // Drops found at 5-s epochs: the file is there.
  tr.det.pulseEx.tableExists = true;
  tr.det.pulseEx.drops.assign(10, PulseDropEvent{});
  tr.det.pulseEx.dropCount = 1;
  tr.det.pulseEx.drops[0].minEpoch = 12;
  EXPECT_EQ(WriteCsvOutputs(*s, chosen), 1);
  std::vector<std::string> lines = CrLfLines(ReadText(dir.File("NIGHT-PLSEVENT1.CSV")));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(SplitCommas(lines[5])[1], " 0:01:00.000");
}
