#pragma once
// The trend value store: one 128-byte EpochRecord per epoch and trace, epoch-major, plus the
// readers that turn a record into the value a trace shows (cursor readouts, value-at-time).
// This header stays light (no PluginState include) because the state block embeds the store.
#include <array>
#include <cstddef>
#include <cstdint>
#include "engine/model/analysis_type.h"
#include "engine/model/conditions.h"
#include "engine/model/epoch_record.h"
#include <optional>
#include <string>
#include <vector>

namespace vexa {

struct PluginState;
struct TrendTrace;

constexpr int kSpareEpochs = 300;     // never addressed, part of the block size
constexpr int kStoreSpareBytes = 1024;

// The block lives in PluginState::trendStore.bytes (zero-filled, empty = no store): an array of
// EpochRecords, the record of epoch e and trace t at number e * traceCount + t. The byte image is
// what the trend result file stores. TrendStore is the record view of that block.
struct TrendStore {
  EpochRecord* records = nullptr;
  size_t count = 0;  // whole records in the block
  bool Exists() const { return records != nullptr && count > 0; }
};
TrendStore StoreView(PluginState& s);

// E of the store arithmetic: ((recordSamples / baseRate) + 1 + pageSeconds) * 1000 / analysisUnitMs,
// each an integer division. -1 (no store) when the base rate or the unit is not positive.
int32_t StoreEpochs(int32_t recordSamples, int32_t baseRate, int32_t pageSeconds, int32_t analysisUnitMs);

// Frees the old store and event-mark buffer, zeroes analysedSeconds, analysedEpochEnd,
// resultsPresent and eventMarkCount, sets epochCapacity = E + 1 and allocates a zero-filled store
// of traceCount * (E + 301) * 128 + 1024 bytes and a new event-mark buffer.
void AllocateTrendStore(PluginState& s);

// Empties the results: nothing analysed, no results present, the cursor at 0 and no
// measurement selection. The store block itself is the caller's (allocated, freed or read).
void ResetResults(PluginState& s);

// The record of epoch e and trace t, or null when there is no store, the epoch is outside
// 0..epochCapacity-1, the trace outside 0..traceCount-1 or the record beyond the block.
EpochRecord* StoreRecord(PluginState& s, int32_t e, int t);
const EpochRecord* StoreRecord(const PluginState& s, int32_t e, int t);

// Epoch of a time: trunc(seconds * 1000 / analysisUnitMs); -1 for an unusable unit.
int32_t EpochOfSeconds(const PluginState& s, int32_t seconds);

// The value of trend item `item` in a record, with the trace's sub-selections; nullopt when the
// item has no value (band selection above 7, total power <= 0 for item 10, unknown item ...).
std::optional<float> ItemValue(const EpochRecord& r, int item, const uint16_t* itemSelect);

// Items that are never shown relative to the reference value.
bool ItemIgnoresRelative(int item);

// Readout texts (control 1200 + trace) for time `seconds`: one text per trace slot 0..15;
// slots at or above traceCount, OFF traces and missing values show "---".
std::array<std::string, 16> ShowCursorValues(const PluginState& s, int32_t seconds);

// The trace's current item value at that time without relative scaling; 0 when there is none.
float TrendValueAt(const PluginState& s, int32_t seconds, int trace);

// Title texts (control 1150 + trace) for the 16 title statics; slots at or above traceCount get " -- ".
std::array<std::string, 16> ShowTraceTitles(const PluginState& s);

}  // namespace vexa

namespace vexa {

// The fields of a frequency band as the analysis reads them (edges in 0.01 Hz).
inline bool BandEnabled(const FreqBand& b) { return b.enable != 0; }
inline int32_t BandMinFreq(const FreqBand& b) { return b.low; }
inline int32_t BandMaxFreq(const FreqBand& b) { return b.high; }
inline const char* BandLabel(const FreqBand& b) { return b.label; }

}  // namespace vexa
