/*
 * Gives each test a folder named after it, moves whole files between disk and byte vectors, and
 * picks those bytes apart. ReadAll supplies the vector that the field readers index by byte
 * offset, and ReadText supplies strings for the line and comma splitters. The field readers use
 * checked indexing, so a file that is too short throws std::out_of_range.
 */
#pragma once
// Helpers of the result-file and export tests: a scratch folder per test, whole-file reads and
// little-endian field reads written independently of the code under test.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include "scratch_dir.h"

namespace vexa::testing {

class ScratchDir {
 public:
  ScratchDir() {
    // Null outside a running test, so a ScratchDir must be created inside a test, not as a global.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = MakeScratchDir(std::string(info->test_suite_name()) + "_" + info->name());
  }
  ~ScratchDir() {
    std::error_code ec;
    // The error_code overload keeps a failed delete from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  std::string Base(const std::string& name) const { return File(name); }
  // Names of the entries of the folder (to find stray temporary files).
  std::vector<std::string> Entries() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(path_)) out.push_back(e.path().filename().string());
    return out;
  }

 private:
  std::filesystem::path path_;
};

// A file that cannot be opened gives the same empty vector as an empty file; Exists tells them
// apart.
inline std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

inline std::string ReadText(const std::string& path) {
  std::vector<uint8_t> b = ReadAll(path);
  return std::string(b.begin(), b.end());
}

inline void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // A failure here returns from this helper only; the calling test runs on.
  ASSERT_NE(f, nullptr);
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }

inline int32_t I32At(const std::vector<uint8_t>& b, size_t off) {
  // Widening to unsigned first keeps a top byte of 0x80 or more out of a signed shift: FE FF FF FF
  // reads as -2.
  return int32_t(uint32_t(b.at(off)) | uint32_t(b.at(off + 1)) << 8 | uint32_t(b.at(off + 2)) << 16 |
                 uint32_t(b.at(off + 3)) << 24);
}
inline uint16_t U16At(const std::vector<uint8_t>& b, size_t off) { return uint16_t(b.at(off) | b.at(off + 1) << 8); }
inline float F32At(const std::vector<uint8_t>& b, size_t off) {
  uint32_t u = uint32_t(I32At(b, off));
  float v;
  std::memcpy(&v, &u, 4);
  return v;
}
inline void PutI32At(std::vector<uint8_t>& b, size_t off, int32_t v) {
  for (int i = 0; i < 4; ++i) b.at(off + size_t(i)) = uint8_t(uint32_t(v) >> (8 * i));
}
inline std::string TextAt(const std::vector<uint8_t>& b, size_t off, size_t width) {
  std::string s;
  // Stops at the first zero byte, or after width characters when the field has no terminator.
  for (size_t i = 0; i < width && b.at(off + i) != 0; ++i) s += char(b[off + i]);
  return s;
}

// Splits a text export into lines at CR LF; the part after the last CR LF is returned as `rest`.
inline std::vector<std::string> CrLfLines(const std::string& text, std::string* rest = nullptr) {
  std::vector<std::string> lines;
  size_t pos = 0;
  // "a\r\nb" gives the line "a" and rest "b"; a lone LF stays inside its line.
  for (size_t i; (i = text.find("\r\n", pos)) != std::string::npos; pos = i + 2) lines.push_back(text.substr(pos, i - pos));
  if (rest) *rest = text.substr(pos);
  return lines;
}

inline std::vector<std::string> SplitCommas(const std::string& line) {
  std::vector<std::string> out;
  size_t pos = 0;
  for (;;) {
    size_t i = line.find(',', pos);
    // Empty fields are kept: "a,,b" gives three entries and an empty line gives one.
    out.push_back(line.substr(pos, i == std::string::npos ? std::string::npos : i - pos));
    if (i == std::string::npos) break;
    pos = i + 1;
  }
  return out;
}

}  // namespace vexa::testing
