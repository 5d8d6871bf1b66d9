// One night of the benchmark workload (bench/night_work.h), timed with the steady clock; for
// bench/run, which runs it in the native and the Win32 build, interleaved with the references.
//
//   bench_night_once WORK [--pool_out=FILE] [--night=FILE.edf] [--settings=FILE.INI]
//
// WORK: off (8 Freq + 8 Amp, band filters off), filtered (the same with 0.5-30 Hz filters on
// every trace), freq (the 8 Freq traces alone) or detector (the detector night of the EDF file of
// --night: Freq, HR, RespEx, PulseEx and HR(CDM), or the traces of the settings file of
// --settings, with the end-of-run and demodulation passes).
// Prints the seconds of the night (the pool or the recording is in memory before the clock
// starts) and a hash of the trend store, which must not change when only the speed of the engine
// does.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/night_work.h"

namespace {

int Report(const vexa::PluginState& s, bool ok, double seconds) {
  if (!ok) {
    std::fprintf(stderr, "run refused or not every epoch analysed\n");
    return 1;
  }
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : s.trendStore.bytes) h = (h ^ b) * 1099511628211ull;
  std::printf("seconds %.4f\nstore_hash %016llx\n", seconds, static_cast<unsigned long long>(h));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vexa::bench;
  std::string work, night, settings;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--pool_out=", 11) == 0) {
      if (!WritePool(argv[i] + 11)) {
        std::fprintf(stderr, "cannot write %s\n", argv[i] + 11);
        return 1;
      }
    } else if (std::strncmp(argv[i], "--night=", 8) == 0) {
      night = argv[i] + 8;
    } else if (std::strncmp(argv[i], "--settings=", 11) == 0) {
      settings = argv[i] + 11;
    } else {
      work = argv[i];
    }
  }
  if (work.empty()) return 0;
  if (work == "detector") {
    DetectorRecording rec;
    std::string error;
    if (night.empty() || !ReadDetectorRecording(night, rec, error)) {
      std::fprintf(stderr, "detector: --night=FILE.edf needed (%s)\n", error.c_str());
      return 2;
    }
    auto s = MakeDetectorNight(rec, settings);
    if (!s) {
      std::fprintf(stderr, "detector: cannot read %s\n", settings.c_str());
      return 2;
    }
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = PlayDetectorNight(*s, rec);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return Report(*s, ok, seconds);
  }
  int freq = 8, amp = 8;
  bool filters = false;
  if (work == "filtered") filters = true;
  else if (work == "freq") amp = 0;
  else if (work != "off") {
    std::fprintf(stderr, "unknown work %s\n", work.c_str());
    return 2;
  }
  Pool();
  auto s = MakeNight(freq, amp, filters);
  const auto t0 = std::chrono::steady_clock::now();
  const bool ok = PlayNight(*s, kPages);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return Report(*s, ok, seconds);
}
