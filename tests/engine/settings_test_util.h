/*
 * TempFolder ties a scratch directory to a scope and hands out paths inside it as strings, which
 * WriteBytes and ReadBytes take to move whole files in binary mode.
 */
#pragma once
// A fresh folder per test for the settings tests, and small file helpers.
#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include "scratch_dir.h"

namespace vexa::testing {

class TempFolder {
 public:
  TempFolder() {
    // Null when no test is running; the folder name is then built from "settings_x".
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = MakeScratchDir(std::string("settings_") + (info ? info->name() : "x"));
  }
  ~TempFolder() {
    // With an error code, a failed removal is ignored rather than thrown out of the destructor,
    // which would terminate the program.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // The folder as the host names it: with a trailing separator.
  std::string Folder() const {
    return dir_.string() + std::string(1, char(std::filesystem::path::preferred_separator));
  }
  std::string File(const std::string& rel) const { return (dir_ / rel).string(); }
  void MakeDir(const std::string& rel) const { std::filesystem::create_directories(dir_ / rel); }

 private:
  std::filesystem::path dir_;
};

// ASSERT_NE needs a void function and leaves only this one, so the calling test runs on after a
// failed open.
inline void WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

inline std::string ReadBytes(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "rb");
  // A file that can't be opened reads the same as an empty one.
  if (!f) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

}  // namespace vexa::testing
