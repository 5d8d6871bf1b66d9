// libFuzzer target of the event, respiration peak and pulse peak file readers (the first input
// byte picks the file kind). The rest of the input is the file, read from memory.
// Build and run (from the checkout):
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I. tests/fuzz/table_files_fuzz.cpp \
//     engine/results/table_files.cpp engine/results/file_io.cpp -o build/table_files_fuzz
//   build/table_files_fuzz -max_total_time=60 -rss_limit_mb=1024
#include <cstdint>
#include <vector>

#include "engine/results/table_files.h"

namespace {
struct Mark {
  uint16_t code = 0;
  int32_t sampleIndex = 0;
};
struct Breath {
  uint16_t valid = 0, kind = 0;
  int32_t onsetIndex = 0, topIndex = 0, onsetValue = 0, topValue = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t* file = data + 1;
  const size_t fileSize = size - 1;
  const int64_t fileBytes = int64_t(fileSize);

  int32_t capacity = -7, count = -7;
  vexa::TableRead r;
  size_t tableSize = 0;
  switch (data[0] % 3) {
    case 0: {
      std::vector<Mark> t;
      r = vexa::ReadRecordTable(file, fileSize, vexa::kEventFileMagic, vexa::kEventMarkFileBytes, 10000, 0, t, capacity,
                                count, &vexa::DecodeEventMark<Mark>);
      tableSize = t.size();
      break;
    }
    case 1: {
      std::vector<Breath> t;
      r = vexa::ReadRecordTable(file, fileSize, vexa::kRespPeakFileMagic, vexa::kBreathFileBytes, vexa::kMaxShortFileBreaths,
                                32, t, capacity, count, &vexa::DecodeBreath<Breath>);
      tableSize = t.size();
      break;
    }
    default: {
      std::vector<vexa::PulseDropRecord> t;
      r = vexa::ReadRecordTable(file, fileSize, vexa::kPulsePeakFileMagic, vexa::kPulseDropFileBytes,
                                vexa::kMaxShortFileDrops, 8, t, capacity, count,
                                &vexa::DecodePulseDrop<vexa::PulseDropRecord>);
      tableSize = t.size();
      break;
    }
  }
  if (r == vexa::TableRead::kOk) {
    if (capacity < 0 || count < 0 || count > capacity || tableSize < size_t(capacity)) __builtin_trap();
    // The capacity is backed by the file, or small enough to allocate for a short file.
    if (int64_t(capacity) * 8 > fileBytes && capacity > vexa::kMaxShortFileBreaths) __builtin_trap();
  } else if (capacity != -7 || count != -7 || tableSize != 0) {
    __builtin_trap();
  }
  return 0;
}
