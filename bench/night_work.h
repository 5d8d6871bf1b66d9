// The whole-night workload shared by the Google Benchmark program (night.cpp) and the plain
// timing program (once/night_once.cpp, which also builds for Win32): an 8-hour recording at 500 Hz
// with 16 traces (8 Freq traces with 8 bands, 8 Amp traces), 30-s pages and 5-s epochs, played
// page by page through the run control as the host does.
//
// The recording is synthetic: a pool of distinct 30-s pages per channel, played in a cycle.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/analysis/run_control.h"
#include "engine/model/plugin_state.h"

namespace vexa::bench {

inline constexpr int kRate = 500;
inline constexpr int kPageSeconds = 30;
inline constexpr int kNightSeconds = 8 * 3600;
inline constexpr int kPages = kNightSeconds / kPageSeconds;  // 960
inline constexpr int kChannels = 16;
inline constexpr int kPoolPages = 16;
inline constexpr int kPageSamples = kRate * kPageSeconds;

// pool[page][channel] : kPageSamples samples
inline std::vector<int16_t> MakePool() {
  std::vector<int16_t> pool(size_t(kPoolPages) * kChannels * kPageSamples);
  uint32_t lcg = 12345;
  for (int p = 0; p < kPoolPages; ++p)
    for (int c = 0; c < kChannels; ++c) {
      int16_t* out = pool.data() + (size_t(p) * kChannels + c) * kPageSamples;
      const double alpha = 400 + 80 * ((p + c) % 5), theta = 300 + 50 * (c % 3), beta = 120;
      for (int i = 0; i < kPageSamples; ++i) {
        const double t = double(p * kPageSamples + i) / kRate;
        lcg = lcg * 1664525u + 1013904223u;
        const double noise = (double(lcg >> 8) / double(1u << 24) - 0.5) * 400;
        const double v = alpha * std::sin(2 * M_PI * (9.5 + 0.1 * c) * t) + theta * std::sin(2 * M_PI * 6.2 * t) +
                         beta * std::sin(2 * M_PI * 21.0 * t + c) + noise;
        out[i] = int16_t(std::lround(v));
      }
    }
  return pool;
}

inline const std::vector<int16_t>& Pool() {
  static const std::vector<int16_t> pool = MakePool();
  return pool;
}

inline const int16_t* PoolPage(int page, int channel) {
  return Pool().data() + (size_t(page % kPoolPages) * kChannels + channel) * kPageSamples;
}

// The recording and its traces: channels 0..7 Freq, 8..15 Amp (freqTraces of them used).
// bandFilters: every trace with a 0.5 Hz high-pass and a 30 Hz low-pass; otherwise the condition
// defaults (both stages off, only the envelope smoothing of the Amp traces runs).
inline std::unique_ptr<PluginState> MakeNight(int freqTraces, int ampTraces, bool bandFilters) {
  auto s = std::make_unique<PluginState>();
  s->baseRate = kRate;
  s->pageSeconds = kPageSeconds;
  s->recordSamples = kNightSeconds * kRate;
  s->recordSeconds = kNightSeconds;
  s->recordingOpen = 1;
  s->cond.analysisUnitMs = 5000;
  s->cond.fftPoints = 512;
  s->cond.windowType = 2;  // Hanning
  s->channelCount = kChannels;
  s->refreshPages = 5;
  for (int c = 0; c < kChannels; ++c) {
    ChannelSlot& ch = s->channels[c];
    std::snprintf(ch.label, sizeof ch.label, "EEG%d", c);
    ch.signalType = 4;
    ch.sampleRate = kRate;
    ch.calPhys = 100;
    ch.calRaw = 1000;
  }
  static const int32_t bands[8][2] = {{50, 400}, {400, 800}, {800, 1000}, {1000, 1300},
                                      {1300, 1600}, {1600, 2000}, {2000, 2500}, {2500, 3000}};
  for (int b = 0; b < 8; ++b) {
    s->freqBands[b].enable = 1;
    s->freqBands[b].low = bands[b][0];
    s->freqBands[b].high = bands[b][1];
  }
  int k = 0;
  auto add = [&](int channel, uint16_t type) {
    TraceCondition& c = s->traces[k++].cond;
    c.analysisType = type;
    c.signalType = 4;
    std::snprintf(c.channelLabel, sizeof c.channelLabel, "EEG%d", channel);
    c.lff = bandFilters ? 50 : 0;     // 0.5 Hz
    c.hff = bandFilters ? 3000 : 0;   // 30 Hz
    c.trendItem = type == kTypeFreq ? 9 : 1;
  };
  for (int i = 0; i < freqTraces; ++i) add(i, kTypeFreq);
  for (int i = 0; i < ampTraces; ++i) add(8 + i, kTypeAmp);
  s->traceCount() = uint16_t(k);
  return s;
}

inline void PlayOnePage(PluginState& s, int page) {
  for (int c = 0; c < kChannels; ++c) OnChannelPage(s, c, kRate, PoolPage(page, c));
  const RunEffects fx = OnPlayPosition(s, page * kPageSamples);
  static volatile size_t sink;
  sink = sink + fx.actions.size();
  s.pageTimerId = 0;
}

// Plays a whole run of `pages` pages; false when the run is refused or leaves epochs unanalysed.
inline bool PlayNight(PluginState& s, int pages) {
  if (!StartRun(s).started) return false;
  for (int p = 0; p < pages; ++p) PlayOnePage(s, p);
  StopRun(s);
  return s.analysedEpochEnd == pages * 6;
}

inline bool WritePool(const char* path) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const std::vector<int16_t>& pool = Pool();
  const bool ok = std::fwrite(pool.data(), sizeof(int16_t), pool.size(), f) == pool.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace vexa::bench
