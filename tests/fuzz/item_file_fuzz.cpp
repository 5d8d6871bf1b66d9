// libFuzzer target of the item file reader (respiration sample files).
// Build and run (from the checkout):
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I. tests/fuzz/item_file_fuzz.cpp \
//     engine/results/item_file.cpp engine/results/file_io.cpp -o build/item_file_fuzz
//   build/item_file_fuzz -max_total_time=60 -rss_limit_mb=1024
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/results/item_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/vexa_item_fuzz_" + std::to_string(getpid());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  vexa::ItemFileReader r;
  if (!r.Open(path)) return 0;
  const int32_t n = r.GetInt(vexa::kItemSampleCount, 0);
  if (n < 0 || int64_t(n) * 2 > int64_t(size)) __builtin_trap();
  for (int32_t item : {10, 11, 20, 21, 100, 110}) {
    (void)r.GetInt(item, 0);
    (void)r.GetText(item, 0);
  }
  std::vector<int16_t> buf(64);
  int32_t first = n > 3 ? n / 3 : 0;
  int32_t got = r.ReadSamples(buf.data(), first, int32_t(buf.size()));
  if (got < 0 || got > int32_t(buf.size())) __builtin_trap();
  return 0;
}
