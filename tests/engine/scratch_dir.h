#pragma once
// Scratch folders of the tests: each one new, below the temporary folder, and of this process
// alone. Two checkouts or two ctest processes run the same case at once, so a name made of the
// case's name only is shared; the folder is made here with create_directory, which fails when the
// name exists, and another name is tried.
#include <atomic>
#include <ctime>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace vexa::testing {

inline long long ProcessId() {
#ifdef _WIN32
  return _getpid();
#else
  return ::getpid();
#endif
}

// Makes a new empty folder named after `tag`, the process and a counter; returns its path.
inline std::filesystem::path MakeScratchDir(const std::string& tag) {
  static std::atomic<unsigned> counter{0};
  std::string safe = tag;
  for (char& c : safe)
    if (c == '/' || c == '\\' || c == ':') c = '_';
  const auto base = std::filesystem::temp_directory_path();
  // <chrono> does not build with the CP932 execution character set; seconds are enough here.
  const auto clock = static_cast<unsigned long long>(std::time(nullptr));
  for (;;) {
    const std::filesystem::path p = base / ("vexa_" + safe + "_" + std::to_string(ProcessId()) + "_" +
                                            std::to_string(clock % 100000) + "_" + std::to_string(counter++));
    std::error_code ec;
    if (std::filesystem::create_directory(p, ec)) return p;
    // An existing name (a folder left by an earlier process of the same id) is skipped; any other
    // error would repeat for every name.
    if (ec) throw std::filesystem::filesystem_error("cannot make a scratch folder", p, ec);
  }
}

// A scratch folder removed with everything in it when the object goes.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& tag) : path_(MakeScratchDir(tag)) {}
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace vexa::testing
