#pragma once
// Trend CSV export ("-TREND.CSV"): five heading lines, then one row per analysed epoch with the
// elapsed clock, the time of day, the sleep stage, the rejection code of trace 0 and every value
// column of every analysed trace.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "engine/model/capacities.h"

namespace vexa {

struct PluginState;

struct TrendCsvTrace {
  int32_t slotIndex = -1;  // < 0: not exported
  uint16_t analysisType = 0;
  int32_t trendItem = 0;
  std::string title, channelLabel;
  uint16_t relativeSw = 0;
  int32_t referenceX100 = 10000;
};

struct CsvBand {
  bool enabled = false;
  std::string name;
};

// What the trend CSV reads, taken from the state by TrendCsvInputFromState.
struct TrendCsvInput {
  int traceCount = 0;
  int32_t analysisUnitMs = 5000;
  int32_t analysedEpochEnd = 0;
  int32_t startDate[3] = {};  // year, month, day
  int32_t startTime[3] = {};  // hour, minute, second
  const uint8_t* store = nullptr;  // epoch-major 128-byte records; null = no store
  size_t storeBytes = 0;
  int storeStride = 0;             // records per epoch in the store; 0 = traceCount
  bool hasStages = false;          // a sleep score exists (Stage column)
  std::vector<uint16_t> stages;    // stage code per second from the recording start
  TrendCsvTrace traces[kMaxTraces];
  CsvBand bands[kMaxFreqBands];
  CsvBand cdm[kCdmTables][kCdmBandsPerTable];
};

TrendCsvInput TrendCsvInputFromState(const PluginState& s);

// What a value column holds, in the units of the epoch record.
enum class CsvValueUnit : uint8_t {
  kChannel,         // tenths of the channel's unit
  kChannelSquared,  // hundredths of the channel's unit squared (band power)
  kBpm,             // beats per minute
  kHz,
  kPerMinute,       // breaths per minute
  kSeconds,
  kPercent,
  kRatio,           // a ratio without unit
  kMs2,             // ms squared (heart-rate variability power)
  kCounts,          // raw sample counts of the detector (breath speeds)
};

struct TrendCsvColumnInfo {
  std::string heading;   // row 5 of the CSV
  std::string quantity;  // the value's name
  CsvValueUnit unit;
  bool relative;         // shown as percent of the trace's reference value
};

struct EpochRecord;

// The value columns of trace k as the trend CSV writes them, with the fields it prints.
class TrendCsvColumns {
 public:
  TrendCsvColumns(const TrendCsvInput& in, int k);
  ~TrendCsvColumns();
  const std::vector<TrendCsvColumnInfo>& info() const;
  // The field column i shows for a record (" " for a blank cell).
  std::string Text(size_t i, const EpochRecord& r) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// 1 when at least one data row was written; 0 when the file could not be written, when there is
// no store or no analysed epoch (the five heading lines are written in these last two cases).
int WriteTrendCsvFile(const TrendCsvInput& in, const std::string& path);
int WriteTrendCsv(const PluginState& s, const std::string& path);

// Stage letters of the Stage column; a second without a stored code shows "-".
const char* TrendStageLetters(int code);

// The Save command after its dialogs: derives B from the chosen name and writes the selected pulse
// files of every PulseEx trace and then the trend file. Returns the last writer's result, or -2
// when nothing was selected (1 = saved, 0 = no message, other = failure message); 2 when a
// chosen pulse event file was not written.
int WriteCsvOutputs(const PluginState& s, const std::string& chosenPath);

}  // namespace vexa
