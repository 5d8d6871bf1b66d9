// vexasummary: a short summary of the results the plug-in left beside a recording.
//   vexasummary RECORDING_BASE      (the recording's path without its extension)
// Prints the epochs analysed and, per trace, the mean of its values; for RespEx traces the
// breaths found, for PulseEx traces the pulse drops found.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include "engine/analysis/trend_store.h"
#include "engine/protocol/host_protocol.h"
#include "engine/model/plugin_state.h"
#include "engine/results/result_files.h"
#include "engine/results/trend_file.h"
#include "engine/settings/settings.h"

using namespace vexa;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vexasummary RECORDING_BASE\n");
    return 2;
  }
  auto s = std::make_unique<PluginState>();
  const std::string base = argv[1];
  CopyText(s->recordingBasePath, base.c_str());
  s->recordingOpen = 1;
  const int32_t r = LoadTrendFile(*s, base + ".TNDCDM");
  if (r < 0 || !s->analysedEpochEnd) {
    std::fprintf(stderr, "vexasummary: no trend results in %s.TNDCDM (%d)\n", base.c_str(), r);
    return 1;
  }
  // The tables belong to traces bound to a channel; the file keeps which ones were.
  for (int t = 0; t < s->traceCount(); ++t)
    if (s->traces[t].cond.analysisType != kTypeOff && s->traces[t].run.slotIndex < 0) s->traces[t].run.slotIndex = 0;
  LoadRespFiles(*s);
  LoadPulsePeaks(*s);
  const int unit = s->cond.analysisUnitMs;
  std::printf("epochs analysed: %d of %d s (%d s of recording)\n", s->analysedEpochEnd, unit / 1000,
              int(int64_t(s->analysedEpochEnd) * unit / 1000));
  for (int t = 0; t < s->traceCount(); ++t) {
    const TrendTrace& tr = s->traces[t];
    const int item = tr.cond.trendItem;
    double sum = 0;
    int n = 0;
    for (int e = 0; e < s->analysedEpochEnd; ++e) {
      const EpochRecord* rec = StoreRecord(*s, e, t);
      if (!rec) break;
      int32_t code;
      std::memcpy(&code, rec, 4);
      auto v = ItemValue(*rec, item, tr.cond.itemSelect);
      if (code == 0 && v && std::isfinite(*v) && *v != 0) {
        sum += *v;
        ++n;
      }
    }
    std::printf("trace %d %-8s %-12s item %2d: mean %.2f %s over %d accepted epochs", t + 1, TypeTitle(tr.cond.analysisType),
                tr.cond.channelLabel, item, n ? sum / n : 0.0, tr.run.unit, n);
    if (tr.cond.analysisType == kTypeRespEx) std::printf(", breaths found: %d", tr.det.respEx.breathCount);
    if (tr.cond.analysisType == kTypePulseEx) std::printf(", pulse drops found: %d", tr.det.pulseEx.dropCount);
    std::printf("\n");
  }
  return 0;
}
