// Synthetic nights: the file reads back with its truth, and the signals show what the truth says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <sstream>

#include "engine/edf/edf_reader.h"
#include "engine/edf/hypnogram.h"
#include "engine/edf/synth.h"
#include "tests/engine/edf_compare.h"
#include "tests/engine/edf_test_util.h"

namespace vexa::synth {
namespace {

using edf::SleepStage;
constexpr double kPi = 3.14159265358979323846;

// The values are signal indexes in the generated file, so their order must match the label table
// in FileLayout.
enum Channel { kC4 = 0, kO2, kEcg, kFlow, kThorax, kPleth };

// One hour night, generated and opened once for the whole suite.
class SynthNight : public ::testing::Test {
 protected:
  // The night is built in dependency order: configuration, truth, file bytes, then the reader on
  // those bytes. The tests share these objects, so a test that needs other settings has to work on
  // its own copy.
  static void SetUpTestSuite() {
    config_ = new SynthConfig;
    config_->hours = 1;
    config_->seed = 7;
    truth_ = new SynthTruth(MakeTruth(*config_));
    std::string error;
    bytes_ = new std::vector<uint8_t>(NightBytes(*config_, *truth_, &error));
    reader_ = new edf::EdfReader;
    ASSERT_TRUE(reader_->Open(edf::MemorySource(*bytes_))) << error << reader_->Error();
  }
  static void TearDownTestSuite() {
    // Deletion runs in reverse order of creation, so the reader goes before the bytes it was
    // opened on.
    delete reader_;
    delete bytes_;
    delete truth_;
    delete config_;
  }
  // Turns a time span in seconds into sample indexes at the channel's own rate and cuts it to the
  // recording. For the flow at 25 Hz, 10 to 12 s reads samples 250 to 299. Near the ends the
  // result is shorter than asked for, and it is empty if nothing is left.
  static std::vector<double> Physical(int channel, double from, double to) {
    const double rate = reader_->signals()[size_t(channel)].rate;
    const int64_t a = std::max<int64_t>(0, int64_t(std::llround(from * rate)));
    const int64_t b = std::min<int64_t>(reader_->SampleCount(channel), int64_t(std::llround(to * rate)));
    std::vector<double> v(size_t(std::max<int64_t>(0, b - a)));
    EXPECT_TRUE(reader_->ReadPhysical(channel, a, int64_t(v.size()), v.data())) << reader_->Error();
    return v;
  }
  static SynthConfig* config_;
  static SynthTruth* truth_;
  static std::vector<uint8_t>* bytes_;
  static edf::EdfReader* reader_;
};
SynthConfig* SynthNight::config_;
SynthTruth* SynthNight::truth_;
std::vector<uint8_t>* SynthNight::bytes_;
edf::EdfReader* SynthNight::reader_;

TEST_F(SynthNight, FileLayout) {
  const edf::EdfReader& r = *reader_;
  EXPECT_EQ(r.header().kind, edf::FileKind::EdfPlusC);
  // One hour in records of 1 s gives 3600 records.
  EXPECT_EQ(r.header().recordCount, 3600);
  EXPECT_DOUBLE_EQ(r.header().recordDuration, 1.0);
  ASSERT_EQ(r.dataSignals().size(), 6u);
  const struct {
    const char* label;
    double rate;
  } want[] = {{"EEG C4-M1", 200}, {"EEG O2-M1", 200}, {"ECG", 200}, {"Resp Flow", 25}, {"Resp Thorax", 25}, {"Pleth", 100}};
  for (int s = 0; s < 6; ++s) {
    EXPECT_EQ(r.signals()[size_t(s)].label, want[s].label);
    EXPECT_DOUBLE_EQ(r.signals()[size_t(s)].rate, want[s].rate);
  }
}

TEST_F(SynthNight, AnnotationsCarryTheTruth) {
  const auto& ann = reader_->annotations();
  const edf::Hypnogram h = edf::BuildHypnogram(ann);
  EXPECT_EQ(h.epochSeconds, 30);
  EXPECT_EQ(h.stages, truth_->hypnogram.stages);
  const auto events = edf::ExtractRespEvents(ann);
  ASSERT_EQ(events.size(), truth_->events.size());
  // Without at least one event the loop below would pass without comparing anything.
  ASSERT_FALSE(events.empty());
  for (size_t k = 0; k < events.size(); ++k) {
    EXPECT_EQ(events[k].type, truth_->events[k].type);
    // Onsets and durations pass through the decimal text of the EDF+ annotations, so they are
    // compared with a tolerance, while types and stages must match exactly.
    EXPECT_NEAR(events[k].onset, truth_->events[k].onset, 1e-6);
    EXPECT_NEAR(events[k].duration, truth_->events[k].duration, 1e-6);
  }
  const auto arousals = edf::ExtractArousals(ann);
  ASSERT_EQ(arousals.size(), truth_->arousals.size());
  for (size_t k = 0; k < arousals.size(); ++k) {
    EXPECT_EQ(arousals[k].type, truth_->arousals[k].type);
    EXPECT_NEAR(arousals[k].onset, truth_->arousals[k].onset, 1e-6);
  }
}

TEST_F(SynthNight, SameSeedSameBytesOtherSeedOtherNight) {
  // A copy, because the seed is changed below and the shared configuration must stay as it was for
  // the other tests.
  SynthConfig c = *config_;
  std::string error;
  EXPECT_TRUE(NightBytes(c, MakeTruth(c), &error) == *bytes_);
  c.seed = 8;
  const SynthTruth other = MakeTruth(c);
  EXPECT_NE(other.beats, truth_->beats);
  EXPECT_NE(other.hypnogram.stages, truth_->hypnogram.stages);
}

#ifdef VEXA_HAVE_EDFLIB
TEST_F(SynthNight, EdflibReadsTheFile) {
  // The comparison takes a path, so the bytes held in memory are first written to a temporary
  // file.
  vexa::testing::TempFile f("night.edf");
  ASSERT_TRUE(f.Write(*bytes_));
  vexa::testing::ExpectSameAsEdflib(f.path());
}
#endif

// The R peak of each beat is the ECG maximum around the beat time.
TEST_F(SynthNight, EcgPeaksAtTheBeats) {
  const std::vector<double> ecg = Physical(kEcg, 0, truth_->seconds);
  const double rate = 200;
  size_t checked = 0, hits = 0;
  for (double b : truth_->beats) {
    const int64_t c = std::llround(b * rate);
    // Beats whose window of 40 samples (0.2 s) on either side would leave the recording are
    // skipped, which also keeps the iterators in range.
    if (c < 40 || c + 40 >= int64_t(ecg.size())) continue;
    const auto first = ecg.begin() + (c - 40), last = ecg.begin() + (c + 40);
    const int64_t peak = (c - 40) + (std::max_element(first, last) - first);
    ++checked;
    // One sample, 5 ms at 200 Hz, is allowed for rounding the beat time to the sample grid.
    if (std::llabs(peak - c) <= 1) ++hits;
  }
  // Guards against a pass with few beats: 3000 in an hour is a mean rate of 50 per minute.
  ASSERT_GT(checked, 3000u);
  EXPECT_EQ(hits, checked);
  for (size_t k = 1; k < truth_->beats.size(); ++k) {
    const double rr = truth_->beats[k] - truth_->beats[k - 1];
    // The lower limit also supports the peak search above: beats at least 0.4 s apart are 80
    // samples apart, so a window of 40 does not reach the neighbouring peak.
    ASSERT_GE(rr, 0.4);
    ASSERT_LE(rr, 1.6);
  }
}

// The RR series carries its LF (0.1 Hz) and HF (0.25 Hz) modulation.
TEST_F(SynthNight, RrSeriesHasLfAndHfPower) {
  const auto& b = truth_->beats;
  // RR resampled at 4 Hz by linear interpolation between beats, mean removed.
  std::vector<double> rr;
  size_t k = 1;
  // Starts at the second beat, where the first interval is complete. The inner loop keeps b[k] <=
  // t < b[k + 1], and stopping before the last beat keeps k + 1 valid.
  for (double t = b[1]; t < b.back(); t += 0.25) {
    while (k + 1 < b.size() && b[k + 1] <= t) ++k;
    const double r0 = b[k] - b[k - 1], r1 = b[k + 1] - b[k];
    // Each interval is placed at the beat that ends it. With beats at 9.1, 10 and 11 s, the value
    // at t = 10.25 is 0.9 + 0.1 * 0.25 = 0.925 s.
    rr.push_back(r0 + (r1 - r0) * (t - b[k]) / (b[k + 1] - b[k]));
  }
  double mean = 0;
  for (double v : rr) mean += v;
  mean /= double(rr.size());
  // Power at a single frequency from one Fourier sum; the factor 0.25 is the sample spacing in
  // seconds. The mean is subtracted because its leakage could hide the small modulation.
  auto power = [&](double f) {
    std::complex<double> s = 0;
    for (size_t n = 0; n < rr.size(); ++n) s += (rr[n] - mean) * std::polar(1.0, -2 * kPi * f * double(n) * 0.25);
    return std::norm(s) / double(rr.size());
  };
  // 0.175 Hz lies midway between the two modulation peaks and 0.4 Hz above both; they serve as the
  // background the peaks must exceed.
  const double lf = power(0.1), hf = power(0.25), between = power(0.175), above = power(0.4);
  EXPECT_GT(lf, 20 * between);
  EXPECT_GT(hf, 20 * between);
  EXPECT_GT(hf, 20 * above);
}

TEST_F(SynthNight, BreathsMatchTheFlowAndTheEvents) {
  const auto& br = truth_->breaths;
  ASSERT_GT(br.size(), 600u);
  const std::vector<double> flow = Physical(kFlow, 0, truth_->seconds);
  // Nearest flow sample at 25 Hz. The index is held at the last sample because the final breath
  // may end at or past the end of the recording.
  auto at = [&](double t) { return flow[size_t(std::min<int64_t>(int64_t(flow.size()) - 1, std::llround(t * 25)))]; };
  size_t strong = 0;
  for (size_t k = 0; k < br.size(); ++k) {
    const Breath& b = br[k];
    ASSERT_LT(b.onset, b.inspirationEnd);
    ASSERT_LT(b.inspirationEnd, b.expirationEnd);
    if (k + 1 < br.size()) {
      // Breaths may touch but not overlap; the small allowance covers floating-point rounding.
      ASSERT_LE(b.expirationEnd, br[k + 1].onset + 1e-9);
    }
    // Weak breaths are left out of the waveform checks. The count after the loop makes sure that
    // more than half of the breaths were really checked.
    if (b.flowAmplitude < 0.2) continue;
    ++strong;
    // Inspiration is positive flow and expiration negative, each sampled at the middle of its
    // phase.
    EXPECT_GT(at(0.5 * (b.onset + b.inspirationEnd)), 0.5 * b.flowAmplitude) << b.onset;
    EXPECT_LT(at(0.5 * (b.inspirationEnd + b.expirationEnd)), 0.0) << b.onset;
  }
  EXPECT_GT(strong, br.size() / 2);
  for (const RespEvent& e : truth_->events) {
    const double end = e.onset + e.duration;
    for (const Breath& b : br) {
      const double mid = 0.5 * (b.onset + b.expirationEnd);
      // A breath belongs to the event by its midpoint, and 2 s at either end are ignored, so
      // breaths at the transitions do not count.
      if (mid < e.onset + 2 || mid > end - 2) continue;
      if (e.type == edf::RespEventType::CentralApnea) {
        ADD_FAILURE() << "breath at " << b.onset << " inside a central apnea at " << e.onset;
      } else if (e.type == edf::RespEventType::ObstructiveApnea) {
        EXPECT_LT(b.flowAmplitude, 0.05);
        EXPECT_GT(b.effortAmplitude, 0.2) << "effort continues in an obstructive apnea";
      }
    }
    // The flow is nearly flat in apneas, reduced in hypopneas, against the minute before.
    auto rms = [&](double a, double z) {
      const std::vector<double> v = Physical(kFlow, a, z);
      double s = 0;
      for (double x : v) s += x * x;
      return std::sqrt(s / double(v.size()));
    };
    // The first window needs an event longer than 4 s to hold samples. The reference minute is cut
    // at the start of the recording: an event at 40 s is compared with 0 to 40 s.
    const double ratio = rms(e.onset + 2, end - 2) / rms(e.onset - 60, e.onset);
    // Bits 8 to 11 of the type code select the group, so the low byte does not matter: 0x203 &
    // 0xF00 is 0x200, which takes the stricter apnea limit.
    if ((int(e.type) & 0xF00) == 0x200) {
      EXPECT_LT(ratio, 0.15) << e.onset;
    } else {
      EXPECT_LT(ratio, 0.6) << e.onset;
    }
  }
}

// Pulse amplitude (peak to trough per beat) is lower at each drop's minimum by about its depth.
TEST_F(SynthNight, PulseAmplitudeFallsInTheDrops) {
  ASSERT_FALSE(truth_->drops.empty());
  // The window is 1.6 s long, equal to the longest interval allowed between beats, so it spans a
  // full pulse cycle even at the slowest rate.
  auto amplitude = [&](double t) {
    const std::vector<double> v = Physical(kPleth, t - 0.8, t + 0.8);
    return *std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end());
  };
  for (const PulseDrop& d : truth_->drops) {
    // The reference points lie 3 s outside the drop, so their windows of 0.8 s either way do not
    // touch it.
    const double before = amplitude(d.start - 3), low = amplitude(d.minimum), after = amplitude(d.end + 3);
    // A depth of 0.3 predicts a ratio of 0.7, and values from 0.58 to 0.82 pass.
    EXPECT_NEAR(low / before, 1 - d.depth, 0.12) << d.minimum;
    EXPECT_GT(after / before, 0.85) << d.end;
  }
  // Every drop follows an arousal.
  for (const PulseDrop& d : truth_->drops) {
    bool found = false;
    // The drop must start strictly after an arousal and less than 2 s later; one match among the
    // arousals is enough.
    for (const Arousal& a : truth_->arousals) found |= d.start > a.onset && d.start - a.onset < 2;
    EXPECT_TRUE(found) << d.start;
  }
}

// Band power per stage: alpha in wake (occipital), delta in deep sleep, theta above alpha in N1.
TEST_F(SynthNight, EegBandsFollowTheHypnogram) {
  std::map<SleepStage, std::vector<size_t>> epochs;
  const auto& st = truth_->hypnogram.stages;
  for (size_t j = 0; j < st.size(); ++j) epochs[st[j]].push_back(j);
  // Share of the power from 0.5 to 30 Hz that falls in the band, summed over at most four epochs
  // of the stage. The upper edge is excluded, so the bands 4 to 8 and 8 to 12.5 do not both count
  // the 8 Hz bin.
  auto bandShare = [&](int channel, SleepStage s, double lo, double hi) {
    double band = 0, total = 0;
    size_t used = 0;
    for (size_t j : epochs[s]) {
      if (used++ == 4) break;
      // The middle 20 s, away from the stage change at the epoch edges.
      const std::vector<double> v = Physical(channel, double(j) * 30 + 5, double(j) * 30 + 25);
      // Steps of 0.5 Hz fit a whole number of cycles into the 20 s window (10 at 0.5 Hz), so a
      // constant offset adds nothing to the sums.
      for (double f = 0.5; f <= 30; f += 0.5) {
        std::complex<double> acc = 0;
        for (size_t n = 0; n < v.size(); ++n) acc += v[n] * std::polar(1.0, -2 * kPi * f * double(n) / 200);
        const double p = std::norm(acc);
        total += p;
        if (f >= lo && f < hi) band += p;
      }
    }
    return total > 0 ? band / total : 0;
  };
  // A stage without epochs would give a share of 0, and a comparison such as alpha in wake against
  // alpha in deep sleep would then pass without data.
  for (SleepStage s : {SleepStage::Wake, SleepStage::N1, SleepStage::N2, SleepStage::N3})
    ASSERT_FALSE(epochs[s].empty()) << int(s);
  const double alphaWake = bandShare(kO2, SleepStage::Wake, 8, 12.5), alphaDeep = bandShare(kO2, SleepStage::N3, 8, 12.5);
  const double deltaWake = bandShare(kC4, SleepStage::Wake, 0.5, 3), deltaDeep = bandShare(kC4, SleepStage::N3, 0.5, 3);
  EXPECT_GT(alphaWake, 0.4);
  EXPECT_GT(alphaWake, 5 * alphaDeep);
  EXPECT_GT(deltaDeep, 0.6);
  EXPECT_GT(deltaDeep, 3 * deltaWake);
  EXPECT_GT(bandShare(kC4, SleepStage::N1, 4, 8), 2 * bandShare(kC4, SleepStage::N1, 8, 12.5));
}

TEST_F(SynthNight, TruthCsvRows) {
  std::istringstream in(TruthCsv(*truth_));
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "kind,a,b,c,d,e");
  std::map<std::string, size_t> rows;
  std::string firstBeat, firstStage;
  while (std::getline(in, line)) {
    // The text before the first comma names the row kind. A kind that never occurs counts as 0
    // when it is looked up below.
    const std::string kind = line.substr(0, line.find(','));
    if (kind == "beat" && firstBeat.empty()) firstBeat = line;
    if (kind == "stage" && firstStage.empty()) firstStage = line;
    ++rows[kind];
  }
  EXPECT_EQ(rows["stage"], truth_->hypnogram.stages.size());
  EXPECT_EQ(rows["beat"], truth_->beats.size());
  EXPECT_EQ(rows["breath"], truth_->breaths.size());
  EXPECT_EQ(rows["event"], truth_->events.size());
  EXPECT_EQ(rows["arousal"], truth_->arousals.size());
  EXPECT_EQ(rows["drop"], truth_->drops.size());
  EXPECT_EQ(firstStage, "stage,0,30,1,Sleep stage W");
  // substr(5) skips "beat," and stod stops at the first character that is not part of the number.
  // The tolerance covers the decimals lost in the text.
  EXPECT_NEAR(std::stod(firstBeat.substr(5)), truth_->beats[0], 1e-4);
}

// A full night: plausible architecture and event rate (truth only, no signals rendered).
TEST(Synth, EightHourNightArchitecture) {
  SynthConfig c;
  c.hours = 8;
  c.seed = 3;
  const SynthTruth t = MakeTruth(c);
  const auto& st = t.hypnogram.stages;
  // 8 h of 30 s epochs: 28800 / 30 = 960.
  ASSERT_EQ(st.size(), 960u);
  EXPECT_EQ(st.front(), SleepStage::Wake);
  EXPECT_EQ(st.back(), SleepStage::Wake);
  auto count = [&](SleepStage s, size_t from, size_t to) {
    return size_t(std::count(st.begin() + long(from), st.begin() + long(to), s));
  };
  const size_t half = st.size() / 2;
  // N3 and N4 are added together, so the check holds whichever of the two deep stages the
  // generator uses.
  const size_t deepFirst = count(SleepStage::N3, 0, half) + count(SleepStage::N4, 0, half);
  const size_t deepSecond = count(SleepStage::N3, half, st.size()) + count(SleepStage::N4, half, st.size());
  EXPECT_GT(deepFirst, 2 * deepSecond) << "deep sleep is in the first half of the night";
  EXPECT_GT(count(SleepStage::Rem, half, st.size()), count(SleepStage::Rem, 0, half));
  size_t sleep = 0;
  for (SleepStage s : st) sleep += s != SleepStage::Wake && s != SleepStage::Movement;
  EXPECT_GT(sleep, st.size() * 3 / 4);
  // The event rate is taken per hour of sleep, not of recording: 720 sleep epochs, for example,
  // are 6 h.
  const double sleepHours = double(sleep) * 30 / 3600;
  const double index = double(t.events.size()) / sleepHours;
  EXPECT_GT(index, 0.6 * c.respEventsPerHour);
  EXPECT_LT(index, 1.2 * c.respEventsPerHour);
  for (const RespEvent& e : t.events) {
    // Dividing by 30 and cutting the fraction gives the epoch that holds the onset: 95 s falls in
    // epoch 3, from 90 to 120 s.
    const SleepStage s = st[size_t(e.onset / 30)];
    EXPECT_TRUE(s != SleepStage::Wake && s != SleepStage::Movement) << e.onset;
    EXPECT_GE(e.duration, 10.0);
  }
  EXPECT_EQ(t.drops.size(), t.arousals.size());
}

TEST(Synth, WritesNightAnnotationFileAndTruth) {
  SynthConfig c;
  // 0.05 h is 180 s, which gives the 180 one-second records expected below.
  c.hours = 0.05;
  const SynthTruth t = MakeTruth(c);
  vexa::testing::TempFile night("w.edf"), ann("w_ann.edf"), csv("w.csv");
  std::string error;
  ASSERT_TRUE(WriteNight(night.path(), c, t, &error, ann.path())) << error;
  ASSERT_TRUE(WriteTruthCsv(csv.path(), t, &error)) << error;
  edf::EdfReader a, b;
  ASSERT_TRUE(a.Open(night.path())) << a.Error();
  ASSERT_TRUE(b.Open(ann.path())) << b.Error();
  EXPECT_EQ(a.header().recordCount, 180);
  // The second file holds annotations alone, yet they must agree in number and text with those of
  // the full night.
  EXPECT_TRUE(b.dataSignals().empty());
  ASSERT_EQ(a.annotations().size(), b.annotations().size());
  for (size_t k = 0; k < a.annotations().size(); ++k) EXPECT_EQ(a.annotations()[k].text, b.annotations()[k].text);
  edf::Hypnogram h;
  ASSERT_TRUE(edf::ReadHypnogramFile(ann.path(), &h, &error)) << error;
  EXPECT_EQ(h.stages, t.hypnogram.stages);
  // Opened in binary mode so that the position at the end is the size in bytes and can be compared
  // with the length of the text.
  std::FILE* f = std::fopen(csv.path().c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::fseek(f, 0, SEEK_END);
  EXPECT_EQ(size_t(std::ftell(f)), TruthCsv(t).size());
  std::fclose(f);
  // An empty path cannot be opened, and the failure must come back as false.
  EXPECT_FALSE(WriteNight("", c, t, &error));
}

}  // namespace
}  // namespace vexa::synth
