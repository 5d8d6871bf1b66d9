// vexasynth: writes a synthetic EDF+ night with known truth.
//   vexasynth --out FILE.edf --hours H [--seed N] [--truth FILE.csv] [--annotations FILE.edf]
//             [--events-per-hour R]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/edf/synth.h"

namespace {

// Returns 2 so that a caller can end main with the same statement that prints the text. A null
// reason leaves out the first line, and --help takes that path, so it also exits with 2.
int Usage(const char* why) {
  if (why) std::fprintf(stderr, "vexasynth: %s\n", why);
  std::fprintf(stderr,
               "usage: vexasynth --out FILE.edf --hours H [--seed N] [--truth FILE.csv]\n"
               "                 [--annotations FILE.edf] [--events-per-hour R]\n"
               "  --out              EDF+ night: EEG C4-M1, EEG O2-M1, ECG (200 Hz), Resp Flow, Resp Thorax\n"
               "                     (25 Hz), Pleth (100 Hz), 1-s records, stages and events as annotations\n"
               "  --hours            length, 1/60 to 48 hours\n"
               "  --seed             random seed (default 1); the same seed gives the same file\n"
               "  --truth            CSV of the truth: stage, beat, breath, event, arousal and drop rows\n"
               "  --annotations      also write the annotations alone as an EDF+ annotation file\n"
               "  --events-per-hour  apneas and hypopneas per hour of sleep (default 15)\n");
  return 2;
}

// Succeeds only if strtod consumed the whole text: "1.5h" stops at the h and fails. An empty text
// leaves end at its start, where *end is already 0, so the end != text test is what rejects it. *v
// is overwritten even on failure.
bool Number(const char* text, double* v) {
  char* end = nullptr;
  *v = std::strtod(text, &end);
  return end && *end == 0 && end != text;
}

}  // namespace

int main(int argc, char** argv) {
  vexa::synth::SynthConfig config;
  std::string out, truthPath, annotationPath;
  bool haveHours = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") return Usage(nullptr);
    // Every option past --help takes a value, so this test comes before the name is looked at: an
    // unknown option in last place is reported as a missing value.
    if (i + 1 >= argc) return Usage(("missing value after " + a).c_str());
    // Steps i onto the value, and the loop's own ++i then moves to the next option. For "--out
    // a.edf --hours 8", i goes 1, 2, 3, 4.
    const char* v = argv[++i];
    double d = 0;
    if (a == "--out") {
      out = v;
    } else if (a == "--truth") {
      truthPath = v;
    } else if (a == "--annotations") {
      annotationPath = v;
    } else if (a == "--hours") {
      if (!Number(v, &d) || d < 1.0 / 60 || d > 48) return Usage("--hours must be between 1/60 and 48");
      config.hours = d;
      haveHours = true;
    } else if (a == "--seed") {
      char* end = nullptr;
      config.seed = std::strtoull(v, &end, 10);
      if (!end || *end) return Usage("--seed must be a whole number");
    } else if (a == "--events-per-hour") {
      if (!Number(v, &d) || d < 0 || d > 60) return Usage("--events-per-hour must be between 0 and 60");
      config.respEventsPerHour = d;
    } else {
      return Usage(("unknown option " + a).c_str());
    }
  }
  if (out.empty() || !haveHours) return Usage("--out and --hours are required");

  // Built once and passed to both writers, so the CSV rows describe the same night as the
  // recording.
  const vexa::synth::SynthTruth truth = vexa::synth::MakeTruth(config);
  std::string error;
  if (!vexa::synth::WriteNight(out, config, truth, &error, annotationPath)) {
    std::fprintf(stderr, "vexasynth: %s\n", error.c_str());
    return 1;
  }
  // Runs after the night is written, so a failure here exits with 1 although WriteNight has
  // already succeeded.
  if (!truthPath.empty() && !vexa::synth::WriteTruthCsv(truthPath, truth, &error)) {
    std::fprintf(stderr, "vexasynth: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s: %.0f s, %zu stage epochs, %zu beats, %zu breaths, %zu respiration events, %zu arousals, "
              "%zu pulse drops\n",
              out.c_str(), truth.seconds, truth.hypnogram.stages.size(), truth.beats.size(), truth.breaths.size(),
              truth.events.size(), truth.arousals.size(), truth.drops.size());
  return 0;
}
