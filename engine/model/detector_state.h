#pragma once
// Run-time blocks of the detectors a trace and the state hold: heart rate, respiration (on line
// and the whole-recording breath table), pulse wave (beat detector and drop table), the sleep
// stages and the demodulation passes. Records only; the passes that fill them are in analysis/.
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/dsp/demodulator.h"
#include "engine/model/state_groups.h"
#include "engine/model/zeroed_buffer.h"

namespace vexa {

constexpr int kLevelRing = 20;

// Level learning blocks: statistics of consecutive blocks, kept in four rings of which the
// last `tableN` entries are used.
struct LevelRings {
  int32_t blockLength = 0;
  int64_t blockSum = 0;
  int32_t blockMin = 0;
  int32_t blockMax = 0;
  int32_t blockCount = 0;
  int32_t ringPP[kLevelRing] = {};
  int32_t ringMean[kLevelRing] = {};
  int32_t ringMin[kLevelRing] = {};
  int32_t ringMax[kLevelRing] = {};
  int32_t ringIndex = 0;
  int32_t filled = 0;
  int32_t tableN = 1;

  void Reset(int32_t length, int32_t n);
  // Adds one value; returns true when it completed a block (the rings were advanced).
  bool Add(int32_t v);
};

// Run-time part of the global HR block, shared by all HR and HR(CDM) traces.
struct HrShared {
  int32_t ownerTrace = -1;
  int32_t latestHr = 0;  // 0.01 bpm, last accepted beat of any trace
  int32_t rr = 0;
};

struct HrDetector {
  HrCondition cond;  // analyPol 0 read as 1
  int32_t ownerTrace = -1;
  uint16_t state = 0;  // 0 waiting, 1 tracking a peak, 2 beat decided, 3 waiting for the fall
  int32_t clock = 0;
  int32_t peakValue = 0, onsetTime = 0, peakTime = 0;
  int32_t lastBeatTime = 0;
  int32_t previousRR = 0;
  int32_t hrOut = 0;  // 0.01 bpm
  int32_t rrOut = 0;  // ms
  int32_t threshold = -100;
  int32_t baseline = 0;
  LevelRings level;
  int32_t minRR = 0, maxRR = 0;  // samples
  int32_t channelRate = 0;
  int32_t analysisRate = 0;
  int32_t k = 1;  // filtered samples per series value
  int32_t signalType = 0;
  int32_t pagePosition = 0;  // next filtered sample of the current page
  // Last accepted epoch values, slots 8 to 13.
  float lastValues[6] = {};
};

struct RespDetector {
  RespCondition cond;  // analyPol 0 read as 1
  int32_t ownerTrace = -1;
  uint16_t state = 0;  // 0, 1, 3, 5, 7
  int32_t clock = 0;
  int32_t threshold = -100;
  int32_t baseline = 0;
  int32_t topValue = 0, topTime = 0, bottomValue = 0;
  int32_t lastTopTime = 0;
  int32_t minInterval = 0, maxInterval = 0;  // samples
  float rateOut = 0.0f;  // breaths per minute
  float ampOut = 0.0f;   // physical units of the channel
  LevelRings level;
  int32_t channelRate = 0;
};

// One detected breath; also the record of the respiration peak file.
struct BreathRecord {
  uint16_t valid = 0;
  uint16_t kind = 0;  // 0 normal; other values are excluded from all measures but the rate
  uint8_t reserved1[8] = {};
  int32_t onsetIndex = 0;
  int32_t topIndex = 0;
  int32_t onsetValue = 0;
  int32_t topValue = 0;
  uint8_t reserved2[4] = {};
};
static_assert(sizeof(BreathRecord) == 32, "BreathRecord is a 32-byte file record");

struct RespExData {
  ZeroedBuffer<int16_t> samples;  // whole recording, band-filtered, channel rate; zero until played
  int32_t respSampleEnd = 0;
  bool unsaved = false;
  std::vector<BreathRecord> breaths;  // size = capacity + 32 (room), zero-filled
  int32_t breathCapacity = 0;         // recordSeconds
  int32_t breathCount = 0;
  int32_t recordSeconds = 0;
  int32_t channelRate = 0;
  bool Ready() const { return !samples.empty() && !breaths.empty() && channelRate > 0; }
};

struct PulseDetector {
  PulseCondition cond;
  int32_t ownerTrace = -1;
  std::vector<int16_t> ring;  // last 3 s of input
  int32_t ringPos = 0;        // next write position
  int32_t ringFill = 0;
  int32_t clock = 0;          // samples appended so far (time of the next sample)
  uint16_t state = 0;         // 0 waiting, 1 rising, 2 after a beat
  int32_t threshold = -100;
  int32_t baseValue = 0;
  int32_t peakValue = 0, peakTime = 0;
  int32_t riseCount = 0, sinceBeatCount = 0;
  int32_t lastBeatTime = 0;
  int32_t lastAmplitude = 0;
  int32_t beatAmplitude = 0, beatTop = 0, beatBase = 0;
  LevelRings level;
  int32_t channelRate = 0;
};

// One pulse drop; also the record of the pulse peak file.
struct PulseDropEvent {
  uint16_t status = 0;     // 1 drop found; 2 its start or end also found
  uint16_t exclusion = 0;  // 0 counted, 1 outside the sleep period, 2 disabled by the user
  uint16_t reserved0 = 0;
  uint16_t stage = 0;
  uint16_t respType = 0;
  uint16_t arousalType = 0;
  uint8_t reserved1[20] = {};
  int32_t minEpoch = 0;
  int32_t startEpoch = 0;
  int32_t endEpoch = 0;
  uint8_t reserved2[4] = {};
  int32_t respIndex = -1;
  int32_t respStart = -1;
  int32_t respDuration = 0;
  uint8_t reserved3[4] = {};
  int32_t arousalIndex = -1;
  int32_t arousalStart = -1;
  int32_t arousalDuration = 0;
  uint8_t reserved4[20] = {};
  float minValue = 0.0f;
  float startValue = 0.0f;
  float endValue = 0.0f;
  uint8_t reserved5[20] = {};
};
static_assert(sizeof(PulseDropEvent) == 128, "PulseDropEvent is a 128-byte file record");

struct PulseExData {
  int32_t detectDiv = 0;  // 0 = use SetupDetectDiv
  int32_t epochsPerSecond = 0;
  int32_t analysisUnitMs = 0;
  int32_t dropCapacity = 0;
  int32_t dropCount = 0;
  bool tableExists = false;
  std::vector<PulseDropEvent> drops;  // capacity + 8 records of room
  bool unsaved = false;
};

// Sleep stages, one per second, from the host's hypnogram.
struct StageTable {
  std::vector<uint16_t> stages;  // empty = no stage array
  int32_t stageEpochSeconds = 0;
  int32_t sleepStartSeconds = 0;
  int32_t sleepEndSeconds = 0;
  uint16_t hypnoValue4 = 0;  // value the hypnogram reports for query 4; kept, not used
  uint16_t At(int64_t second) const {
    return (second >= 0 && second < int64_t(stages.size())) ? stages[size_t(second)] : 0;
  }
};

// Per-trace run-time state of the demodulation passes.
struct TraceDemod {
  // Demodulation object: 2 bands (LF, HF) for HR(CDM), 8 for CDM1-CDM4.
  std::optional<dsp::Demodulator> object;
  // Input buffer: HR(CDM) the RR series (ms, 10 Hz) of the whole run; CDM two pages of
  // physical samples (the page to be output, then the look-ahead page).
  std::vector<float> input;
  int32_t capacity = 0;    // HR(CDM): values the series can hold; CDM: samples per page (n)
  int32_t held = 0;        // HR(CDM): values written; CDM: samples held (0, n or 2n)
  int32_t bandValue[8] = {};  // CDM: value of each band from its set-up, 0 = band not used
  int32_t lookAheadPosition = 0;  // CDM: play position of the page held as look-ahead
  HrShared hrShared;       // HR(CDM): the detector's shared outputs (latest rate, RR)
};

struct TraceDetectors {
  HrDetector hr;          // HR and HR(CDM)
  RespDetector resp;      // Resp
  RespExData respEx;      // RespEx samples and breath table
  PulseDetector pulse;    // Pulse and PulseEx
  PulseExData pulseEx;    // PulseEx drop table
};

// Run-time state the detectors share across traces.
struct DetectorShared {
  HrShared hr;
};

}  // namespace vexa
