#pragma once
// Text files of the exports: code page 932 bytes, lines ending with CR LF, one zero byte after the
// last line. Written beside the target and moved over it when complete.
#include <cstdarg>
#include <string>
#include "engine/results/file_io.h"

namespace vexa {

// printf into a std::string (C formatting rules).
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

class TextFileOut {
 public:
  bool Open(const std::string& path) { return w_.Open(path); }
  void Line(const std::string& text) {
    w_.Write(text.data(), text.size());
    w_.Write("\r\n", 2);
  }
  // Writes the closing zero byte and replaces the target; false when anything failed.
  bool Finish() {
    w_.Write("", 1);
    return w_.Commit();
  }

 private:
  AtomicFileWriter w_;
};

// B of an export: the chosen name without everything from its last "." (a "." among the first
// two characters does not count).
std::string CsvBasePath(const std::string& chosen);
std::string TrendCsvPath(const std::string& base);
std::string PulseReportCsvPath(const std::string& base, int trace);  // trace 0-based
std::string PulseEventCsvPath(const std::string& base, int trace);

}  // namespace vexa
