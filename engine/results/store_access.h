#pragma once
// Byte access to the trend store block of the state, for the file and text writers.
#include <cstddef>
#include <cstdint>
#include "engine/model/state_groups.h"

namespace vexa {

// The store block of the state: a zero-filled byte block, empty when no store exists.
inline bool StoreExists(const TrendStoreData& st) { return !st.bytes.empty(); }
inline const uint8_t* StoreBytes(const TrendStoreData& st) { return st.bytes.data(); }
inline size_t StoreByteSize(const TrendStoreData& st) { return st.bytes.size(); }
inline void StoreFree(TrendStoreData& st) {
  st.bytes.clear();
  st.traces = 0;
}
// A zero-filled block of n bytes laid out for `traces` traces per epoch (0 = not recorded).
inline uint8_t* StoreAllocate(TrendStoreData& st, size_t n, int32_t traces = 0) {
  StoreFree(st);
  st.bytes = ZeroedBuffer<uint8_t>(n);
  st.traces = traces;
  return st.bytes.data();
}
// Record stride of the block: its own trace count, else the state's.
inline int32_t StoreStride(const TrendStoreData& st, int32_t stateTraces) {
  return st.traces > 0 ? st.traces : stateTraces;
}

// Slots of a record are read through EpochRecord (engine/model/epoch_record.h).

}  // namespace vexa
