#pragma once
// Small recordings for the analysis tests: a state with channels and traces, and a player that
// feeds pages through the host messages.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/analysis/run_control.h"
#include "engine/model/plugin_state.h"

namespace vexa::testing {

inline std::unique_ptr<PluginState> MakeRecording(int baseRate, int pageSeconds, int recordSeconds,
                                                  int unitMs = 5000) {
  auto s = std::make_unique<PluginState>();
  s->baseRate = baseRate;
  s->pageSeconds = pageSeconds;
  s->recordSamples = recordSeconds * baseRate;
  s->recordSeconds = recordSeconds;
  s->cond.analysisUnitMs = unitMs;
  s->recordingOpen = 1;
  s->channelCount = 0;
  s->traceCount() = 0;
  return s;
}

inline int AddChannel(PluginState& s, const char* label, uint16_t signalType, int rate, int calPhys = 100,
                      int calRaw = 1000) {
  const int i = s.channelCount++;
  ChannelSlot& c = s.channels[i];
  std::strncpy(c.label, label, sizeof c.label - 1);
  c.signalType = signalType;
  c.sampleRate = rate;
  c.cal.calPhys = calPhys;
  c.cal.calRaw = calRaw;
  return i;
}

inline int AddTrace(PluginState& s, uint16_t type, const char* label, int32_t signalType, int item = 0) {
  const int k = s.traceCount()++;
  TraceCondition& c = s.traces[k].cond;
  c.analysisType = type;
  c.signalType = signalType;
  std::strncpy(c.channelLabel, label, sizeof c.channelLabel - 1);
  std::strncpy(c.title, type == kTypeFreq ? "FREQ" : "AMP", sizeof c.title - 1);
  c.trendItem = item;
  c.lff = 0;
  c.hff = 0;
  return k;
}

template <class B> void SetBand(B& b, bool enable, int32_t minFreq, int32_t maxFreq) {
  if constexpr (requires { b.enable; }) b.enable = enable ? 1 : 0;
  if constexpr (requires { b.minFreq; }) {
    b.minFreq = minFreq;
    b.maxFreq = maxFreq;
  } else {
    b.low = minFreq;
    b.high = maxFreq;
  }
}

// A copy of the analysis-type table whose steps a test replaces, and a RunEnv that runs it.
struct TypeRows {
  std::vector<AnalysisTypeRow> rows{AnalysisTypeRows().begin(), AnalysisTypeRows().end()};
  RunEnv env;
  TypeRows() { env.types = rows; }
  TypeRows(const TypeRows&) = delete;
  TypeRows& operator=(const TypeRows&) = delete;
};

// Plays page p: each channel's samples of that page, no event marks, then the position.
// pages[channel] holds the channel's whole recording.
inline RunEffects PlayPage(PluginState& s, int p, const std::vector<std::vector<int16_t>>& signal,
                           const RunEnv& h = {}) {
  for (size_t ch = 0; ch < signal.size(); ++ch) {
    const int rate = s.channels[ch].sampleRate;
    const size_t n = size_t(s.pageSeconds) * rate;
    const size_t first = size_t(p) * n;
    if (signal[ch].size() < first + n) continue;
    OnChannelPage(s, int(ch), rate, signal[ch].data() + first);
  }
  return OnPlayPosition(s, int32_t(int64_t(p) * s.pageSeconds * s.baseRate), h);
}

inline std::vector<int16_t> Sine(size_t n, double rate, double hz, double amplitude, double dc = 0) {
  std::vector<int16_t> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = int16_t(std::lround(dc + amplitude * std::sin(2 * M_PI * hz * double(i) / rate)));
  return v;
}

}  // namespace vexa::testing
