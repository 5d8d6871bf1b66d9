#pragma once
// Groups of the plug-in state whose fields come with the settings and analysis code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>
#include "engine/model/event_trace_entry.h"
#include "engine/model/zeroed_buffer.h"

namespace vexa {

constexpr int kEventTraceAreas = 20;  // EveCount/EveArea/EveDelay entries

// Trend store (epoch-major 128-byte records); filled by the analysis.
struct TrendStoreData {
  ZeroedBuffer<uint8_t> bytes;  // empty = no store
  // Traces per epoch the block was laid out for (its record stride); 0 = not recorded, the
  // state's traceCount is taken. A later change of traceCount never changes the block's shape.
  int32_t traces = 0;
};

// Heart-rate-variability settings (section CDMINFO); frequencies in 0.001 Hz.
struct HrvSettings {
  uint16_t hrCdmDivTrendSw = 0;  // 0 off, 1 average, 2 integral
  int32_t lfMinFreq = 40;
  int32_t lfMaxFreq = 150;
  int32_t lfDivFreq = 4;
  int32_t hfMinFreq = 150;
  int32_t hfMaxFreq = 400;
  int32_t hfDivFreq = 4;
  int32_t rrTrendMavg = 2000;     // display smoothing of the RR trend
  int32_t rrTrendBaseTime = 120;  // s
};

// Respiration and pulse editor view settings.
struct EditorSettings {
  int32_t respEditMagNum = 1, respEditMagDen = 1, respEditStartSeconds = 0, respEditViewSeconds = 60;
  int32_t pulseEditMagNum = 1, pulseEditMagDen = 1, pulseEditStartSeconds = 0, pulseEditViewSeconds = 300;
};

// Heart-rate detector conditions (section HRCOND); times in ms.
struct HrCondition {
  uint16_t pvtErrorSw = 1;
  int32_t pvtErrorSd = 20;
  int32_t analyPol = 1;        // polarity multiplier, 1 or -1 (a stored 0 reads as 1)
  int32_t detectLevel = 120;
  int32_t detectLevel2 = 120;  // copy of detectLevel made when the settings are read
  int32_t levelTableN = 5;
  int32_t minRRInterval = 300;
  int32_t maxRRInterval = 2000;
  int32_t noResponseTime = 200;
  int32_t mAvgTime = 3000;
};

// Pulse level learning (section NPVCOND).
struct NpvCondition {
  int32_t levelTableN = 5;
};

// Respiration detector conditions (section RESPCOND); times in ms unless noted.
struct RespCondition {
  int32_t analyPol = 1;
  int32_t detectLevel = 300;
  int32_t detectLevel2 = 300;  // copy of detectLevel made when the settings are read
  int32_t levelTableN = 3;
  int32_t minRRInterval = 1000;
  int32_t maxRRInterval = 30000;
  int32_t noResponseTime = 500;
  int32_t respBaseTime = 20;  // s
  int32_t autoRespInterval = 500;
  int32_t autoRespTopDiv = 8;
  int32_t autoRespBottomDiv = 200;
  int32_t respAnalyFreq = 20;  // Hz
  uint16_t respDetectMode = 0;
};

// Pulse detector and drop association conditions (section PULSECOND); the editor view keys of
// that section live in EditorSettings.
struct PulseCondition {
  uint16_t showPulsePeak = 1;
  uint16_t trendGraphSw = 1;
  uint16_t reportTableSw = 1;
  uint16_t eventTableSw = 1;
  int32_t mAvgTime = 5000;  // ms
  int32_t baseTime = 90;    // s
  int32_t setupDetectDiv = 6;
  int32_t minDur = 10;   // s
  int32_t maxDur = 300;  // s
  int32_t respRelTime1 = -20;
  int32_t respRelTime2 = 0;
  int32_t arousalRelTime1 = -20;
  int32_t arousalRelTime2 = 0;
};

// HRCOND, NPVCOND, RESPCOND and PULSECOND blocks.
struct DetectorConditions {
  HrCondition hr;
  NpvCondition npv;
  RespCondition resp;
  PulseCondition pulse;
};

// Event trace settings and areas.
struct EventTraceSettings {
  uint16_t eveTraceGraphSw = 0;
  int32_t eventListCount = 0;
  int32_t eventTraceCount = 0;
  void* eventTraceDialog = nullptr;
  int32_t eveCount[kEventTraceAreas] = {};
  int32_t eveArea[kEventTraceAreas] = {200, 200, 200, 200, 200, 200, 200, 200, 200, 200,
                                       200, 200, 200, 200, 200, 200, 200, 200, 200, 200};
  int32_t eveDelay[kEventTraceAreas] = {};
  EventTraceEntry eventTraces[kMaxEventTraceEntries];  // the first eventTraceCount are in use
};

// Save and print switches.
struct SaveSettings {
  uint16_t saveEpwFileSw = 1;
  uint16_t saveRawFileSw = 1;
  uint16_t saveCsvFileSw = 0;
  uint16_t previewPrint = 1;
};

}  // namespace vexa
