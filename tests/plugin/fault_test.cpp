// A hostile host and a damaged disk: the settings folder sent again during a run, a seeded random
// sequence of host messages with page buffers that end at an inaccessible page, and a save that
// cannot replace one of the result files.
#include <gmock/gmock.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>
#include "engine/model/plugin_state.h"
#include "engine/protocol/texts.h"
#include "plugin_fixture.h"

using namespace vexatest;

namespace {

constexpr int kRate = 100, kPageSeconds = 10, kPages = 6;

// n samples whose last one is followed directly by a page that cannot be read or written.
class GuardedSamples {
 public:
  explicit GuardedSamples(size_t n) {
    const size_t bytes = n * sizeof(int16_t), page = 4096, pages = (bytes + page - 1) / page + 1;
    base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, pages * page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    DWORD old;
    VirtualProtect(base_ + (pages - 1) * page, page, PAGE_NOACCESS, &old);
    data_ = reinterpret_cast<int16_t*>(base_ + (pages - 1) * page - bytes);
    n_ = n;
  }
  ~GuardedSamples() { VirtualFree(base_, 0, MEM_RELEASE); }
  int16_t* data() { return data_; }
  size_t size() const { return n_; }

 private:
  uint8_t* base_ = nullptr;
  int16_t* data_ = nullptr;
  size_t n_ = 0;
};

class FaultTest : public PluginFixture {
 protected:
  void Settings(const char* lines) { ASSERT_TRUE(WriteFileBytes(folder_ + "KVEXALOGX.INI", lines)); }

  // Channel 0 respiration, 1 pulse wave, 2 ECG.
  void Describe() { DescribeRespPulseEcg(kRate, kPageSeconds, kPages); }


  void Open() {
    rec_ = folder_ + "night.edf";
    Send(1131, 0, reinterpret_cast<LPARAM>(rec_.c_str()));
  }

  void Press() {
    Send(WM_COMMAND, MAKEWPARAM(1021, BN_CLICKED), 0);
    Pump();
  }

  void PlayPage(int p) {
    GuardedSamples resp(kRate * kPageSeconds), pleth(resp.size()), ecg(resp.size()), marks(resp.size());
    for (int i = 0; i < kRate * kPageSeconds; ++i) {
      const int t = p * kRate * kPageSeconds + i;
      resp.data()[i] = int16_t(std::lround(500 * std::sin(2 * M_PI * 0.25 * t / kRate)));
      pleth.data()[i] = int16_t(std::lround(800 * std::sin(2 * M_PI * 1.0 * t / kRate)));
      ecg.data()[i] = int16_t(t % kRate < 3 ? 1500 : 0);
      marks.data()[i] = 0;
    }
    Send(1176, MAKEWPARAM(0, kRate), reinterpret_cast<LPARAM>(resp.data()));
    Send(1176, MAKEWPARAM(1, kRate), reinterpret_cast<LPARAM>(pleth.data()));
    Send(1176, MAKEWPARAM(2, kRate), reinterpret_cast<LPARAM>(ecg.data()));
    Send(1175, MAKEWPARAM(0, kRate), reinterpret_cast<LPARAM>(marks.data()));
    Send(1174, 0, p * kRate * kPageSeconds);
  }

  bool Sent542() const {
    for (const Note& n : notes_)
      if (n.code == 542 && !n.posted) return true;
    return false;
  }

  std::string rec_;
};

// Four HR traces run; the host sends the settings folder again with a file of sixteen traces. The
// plug-in refuses it with a status text and the run goes on with its four traces; the same
// message while idle is taken.
TEST_F(FaultTest, SettingsFolderAgainDuringARunIsRefused) {
  Settings("[BIOINFO]\r\nAnalyCh=4\r\nAnalyTime=5000\r\n[ANALYCH1]\r\nAnalyType=3\r\nLabel=ECG\r\nSignal=7\r\n"
           "[ANALYCH2]\r\nAnalyType=3\r\nLabel=ECG\r\nSignal=7\r\n[ANALYCH3]\r\nAnalyType=12\r\nLabel=Pleth\r\nSignal=13\r\n"
           "[ANALYCH4]\r\nAnalyType=11\r\nLabel=Resp\r\nSignal=8\r\n");
  CreatePlugin();
  SetFolders();
  Describe();
  Open();
  Press();
  ASSERT_EQ(State().analysisState, 1);
  PlayPage(0);
  std::string sixteen = "[BIOINFO]\r\nAnalyCh=16\r\n";
  for (int t = 1; t <= 16; ++t) sixteen += "[ANALYCH" + std::to_string(t) + "]\r\nAnalyType=3\r\nLabel=ECG\r\nSignal=7\r\n";
  Settings(sixteen.c_str());
  ClearNotes();
  Send(1126, 0, reinterpret_cast<LPARAM>(folder_.c_str()));
  EXPECT_TRUE(Sent542());
  EXPECT_EQ(MessageText(), vexa::TextById(vexa::kTextSettingsDuringRun));
  EXPECT_EQ(State().traceCount(), 4);
  for (int p = 1; p < kPages; ++p) PlayPage(p);
  Send(1158);
  Pump();
  EXPECT_EQ(State().analysedEpochEnd, kPages * kPageSeconds / 5);
  // Idle: taken, and a pulse-drop redo over the store laid out for four traces stays inside it.
  Send(1126, 0, reinterpret_cast<LPARAM>(folder_.c_str()));
  EXPECT_EQ(State().traceCount(), 16);
  Send(1136, MAKEWPARAM(170, 0), 0);
  Send(1132);
  Pump();
}

// A seeded random host: thousands of messages in any order, including the settings folder during
// runs, pages at rates other than the channel's, opens and closes. Nothing may crash, and the
// plug-in answers the readback messages with bounded texts.
TEST_F(FaultTest, RandomMessageSequenceNeverCrashes) {
  Settings("[BIOINFO]\r\nAnalyCh=4\r\nAnalyTime=1000\r\n[ANALYCH1]\r\nAnalyType=3\r\nLabel=ECG\r\nSignal=7\r\n"
           "[ANALYCH2]\r\nAnalyType=1\r\nLabel=Resp\r\nSignal=8\r\n[ANALYCH3]\r\nAnalyType=12\r\nLabel=Pleth\r\nSignal=13\r\n"
           "[ANALYCH4]\r\nAnalyType=11\r\nLabel=Resp\r\nSignal=8\r\n");
  CreatePlugin();
  SetFolders();
  Describe();
  std::mt19937 rng(18);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  const int kCodes[] = {3, 6, 11, 15, 16, 21, 22, 30, 31, 32, 35, 36, 37, 38, 39, 102, 105, 170, 173, 191};
  int pages = 0;
  for (int step = 0; step < 2000; ++step) {
    switch (pick(14)) {
      case 0: {
        const int code = kCodes[pick(20)];
        // Mostly values a host sends; now and then any 32-bit value.
        const int value = pick(8) ? pick(2000) : int(rng());
        if (code == 11 || code == 21) SetParam(code, pick(4), 1 + pick(code == 11 ? 400 : 60));
        else SetParam(code, pick(70), value);
        break;
      }
      case 1: {
        std::string text(size_t(pick(200)), 'x');
        Send(1138, MAKEWPARAM(pick(2) ? 10 : 20 + pick(2), pick(400)), reinterpret_cast<LPARAM>(text.c_str()));
        break;
      }
      case 2: Open(); break;
      case 3: Send(1132); break;
      case 4: Press(); break;
      case 5: Send(1158); break;
      case 6: Send(1126, 0, reinterpret_cast<LPARAM>(folder_.c_str())); break;
      case 7: case 8: case 9: {  // a page of each channel at the rate the channel says (or another)
        const int seconds = int(GetParam(21));
        for (int c = 0; c < 4; ++c) {
          const int rate = pick(6) ? int(GetParam(39, c)) : 1 + pick(500);
          if (seconds <= 0 || rate <= 0 || int64_t(seconds) * rate > (1 << 20)) continue;
          GuardedSamples page(size_t(seconds) * size_t(rate));
          for (size_t i = 0; i < page.size(); ++i) page.data()[i] = int16_t(rng());
          Send(1176, MAKEWPARAM(c, rate), reinterpret_cast<LPARAM>(page.data()));
        }
        const int base = int(GetParam(11));
        if (seconds > 0 && base > 0 && int64_t(seconds) * base <= (1 << 20)) {
          GuardedSamples marks(size_t(seconds) * size_t(base));
          for (size_t i = 0; i < marks.size(); ++i) marks.data()[i] = int16_t(pick(50) ? 0 : 0x1100 + pick(30));
          Send(1175, MAKEWPARAM(0, base), reinterpret_cast<LPARAM>(marks.data()));
        }
        Send(1174, 0, pick(10) ? pages * seconds * base : int(rng()));
        ++pages;
        Pump();
        break;
      }
      case 10: Send(1156, 0, pick(4000) - 100); break;
      case 11: {
        char buf[128];
        std::memset(buf, 0x55, sizeof buf);
        const LRESULT n = Send(1186, 0, reinterpret_cast<LPARAM>(buf));
        EXPECT_LT(n, 128);
        EXPECT_EQ(buf[n], 0);
        break;
      }
      case 12: {
        char buf[40];
        const LRESULT n = Send(1139, MAKEWPARAM(20 + pick(3), pick(70)), reinterpret_cast<LPARAM>(buf));
        EXPECT_LT(n, 40);
        break;
      }
      default: Send(1179, MAKEWPARAM(pick(60), 0x1100 + pick(30)), reinterpret_cast<LPARAM>("Event")); break;
    }
  }
  Send(1132);
  Pump();
  EXPECT_EQ(State().recordingOpen, 0);
}

// A result file held open by another program cannot be replaced: the close reports that saving
// failed, and every result file on disk is still the one of the earlier save.
TEST_F(FaultTest, SaveThatCannotReplaceAFileKeepsTheEarlierSetAndSaysSo) {
  Settings("[BIOINFO]\r\nAnalyCh=3\r\nAnalyTime=5000\r\n[ANALYCH1]\r\nAnalyType=11\r\nLabel=Resp\r\nSignal=8\r\n"
           "[ANALYCH2]\r\nAnalyType=12\r\nLabel=Pleth\r\nSignal=13\r\n[ANALYCH3]\r\nAnalyType=3\r\nLabel=ECG\r\nSignal=7\r\n");
  CreatePlugin();
  SetFolders();
  Describe();
  Open();
  Press();
  for (int p = 0; p < kPages; ++p) PlayPage(p);
  Press();  // the end of the run saves its set
  Pump();
  const std::string base = folder_ + "night";
  const char* const names[] = {".TNDCDM", ".TNDEVENT", ".TNDRSP1", ".TNDRSPPK1", ".TNDPLSPK2"};
  std::vector<std::string> before;
  for (const char* n : names) before.push_back(ReadFileBytes(base + n));
  ASSERT_FALSE(before[0].empty());
  ASSERT_FALSE(before[2].empty());
  // A second run changes the results; the trend file is then held open without sharing.
  Press();
  for (int p = 0; p < kPages / 2; ++p) PlayPage(p);
  HANDLE held = CreateFileA((base + ".TNDCDM").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ClearNotes();
  Press();
  Pump();
  Send(1132);
  Pump();
  CloseHandle(held);
  EXPECT_TRUE(Sent542());
  EXPECT_EQ(MessageText(), vexa::TextById(vexa::kTextResultSaveFailed));
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(ReadFileBytes(base + names[i]), before[i]) << names[i];
}

}  // namespace
