// Condition files (slots 1..8 below the data folder) and the defaults of an analysis type choice.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include "engine/settings/settings.h"
#include "engine/settings/settings_io.h"
#include "settings_test_util.h"

using namespace vexa;
using vexa::testing::ReadBytes;
using vexa::testing::TempFolder;
using vexa::testing::WriteBytes;

namespace {

// Every condition key as WriteConditions puts it into a profile, FFTCalMode added (it is read
// but never written): two states with the same text hold the same conditions.
std::string ConditionText(const PluginState& s) {
  ProfileFile f;
  // The comparison sees only what WriteConditions puts out and the key added below, so a condition
  // that it does not write needs a direct check in the test.
  WriteConditions(s, f);
  f.SetInt("BIOINFO", "FFTCalMode", s.cond.fftCalMode);
  return f.Text();
}

// Gives each test a fresh state whose data folder is a temporary folder of its own. The COND
// subfolder is not made here: a test that saves or writes slots creates it first.
class SettingsConditionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state = std::make_unique<PluginState>();
    std::string folder = dir.Folder();
    folder.pop_back();  // the host gives the data folder without its separator
    // The stored folder ends in a backslash, and the slot path is appended to it without a further
    // separator.
    SetField(state->dataFolder, folder + "\\");
  }
  // The test's own path to a slot file, with forward slashes. It must reach the same file as the
  // backslash path from ConditionFilePath, because the tests read here what SaveConditionSlot
  // wrote.
  std::string SlotFile(int i) const { return dir.File("COND/KVEXALOG" + std::to_string(i) + ".CND"); }

  TempFolder dir;
  std::unique_ptr<PluginState> state;
};

TEST_F(SettingsConditionsTest, SlotPaths) {
  std::string folder(state->dataFolder);
  EXPECT_EQ(ConditionFilePath(*state, 1), folder + "COND\\KVEXALOG1.CND");
  EXPECT_EQ(ConditionFilePath(*state, 8), folder + "COND\\KVEXALOG8.CND");
  // Slot numbers run from 1 to 8. The neighbours 0 and 9 give an empty path instead of a file name
  // outside the range.
  EXPECT_EQ(ConditionFilePath(*state, 0), "");
  EXPECT_EQ(ConditionFilePath(*state, 9), "");
  // With no data folder set, even a valid slot number gives an empty path, not one relative to the
  // current folder.
  auto noFolder = std::make_unique<PluginState>();
  EXPECT_EQ(ConditionFilePath(*noFolder, 1), "");
}

TEST_F(SettingsConditionsTest, SavedSlotLoadsBackIntoChangedConditions) {
  dir.MakeDir("COND");
  GlobalConditions& g = state->cond;
  SetField(g.condTitle, "Sleep study");
  g.traceCount = 5;
  g.analysisUnitMs = 30000;
  g.fMax = 4000;
  g.dcTrendSw = 1;
  ApplyTypeDefaults(state->traces[0].cond, kTypeHr);
  ApplyTypeDefaults(state->traces[3].cond, kTypeCdm1 + 2);
  // The leading blank is part of the label and must survive the file, unlike the blanks around a
  // title in the slot list, which are trimmed.
  SetField(state->traces[3].cond.channelLabel, " Fp1-A2");
  // High indices are used here and in the bands and delays below, so that a loop over these arrays
  // that stops early does not go unnoticed.
  state->traces[15].cond.itemSelect[31] = 7;
  state->freqBands[7].enable = 1;
  state->freqBands[7].high = 3500;
  SetField(state->freqBands[7].label, "beta");
  state->cdmDivTrendSw[2] = 2;
  state->cdmBands[2][5].divBand = 3;
  SetField(state->cdmBands[2][5].label, "LF band");
  state->hrv.hfMaxFreq = 450;
  state->eventTrace.eveTraceGraphSw = 1;
  state->eventTrace.eveDelay[19] = -5;
  state->refreshPages = 12;  // a settings key, not a condition
  // Taken after the last edit and before the save, this is the text that the loaded state has to
  // reproduce.
  const std::string saved = ConditionText(*state);

  ASSERT_TRUE(SaveConditionSlot(*state, 3));
  std::string file = ReadBytes(SlotFile(3));
  // rfind with position 0 matches only at the start, so this fixes the section, the order of its
  // first keys and the CRLF line ends.
  EXPECT_EQ(file.rfind("[BIOINFO]\r\nCondTitle=Sleep study\r\nAnalyCh=5\r\n", 0), 0u);
  EXPECT_EQ(file.find("[INITIAL]"), std::string::npos);  // conditions only
  EXPECT_EQ(file.find("FFTCalMode"), std::string::npos);

  // Change the conditions, then load the slot back.
  SetField(g.condTitle, "Other");
  g.traceCount = 1;
  g.fMax = 1000;
  ApplyTypeDefaults(state->traces[0].cond, kTypeResp);
  state->traces[3].cond.channelLabel[0] = '\0';
  state->traces[15].cond.itemSelect[31] = 0;
  state->freqBands[7] = FreqBand{};
  state->cdmBands[2][5] = CdmBand{};
  state->hrv.hfMaxFreq = 1;
  state->eventTrace.eveDelay[19] = 0;
  state->refreshPages = 4;
  // Guards the check after the load: if the edits above left the text as it was, a load that did
  // nothing would pass too.
  ASSERT_NE(ConditionText(*state), saved);
  ASSERT_TRUE(LoadConditionSlot(*state, 3));
  EXPECT_EQ(ConditionText(*state), saved);
  EXPECT_STREQ(state->traces[3].cond.channelLabel, " Fp1-A2");
  EXPECT_EQ(state->traces[0].cond.analysisType, kTypeHr);
  EXPECT_EQ(state->freqBands[7].high, 3500);
  EXPECT_EQ(state->refreshPages, 4);  // untouched by a condition load

  // Saving again keeps keys of the file that are not conditions.
  WriteBytes(SlotFile(3), file + "[NOTES]\r\nWho=me\r\n");
  ASSERT_TRUE(SaveConditionSlot(*state, 3));
  EXPECT_NE(ReadBytes(SlotFile(3)).find("[NOTES]\r\nWho=me\r\n"), std::string::npos);
}

TEST_F(SettingsConditionsTest, MissingFilesAndFoldersFailWithoutChanges) {
  SetField(state->cond.condTitle, "Mine");
  EXPECT_FALSE(SaveConditionSlot(*state, 2));  // no COND folder, and none is created
  EXPECT_FALSE(LoadConditionSlot(*state, 2));
  EXPECT_STREQ(state->cond.condTitle, "Mine");
  // Now that the folder exists, the slot number alone makes the calls below fail.
  dir.MakeDir("COND");
  EXPECT_FALSE(SaveConditionSlot(*state, 0));
  EXPECT_FALSE(SaveConditionSlot(*state, 9));
  EXPECT_FALSE(LoadConditionSlot(*state, 9));
}

TEST_F(SettingsConditionsTest, SlotListShowsOnlyTitledFiles) {
  dir.MakeDir("COND");
  WriteBytes(SlotFile(2), "[BIOINFO]\r\nCondTitle=  Night ECG  \r\n");
  WriteBytes(SlotFile(5), "[BIOINFO]\r\nCondTitle=" + std::string(70, 'T') + "\r\nAnalyCh=3\r\n");
  auto slots = ListConditionSlots(*state);
  for (int i = 0; i < kConditionSlots; ++i) {
    // Index i stands for slot i + 1, so the files of slots 2 and 5 appear at 1 and 4. The other
    // entries stay in the list, marked as not existing.
    bool present = i == 1 || i == 4;
    EXPECT_EQ(slots[i].exists, present) << "slot " << i + 1;
    EXPECT_EQ(slots[i].Loadable(), present) << "slot " << i + 1;
  }
  EXPECT_EQ(slots[1].title, "Night ECG");
  // Of the 70 characters in the file 61 remain, since the terminating zero takes the last byte.
  EXPECT_EQ(slots[4].title, std::string(61, 'T'));  // 62-byte buffer

  // A file without a title is there but is not offered for loading.
  WriteBytes(SlotFile(7), "[BIOINFO]\r\nAnalyCh=3\r\n");
  // The list is a copy made at the time of the call, so the new file shows only after listing
  // again.
  slots = ListConditionSlots(*state);
  EXPECT_TRUE(slots[6].exists);
  EXPECT_FALSE(slots[6].Loadable());
}

// Fields of a trace condition as text, to compare whole records.
std::string Describe(const TraceCondition& c) {
  // Only the fields named here are compared, so a field added to TraceCondition has to be added
  // here as well to be covered.
  std::string s = std::to_string(c.analysisType) + "," + std::to_string(c.sampleMode) + "," +
                  std::to_string(c.ampMode) + "," + std::to_string(c.signalType) + "," +
                  std::to_string(c.trendItem) + "," + c.title + "," + c.channelLabel + "," +
                  std::to_string(c.rejMode) + "," + std::to_string(c.rejLevelMin) + "," +
                  std::to_string(c.rejLevelMax) + "," + std::to_string(c.rejPP) + "," +
                  std::to_string(c.lff) + "," + std::to_string(c.hff) + "," + std::to_string(c.relativeSw) +
                  "," + std::to_string(c.featureLineSw) + "," + std::to_string(c.featureLineTime) + "," +
                  std::to_string(c.referenceX100) + "," + std::to_string(c.minRefScale) + "," +
                  std::to_string(c.maxRefScale);
  for (int i = 0; i < kTrendItems; ++i)
    s += "," + std::to_string(c.minScale[i]) + "/" + std::to_string(c.maxScale[i]) + "/" +
         std::to_string(c.itemSelect[i]);
  return s;
}

// A trace with values no type default uses, so every change is visible.
TraceCondition Busy() {
  TraceCondition c;
  c.analysisType = kTypeAmp;
  c.sampleMode = 1;
  c.ampMode = 2;
  c.signalType = 3;
  c.trendItem = 2;
  SetField(c.title, "Mine");
  SetField(c.channelLabel, "C3");
  c.rejMode = 2;
  c.rejLevelMin = -7;
  c.rejLevelMax = 7;
  c.rejPP = 77;
  c.lff = 5;
  c.hff = 5;
  c.relativeSw = 1;
  // Every item gets the range -1 to 1, so a scale written by a type default stands out, and one
  // left alone can be recognised.
  for (int i = 0; i < kTrendItems; ++i) {
    c.minScale[i] = -1;
    c.maxScale[i] = 1;
  }
  return c;
}

TEST(SettingsTypeDefaultsTest, ChosenTypeSetsItsDefaultsOnly) {
  // Where a column equals the value from Busy (signal 3, rej 2, amp 2, rel 1, limits -7 and 7),
  // the row expects the field to come out as it went in. HR, for example, replaces the limits with
  // 300 and 1800 but leaves rej at 2.
  const struct {
    uint16_t type;
    const char* title;
    int lff, hff, item, signal, rejMode, ampMode, relativeSw, rejMin, rejMax;
  } cases[] = {
      // type          title      lff  hff   item sig rej amp rel rejMin rejMax
      {kTypeAmp,      "AMP",     100, 6000, 2,   3,  2,  2,  1,  -7,    7},
      {kTypeFreq,     "FREQ",    0,   0,    9,   3,  2,  0,  1,  -7,    7},
      {kTypeHr,       "HR",      400, 3000, 1,   7,  2,  2,  1,  300,   1800},
      {kTypePulse,    "Pulse",   0,   0,    5,   13, 0,  2,  1,  -7,    7},
      {kTypeResp,     "Resp",    0,   100,  12,  8,  0,  0,  1,  -7,    7},
      {kTypeHrCdm,    "HR(CDM)", 400, 3000, 14,  7,  2,  0,  1,  300,   1800},
      {kTypeCdm1,     "CDM1",    0,   0,    16,  3,  2,  0,  0,  -7,    7},
      {kTypeCdm4,     "CDM4",    0,   0,    19,  3,  2,  0,  0,  -7,    7},
      {kTypeRespEx,   "RespEx",  0,   80,   12,  8,  0,  0,  1,  -7,    7},
      {kTypePulseEx,  "PulseEx", 0,   0,    5,   13, 0,  0,  1,  -7,    7},
  };
  for (const auto& k : cases) {
    // ApplyTypeDefaults changes the record in place, so each row starts from a new one and cannot
    // inherit values from the row before.
    TraceCondition c = Busy();
    ApplyTypeDefaults(c, k.type);
    SCOPED_TRACE(k.title);
    EXPECT_EQ(c.analysisType, k.type);
    EXPECT_STREQ(c.title, k.title);
    EXPECT_EQ(c.lff, k.lff);
    EXPECT_EQ(c.hff, k.hff);
    EXPECT_EQ(c.trendItem, k.item);
    EXPECT_EQ(c.signalType, k.signal);
    EXPECT_EQ(c.rejMode, k.rejMode);
    EXPECT_EQ(c.ampMode, k.ampMode);
    EXPECT_EQ(c.relativeSw, k.relativeSw);
    EXPECT_EQ(c.rejLevelMin, k.rejMin);
    EXPECT_EQ(c.rejLevelMax, k.rejMax);
    // These three are the same for every row: no type in the table touches the peak limit, the
    // sample mode or the chosen channel.
    EXPECT_EQ(c.rejPP, 77);
    EXPECT_EQ(c.sampleMode, 1);
    EXPECT_STREQ(c.channelLabel, "C3");
  }

  // Scales: HR sets items 0 and 1, HR(CDM) items 14 and 15, CDMn its own item; nothing else.
  TraceCondition hr = Busy();
  ApplyTypeDefaults(hr, kTypeHr);
  EXPECT_EQ(hr.minScale[0], 20);
  EXPECT_EQ(hr.maxScale[1], 120);
  // Item 2 still has the -1 from Busy, which shows that HR stops after items 0 and 1.
  EXPECT_EQ(hr.minScale[2], -1);
  TraceCondition hrv = Busy();
  ApplyTypeDefaults(hrv, kTypeHrCdm);
  EXPECT_EQ(hrv.maxScale[14], 250);
  EXPECT_EQ(hrv.minScale[15], 0);
  EXPECT_EQ(hrv.maxScale[15], 20);
  EXPECT_EQ(hrv.maxScale[0], 1);
  TraceCondition cdm = Busy();
  // The item follows the CDM number: CDM1 has item 16, so two types further on it is 16 + 2 = 18.
  // Item 17, which belongs to the type before, keeps its maximum of 1.
  ApplyTypeDefaults(cdm, kTypeCdm1 + 2);
  EXPECT_EQ(cdm.trendItem, 18);
  EXPECT_EQ(cdm.minScale[18], 0);
  EXPECT_EQ(cdm.maxScale[18], 250);
  EXPECT_EQ(cdm.maxScale[17], 1);
  TraceCondition pulse = Busy();
  ApplyTypeDefaults(pulse, kTypePulse);
  TraceCondition busy = Busy();
  // Pulse has no scale defaults, so the maximum of each item is still the one from Busy.
  for (int i = 0; i < kTrendItems; ++i) EXPECT_EQ(pulse.maxScale[i], busy.maxScale[i]);
}

TEST(SettingsTypeDefaultsTest, AmpKeepsAmplitudeItemsAndOffChangesOnlyTheType) {
  const struct {
    // Items 0, 4, 8 and 30 are kept, while 9, 25, 29 and 31 fall back to 0. The pairs 8 and 9, 29
    // and 30, and 30 and 31 test the edges of what Amp accepts.
    int before, after;
  } items[] = {{0, 0}, {4, 4}, {8, 8}, {9, 0}, {25, 0}, {29, 0}, {30, 30}, {31, 0}};
  for (const auto& k : items) {
    TraceCondition c = Busy();
    c.trendItem = k.before;
    ApplyTypeDefaults(c, kTypeAmp);
    EXPECT_EQ(c.trendItem, k.after) << k.before;
  }
  TraceCondition off = Busy();
  ApplyTypeDefaults(off, kTypeOff);
  // The expected record is Busy with nothing but the type replaced, so a default applied by
  // mistake to any described field makes the texts differ.
  TraceCondition expected = Busy();
  expected.analysisType = kTypeOff;
  EXPECT_EQ(Describe(off), Describe(expected));
  TraceCondition unknown = Busy();
  // A type number without defaults, here 40, is handled like off: the number is stored as given
  // and the other described fields stay as they were.
  ApplyTypeDefaults(unknown, 40);
  expected.analysisType = 40;
  EXPECT_EQ(Describe(unknown), Describe(expected));
}

}  // namespace
