#pragma once
// Analysis conditions: the shared ones (section BIOINFO) and the per-trace TraceCondition.
#include <cstdint>
#include "engine/model/capacities.h"

namespace vexa {

struct GlobalConditions {
  char condTitle[68] = {};
  uint16_t traceCount = 2;
  int32_t analysisUnitMs = 5000;
  uint16_t windowType = 0;
  uint16_t logScaleASw = 0;
  uint16_t logScalePSw = 0;
  uint16_t fftFreqStdSw = 0;
  uint16_t fftCalMode = 1;
  int32_t fftPoints = 512;
  int32_t fMin = 100;
  int32_t fMax = 3000;
  int32_t edgePercent = 80;
  uint16_t dcTrendSw = 0;
  int32_t integrationTcMs = 500;
  uint16_t trendPowerMode = 1;
  int32_t trendViewSeconds = 3600;  // seconds across a trend window (BIOINFO TrendViewTime)
};

struct TraceCondition {
  uint16_t analysisType = 0;
  uint16_t sampleMode = 0;
  uint16_t ampMode = 0;
  int32_t signalType = 4;
  int32_t trendItem = 1;
  char title[36] = {};
  char channelLabel[40] = {};
  uint16_t rejMode = 0;
  int32_t rejLevelMin = -1000;
  int32_t rejLevelMax = 1000;
  int32_t rejPP = 2000;
  int32_t lff = 0;
  int32_t hff = 0;
  uint16_t relativeSw = 0;
  uint16_t featureLineSw = 1;
  int32_t featureLineTime = 60;
  int32_t referenceX100 = 10000;
  int32_t minRefScale = 0;
  int32_t maxRefScale = 100;
  int32_t minScale[kTrendItems] = {};
  int32_t maxScale[kTrendItems] = {};
  uint16_t itemSelect[kTrendItems] = {};
};

// One frequency band of the spectral traces (section FREQBAND%i).
struct FreqBand {
  uint16_t enable = 0;  // band computed
  uint16_t show = 0;    // band drawn in Freq trends
  uint16_t color = 0;   // palette index; the settings default is the band number
  int32_t low = 700;    // MinFreq, lower edge, 0.01 Hz (never above fMax after reading)
  int32_t high = 1200;  // MaxFreq, upper edge, 0.01 Hz (never above fMax after reading)
  char label[32] = {};
};

// One demodulation band (section CDMBAND%i-%i).
struct CdmBand {
  uint16_t enable = 0;
  uint16_t show = 0;
  uint16_t color = 0;     // the settings default is the band number
  int32_t centre = 8000;  // Center, 0.001 Hz
  int32_t width = 200;    // Width, 0.001 Hz
  int32_t divBand = 0;    // number of sub-bands
  char label[32] = {};
};

}  // namespace vexa
