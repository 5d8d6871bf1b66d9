// Sleep stages and scored events from EDF+ annotations.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "engine/edf/hypnogram.h"
#include "tests/engine/edf_test_util.h"
#include "tests/engine/test_data.h"

#ifdef VEXA_HAVE_EDFLIB
#include <edflib.h>
#endif

namespace vexa::edf {
namespace {

// A negative duration stands for an annotation that gives none: hasDuration is cleared and the
// stored duration becomes 0. A duration of exactly 0 still counts as given.
Annotation A(double onset, double duration, const char* text) {
  Annotation a;
  a.onset = onset;
  a.duration = duration;
  a.hasDuration = duration >= 0;
  if (!a.hasDuration) a.duration = 0;
  a.text = text;
  return a;
}

// Upper and lower case and a trailing blank make no difference. A bare "W" or "2" is refused
// although "Wake" and "Stage 2" are accepted, and "Sleep stage" needs a known stage after it, so
// "Sleep stage 5" fails too.
TEST(Hypnogram, StageTexts) {
  const struct {
    const char* text;
    bool ok;
    SleepStage stage;
  } cases[] = {
      {"Sleep stage W", true, SleepStage::Wake},   {"Sleep stage 1", true, SleepStage::N1},
      {"Sleep stage 2", true, SleepStage::N2},     {"Sleep stage 3", true, SleepStage::N3},
      {"Sleep stage 4", true, SleepStage::N4},     {"Sleep stage R", true, SleepStage::Rem},
      {"Sleep stage ?", true, SleepStage::Unknown}, {"Movement time", true, SleepStage::Movement},
      {"Sleep stage N1", true, SleepStage::N1},    {"Sleep stage N3", true, SleepStage::N3},
      {"sleep stage w ", true, SleepStage::Wake},  {"REM", true, SleepStage::Rem},
      {"Stage 2", true, SleepStage::N2},           {"Wake", true, SleepStage::Wake},
      {"W", false, {}},                             {"2", false, {}},
      {"Sleep stage 5", false, {}},                 {"Lights off", false, {}},
      {"Sleep stage", false, {}},                   {"", false, {}},
  };
  for (const auto& c : cases) {
    // No row expects None, so an accepted text whose stage was never stored shows up as a
    // mismatch.
    SleepStage s = SleepStage::None;
    EXPECT_EQ(ParseStage(c.text, &s), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(s, c.stage) << c.text;
    }
  }
}

// Both parsers see each text, so the table also checks that they do not claim each other's events.
// "Arousal after apnea" must give a respiratory arousal, 0x102, and no apnea, although the word is
// in it. A code of 0 means that the parser must return false.
TEST(Hypnogram, EventTexts) {
  const struct {
    const char* text;
    int resp;     // RespEventType code or 0
    int arousal;  // ArousalType code or 0
  } cases[] = {
      {"Obstructive Apnea", 0x201, 0},
      {"Central Apnea", 0x202, 0},
      {"Mixed Apnea", 0x203, 0},
      {"Apnea", 0x200, 0},
      {"apnoea", 0x200, 0},
      {"Hypopnea", 0x100, 0},
      {"Obstructive Hypopnea", 0x101, 0},
      {"Central hypopnea", 0x102, 0},
      {"Arousal", 0, 0x100},
      {"Spontaneous arousal", 0, 0x100},
      {"Arousal (respiratory)", 0, 0x102},
      {"RERA", 0, 0x102},
      {"Arousal after apnea", 0, 0x102},
      {"PLM arousal", 0, 0x103},
      {"Arousal CSR", 0, 0x104},
      {"Desaturation", 0, 0},
      {"Sleep stage 2", 0, 0},
      {"Snore", 0, 0},
  };
  for (const auto& c : cases) {
    RespEventType r;
    ArousalType a;
    EXPECT_EQ(ParseRespEvent(c.text, &r), c.resp != 0) << c.text;
    if (c.resp) {
      EXPECT_EQ(int(r), c.resp) << c.text;
    }
    EXPECT_EQ(ParseArousal(c.text, &a), c.arousal != 0) << c.text;
    if (c.arousal) {
      EXPECT_EQ(int(a), c.arousal) << c.text;
    }
  }
}

// The wake interval of 90 s fills epochs 0 to 2 and stage 1 at 90 s fills epoch 3. The three
// points have no duration and take one epoch each, which makes seven. The apnea at 45 s lies off
// the 30 s grid, so it would disturb the epoch length if events were not ignored.
TEST(Hypnogram, BuildsEpochsFromIntervalsAndPoints) {
  // Intervals with durations, then single-epoch points without duration, other annotations mixed in.
  const std::vector<Annotation> list = {
      A(0, 90, "Sleep stage W"),  A(45, 10, "Obstructive Apnea"), A(90, 30, "Sleep stage 1"),
      A(120, -1, "Sleep stage 2"), A(150, -1, "Sleep stage 3"),   A(180, -1, "Sleep stage R"),
  };
  Hypnogram h = BuildHypnogram(list);
  EXPECT_EQ(h.epochSeconds, 30);
  const std::vector<SleepStage> want = {SleepStage::Wake, SleepStage::Wake, SleepStage::Wake, SleepStage::N1,
                                        SleepStage::N2,   SleepStage::N3,   SleepStage::Rem};
  EXPECT_EQ(h.stages, want);
  EXPECT_EQ(h.Count(SleepStage::Wake), 3);
}

TEST(Hypnogram, EpochLengthFollowsTheScoringGrid) {
  // The onsets and durations are multiples of 20 s but not of 30 s, and the score ends at 80 s,
  // which gives four epochs.
  Hypnogram h20 = BuildHypnogram({A(0, 40, "Sleep stage W"), A(40, 20, "Sleep stage 2"), A(60, 20, "Sleep stage W")});
  EXPECT_EQ(h20.epochSeconds, 20);
  EXPECT_EQ(h20.stages.size(), 4u);
  // Intervals on a 60-s grid are still 30-s epochs; a stray odd onset falls back to 30 s.
  EXPECT_EQ(BuildHypnogram({A(0, 60, "Sleep stage W"), A(60, 120, "Sleep stage 2")}).epochSeconds, 30);
  // The second interval runs from 31 to 61 s, so a third epoch starting at 60 s is needed for its
  // end, and that start is covered by N2.
  Hypnogram odd = BuildHypnogram({A(0, 30, "Sleep stage W"), A(31, 30, "Sleep stage 2")});
  EXPECT_EQ(odd.epochSeconds, 30);
  // An epoch takes the stage that covers its start: 30..31 s is not scored.
  EXPECT_EQ(odd.stages, (std::vector<SleepStage>{SleepStage::Wake, SleepStage::None, SleepStage::N2}));
}

TEST(Hypnogram, GapsAndAbsurdTimesAreBounded) {
  // The first interval covers -60 to 30 s, and only the part from 0 s on becomes an epoch. The
  // epochs at 30 and 60 s have no stage but keep their places as None, so an index times the epoch
  // length still gives the time.
  Hypnogram h = BuildHypnogram({A(-60, 90, "Sleep stage W"), A(90, 30, "Sleep stage 2")});
  EXPECT_EQ(h.stages, (std::vector<SleepStage>{SleepStage::Wake, SleepStage::None, SleepStage::None, SleepStage::N2}));
  // At 30 s per epoch this duration would ask for about 3.3e13 entries. The limit of 2^20 epochs
  // still holds about 364 days.
  Hypnogram huge = BuildHypnogram({A(0, 1e15, "Sleep stage W")});
  EXPECT_LE(huge.stages.size(), size_t(1) << 20);
  // An onset of 1e300 fits no 64-bit integer, and converting it to one is undefined in C++, so it
  // has to be bounded while still a double. The valid stage before it must survive.
  Hypnogram far = BuildHypnogram({A(0, 30, "Sleep stage W"), A(1e300, 30, "Sleep stage 2")});
  EXPECT_LE(far.stages.size(), size_t(1) << 20);
  EXPECT_EQ(far.stages.front(), SleepStage::Wake);
  // Annotations without any stage give an empty list, not a list of None epochs; the file reader's
  // error for such input is checked further down.
  EXPECT_TRUE(BuildHypnogram({A(0, 30, "Lights off")}).stages.empty());
}

TEST(Hypnogram, SleepEdfNight) {
  VEXA_REQUIRE_DATA("sleepedf-SC4001EC-Hypnogram.edf");
  const std::string path = vexa::testing::DataPath("sleepedf-SC4001EC-Hypnogram.edf");
  Hypnogram h;
  std::string error;
  ASSERT_TRUE(ReadHypnogramFile(path, &h, &error)) << error;
  EXPECT_EQ(h.epochSeconds, 30);
  ASSERT_EQ(h.stages.size(), 2880u);  // the score covers 24 hours
  // 1021 wake epochs of 30 s put the first N1 at 30630 s.
  for (int j = 0; j < 1021; ++j) ASSERT_EQ(h.stages[size_t(j)], SleepStage::Wake) << j;
  EXPECT_EQ(h.stages[1021], SleepStage::N1);
  // Published stage totals of night SC4001E0.
  EXPECT_EQ(h.Count(SleepStage::N1), 58);
  EXPECT_EQ(h.Count(SleepStage::N2), 250);
  // The total to compare with counts stages 3 and 4 together, while the hypnogram keeps them
  // apart.
  EXPECT_EQ(h.Count(SleepStage::N3) + h.Count(SleepStage::N4), 220);
  EXPECT_EQ(h.Count(SleepStage::Rem), 125);
  // None means that no annotation covers the epoch. A scored "Sleep stage ?" is Unknown instead,
  // so it does not count here.
  EXPECT_EQ(h.Count(SleepStage::None), 0);
#ifdef VEXA_HAVE_EDFLIB
  // Totals per annotation text from EDFlib's own annotation list.
  edf_hdr_struct hdr;
  ASSERT_EQ(edfopen_file_readonly(path.c_str(), &hdr, EDFLIB_READ_ALL_ANNOTATIONS), 0);
  std::map<std::string, long long> seconds;
  for (long long k = 0; k < hdr.annotations_in_file; ++k) {
    edf_annotation_struct a;
    ASSERT_EQ(edf_get_annotation(hdr.handle, int(k), &a), 0);
    // One text occurs in many intervals, so their lengths are added up. duration_l is in units of
    // 100 ns, hence the division to get seconds.
    seconds[a.annotation] += a.duration_l / 10000000;
  }
  edfclose_file(hdr.handle);
  const std::pair<const char*, SleepStage> names[] = {
      {"Sleep stage W", SleepStage::Wake}, {"Sleep stage 1", SleepStage::N1}, {"Sleep stage 2", SleepStage::N2},
      {"Sleep stage 3", SleepStage::N3},   {"Sleep stage 4", SleepStage::N4}, {"Sleep stage R", SleepStage::Rem},
      {"Sleep stage ?", SleepStage::Unknown}};
  // Seconds divided by 30 give epochs. A text that the file lacks is created in the map with 0
  // seconds, which then has to match a count of 0.
  for (const auto& [text, stage] : names) EXPECT_EQ(seconds[text] / 30, h.Count(stage)) << text;
#endif
}

// The small file carries three annotations: lights off, an apnea and a stage. Each extractor must
// pick out only its own kind from that shared list. The stage that begins at 2 s still covers 30
// s, so it is the second epoch that becomes N2.
TEST(Hypnogram, EventsFromAWrittenFile) {
  std::vector<uint8_t> bytes = vexa::testing::SmallEdf();
  EdfReader r;
  ASSERT_TRUE(r.Open(MemorySource(bytes))) << r.Error();
  const auto resp = ExtractRespEvents(r.annotations());
  ASSERT_EQ(resp.size(), 1u);
  EXPECT_EQ(resp[0].type, RespEventType::ObstructiveApnea);
  EXPECT_DOUBLE_EQ(resp[0].onset, 1.25);
  EXPECT_DOUBLE_EQ(resp[0].duration, 12.5);
  EXPECT_TRUE(ExtractArousals(r.annotations()).empty());
  // The stage starts at 2 s: the epoch starting at 0 s is unscored.
  EXPECT_EQ(BuildHypnogram(r.annotations()).stages, (std::vector<SleepStage>{SleepStage::None, SleepStage::N2}));
}

TEST(Hypnogram, FileWithoutStagesIsAnError) {
  vexa::testing::TempFile f("nostages.edf");
  std::vector<uint8_t> bytes = vexa::testing::SmallEdf();
  // Rename the one stage annotation so that no stage is left.
  const std::string from = "Sleep stage 2";
  // The text is changed in place, to "Sleep Xtage 2", so lengths and offsets in the file stay as
  // they were. It remains valid EDF+, and the failure has to come from the missing stage, not from
  // the reader.
  auto it = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
  ASSERT_NE(it, bytes.end());
  *(it + 6) = 'X';
  ASSERT_TRUE(f.Write(bytes));
  Hypnogram h;
  std::string error;
  EXPECT_FALSE(ReadHypnogramFile(f.path(), &h, &error));
  EXPECT_NE(error.find("no sleep stage"), std::string::npos) << error;
}

}  // namespace
}  // namespace vexa::edf
