#pragma once
// Where the shared recordings are; tests that need them skip when the folder is absent.
#include <cstdio>
#include <string>

namespace vexa::testing {

inline std::string DataPath(const char* name) { return std::string(VEXA_DATA_DIR) + "/" + name; }
inline std::string SourcePath(const char* rel) { return std::string(VEXA_SOURCE_DIR) + "/" + rel; }

inline bool DataPresent(const char* name) {
  FILE* f = std::fopen(DataPath(name).c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

}  // namespace vexa::testing

#define VEXA_REQUIRE_DATA(name)                                                      \
  do {                                                                               \
    if (!::vexa::testing::DataPresent(name)) GTEST_SKIP() << "recording absent: " << name; \
  } while (0)
