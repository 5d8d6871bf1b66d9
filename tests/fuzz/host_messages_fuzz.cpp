// libFuzzer target of host message sequences against the engine's protocol functions: parameters,
// strings, event types, opening, runs with pages of every channel, event pages, positions, stops,
// clears, the settings read again while idle (a new trace count under an existing store), the
// demodulation command and the pulse-drop redo. Page buffers are exactly as long as the message
// says, so a read past them is found by AddressSanitizer.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/analysis/detector_passes.h"
#include "engine/analysis/run_control.h"
#include "engine/analysis/trend_store.h"
#include "engine/protocol/host_protocol.h"
#include "engine/model/plugin_state.h"
#include "engine/settings/profile_file.h"
#include "engine/settings/settings.h"

namespace {

// Every read is sequenced (low byte first), so an input means the same sequence whichever compiler
// builds the target: the operands of | and the arguments of a call are evaluated in an order the
// compiler chooses.
struct Input {
  const uint8_t* p;
  size_t n;
  uint8_t U8() { return n ? (--n, *p++) : 0; }
  uint16_t U16() {
    const uint16_t lo = U8();
    return uint16_t(lo | U8() << 8);
  }
  int32_t I32() {
    const uint32_t lo = U16();
    return int32_t(lo | uint32_t(U16()) << 16);
  }
};

// A host that plays a real recording: its pages are at most a few megabytes and its recording a week.
bool SaneHost(const vexa::PluginState& s) {
  return s.baseRate > 0 && s.baseRate <= 10000 && s.pageSeconds > 0 && s.pageSeconds <= 3600 &&
         s.recordSamples >= 0 && int64_t(s.recordSamples) / s.baseRate <= 7 * 86400;
}

void SettingsAgain(vexa::PluginState& s, Input& in) {
  static const char* const kTypes[] = {"1", "2", "3", "4", "5", "6", "7", "11", "12"};
  const int traces = 1 + in.U8() % 16;
  const int epochMs = in.U8() % 2 ? 5000 : 1000;
  std::string text = "[BIOINFO]\r\nAnalyCh=" + std::to_string(traces) + "\r\nAnalyTime=" + std::to_string(epochMs) + "\r\n";
  for (int t = 1; t <= 16; ++t) {
    const char* type = kTypes[in.U8() % 9];
    const int label = in.U8() % 4;
    text += "[ANALYCH" + std::to_string(t) + "]\r\nAnalyType=" + type + "\r\nLabel=C" + std::to_string(label) + "\r\n";
  }
  vexa::ProfileFile f;
  f.Parse(text);
  vexa::ReadSettings(s, f);
}

// The plug-in state (1.5 MB) is built afresh in memory kept between executions: a new allocation
// of that size would be mapped and faulted in page by page every time.
// Each run start zeroes buffers as long as the recording (a week at 100 Hz is 100 MB per RespEx
// trace); a host starts a run when its user asks, so a few starts per sequence cover the paths.
constexpr int kMaxRunStarts = 4;

alignas(vexa::PluginState) unsigned char g_stateBytes[sizeof(vexa::PluginState)];
vexa::PluginState* g_state = nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  vexa::PluginState* s = g_state = new (g_stateBytes) vexa::PluginState();
  s->baseRate = 100;
  s->pageSeconds = 30;
  s->recordSamples = 100 * 600;
  s->channelCount = 4;
  for (int c = 0; c < 4; ++c) {
    vexa::ChannelSlot& ch = s->channels[c];
    std::snprintf(ch.label, sizeof ch.label, "C%i", c);
    ch.sampleRate = 100;
    ch.cal.calPhys = 100;
    ch.cal.calRaw = 1000;
    ch.signalType = uint16_t(c == 0 ? 7 : c == 1 ? 8 : c == 2 ? 13 : 4);
  }
  SettingsAgain(*s, in);
  vexa::RunEffects fx;
  std::vector<int16_t> page;
  const vexa::RunEnv h;
  int starts = 0;
  for (int step = 0; step < 48 && in.n; ++step) {
    switch (in.U8() % 12) {
      case 0: {
        static const uint16_t kCodes[] = {3, 6, 11, 15, 16, 21, 22, 30, 31, 32, 35, 36, 37, 38, 39, 102, 191};
        const uint16_t code = kCodes[in.U8() % 17];
        const uint16_t index = uint16_t(in.U8() % 70);
        vexa::SetParam(*s, code, index, in.I32(), fx);
        (void)vexa::GetParam(*s, code, index);
        break;
      }
      case 1: {
        char text[48];
        const uint8_t len = in.U8() % 47;
        for (uint8_t i = 0; i < len; ++i) text[i] = char(in.U8() | 1);
        text[len] = 0;
        const uint16_t type = in.U8() % 2 ? 20 : 10;
        vexa::SetString(*s, type, uint16_t(in.U8() % 70), text);
        char out[40];
        (void)vexa::GetString(*s, 20, uint16_t(in.U8() % 70), out);
        const uint16_t event = uint16_t(in.U8() % 60);
        vexa::SetEventType(*s, event, in.U16(), text);
        break;
      }
      case 2:
        if (!s->analysisState && SaneHost(*s) && starts++ < kMaxRunStarts) {
          vexa::DeriveRecordingPaths(*s, "/nonexistent/rec.edf");
          s->recordingOpen = 1;
          vexa::AllocateTrendStore(*s);
          (void)vexa::PrepareRun(*s, h);
        }
        break;
      case 3:
        if (SaneHost(*s) && (s->analysisState || starts++ < kMaxRunStarts)) (void)vexa::StartOrStopRun(*s, h);
        break;
      case 4: {  // every channel's page, then the event page and the position
        if (!SaneHost(*s)) break;
        for (int c = 0; c < s->channelCount && c < vexa::kMaxChannels; ++c) {
          const int rate = s->channels[c].sampleRate;
          const int64_t n = int64_t(s->pageSeconds) * rate;
          if (rate <= 0 || rate > 0xffff || n > (int64_t(1) << 20)) continue;
          page.assign(size_t(n), int16_t(in.U16()));
          for (size_t i = 0; i < page.size(); i += 97) page[i] = int16_t(in.U16());
          vexa::OnChannelPage(*s, c, rate, page.data());
        }
        const int64_t marks = int64_t(s->pageSeconds) * s->baseRate;
        page.assign(size_t(marks), 0);
        if (!page.empty()) page[size_t(in.U16()) % page.size()] = int16_t(in.U16());
        vexa::OnEventMarks(*s, s->baseRate, page.data());
        // The next page's position, or any position; a host's positions end at the largest int32.
        const int64_t next = int64_t(s->playPosition) + int64_t(s->pageSeconds) * s->baseRate;
        (void)vexa::OnPlayPosition(*s, in.U8() % 4 ? int32_t(std::min<int64_t>(next, INT32_MAX)) : in.I32(), h);
        (void)vexa::OnPageTimer(*s);
        break;
      }
      case 5:
        // A stop while idle redoes the end-of-run passes over the last run's samples (the host's
        // button stops only a running analysis); it counts as a start, so that those passes, a
        // breath detection over up to 2^27 samples each, run a few times per sequence, not dozens.
        if (s->analysisState || starts++ < kMaxRunStarts) (void)vexa::StopRun(*s, h);
        break;
      case 6:
        if (SaneHost(*s)) (void)vexa::ClearTrends(*s, h);
        break;
      case 7:  // message 1126 type 0 again: the plug-in reads the settings only while idle
        if (!s->analysisState) SettingsAgain(*s, in);
        break;
      case 8: (void)vexa::RunDemodulationCommand(*s, h); break;
      case 9: vexa::RedoPulseDrops(*s, nullptr, in.U8() % 2); break;
      case 10: (void)vexa::ShowCursorValues(*s, in.I32()); break;
      default: {
        const int32_t at = in.I32();
        (void)vexa::TrendValueAt(*s, at, in.U8() % 20);
        break;
      }
    }
  }
  if (s->analysisState) (void)vexa::StopRun(*s, h);
  // Everything this input allocated is freed before it returns: libFuzzer runs an input again
  // under the leak checker whenever its allocations and frees do not balance.
  s->~PluginState();
  g_state = nullptr;
  return 0;
}
