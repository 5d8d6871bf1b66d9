// A Freq trace over real EEG: the alpha share of the power is clearly higher with eyes closed.
#include <gtest/gtest.h>

#include <vector>

#include "engine/analysis/run_control.h"
#include "engine/analysis/trend_store.h"
#include "engine/edf/edf_reader.h"
#include "tests/engine/analysis_fixture.h"
#include "tests/engine/test_data.h"

using namespace vexa;
using namespace vexa::testing;

namespace {

// Mean alpha (8-12 Hz) share of the 1-30 Hz power over the accepted epochs of the recording,
// played page by page through the run control.
double AlphaShare(const char* name) {
  edf::EdfReader edf;
  EXPECT_TRUE(edf.Open(DataPath(name))) << edf.Error();
  if (!edf.IsOpen() || edf.dataSignals().empty()) return -1;
  const int sig = edf.dataSignals()[0];
  const int rate = int(edf.signals()[sig].rate + 0.5);
  const int64_t count = edf.SampleCount(sig);
  std::vector<int16_t> raw(static_cast<size_t>(count));
  EXPECT_TRUE(edf.ReadRaw(sig, 0, count, raw.data()));

  const int pageSeconds = 30;
  const int pages = int(count / (int64_t(rate) * pageSeconds));
  auto s = MakeRecording(rate, pageSeconds, int(count / rate));
  AddChannel(*s, "EEG", 4, rate, 1, 1);
  AddTrace(*s, kTypeFreq, "EEG", 4, 10);
  s->cond.fftPoints = 512;
  s->cond.windowType = 2;
  for (auto& b : s->freqBands) SetBand(b, false, 0, 0);
  SetBand(s->freqBands[0], true, 800, 1200);
  EXPECT_TRUE(StartRun(*s).started);
  const std::vector<std::vector<int16_t>> channels{std::move(raw)};
  for (int p = 0; p < pages; ++p) PlayPage(*s, p, channels);
  EXPECT_EQ(s->analysedEpochEnd, pages * 6);

  double share = 0;
  int n = 0;
  for (int e = 0; e < s->analysedEpochEnd; ++e) {
    const EpochRecord* r = StoreRecord(*s, e, 0);
    if (r->Slot(19) <= 0) continue;
    share += r->Slot(24) / r->Slot(19);
    ++n;
  }
  EXPECT_GT(n, 30);
  return n ? share / n : -1;
}

TEST(AnalysisEeg, AlphaShareIsHigherWithEyesClosed) {
  VEXA_REQUIRE_DATA("eeg-eyes-closed-125hz.edf");
  VEXA_REQUIRE_DATA("eeg-eyes-open-125hz.edf");
  const double closed = AlphaShare("eeg-eyes-closed-125hz.edf");
  const double open = AlphaShare("eeg-eyes-open-125hz.edf");
  RecordProperty("alpha_share_closed", std::to_string(closed));
  RecordProperty("alpha_share_open", std::to_string(open));
  EXPECT_GT(closed, 0.08);  // the 1-30 Hz power of these recordings is dominated by slow activity
  EXPECT_GT(closed, 1.5 * open) << "closed " << closed << " open " << open;
}

}  // namespace
