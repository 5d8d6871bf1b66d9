#pragma once
// Respiration detection.
//
// Resp: an on-line breath detector on 5-Hz blocks of the band-filtered signal; per epoch the
// breathing rate (slots 9, 11, 12) and breath amplitude (slots 24, 25, 26).
// RespEx: the whole recording's band-filtered samples are collected page by page; at the end
// of the run every breath is detected into the BreathRecord table, from which eleven step
// series and their epoch values are derived.
//
// Run-control entry points:
//   PrepareRun  -> RespReset(det, cond, channelRate) per Resp trace;
//                  RespExAllocate(data, recordSeconds, channelRate) per RespEx trace.
//   AnalysePage -> RespPage(...) per Resp trace; CollectRespEx(...) per RespEx trace.
//   FinishRun   -> DetectBreaths, then DeriveBreathSeries, per RespEx trace with a channel.
//   Respiration editor -> DeriveBreathSeries after edits.
#include <cstdint>
#include <vector>

#include "engine/analysis/hr.h"

namespace vexa {


void RespReset(RespDetector& d, const RespCondition& cond, int32_t channelRate);
void RespLearnLevel(RespDetector& d, const int16_t* x, int32_t count);
// One 5-Hz step over `count` samples (a fifth of a second: rate / 5 with the remainder spread over
// the steps); `cal` is the channel calibration for amplitudes.
void RespDetect(RespDetector& d, const Calibration& cal, const int16_t* x, int32_t count);
// Epoch values of one page of a Resp trace (slots 9, 11, 12, 24, 25, 26; slot 0 untouched).
void RespPage(RespDetector& d, const TraceCondition& cond, const Calibration& cal,
              const PageInput& page, const TraceEpochs& out);


void RespExAllocate(RespExData& data, int32_t recordSeconds, int32_t channelRate);
// Copies the page into the sample buffer at (position / baseRate) * rate.
void CollectRespEx(RespExData& data, const int16_t* filtered, int32_t count, int32_t position,
                   int32_t baseRate, int32_t pageSeconds);

// Per second sec < seconds, max - min of s over [sec * rate - w, sec * rate + w) within [0, n);
// 0 where that is empty.
void SecondRanges(const int16_t* s, int32_t n, int32_t rate, int64_t w, int32_t seconds, int32_t* out);

// Whole-recording breath detection into the breath table.
void DetectBreaths(RespExData& data, const RespCondition& cond);

// The eleven step series over 0 .. respSampleEnd - 1 and their epoch values (slots 8 to 12,
// 25 to 30) for epochs 0 .. analysedEpochEnd - 1. Does nothing with fewer than three breaths.
struct BreathSeriesInput {
  int32_t analysisUnitMs = 5000;
  uint16_t sampleMode = 0;
  float scale = 1.0f;  // calPhys / calRaw of the channel
  int32_t analysedEpochEnd = 0;
};
void DeriveBreathSeries(const RespExData& data, const RespCondition& cond, const BreathSeriesInput& in,
                        const TraceEpochs& out);

// Series numbers of the derived breath measures, in table order.
enum BreathSeries {
  kSeriesSpeed, kSeriesSpeedUp, kSeriesSpeedDown, kSeriesUpAmp, kSeriesDownAmp, kSeriesRate,
  kSeriesUpTime, kSeriesDownTime, kSeriesIeRatio, kSeriesTopAmp, kSeriesBottomAmp, kBreathSeriesCount
};

// One constant stretch of a step series: samples [start, end) hold `value`.
struct SeriesStep {
  int32_t start = 0, end = 0;
  int32_t value = 0;
};
// The step series s of the breath table over [0, sampleEnd) (unwritten samples are 0).
std::vector<SeriesStep> BreathSeriesSteps(const RespExData& data, const RespCondition& cond, int series);

}  // namespace vexa
