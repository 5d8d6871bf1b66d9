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

#include <string>

#include "engine/analysis/run_control.h"
#include "engine/edf/calibration.h"
#include "engine/edf/edf_reader.h"
#include "engine/model/plugin_state.h"
#include "engine/protocol/signal_types.h"
#include "engine/settings/profile_file.h"
#include "engine/settings/settings.h"
#include "engine/tables/trend_items.h"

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
    ch.cal.calPhys = 100;
    ch.cal.calRaw = 1000;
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

// The detector night: a whole EDF recording (the generated night of tools/vexasynth: two EEG,
// ECG, flow, thorax and pleth) held in memory and played page by page as the host plays it, with
// the traces of the host's demo preset: Freq on the first EEG, HR, RespEx, PulseEx and HR(CDM),
// the settings' defaults for everything else. No hypnogram or scored events (no host objects).
struct DetectorRecording {
  struct Channel {
    std::string label, unit;
    int rate = 0, signalType = 0;
    edf::PluginCalibration cal;
    std::vector<int16_t> samples;
  };
  std::vector<Channel> channels;
  int baseRate = 0;
  int64_t seconds = 0;
};

// Reads every data signal of an EDF file with whole-number rates; false with `error` set.
inline bool ReadDetectorRecording(const std::string& path, DetectorRecording& out, std::string& error) {
  edf::EdfReader r;
  if (!r.Open(path)) {
    error = r.Error();
    return false;
  }
  out.seconds = int64_t(r.DurationSeconds());
  for (int idx : r.dataSignals()) {
    const edf::SignalInfo& si = r.signals()[size_t(idx)];
    DetectorRecording::Channel c;
    c.label = si.label;
    c.rate = int(std::lround(si.rate));
    c.cal = edf::CalibrationFor(si);
    c.unit = c.cal.unit;
    c.signalType = SignalTypeFor(c.label, si.unit);
    c.samples.resize(size_t(r.SampleCount(idx)));
    if (!r.ReadRaw(idx, 0, int64_t(c.samples.size()), c.samples.data())) {
      error = r.Error();
      return false;
    }
    out.baseRate = std::max(out.baseRate, c.rate);
    out.channels.push_back(std::move(c));
  }
  if (out.channels.empty()) error = "no data signals";
  return !out.channels.empty();
}

// `settings`: a settings file whose traces and conditions are used instead (empty: the demo traces).
inline std::unique_ptr<PluginState> MakeDetectorNight(const DetectorRecording& rec, const std::string& settings = "") {
  auto s = std::make_unique<PluginState>();
  ProfileFile file;
  if (!settings.empty() && !file.Load(settings)) return nullptr;
  ReadSettings(*s, file);
  s->baseRate = rec.baseRate;
  s->pageSeconds = kPageSeconds;
  s->recordSeconds = int32_t(rec.seconds);
  s->recordSamples = int32_t(rec.seconds * rec.baseRate);
  s->recordingOpen = 1;
  s->channelCount = uint16_t(rec.channels.size());
  for (size_t i = 0; i < rec.channels.size(); ++i) {
    const DetectorRecording::Channel& c = rec.channels[i];
    ChannelSlot& ch = s->channels[i];
    std::snprintf(ch.label, sizeof ch.label, "%s", c.label.c_str());
    std::snprintf(ch.unit, sizeof ch.unit, "%s", c.unit.c_str());
    ch.signalType = uint16_t(c.signalType);
    ch.sampleRate = c.rate;
    ch.cal.calPhys = c.cal.calPhys;
    ch.cal.calRaw = c.cal.calRaw;
    ch.cal.physOffset = c.cal.physOffset;
    ch.cal.rawZero = c.cal.rawZero;
    ch.sensitivity = 50;
  }
  if (!settings.empty()) return s;
  struct Want {
    uint16_t type, signalType, item;
  };
  static const Want want[] = {{kTypeFreq, 4, 9}, {kTypeHr, 7, 1}, {kTypeRespEx, 8, 12}, {kTypePulseEx, 13, 5},
                              {kTypeHrCdm, 7, 14}};
  int k = 0;
  for (const Want& w : want) {
    const DetectorRecording::Channel* found = nullptr;
    for (const auto& c : rec.channels)
      if (c.signalType == w.signalType) {
        found = &c;
        break;
      }
    if (!found) continue;
    TraceCondition& c = s->traces[k++].cond;
    ApplyTypeDefaults(c, w.type);
    c.signalType = w.signalType;
    std::snprintf(c.channelLabel, sizeof c.channelLabel, "%s", found->label.c_str());
    c.trendItem = w.item;
  }
  s->traceCount() = uint16_t(k);
  static const int32_t bands[4][2] = {{50, 400}, {400, 800}, {800, 1300}, {1300, 3000}};
  for (int b = 0; b < 4; ++b) {
    s->freqBands[b].enable = 1;
    s->freqBands[b].low = bands[b][0];
    s->freqBands[b].high = bands[b][1];
  }
  return s;
}

// Plays the whole recording, stops (the end-of-run passes) and runs the demodulation pass the
// plug-in runs after a run with HR(CDM) traces; false when refused or epochs stay unanalysed.
inline bool PlayDetectorNight(PluginState& s, const DetectorRecording& rec) {
  const RunEnv h;  // the table's steps, no host objects, no files
  if (!StartRun(s, h).started) return false;
  const int64_t pages = (rec.seconds + kPageSeconds - 1) / kPageSeconds;
  std::vector<int16_t> page;
  for (int64_t p = 0; p < pages; ++p) {
    for (size_t c = 0; c < rec.channels.size(); ++c) {
      const DetectorRecording::Channel& ch = rec.channels[c];
      const size_t n = size_t(kPageSeconds) * size_t(ch.rate), first = size_t(p) * n;
      const int16_t* src = ch.samples.data() + first;
      if (first + n > ch.samples.size()) {  // the last, partial page: zeros past the end
        page.assign(n, 0);
        if (first < ch.samples.size()) std::copy(src, ch.samples.data() + ch.samples.size(), page.begin());
        src = page.data();
      }
      OnChannelPage(s, int(c), ch.rate, src);
    }
    const RunEffects fx = OnPlayPosition(s, int32_t(p * kPageSeconds * rec.baseRate), h);
    static volatile size_t sink;
    sink = sink + fx.actions.size();
    s.pageTimerId = 0;
  }
  StopRun(s, h);
  RunDemodulationCommand(s, h);
  return s.analysedEpochEnd >= int32_t(rec.seconds / 5);
}

}  // namespace vexa::bench
