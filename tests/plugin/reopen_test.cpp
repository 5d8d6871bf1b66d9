// A whole recording cycle through the host protocol: a run over generated pages, close (the
// result files are written), reopen (they are read back without a new run), close again (an
// unchanged trend file is not rewritten); and settings that survive a destroy/create cycle.
#include <gmock/gmock.h>
#include <cmath>
#include <vector>
#include "plugin_fixture.h"

using namespace vexatest;

namespace {

constexpr int kRate = 100, kPageSeconds = 10, kPages = 6;

class RecordingCycleTest : public PluginFixture {
 protected:
  // Two Amp traces on a 10-Hz sine channel and an HR trace on a 1-Hz spike train.
  void WriteSettings() {
    const std::string ini = folder_ + "KVEXALOGX.INI";
    const char* lines =
        "[BIOINFO]\r\nAnalyCh=2\r\nAnalyTime=5000\r\n"
        "[ANALYCH1]\r\nAnalyType=1\r\nSignal=4\r\nLabel=\"EEG C3\"\r\nGraphType=2\r\n"
        "[ANALYCH2]\r\nAnalyType=3\r\nSignal=7\r\nLabel=\"ECG\"\r\nGraphType=1\r\nFilterLFF=400\r\nFilterHFF=3000\r\n";
    ASSERT_TRUE(WriteFileBytes(ini, lines));
  }

  void Describe() {
    SetParam(6, 0, 2);
    SetParam(11, 0, kRate);
    SetParam(15, 0, kRate * kPageSeconds * kPages);
    SetParam(21, 0, kPageSeconds);
    for (int c = 0; c < 2; ++c) {
      SetParam(31, c, 1000);  // 1000 tenths of a unit for 1000 counts
      SetParam(32, c, 1000);
      SetParam(38, c, c == 0 ? 4 : 7);
      SetParam(39, c, kRate);
    }
    Send(1138, MAKEWPARAM(20, 0), reinterpret_cast<LPARAM>("EEG C3"));
    Send(1138, MAKEWPARAM(20, 1), reinterpret_cast<LPARAM>("ECG"));
  }

  // Plays every page as a host does: each page after notification 502, then the stop message.
  void PlayRun() {
    ClearNotes();
    Send(WM_COMMAND, MAKEWPARAM(1021, BN_CLICKED), 0);
    Pump();
    ASSERT_THAT(PostedCodes(), ::testing::Contains(511u)) << "the run did not start";
    std::vector<int16_t> eeg(kRate * kPageSeconds), ecg(kRate * kPageSeconds), marks(kRate * kPageSeconds);
    for (int p = 0; p < kPages; ++p) {
      for (int i = 0; i < kRate * kPageSeconds; ++i) {
        const int t = p * kRate * kPageSeconds + i;
        eeg[i] = int16_t(std::lround(200 * std::sin(2 * M_PI * 10.0 * t / kRate)));
        ecg[i] = int16_t(t % kRate < 3 ? 1500 : 0);  // a beat each second: 60 bpm
        marks[i] = int16_t(i == 50 && p == 2 ? 0x1100 : 0);
      }
      Send(1176, MAKEWPARAM(0, kRate), reinterpret_cast<LPARAM>(eeg.data()));
      Send(1176, MAKEWPARAM(1, kRate), reinterpret_cast<LPARAM>(ecg.data()));
      Send(1175, MAKEWPARAM(0, kRate), reinterpret_cast<LPARAM>(marks.data()));
      ClearNotes();
      Send(1174, 0, p * kRate * kPageSeconds);
      if (p + 1 < kPages) {
        for (int k = 0; k < 100 && PostedCodes().empty(); ++k) Pump(10);
        ASSERT_THAT(PostedCodes(), ::testing::Contains(502u)) << "no next-page request after page " << p;
      }
    }
    Send(1158);
  }

  std::string Readout(int trace) {
    char text[64] = {};
    GetWindowTextA(GetDlgItem(plugin_, 1200 + trace), text, sizeof text);
    return text;
  }

  std::string rec_;
};

TEST_F(RecordingCycleTest, ResultsSurviveCloseAndReopenAndAreNotRewrittenUnchanged) {
  WriteSettings();
  ASSERT_TRUE(CreatePlugin());
  SetFolders();
  Describe();
  rec_ = folder_ + "night.edf";
  Send(1131, 0, reinterpret_cast<LPARAM>(rec_.c_str()));
  PlayRun();
  Send(1156, 0, 25);  // cursor at 25 s
  const std::string amp = Readout(0), hr = Readout(1);
  // Peak-to-peak of the sampled sine (2 x 200 x sin 72 degrees) and one beat a second.
  EXPECT_THAT(amp, ::testing::HasSubstr("380.")) << amp;
  EXPECT_THAT(hr, ::testing::HasSubstr("60.0")) << hr;
  Send(1132);
  const std::string trend = folder_ + "night.TNDCDM";
  const std::string saved = ReadFileBytes(trend);
  ASSERT_FALSE(saved.empty()) << "no trend result file after close";
  EXPECT_EQ(saved.substr(0, 8), "KTRNDADV");
  EXPECT_TRUE(PathExists(folder_ + "night.TNDEVENT")) << "the event mark was not saved";

  // Reopen: the trends come back from the file, with the same readouts at the same time.
  Send(1131, 0, reinterpret_cast<LPARAM>(rec_.c_str()));
  Send(1156, 0, 25);
  EXPECT_EQ(Readout(0), amp);
  EXPECT_EQ(Readout(1), hr);

  // Close without any change: the file keeps its bytes and its time.
  WIN32_FILE_ATTRIBUTE_DATA before = {}, after = {};
  ASSERT_TRUE(GetFileAttributesExA(trend.c_str(), GetFileExInfoStandard, &before));
  Sleep(20);
  Send(1132);
  ASSERT_TRUE(GetFileAttributesExA(trend.c_str(), GetFileExInfoStandard, &after));
  EXPECT_EQ(CompareFileTime(&before.ftLastWriteTime, &after.ftLastWriteTime), 0) << "an unchanged file was rewritten";
  EXPECT_EQ(ReadFileBytes(trend), saved);
}

TEST_F(RecordingCycleTest, EndOfRunShowsTheWaitBoxUntilTheDemodulationPassHasRun) {
  WriteSettings();
  ASSERT_TRUE(CreatePlugin());
  SetFolders();
  Describe();
  rec_ = folder_ + "night.edf";
  Send(1131, 0, reinterpret_cast<LPARAM>(rec_.c_str()));
  PlayRun();  // ends with the stop message
  HWND wait = VisibleThreadDialog();
  ASSERT_NE(wait, nullptr) << "no wait box after the end of the run";
  Pump();  // the posted command 1002 runs the pass and closes the box
  Pump(50);
  EXPECT_FALSE(IsWindow(wait) && IsWindowVisible(wait)) << "the wait box stayed open";
}

TEST_F(RecordingCycleTest, SettingsSurviveADestroyCreateCycleByteForByte) {
  WriteSettings();
  ASSERT_TRUE(CreatePlugin());
  SetFolders();
  DestroyWindow(plugin_);
  const std::string ini = folder_ + "KVEXALOGX.INI";
  const std::string first = ReadFileBytes(ini);
  ASSERT_NE(first.find("TrendUpdate"), std::string::npos) << "the written keys are missing";
  ASSERT_TRUE(CreatePlugin());
  SetFolders();
  DestroyWindow(plugin_);
  plugin_ = nullptr;
  EXPECT_EQ(ReadFileBytes(ini), first);
}

}  // namespace
