// Channel demodulation (CDM1-CDM4) through the run control, and the edit rules of the band
// set-up dialog.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis_fixture.h"
#include "engine/analysis/demod_pass.h"
#include "engine/analysis/trend_store.h"
#include "engine/view/cdm_band_rules.h"

using namespace vexa;
using namespace vexa::testing;

namespace {

// A missing store record gives NaN, which fails the EXPECT_EQ, EXPECT_NEAR and EXPECT_LT checks
// alike, so an absent epoch can't pass as a zero value.
float Slot(PluginState& s, int e, int slot) {
  const EpochRecord* r = StoreRecord(s, e, 0);
  return r ? r->Slot(slot) : NAN;
}

// 100 Hz channel, 10-s pages, 5-s epochs, 60 s; CDM1 with band 1 at 8 Hz, band 2 at 20 Hz, band 3 off.
struct CdmRun {
  // One state and one run environment serve start, pages and stop. Recording and settings are
  // built in the constructor, so a test can still change settings before it calls Start().
  std::unique_ptr<PluginState> s = MakeRecording(100, 10, 60);
  RunEnv h;
  std::vector<int16_t> x;

  CdmRun() {
    AddChannel(*s, "EEG", 1, 100);  // scale 0.1 per count
    AddTrace(*s, kTypeCdm1, "EEG", 1, 16);
    // A reference to table 1 inside the state, so the edits below reach the settings themselves.
    // Frequencies are in mHz and width is the full band width: 8000 with 1000 covers 7.5 to 8.5
    // Hz.
    CdmBand(&t)[8] = s->cdmBands[0];
    t[0].enable = 1, t[0].centre = 8000, t[0].width = 1000;
    t[1].enable = 1, t[1].centre = 20000, t[1].width = 1000;
    // Same centre as band 1 on purpose: if the enable flag were ignored, this band would show the
    // 8 Hz amplitude instead of 0.
    t[2].enable = 0, t[2].centre = 8000, t[2].width = 1000;
    // An 8 Hz sine of 1000 counts (100 units) whose amplitude is 600 counts on page 2.
    x.resize(6000);
    // Samples 2000 to 2999 are page 2, which is epochs 4 and 5. Each step falls on a whole number
    // of cycles (160 and 240), so only the amplitude changes, not the phase.
    for (int i = 0; i < 6000; ++i) {
      const double a = (i >= 2000 && i < 3000) ? 600 : 1000;
      x[size_t(i)] = int16_t(std::lround(a * std::sin(2 * M_PI * 8 * i / 100.0)));
    }
  }
  // ASSERT_TRUE needs a function returning void, so this check can't sit in the constructor.
  void Start() { ASSERT_TRUE(StartRun(*s, h).started); }
  void Play(int p) { PlayPage(*s, p, {x}, h); }
};

}  // namespace

TEST(DemodCdm, PageValuesTrailByOnePageAndTheLastComesAtTheEnd) {
  CdmRun r;
  r.Start();
  r.Play(0);
  // Position 0 starts the stream (mode 1): nothing is output for the first page yet.
  EXPECT_EQ(Slot(*r.s, 0, 24), 0.0f);
  EXPECT_EQ(Slot(*r.s, 1, 24), 0.0f);
  r.Play(1);
  EXPECT_NEAR(Slot(*r.s, 1, 24), 100.0f, 2.0f) << "page 0 written when page 1 arrives";
  EXPECT_EQ(Slot(*r.s, 2, 24), 0.0f) << "page 1 waits for page 2";
  // Each page releases the one before it, so after page 5 the values of pages 0 to 4 are written
  // and epochs 10 and 11 are still open.
  for (int p = 2; p < 6; ++p) r.Play(p);
  EXPECT_EQ(Slot(*r.s, 10, 24), 0.0f) << "the last page is held as look-ahead";

  // Stopping the run and then running the command brings out the held last page, which is why
  // epochs 10 and 11 can be checked below.
  StopRun(*r.s, r.h);
  RunDemodulationCommand(*r.s, r.h);
  EXPECT_NEAR(Slot(*r.s, 5, 24), 60.0f, 1.5f) << "amplitude follows page 2";
  // Epochs 4 and 6, the first after the amplitude steps at 20 s and 30 s, are not compared.
  for (int e : {3, 7, 8, 9, 10, 11}) EXPECT_NEAR(Slot(*r.s, e, 24), 100.0f, 1.5f) << "epoch " << e;
  for (int e = 0; e < 12; ++e) {
    EXPECT_LT(Slot(*r.s, e, 25), 0.5f) << "20 Hz band sees no 8 Hz sine, epoch " << e;
    EXPECT_EQ(Slot(*r.s, e, 26), 0.0f) << "disabled band, epoch " << e;
  }
  // 60 s in 5-s epochs end at epoch 11. Record 12 must exist and hold 0, as a missing one would
  // read as NaN.
  EXPECT_EQ(Slot(*r.s, 12, 24), 0.0f) << "nothing beyond the run";
  EXPECT_TRUE(r.s->traces[0].demod.input.empty()) << "buffers freed after the pass";
  EXPECT_TRUE(r.s->traces[0].run.filteredPage.empty());
}

// The limits of 800 counts lie between the two amplitudes: the 1000-count sine crosses them, the
// 600-count sine of page 2 does not.
TEST(DemodCdm, RejectionOnTheRawPage) {
  CdmRun r;
  TraceCondition& c = r.s->traces[0].cond;
  c.rejMode = 1;
  c.rejLevelMin = -800;  // tenths of the unit: -80 units = -800 counts
  c.rejLevelMax = 800;
  r.Start();
  for (int p = 0; p < 6; ++p) r.Play(p);
  // Epochs 10 and 11 are already marked although the run has not been stopped: rejection doesn't
  // wait for the next page as the band values do.
  for (int e = 0; e < 12; ++e)
    EXPECT_EQ(StoreRecord(*r.s, e, 0)->rejection, (e == 4 || e == 5) ? 0 : 2) << "epoch " << e;
}

TEST(DemodCdm, RunStartedInsideTheRecordingWritesNoEarlierEpochs) {
  CdmRun r;
  r.Start();
  r.Play(2);  // not position 0: the first call still only starts the stream
  r.Play(3);
  for (int e = 0; e < 4; ++e) EXPECT_EQ(Slot(*r.s, e, 24), 0.0f) << "epoch " << e;
  // Page 3 releases page 2, whose 600 counts at 0.1 per count give 60.
  EXPECT_NEAR(Slot(*r.s, 5, 24), 60.0f, 3.0f);
}

TEST(DemodCdm, BandSetUpFollowsTheDividedBandMode) {
  // Division needs both a switch other than 0 and at least two sub-bands; otherwise the band is
  // set up whole, with subBands 0 and no combining. Switch 1 averages the sub-bands, switch 2
  // integrates them.
  struct Case {
    uint16_t sw;
    int32_t div;
    int32_t subBands;
    dsp::SubBandCombine combine;
  } cases[] = {
      {0, 4, 0, dsp::SubBandCombine::None},      {1, 1, 0, dsp::SubBandCombine::None},
      {1, 4, 4, dsp::SubBandCombine::Average},   {2, 3, 3, dsp::SubBandCombine::Integral},
      {2, 0, 0, dsp::SubBandCombine::None},
  };
  for (const Case& c : cases) {
    dsp::Demodulator d(2);
    EXPECT_NE(SetUpDemodBand(d, 0, 10000, 95, 55, c.sw, c.div), 0);
    EXPECT_EQ(d.Setup(0)->subBands, c.subBands) << "switch " << c.sw << " div " << c.div;
    EXPECT_EQ(d.Setup(0)->combine, c.combine) << "switch " << c.sw << " div " << c.div;
    EXPECT_EQ(d.Setup(0)->rateMilliHz, 10000);
    EXPECT_EQ(d.Setup(0)->centreMilliHz, 95);
    EXPECT_EQ(d.Setup(0)->halfWidthMilliHz, 55);
  }
}

TEST(DemodCdm, TableAndBandsSetUpFromTheSettings) {
  CdmRun r;
  r.s->traces[0].cond.analysisType = kTypeCdm1 + 2;  // CDM3 reads table 3
  // The fixture enabled bands 0 and 1 of table 1 only, so finding just band 4 active below shows
  // that table 3 was read.
  r.s->cdmBands[2][4] = {1, 0, 0, 12000, 2000, 4, {}};
  r.s->cdmDivTrendSw[2] = 2;
  r.Start();
  const TraceDemod& d = r.s->traces[0].demod;
  ASSERT_TRUE(d.object.has_value());
  EXPECT_EQ(d.object->Bands(), 8);
  // One 10-s page at 100 Hz.
  EXPECT_EQ(d.capacity, 1000);
  for (int b = 0; b < 8; ++b) EXPECT_EQ(d.bandValue[b] != 0, b == 4) << "band " << b;
  const dsp::DemodBandSetup* set = d.object->Setup(4);
  EXPECT_EQ(set->rateMilliHz, 100000);
  EXPECT_EQ(set->centreMilliHz, 12000);
  // The setting holds the full width, the demodulator takes half: 2000 / 2.
  EXPECT_EQ(set->halfWidthMilliHz, 1000);
  EXPECT_EQ(set->subBands, 4);
  EXPECT_EQ(set->combine, dsp::SubBandCombine::Integral);
}

// ------------------------------------------------------------ band set-up edit rules

TEST(DemodBandRules, CentreWidthAndLimitEdits) {
  // A refused edit returns the old value and its text with three decimals. Centre takes 1 to
  // 5000000 mHz, width must be above 0 and below twice the centre, and a limit reaches up to 50
  // Hz. Only centre and width beep on refusal.
  struct Case {
    const char* what;
    const char* text;
    int32_t old;
    bool accepted, beep;
    int32_t value;
    const char* shown;
  } cases[] = {
      {"centre", "8.5", 8000, true, false, 8500, "8.500"},
      {"centre", "0.001", 8000, true, false, 1, "0.001"},
      {"centre", "5000", 8000, true, false, 5000000, "5000.000"},
      {"centre", "5000.001", 8000, false, true, 8000, "8.000"},
      {"centre", "0", 8000, false, true, 8000, "8.000"},
      {"centre", "-3", 8000, false, true, 8000, "8.000"},
      {"centre", "abc", 8000, false, true, 8000, "8.000"},
      {"centre", "", 8000, false, true, 8000, "8.000"},
      {"width", "0.2", 200, true, false, 200, "0.200"},
      {"width", "15.999", 200, true, false, 15999, "15.999"},  // centre 8 Hz: below 16
      {"width", "16", 200, false, true, 200, "0.200"},
      {"width", "0", 200, false, true, 200, "0.200"},
      {"limit", "0.04", 150, true, false, 40, "0.040"},
      {"limit", "50", 150, true, false, 50000, "50.000"},
      {"limit", "50.001", 150, false, false, 150, "0.150"},
      {"limit", "0", 150, false, false, 150, "0.150"},
      {"limit", "x", 150, false, false, 150, "0.150"},
  };
  for (const Case& c : cases) {
    // As a std::string, so that the == below compares text and not pointers.
    const std::string what = c.what;
    const FreqEdit e = what == "centre"  ? EditCentre(c.text, c.old)
                       : what == "width" ? EditWidth(c.text, c.old, 8000)
                                         : EditHrvLimit(c.text, c.old);
    SCOPED_TRACE(what + " \"" + c.text + "\"");
    EXPECT_EQ(e.accepted, c.accepted);
    EXPECT_EQ(e.beep, c.beep);
    EXPECT_EQ(e.value, c.value);
    EXPECT_EQ(e.text, c.shown);
  }
}

// The argument is the band width in mHz. The largest count is the width divided by 5, rounded down
// and capped at kMaxSubBands; each text is the width of one sub-band in Hz. As there is no entry
// for 1, count n sits at index n - 1.
TEST(DemodBandRules, SubBandChoicesKeepFiveMilliHertz) {
  const auto ten = SubBandChoices(10);
  ASSERT_EQ(ten.size(), 2u) << "10 mHz: OFF and 2 sub-bands of 5 mHz only";
  EXPECT_EQ(ten[0].count, 0);
  EXPECT_EQ(ten[0].text, " OFF ");
  EXPECT_EQ(ten[1].count, 2);
  EXPECT_EQ(ten[1].text, "0.005");
  EXPECT_EQ(SubBandChoices(9).size(), 1u) << "9 mHz cannot be divided";
  const auto lf = SubBandChoices(110);  // default LF band 0.04-0.15 Hz
  ASSERT_EQ(lf.size(), 22u);            // OFF, 2..22
  EXPECT_EQ(lf[3].count, 4);
  EXPECT_EQ(lf[3].text, "0.028");       // 27.5 mHz
  EXPECT_EQ(lf.back().count, 22);
  EXPECT_EQ(SubBandChoices(5000000).size(), size_t(kMaxSubBands));  // OFF, 2..64
  EXPECT_EQ(SubBandIndex(lf, 4), 3);
  EXPECT_EQ(SubBandIndex(lf, 1), 0) << "a count the list does not offer shows OFF";
  EXPECT_EQ(SubBandIndex(lf, 40), 0);
}

TEST(DemodBandRules, ComboTextsAndOkFlags) {
  EXPECT_EQ(DivTrendModeTexts(), (std::vector<std::string>{" OFF ", " 平均 ", " 積分 "}));
  EXPECT_EQ(BaseTimeTexts().front(), "  20");
  EXPECT_EQ(BaseTimeTexts()[6], " 120  ");
  EXPECT_EQ(BaseTimeIndex(120), 6);
  // Only an exact match is found; unlike SubBandIndex, there is no fallback to the first entry.
  EXPECT_EQ(BaseTimeIndex(121), -1);
  EXPECT_FALSE(SubBandCombosEnabled(0));
  EXPECT_TRUE(SubBandCombosEnabled(2));

  CdmBand t[kCdmTables][kCdmBandsPerTable];
  t[0][2].enable = 1;
  t[3][7].enable = 1;
  t[1][1].show = 1;  // disabled but shown before
  t[1][1].color = 5;
  // Show follows enable in every case here, and an enabled band gets its index plus 1 as colour,
  // whichever table it is in: band 2 gets 3, band 7 gets 8.
  ApplyCdmShowFlags(t);
  EXPECT_EQ(t[0][2].show, 1);
  EXPECT_EQ(t[0][2].color, 3);
  EXPECT_EQ(t[3][7].show, 1);
  EXPECT_EQ(t[3][7].color, 8);
  EXPECT_EQ(t[1][1].show, 0);
  EXPECT_EQ(t[1][1].color, 5) << "a disabled band keeps its colour";
}
