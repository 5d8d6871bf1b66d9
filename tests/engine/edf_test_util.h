#pragma once
// Small EDF+ files built in memory for the reader tests, and a temporary-file helper.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/edf/edf_writer.h"
#include "scratch_dir.h"

namespace vexa::testing {

// Two data signals (10 and 4 samples per 1-s record, different scalings), three records, three
// annotations. Sample k of signal s in record r is (s + 1) * 1000 + r * 100 + k, negated for signal 1.
inline edf::WriteHeader SmallHeader(bool discontinuous = false) {
  edf::WriteHeader h;
  h.discontinuous = discontinuous;
  h.patient = "P-1 F 01-JAN-1970 Test";
  h.year = 2021, h.month = 3, h.day = 4, h.hour = 22, h.minute = 15, h.second = 7;
  edf::WriteSignal a;
  a.label = "EEG C4-M1", a.unit = "uV", a.transducer = "AgAgCl electrode", a.prefilter = "HP:0.3Hz LP:35Hz";
  a.physMin = -500, a.physMax = 500, a.digMin = -2048, a.digMax = 2047, a.samplesPerRecord = 10;
  edf::WriteSignal b;
  b.label = "Resp Thor", b.unit = "mV", b.physMin = -10, b.physMax = 10, b.digMin = -32768, b.digMax = 32767;
  b.samplesPerRecord = 4;
  h.signals = {a, b};
  return h;
}

inline std::vector<edf::Annotation> SmallAnnotations() {
  std::vector<edf::Annotation> v(3);
  v[0].onset = 0.5, v[0].text = "Lights off";
  v[1].onset = 1.25, v[1].duration = 12.5, v[1].hasDuration = true, v[1].text = "Obstructive Apnea";
  v[2].onset = 2, v[2].duration = 30, v[2].hasDuration = true, v[2].text = "Sleep stage 2";
  return v;
}

inline int16_t SmallSample(int s, int r, int k) { return int16_t((s ? -1 : 1) * ((s + 1) * 1000 + r * 100 + k)); }

// Writes the small file; `starts` gives record start times for EDF+D (empty for EDF+C).
inline std::vector<uint8_t> SmallEdf(const std::vector<double>& starts = {}) {
  edf::EdfWriter w;
  const edf::WriteHeader h = SmallHeader(!starts.empty());
  if (!w.Open("", h, SmallAnnotations(), 3)) return {};
  for (int r = 0; r < 3; ++r) {
    std::vector<int16_t> s0(10), s1(4);
    for (int k = 0; k < 10; ++k) s0[size_t(k)] = SmallSample(0, r, k);
    for (int k = 0; k < 4; ++k) s1[size_t(k)] = SmallSample(1, r, k);
    const int16_t* p[] = {s0.data(), s1.data()};
    if (!w.WriteRecord(p, starts.empty() ? -1 : starts[size_t(r)])) return {};
  }
  if (!w.Close()) return {};
  return w.bytes();
}

// A file in a scratch folder of its own, removed with the folder when the object goes.
class TempFile {
 public:
  explicit TempFile(const std::string& name) : dir_("file"), path_((dir_.path() / name).string()) {}
  const std::string& path() const { return path_; }
  bool Write(const std::vector<uint8_t>& bytes) const {
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
  }

 private:
  ScratchFolder dir_;
  std::string path_;
};

}  // namespace vexa::testing
