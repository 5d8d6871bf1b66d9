/*
 * Formats printf text into strings of any length and derives the export file names from one chosen
 * name.
 */
#include "engine/export/text_out.h"

#include <cstdio>
#include <vector>

namespace vexa {

std::string Format(const char* fmt, ...) {
  char small[256];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  if (n < 0) return std::string();
  if (size_t(n) < sizeof small) return std::string(small, size_t(n));
  std::vector<char> big(size_t(n) + 1);
  // The first vsnprintf used up the argument list, so it is started again for the second pass; n
  // leaves out the closing zero, hence the extra byte.
  va_start(ap, fmt);
  std::vsnprintf(big.data(), big.size(), fmt, ap);
  va_end(ap);
  return std::string(big.data(), size_t(n));
}

std::string CsvBasePath(const std::string& chosen) {
  // Index 2 is the lowest tested: "ab.csv" gives "ab", while "a.csv" stays whole.
  for (size_t i = chosen.size(); i-- > 2;)
    if (chosen[i] == '.') return chosen.substr(0, i);
  return chosen;
}

std::string TrendCsvPath(const std::string& base) { return base + "-TREND.CSV"; }
std::string PulseReportCsvPath(const std::string& base, int trace) {
  return base + "-PLSREPORT" + std::to_string(trace + 1) + ".CSV";
}
std::string PulseEventCsvPath(const std::string& base, int trace) {
  return base + "-PLSEVENT" + std::to_string(trace + 1) + ".CSV";
}

}  // namespace vexa
