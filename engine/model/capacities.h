#pragma once
// Fixed capacities of one plug-in window's state.
#include <cstdint>

namespace vexa {

constexpr int kMaxChannels = 64;
constexpr int kMaxTraces = 16;
constexpr int kMaxFreqBands = 8;
constexpr int kCdmTables = 4;
constexpr int kCdmBandsPerTable = 8;
constexpr int kMaxEventTypes = 52;
constexpr int kMaxEventMarks = 10000;
constexpr int kMaxRecordGaps = 65536;  // host parameters 25 to 27 (16-bit index)
constexpr int kMaxEventTraceEntries = 200;
constexpr int kTrendItems = 32;          // scale and sub-selection arrays per trace
constexpr int kInfoTexts = 24;
constexpr int kInfoTextBytes = 132;
constexpr int kPathBytes = 260;
constexpr int kMessageTextBytes = 128;

// Size of the original movable block and the value its first field carries.
constexpr int32_t kStateBlockBytes = 1715646;
constexpr int32_t kStateBlockField = 1715582;

}  // namespace vexa
