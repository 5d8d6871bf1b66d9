// libFuzzer target for the EDF/EDF+ reader and the hypnogram builder.
// Build: clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I. tests/fuzz/edf_fuzz.cpp engine/edf/edf_reader.cpp engine/edf/hypnogram.cpp -o edf_fuzz
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/edf/edf_reader.h"
#include "engine/edf/hypnogram.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vexa::edf::EdfReader reader;
  if (!reader.Open(vexa::edf::MemorySource(std::vector<uint8_t>(data, data + size)))) {
    if (reader.Error().empty()) __builtin_trap();  // every refusal says why
    return 0;
  }
  // An opened file must deliver every sample it announces.
  std::vector<int16_t> buf;
  for (int s : reader.dataSignals()) {
    const int64_t n = reader.SampleCount(s);
    buf.resize(static_cast<size_t>(n));
    if (!reader.ReadRaw(s, 0, n, buf.data())) __builtin_trap();
    double phys[4];
    if (n >= 4 && !reader.ReadPhysical(s, n - 4, 4, phys)) __builtin_trap();
  }
  if (reader.RecordStarts().size() != static_cast<size_t>(reader.header().recordCount)) __builtin_trap();
  vexa::edf::BuildHypnogram(reader.annotations());
  vexa::edf::ExtractRespEvents(reader.annotations());
  vexa::edf::ExtractArousals(reader.annotations());
  return 0;
}
