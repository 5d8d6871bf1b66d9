// Seed corpus of the fuzz targets, made with the project's own writers: make_seeds DIR writes
// DIR/<target>/seed-N for every target. Small valid files, so that the fuzzers start from inputs
// every reader accepts and mutate them into the damaged ones.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/analysis/resp.h"
#include "engine/analysis/trend_store.h"
#include "engine/edf/edf_writer.h"
#include "engine/model/plugin_state.h"
#include "engine/results/item_file.h"
#include "engine/results/record_codecs.h"
#include "engine/results/store_access.h"
#include "engine/results/table_files.h"
#include "engine/results/trend_file.h"
#include "engine/settings/settings.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Slurp(const std::string& path) {
  std::vector<uint8_t> out;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
  }
  return out;
}

void Put(const fs::path& dir, int n, const std::vector<uint8_t>& bytes) {
  fs::create_directories(dir);
  std::FILE* f = std::fopen((dir / ("seed-" + std::to_string(n))).string().c_str(), "wb");
  if (!f) return;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIR\n");
    return 2;
  }
  const fs::path out = argv[1];
  const std::string tmp = (fs::temp_directory_path() / ("vexa_seed_" + std::to_string(::getpid()))).string();

  // Trend result file: two traces, 20 epochs, with and without the demodulation block.
  {
    auto s = std::make_unique<vexa::PluginState>();
    s->recordingOpen = 1;
    s->resultsModified = 1;
    s->cond.traceCount = 2;
    s->epochCapacity = 20;
    s->analysedEpochEnd = 12;
    vexa::StoreAllocate(s->trendStore, size_t(2) * 20 * 128, 2);
    for (size_t i = 0; i < s->trendStore.bytes.size(); i += 7) s->trendStore.bytes[i] = uint8_t(i);
    s->traces[1].cond.analysisType = 3;
    s->traces[1].run.slotIndex = 1;
    vexa::SaveTrendFile(*s, tmp);
    std::vector<uint8_t> b = Slurp(tmp);
    Put(out / "trend_file_fuzz", 0, b);
    if (b.size() > 512) {
      b[24] = b[25] = 0;
      b.erase(b.begin() + 512 + 16384 + 1024, b.begin() + 512 + 16384 + 1024 + 4096);
      Put(out / "trend_file_fuzz", 1, b);
    }
  }
  // Event, respiration peak and pulse peak files: a selector byte, then the file.
  {
    std::vector<vexa::EventMark> marks(10);
    for (int i = 0; i < 10; ++i) {
      marks[size_t(i)].code = uint16_t(0x1100 + i);
      marks[size_t(i)].sampleIndex = i * 100;
    }
    vexa::WriteEventFile(tmp, marks, 10, 3);
    std::vector<uint8_t> b = Slurp(tmp);
    b.insert(b.begin(), 0);
    Put(out / "table_files_fuzz", 0, b);
    std::vector<vexa::BreathRecord> breaths(8);
    for (int i = 0; i < 8; ++i) breaths[size_t(i)].topIndex = i * 40;
    vexa::WriteRespPeakFile(tmp, breaths, 8, 5);
    b = Slurp(tmp);
    b.insert(b.begin(), 1);
    Put(out / "table_files_fuzz", 1, b);
    std::vector<vexa::PulseDropRecord> drops(4);
    vexa::WritePulsePeakFile(tmp, drops, 4, 2);
    b = Slurp(tmp);
    b.insert(b.begin(), 2);
    Put(out / "table_files_fuzz", 2, b);
  }
  // Respiration sample file: the items the plug-in writes and 64 samples.
  {
    vexa::ItemFileWriter w;
    w.Create(tmp);
    for (int e = 0; e < 6; ++e) w.SetInt(10, e, 2020 + e);
    for (int32_t item : {100, 101, 110, 116, 117, 118}) w.SetInt(item, 0, item);
    w.SetText(20, 0, "Thorax");
    w.SetText(21, 0, "uV");
    std::vector<int16_t> samples(64);
    for (int i = 0; i < 64; ++i) samples[size_t(i)] = int16_t(i * 300 - 9000);
    if (w.BeginSamples()) {
      w.WriteSamples(samples.data(), 64);
      w.EndSamples();
    }
    w.Close();
    Put(out / "item_file_fuzz", 0, Slurp(tmp));
  }
  // Settings: what the plug-in writes with its defaults, and a small hand-written file.
  {
    auto s = std::make_unique<vexa::PluginState>();
    vexa::ProfileFile f;
    vexa::WriteSettings(*s, f);
    Put(out / "profile_fuzz", 0, Text(f.Text()));
    Put(out / "profile_fuzz", 1,
        Text("[BIOINFO]\r\nAnalyCh=4\r\nAnalyTime=5000\r\n[ANALYCH1]\r\nAnalyType=3\r\nLabel=\" ECG \"\r\n"
             "[FREQBAND1]\r\nMinFreq=800\r\nMaxFreq=1300\r\n"));
  }
  // EDF+C with two signals and an annotation, 3 records.
  {
    vexa::edf::WriteHeader h;
    h.recordDuration = 1;
    vexa::edf::WriteSignal a;
    a.label = "ECG";
    a.unit = "mV";
    a.samplesPerRecord = 8;
    vexa::edf::WriteSignal b = a;
    b.label = "Thorax";
    b.samplesPerRecord = 4;
    h.signals = {a, b};
    std::vector<vexa::edf::Annotation> notes(1);
    notes[0].onset = 1;
    notes[0].duration = 30;
    notes[0].text = "Sleep stage W";
    vexa::edf::EdfWriter w;
    if (w.Open("", h, notes, 3)) {
      std::vector<int16_t> x(8, 100), y(4, -100);
      const int16_t* rec[2] = {x.data(), y.data()};
      for (int r = 0; r < 3; ++r) w.WriteRecord(rec);
      w.Close();
      Put(out / "edf_fuzz", 0, w.bytes());
    }
  }
  // Host messages: open, start, pages, stop; and settings read again between runs.
  {
    Put(out / "host_messages_fuzz", 0, {3, 1, 7, 2, 3, 4, 0, 4, 0, 4, 0, 5, 8, 9, 1});
    Put(out / "host_messages_fuzz", 1, {15, 2, 3, 3, 4, 4, 4, 5, 7, 15, 1, 4, 4, 3, 4, 4, 6, 10, 7, 7, 0});
  }
  std::remove(tmp.c_str());
  return 0;
}
