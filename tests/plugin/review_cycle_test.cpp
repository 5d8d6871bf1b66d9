// Recording cycles that end in unusual places: what closing a recording leaves behind for the
// next one (whole-recording detector buffers, a run still going, a demodulation pass not yet run).
#include <gmock/gmock.h>
#include <cmath>
#include <vector>
#include "engine/analysis/trend_store.h"
#include "engine/model/plugin_state.h"
#include "plugin_fixture.h"

using namespace vexatest;

namespace {

constexpr int kRate = 100, kPageSeconds = 10, kPages = 6;

class ReviewCycleTest : public PluginFixture {
 protected:
  void WriteSettings(const char* lines) { ASSERT_TRUE(WriteFileBytes(folder_ + "KVEXALOGX.INI", lines)); }

  // Channel 0: respiration (signal 8), 1: pulse wave (13), 2: ECG (7).
  void Describe() { DescribeRespPulseEcg(kRate, kPageSeconds, kPages); }


  void Open() {
    rec_ = folder_ + "night.edf";
    Send(1131, 0, reinterpret_cast<LPARAM>(rec_.c_str()));
  }

  bool Start() {
    ClearNotes();
    Send(WM_COMMAND, MAKEWPARAM(1021, BN_CLICKED), 0);
    Pump();
    for (unsigned c : PostedCodes())
      if (c == 511) return true;
    return false;
  }

  // One page of every channel at page p: a breath every 4 s, a pulse and a beat each second.
  void PlayPage(int p) {
    std::vector<int16_t> resp(kRate * kPageSeconds), pleth(resp.size()), ecg(resp.size()), marks(resp.size());
    for (int i = 0; i < kRate * kPageSeconds; ++i) {
      const int t = p * kRate * kPageSeconds + i;
      resp[i] = int16_t(std::lround(500 * std::sin(2 * M_PI * 0.25 * t / kRate)));
      pleth[i] = int16_t(std::lround(800 * std::sin(2 * M_PI * 1.0 * t / kRate)));
      ecg[i] = int16_t(t % kRate < 3 ? 1500 : 0);
    }
    Send(1176, MAKEWPARAM(0, kRate), reinterpret_cast<LPARAM>(resp.data()));
    Send(1176, MAKEWPARAM(1, kRate), reinterpret_cast<LPARAM>(pleth.data()));
    Send(1176, MAKEWPARAM(2, kRate), reinterpret_cast<LPARAM>(ecg.data()));
    Send(1175, MAKEWPARAM(0, kRate), reinterpret_cast<LPARAM>(marks.data()));
    Send(1174, 0, p * kRate * kPageSeconds);
  }

  std::string rec_;
};

// A RespEx and a PulseEx trace hold whole-recording buffers (respiration samples, breath table,
// drop table). Closing the recording frees them: a next recording opened from its trend file
// gets no preparation, so anything left here would be shown and saved as that recording's.
TEST_F(ReviewCycleTest, CloseFreesTheWholeRecordingDetectorBuffers) {
  WriteSettings(
      "[BIOINFO]\r\nAnalyCh=2\r\nAnalyTime=500\r\n"
      "[ANALYCH1]\r\nAnalyType=11\r\nSignal=8\r\nLabel=\"Resp\"\r\n"
      "[ANALYCH2]\r\nAnalyType=12\r\nSignal=13\r\nLabel=\"Pleth\"\r\n");
  ASSERT_TRUE(CreatePlugin());
  SetFolders();
  Describe();
  Open();
  const vexa::PluginState& s = State();
  ASSERT_EQ(s.traces[0].run.slotIndex, 0);
  ASSERT_EQ(s.traces[1].run.slotIndex, 1);
  ASSERT_FALSE(s.traces[0].det.respEx.samples.empty()) << "the RespEx trace was not prepared";
  ASSERT_FALSE(s.traces[1].det.pulseEx.drops.empty()) << "the PulseEx trace has no drop table";

  Send(1132);
  EXPECT_TRUE(s.traces[0].det.respEx.samples.empty());
  EXPECT_TRUE(s.traces[0].det.respEx.breaths.empty());
  EXPECT_EQ(s.traces[0].det.respEx.breathCount, 0);
  EXPECT_TRUE(s.traces[1].det.pulseEx.drops.empty());
  EXPECT_FALSE(s.traces[1].det.pulseEx.tableExists);
  EXPECT_EQ(s.traces[1].det.pulseEx.dropCount, 0);
}

// The host closes the recording in the middle of a run (it never sent the stop message): the
// plug-in is idle afterwards, asks for no further page, and the next recording's Analysis press
// starts a run instead of stopping the old one.
TEST_F(ReviewCycleTest, ClosingDuringARunLeavesThePluginIdle) {
  WriteSettings(
      "[BIOINFO]\r\nAnalyCh=1\r\nAnalyTime=5000\r\n"
      "[ANALYCH1]\r\nAnalyType=3\r\nSignal=7\r\nLabel=\"ECG\"\r\nFilterLFF=400\r\nFilterHFF=3000\r\n");
  ASSERT_TRUE(CreatePlugin());
  SetFolders();
  Describe();
  Open();
  ASSERT_TRUE(Start());
  PlayPage(0);
  Send(1132);
  EXPECT_EQ(State().analysisState, 0);
  ClearNotes();
  Pump(250);  // longer than the page timer
  EXPECT_THAT(PostedCodes(), ::testing::Not(::testing::Contains(502u))) << "a page was asked for after the close";

  Open();
  EXPECT_TRUE(Start()) << "the Analysis press after reopening did not start a run";
  EXPECT_EQ(State().analysisState, 1);
}

// The host stops the run and closes the recording at once, before the plug-in's posted
// demodulation command is delivered: the HR(CDM) values still reach the trend file instead of
// the placeholders (LF 10, HF 10, LF/HF 1) that the epochs hold until the pass.
TEST_F(ReviewCycleTest, StopThenCloseAtOnceStillSavesTheDemodulatedValues) {
  WriteSettings(
      "[BIOINFO]\r\nAnalyCh=1\r\nAnalyTime=5000\r\n"
      "[ANALYCH1]\r\nAnalyType=6\r\nSignal=7\r\nLabel=\"ECG\"\r\nFilterLFF=400\r\nFilterHFF=3000\r\n");
  ASSERT_TRUE(CreatePlugin());
  SetFolders();
  Describe();
  Open();
  ASSERT_TRUE(Start());
  for (int p = 0; p < kPages; ++p) PlayPage(p);
  Send(1158);
  Send(1132);
  Pump(50);  // the posted command arrives after the close

  Open();  // from the trend file
  ASSERT_EQ(State().recordingOpen, 2) << "the trend file was not read back";
  const vexa::EpochRecord* r = vexa::StoreRecord(State(), 6, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_FALSE(r->Slot(8) == 10.0f && r->Slot(9) == 10.0f && r->Slot(10) == 1.0f)
      << "the saved epochs hold the placeholders of an unfinished pass";
}

}  // namespace
