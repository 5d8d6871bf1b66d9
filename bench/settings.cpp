// Reading and writing the whole settings file (about 2,400 keys) once, as the plug-in does at
// start and at destruction, and parsing alone.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include "engine/settings/settings.h"
#include "engine/settings/settings_io.h"

namespace {

// Times reading, writing and parsing the settings against a real file in a temporary folder. Each
// benchmark builds its own Folder before the timed loop, so creating the state and the first write
// stay out of the result, and the destructor deletes the folder afterwards.
struct Folder {
  Folder() {
    dir = std::filesystem::temp_directory_path() / "vexa_bench_settings";
    std::filesystem::create_directories(dir);
    state = std::make_unique<vexa::PluginState>();
    vexa::SetSettingsFolder(*state, (dir.string() + "/").c_str());
    for (auto& t : state->traces) vexa::ApplyTypeDefaults(t.cond, vexa::kTypeHr);
    // Leaves a file on disk for the read and parse benchmarks to work on.
    vexa::WriteSettings(*state);
  }
  ~Folder() {
    // With an error_code a failed removal is reported, not thrown; an exception leaving a
    // destructor would end the program.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path dir;
  std::unique_ptr<vexa::PluginState> state;
};

void BM_ReadSettings(benchmark::State& st) {
  Folder f;
  for (auto _ : st) benchmark::DoNotOptimize(vexa::ReadSettings(*f.state));
}
BENCHMARK(BM_ReadSettings)->Unit(benchmark::kMillisecond);

void BM_WriteSettings(benchmark::State& st) {
  Folder f;
  for (auto _ : st) benchmark::DoNotOptimize(vexa::WriteSettings(*f.state));
}
BENCHMARK(BM_WriteSettings)->Unit(benchmark::kMillisecond);

void BM_ParseSettingsText(benchmark::State& st) {
  Folder f;
  vexa::ProfileFile file;
  file.Load(vexa::FieldText(f.state->iniPath));
  std::string text = file.Text();
  for (auto _ : st) {
    // A new object per pass, so no pass starts with keys left by the one before.
    vexa::ProfileFile p;
    p.Parse(text);
    benchmark::DoNotOptimize(p.GetInt("EVETRACE", "EveDelay20", 0));
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ParseSettingsText)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
