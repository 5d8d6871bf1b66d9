// libFuzzer target of the trend result file reader.
// Build and run (from the checkout):
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I. tests/fuzz/trend_file_fuzz.cpp \
//     engine/results/trend_file.cpp engine/results/file_io.cpp -o build/trend_file_fuzz
//   build/trend_file_fuzz -max_total_time=60 -rss_limit_mb=1024
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/results/trend_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/vexa_trend_fuzz_" + std::to_string(getpid()) + ".TNDCDM";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  vexa::TrendFileImage img;
  std::vector<uint8_t> store;
  vexa::TrendFileRead r = vexa::ReadTrendFileImage(path, img, [&](size_t n) -> uint8_t* {
    // The reader promises never to ask for more than the file can back.
    if (n > size + 256) __builtin_trap();
    store.assign(n, 0);
    return store.data();
  });
  if (r.code == 0) {
    // Accepted headers satisfy what every later loop relies on.
    if (img.traceCount < 1 || img.traceCount > 16 || img.analysedEpochEnd > img.epochCapacity) __builtin_trap();
    if (r.storeComplete && store.size() < size_t(img.traceCount) * size_t(img.analysedEpochEnd) * 128) __builtin_trap();
  }
  return 0;
}
