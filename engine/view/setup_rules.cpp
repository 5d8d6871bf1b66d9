// Value lists and Cancel snapshot of the analysis set-up dialog, band range rules of the
// frequency band dialog.
#include "engine/view/setup_rules.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vexa {

namespace {

std::vector<ChoiceItem> Fixed(std::initializer_list<ChoiceItem> items) { return std::vector<ChoiceItem>(items); }

// First byte of a two-byte character in code page 932. The gap from 0xA1 to 0xDF holds the
// single-byte half-width katakana.
bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace

std::vector<ChoiceItem> TraceCountChoices() {
  std::vector<ChoiceItem> v;
  for (int i = 1; i <= kMaxTraces; ++i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, " %i ", i);
    v.push_back({buf, i});
  }
  return v;
}

std::vector<ChoiceItem> AnalysisTimeChoices(int32_t baseRate) {
  std::vector<ChoiceItem> v;
  if (baseRate % 64 == 0) {
    v.push_back({" 0.125sec ", 125});
    v.push_back({" 0.250sec ", 250});
  } else {
    v.push_back({" 0.05sec", 50});
    v.push_back({" 0.1sec ", 100});
    v.push_back({" 0.2sec ", 200});
  }
  for (const ChoiceItem& c : {ChoiceItem{" 0.5sec ", 500}, ChoiceItem{" 1.0sec ", 1000}, ChoiceItem{" 2.0sec ", 2000},
                              ChoiceItem{" 2.5sec ", 2500}, ChoiceItem{" 5.0sec ", 5000}, ChoiceItem{"  10sec ", 10000},
                              ChoiceItem{"  20sec ", 20000}, ChoiceItem{"  30sec ", 30000}, ChoiceItem{"  60sec ", 60000}})
    v.push_back(c);
  return v;
}

std::vector<ChoiceItem> FftPointChoices() {
  return Fixed({{"   128 ", 128}, {"   256 ", 256}, {"   512 ", 512}, {"  1024 ", 1024}, {"  2048 ", 2048},
                {"  4096 ", 4096}, {"  8192 ", 8192}, {" 16384 ", 16384}});
}

std::vector<ChoiceItem> FreqMinChoices() {
  return Fixed({{"  5Hz", 500}, {"  4Hz", 400}, {"  3Hz", 300}, {"  2Hz", 200}, {"1.5Hz", 150}, {"  1Hz", 100},
                {"0.5Hz", 50}, {"0.3Hz", 30}, {"0.1Hz", 10}});
}

std::vector<ChoiceItem> FreqMaxChoices() {
  return Fixed({{"  5Hz", 500}, {" 10Hz", 1000}, {" 20Hz", 2000}, {" 30Hz", 3000}, {" 40Hz", 4000}, {" 50Hz", 5000},
                {" 60Hz", 6000}, {" 80Hz", 8000}, {"100Hz", 10000}, {"120Hz", 12000}, {"150Hz", 15000},
                {"200Hz", 20000}});
}

std::vector<ChoiceItem> EdgePercentChoices() {
  std::vector<ChoiceItem> v;
  for (int p = 10; p <= 95; p += 5) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%2i", p);
    v.push_back({buf, p});
  }
  return v;
}

std::vector<ChoiceItem> WindowTypeChoices() {
  return Fixed({{"Rectangle", 0}, {"Hamming", 1}, {"Hanning", 2}, {"Blackman", 3}});
}

// A stored value may be missing from the current list, such as 125 ms with the list for a 200 Hz
// base rate, and then gives -1.
int ChoiceIndex(const std::vector<ChoiceItem>& items, int32_t v) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].value == v) return int(i);
  return -1;
}

// This field list has to match the one in RestoreSetupSnapshot. A condition added to just one of
// them is either lost on Cancel or reset to the snapshot's default.
SetupSnapshot TakeSetupSnapshot(const PluginState& s) {
  SetupSnapshot n;
  const GlobalConditions& c = s.cond;
  n.traceCount = c.traceCount;
  n.analysisUnitMs = c.analysisUnitMs;
  n.windowType = c.windowType;
  n.dcTrendSw = c.dcTrendSw;
  n.fftFreqStdSw = c.fftFreqStdSw;
  n.logScaleASw = c.logScaleASw;
  n.logScalePSw = c.logScalePSw;
  n.fftPoints = c.fftPoints;
  n.edgePercent = c.edgePercent;
  n.fMin = c.fMin;
  n.fMax = c.fMax;
  // The two title copies are sized by their destination, so the arrays in the snapshot and in the
  // conditions must have the same length.
  std::memcpy(n.condTitle, c.condTitle, sizeof n.condTitle);
  for (int i = 0; i < kMaxFreqBands; ++i) n.bands[i] = s.freqBands[i];
  return n;
}

void RestoreSetupSnapshot(PluginState& s, const SetupSnapshot& n) {
  GlobalConditions& c = s.cond;
  c.traceCount = n.traceCount;
  c.analysisUnitMs = n.analysisUnitMs;
  c.windowType = n.windowType;
  c.dcTrendSw = n.dcTrendSw;
  c.fftFreqStdSw = n.fftFreqStdSw;
  c.logScaleASw = n.logScaleASw;
  c.logScalePSw = n.logScalePSw;
  c.fftPoints = n.fftPoints;
  c.edgePercent = n.edgePercent;
  c.fMin = std::min(n.fMin, n.fMax);
  c.fMax = std::max(n.fMin, n.fMax);
  std::memcpy(c.condTitle, n.condTitle, sizeof c.condTitle);
  for (int i = 0; i < kMaxFreqBands; ++i) s.freqBands[i] = n.bands[i];
}

void StoreConditionTitle(PluginState& s, const std::string& text) {
  constexpr size_t kMax = 60;
  size_t n = 0;
  while (n < text.size() && n < kMax) {
    const size_t step = IsLeadByte(static_cast<unsigned char>(text[n])) ? 2 : 1;
    // After 59 single bytes a double-byte character would end at 61, so the loop stops and 59
    // bytes are stored. A lone lead byte at the end of the text is dropped too.
    if (n + step > kMax || n + step > text.size()) break;
    n += step;
  }
  // Clearing the whole field first removes the tail of a longer previous title and leaves a
  // terminator behind the new one.
  std::memset(s.cond.condTitle, 0, sizeof s.cond.condTitle);
  std::memcpy(s.cond.condTitle, text.data(), n);
}

std::string EffectiveBandText(const PluginState& s, int32_t low, int32_t high) {
  // A zero base rate or FFT length would leave no usable bin width for the divisions below.
  if (!s.recordingOpen || s.baseRate <= 0 || s.cond.fftPoints <= 0) return " -- ";
  const double bin = double(s.baseRate) / s.cond.fftPoints;  // Hz per FFT bin
  // The edges are in 0.01 Hz, hence the factor 100. At 200 Hz with 512 points a bin is 0.390625
  // Hz, so low 50 lies 1.28 bins up and becomes 0.39, and high 400 lies 10.24 bins up and becomes
  // 3.91.
  const double lo = bin * std::trunc(low / (100.0 * bin));
  const double hi = bin * std::trunc(high / (100.0 * bin));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%2.2f～%2.2f", lo, hi);
  return buf;
}

void LimitMovedBand(int32_t baseRate, int32_t& low, int32_t& high) {
  if (baseRate > 0) {
    // Widened to 64 bits before multiplying; a base rate of 200 gives 6666, which is 66.66 Hz.
    const int32_t limit = int32_t(int64_t(baseRate) * 100 / 3);
    low = std::min(low, limit);
    high = std::min(high, limit);
  }
  // This comes after the limiting, which can itself make the ends equal: 7000 and 8000 both become
  // 6666, and high then 6716.
  if (low == high) high = low + 50;
  if (low > high) std::swap(low, high);
}

// Applies no base rate limit, and leaves a band that LimitMovedBand has already ordered unchanged.
void OrderBand(int32_t& low, int32_t& high) {
  if (low == high) high = low + 50;
  if (low > high) std::swap(low, high);
}

}  // namespace vexa
