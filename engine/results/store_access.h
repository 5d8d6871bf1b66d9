#pragma once
// Byte access to the trend store block of the state, for the file and text writers.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vexa {

// Access to the store block, whichever of its two shapes (record vector or byte vector) the
// state carries.
template <class S> bool StoreExists(const S& st) {
  if constexpr (requires { st.records; }) return !st.records.empty();
  else return !st.bytes.empty();
}
template <class S> const uint8_t* StoreBytes(const S& st) {
  if constexpr (requires { st.records; }) return reinterpret_cast<const uint8_t*>(st.records.data());
  else return st.bytes.data();
}
template <class S> size_t StoreByteSize(const S& st) {
  if constexpr (requires { st.records; }) return st.records.size() * sizeof(st.records[0]);
  else return st.bytes.size();
}
template <class S> void StoreFree(S& st) {
  if constexpr (requires { st.records; }) {
    st.records.clear();
    st.records.shrink_to_fit();
  } else {
    st.bytes.clear();
    st.bytes.shrink_to_fit();
  }
}
// A zero-filled block of at least n bytes.
template <class S> uint8_t* StoreAllocate(S& st, size_t n) {
  StoreFree(st);
  if constexpr (requires { st.records; }) {
    using R = typename decltype(st.records)::value_type;
    st.records.resize((n + sizeof(R) - 1) / sizeof(R));
    return reinterpret_cast<uint8_t*>(st.records.data());
  } else {
    st.bytes.assign(n, 0);
    return st.bytes.data();
  }
}

// Slot k (1..31) of record i as a float, slot 0 as an int32; the caller checks the bounds.
inline float StoreSlotFloat(const uint8_t* bytes, size_t record, int slot) {
  float v;
  std::memcpy(&v, bytes + record * 128 + size_t(slot) * 4, 4);
  return v;
}
inline int32_t StoreSlotInt(const uint8_t* bytes, size_t record, int slot) {
  int32_t v;
  std::memcpy(&v, bytes + record * 128 + size_t(slot) * 4, 4);
  return v;
}

}  // namespace vexa
