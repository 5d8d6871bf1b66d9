// Settings file KVEXALOGX.INI: defaults, template rule, written keys and their order, survivors.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "engine/settings/settings.h"
#include "engine/settings/settings_io.h"
#include "settings_test_util.h"

using namespace vexa;
using vexa::testing::ReadBytes;
using vexa::testing::TempFolder;
using vexa::testing::WriteBytes;

namespace {

// Key names of one section of a saved file, in file order.
std::vector<std::string> KeysOf(const std::string& text, const std::string& section) {
  // An absent section gives an empty list, and so does one whose header is followed at once by the
  // next section.
  std::vector<std::string> keys;
  // The brackets and CR LF are part of the search text, so ANALYCH1 cannot match the header of
  // ANALYCH16.
  std::string header = "[" + section + "]\r\n";
  size_t p = text.find(header);
  if (p == std::string::npos) return keys;
  p += header.size();
  while (p < text.size() && text[p] != '[') {
    size_t e = text.find("\r\n", p);
    std::string line = text.substr(p, e - p);
    // A line without "=" is taken whole, since substr accepts npos as a length. A blank line would
    // therefore count as an entry and change the sizes compared below.
    keys.push_back(line.substr(0, line.find('=')));
    p = e + 2;
  }
  return keys;
}

std::vector<std::string> SectionsOf(const std::string& text) {
  std::vector<std::string> out;
  for (size_t p = 0; p < text.size();) {
    size_t e = text.find("\r\n", p);
    // A last line without CR LF ends at the end of the text; p then lands past the size and the
    // loop stops.
    if (e == std::string::npos) e = text.size();
    // For "[HRCOND]" the closing bracket is 7 characters after p, so 7 - 1 = 6 characters are
    // taken.
    if (text[p] == '[') out.push_back(text.substr(p + 1, text.find(']', p) - p - 1));
    p = e + 2;
  }
  return out;
}

// Each test works on its own folder and a heap-allocated state. The state sits behind a pointer so
// that a test can drop it and read the file into a new one, which shows that a value came from
// disk and not from memory.
class SettingsFileTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can count on a settings
  // path being set.
  void SetUp() override {
    state = std::make_unique<PluginState>();
    ASSERT_TRUE(SetSettingsFolder(*state, dir.Folder().c_str()));
  }
  std::string IniPath() const { return dir.File("KVEXALOGX.INI"); }
  std::string TemplatePath() const { return dir.File("DEFAULT/KVEXALOGX.INI"); }
  // State as the window has it before the settings are read: zero-filled block.
  void ReadFreshState() {
    // The path is held in the state itself, so a new state needs the folder again before it can
    // read. The result of the read is ignored here; callers judge by the fields.
    state = std::make_unique<PluginState>();
    ASSERT_TRUE(SetSettingsFolder(*state, dir.Folder().c_str()));
    ReadSettings(*state);
  }

  TempFolder dir;
  std::unique_ptr<PluginState> state;
};

TEST_F(SettingsFileTest, FirstStartGivesDefaultsAndWritesEveryWrittenKey) {
  EXPECT_EQ(std::string(state->iniPath), dir.Folder() + "KVEXALOGX.INI");
  EXPECT_FALSE(CopySettingsTemplate(*state));  // no template: nothing copied
  // Values a default-constructed state does not already carry, so the reads must set them.
  state->refreshPages = 0;
  state->cond.trendViewSeconds = 0;
  state->detectorCond.resp.maxRRInterval = 0;
  state->autoLinkMeas = state->timeScaleMode = 0;
  // 9 lies within the 1 to 16 that reading allows, so the 2 expected below has to come from the
  // default and not from limiting.
  state->cond.traceCount = 9;
  // False means that no file was found; the defaults are filled in all the same.
  EXPECT_FALSE(ReadSettings(*state));
  EXPECT_EQ(state->refreshPages, 5);
  EXPECT_EQ(state->cond.trendViewSeconds, 3600);
  EXPECT_EQ(state->detectorCond.resp.maxRRInterval, 30000);
  EXPECT_EQ(state->autoLinkMeas, 1);
  EXPECT_EQ(state->timeScaleMode, 1);
  EXPECT_EQ(state->cond.traceCount, 2);
  EXPECT_STREQ(state->cond.condTitle, "No Title");
  EXPECT_EQ(state->detectorCond.hr.detectLevel2, 120);
  EXPECT_EQ(state->freqBands[2].color, 3);
  EXPECT_EQ(state->cdmBands[3][7].color, 8);
  EXPECT_EQ(state->eventTrace.eveArea[19], 200);

  ASSERT_TRUE(WriteSettings(*state));
  std::string text = ReadBytes(IniPath());
  std::vector<std::string> sections = SectionsOf(text);
  // The sum is 63: five fixed sections, 16 traces, 8 frequency bands, CDMINFO, 4 x 8 CDM bands and
  // EVETRACE. It is asserted first because the fixed indices below would otherwise read past the
  // end. Traces take 5 to 20, so FREQBAND1 is at 21, CDMINFO at 29 and CDMBAND1-1 at 30.
  ASSERT_GE(sections.size(), 5u + 16 + 8 + 1 + 32 + 1);
  EXPECT_EQ(std::vector<std::string>(sections.begin(), sections.begin() + 6),
            (std::vector<std::string>{"INITIAL", "BIOINFO", "HRCOND", "RESPCOND", "PULSECOND", "ANALYCH1"}));
  EXPECT_EQ(sections[21], "FREQBAND1");
  EXPECT_EQ(sections[29], "CDMINFO");
  EXPECT_EQ(sections[30], "CDMBAND1-1");
  EXPECT_EQ(sections.back(), "EVETRACE");
  EXPECT_EQ(sections.size(), 5u + 16 + 8 + 1 + 32 + 1);

  EXPECT_EQ(KeysOf(text, "INITIAL"),
            (std::vector<std::string>{"AutoLinkMeas", "TimeScaleMode", "TrendUpdate", "RespEditViewTime",
                                      "RespEditMag1", "RespEditMag2", "ShowEventSw", "SaveEPWFileSw",
                                      "SaveRAWFileSw", "SaveCSVFileSw", "CSVFile", "RAWFile"}));
  EXPECT_EQ(KeysOf(text, "HRCOND"),
            (std::vector<std::string>{"AnalyPol", "PVTErrorSw", "DetectLevel", "MAvgTime"}));
  EXPECT_EQ(KeysOf(text, "RESPCOND"),
            (std::vector<std::string>{"RespBaseTime", "AutoRespInterval", "AutoRespBottomDiv", "AutoRespTopDiv",
                                      "RespAnalyFreq", "RespDetectMode", "AnalyPol"}));
  EXPECT_EQ(KeysOf(text, "PULSECOND"),
            (std::vector<std::string>{"ShowPulsePeak", "TrendGraphSw", "ReportTableSw", "EventTableSw",
                                      "MAvgTime", "BaseTime", "SetupDetectDiv", "MinDur", "MaxDur",
                                      "PulseEditViewTime", "PulseEditMag1", "PulseEditMag2", "RespRelTime1",
                                      "RespRelTime2", "ArousalRelTime1", "ArousalRelTime2"}));
  EXPECT_EQ(KeysOf(text, "BIOINFO"),
            (std::vector<std::string>{"TrendViewTime", "CondTitle", "AnalyCh", "AnalyTime", "WindowType",
                                      "LogScaleASw", "LogScalePSw", "FFTFreqStdSw", "FFTPoint", "FMin", "FMax",
                                      "EdgePercent", "DCTrendSw", "IntgTC", "TrendPowerMode"}));
  std::vector<std::string> trace = KeysOf(text, "ANALYCH16");
  // 115 keys: 16 single ones, then Min, Max and ParaSel for each of 32 indices, then three more
  // that end with Label. The first numbered key is therefore at index 16.
  ASSERT_EQ(trace.size(), 16u + 3 * 32 + 3);
  EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + 4),
            (std::vector<std::string>{"AnalyType", "Title", "SampleMode", "Signal"}));
  EXPECT_EQ(trace[16], "Min1");
  EXPECT_EQ(trace[17], "Max1");
  EXPECT_EQ(trace[18], "ParaSel1");
  EXPECT_EQ(trace.back(), "Label");
  EXPECT_EQ(KeysOf(text, "FREQBAND8"),
            (std::vector<std::string>{"Enable", "Show", "Color", "MinFreq", "MaxFreq", "Label"}));
  EXPECT_EQ(KeysOf(text, "CDMBAND4-8"),
            (std::vector<std::string>{"Enable", "Show", "Color", "Center", "Width", "DivBand", "Label"}));
  std::vector<std::string> cdm = KeysOf(text, "CDMINFO");
  // Four numbered switches come first, which puts HRCDMDivTrendSw at index 4 of 13.
  ASSERT_EQ(cdm.size(), 4u + 9);
  EXPECT_EQ(cdm[0], "CDMDivTrendSw1");
  EXPECT_EQ(cdm[4], "HRCDMDivTrendSw");
  EXPECT_EQ(cdm.back(), "RRTrendBaseTime");
  EXPECT_EQ(KeysOf(text, "EVETRACE").size(), 1u + 3 * 20);

  EXPECT_NE(text.find("TrendUpdate=5\r\n"), std::string::npos);
  EXPECT_NE(text.find("CondTitle=No Title\r\n"), std::string::npos);
  // Labels are written in quotes even when empty, while CondTitle above is written bare. Reading
  // takes the quotes off again.
  EXPECT_NE(text.find("Label=\"\"\r\n"), std::string::npos);
  EXPECT_NE(text.find("EveArea20=200\r\n"), std::string::npos);

  // A file read back gives the same state, so the write is complete.
  ReadFreshState();
  EXPECT_EQ(state->refreshPages, 5);
  EXPECT_STREQ(state->cond.condTitle, "No Title");
}

TEST_F(SettingsFileTest, TemplateIsCopiedOnceAndStaysUnchanged) {
  dir.MakeDir("DEFAULT");
  // Only three keys are given, each with a value other than its default (9 against 5, 4 against
  // 2), so the reads below show that the template was used.
  const std::string tmpl = "[INITIAL]\r\nTrendUpdate=9\r\n[BIOINFO]\r\nCondTitle=From template\r\nAnalyCh=4\r\n";
  WriteBytes(TemplatePath(), tmpl);
  EXPECT_TRUE(CopySettingsTemplate(*state));
  EXPECT_EQ(ReadBytes(IniPath()), tmpl);
  ASSERT_TRUE(ReadSettings(*state));
  EXPECT_EQ(state->refreshPages, 9);
  EXPECT_EQ(state->cond.traceCount, 4);
  EXPECT_STREQ(state->cond.condTitle, "From template");

  // 3 is neither the template's 9 nor the default 5, so the last check can tell which source the
  // value came from.
  state->refreshPages = 3;
  ASSERT_TRUE(WriteSettings(*state));
  EXPECT_EQ(ReadBytes(TemplatePath()), tmpl);
  // An existing settings file is never replaced by the template.
  EXPECT_FALSE(CopySettingsTemplate(*state));
  ReadFreshState();
  EXPECT_EQ(state->refreshPages, 3);
}

TEST_F(SettingsFileTest, UnknownAndReadOnlyKeysSurviveAWrite) {
  // The file mixes keys that saving never adds (Custom, PreviewPrint, MinRRInterval, Margin) with
  // AnalyPol, which it does write, so both kinds of treatment show in one saved text.
  WriteBytes(IniPath(),
             "; my notes\r\n"
             "[INITIAL]\r\nCustom=1\r\nPreviewPrint=0\r\n\r\n"
             "[HRCOND]\r\nAnalyPol=0\r\nMinRRInterval=250\r\n"
             "[RESPCOND]\r\nDetectLevel=150\r\nAnalyPol=-1\r\n"
             "[PRINTCOND0]\r\nMargin=12\r\n"
             "[BIOINFO]\r\nFFTCalMode=0\r\n");
  ReadSettings(*state);
  EXPECT_EQ(state->detectorCond.hr.analyPol, 1);  // a stored 0 reads as 1
  EXPECT_EQ(state->detectorCond.hr.minRRInterval, 250);
  EXPECT_EQ(state->detectorCond.resp.analyPol, -1);
  EXPECT_EQ(state->detectorCond.resp.detectLevel, 150);
  // One stored DetectLevel sets both levels of the respiration condition.
  EXPECT_EQ(state->detectorCond.resp.detectLevel2, 150);
  EXPECT_EQ(state->save.previewPrint, 0);
  EXPECT_EQ(state->cond.fftCalMode, 0);
  ASSERT_TRUE(WriteSettings(*state));
  std::string text = ReadBytes(IniPath());
  // rfind with position 0 can match only at the very start, so this is a prefix test. New keys go
  // after the section's last key and before the blank line that closed it.
  EXPECT_EQ(text.rfind("; my notes\r\n[INITIAL]\r\nCustom=1\r\nPreviewPrint=0\r\nAutoLinkMeas=1\r\n", 0), 0u);
  // AnalyPol is replaced where it stood. It becomes 1 because the read had already turned the
  // stored 0 into 1, and the write saves the state as it is.
  EXPECT_NE(text.find("[HRCOND]\r\nAnalyPol=1\r\nMinRRInterval=250\r\n"), std::string::npos);
  EXPECT_NE(text.find("[RESPCOND]\r\nDetectLevel=150\r\nAnalyPol=-1\r\n"), std::string::npos);
  EXPECT_NE(text.find("[PRINTCOND0]\r\nMargin=12\r\n"), std::string::npos);
  EXPECT_NE(text.find("[BIOINFO]\r\nFFTCalMode=0\r\nTrendViewTime=3600\r\n"), std::string::npos);
  EXPECT_EQ(text.find("FFTCalMode=1"), std::string::npos);  // never written
}

TEST_F(SettingsFileTest, QuotedLabelAndPlainTitleRoundTrip) {
  SetField(state->traces[0].cond.channelLabel, " EEG C3 ");
  SetField(state->traces[0].cond.title, " Alpha");
  // A label with quotes of its own is stored as ""Q"". Reading removes one pair only, which gives
  // the original back.
  SetField(state->traces[1].cond.channelLabel, "\"Q\"");
  // With its quotes this value takes 41 characters in the file, so the quotes must not count
  // towards the field's limit of 39.
  SetField(state->traces[2].cond.channelLabel, std::string(39, 'L'));  // a full field
  ASSERT_TRUE(WriteSettings(*state));
  std::string text = ReadBytes(IniPath());
  EXPECT_NE(text.find("Label=\" EEG C3 \"\r\n"), std::string::npos);
  EXPECT_NE(text.find("Title=Alpha\r\n"), std::string::npos);
  ReadFreshState();
  EXPECT_STREQ(state->traces[0].cond.channelLabel, " EEG C3 ");
  EXPECT_STREQ(state->traces[0].cond.title, "Alpha");  // title blanks are not kept
  EXPECT_STREQ(state->traces[1].cond.channelLabel, "\"Q\"");
  EXPECT_EQ(std::string(state->traces[2].cond.channelLabel), std::string(39, 'L'));
}

TEST_F(SettingsFileTest, PathKeysAreReadThrough260ByteBuffers) {
  // 3 + 256 = 259 characters, the longest text a 260-byte buffer holds beside its terminating
  // zero.
  std::string p259 = "C:\\" + std::string(256, 'a');
  ASSERT_EQ(p259.size(), 259u);
  SetField(state->csvFilePath, p259);
  SetField(state->rawFilePath, "D:\\raw\\x.raw");
  ASSERT_TRUE(WriteSettings(*state));
  ReadFreshState();
  EXPECT_EQ(std::string(state->csvFilePath), p259);
  EXPECT_STREQ(state->rawFilePath, "D:\\raw\\x.raw");

  // 3 + 297 = 300 characters for the CSV path. The RAW path uses the first 260 of them, one more
  // than fits, so both a large and the smallest possible excess must be cut to 259.
  std::string p300 = "C:\\" + std::string(297, 'b');
  WriteBytes(IniPath(), "[INITIAL]\r\nCSVFile=" + p300 + "\r\nRAWFile=" + p300.substr(0, 260) + "\r\n");
  ReadFreshState();
  EXPECT_EQ(std::string(state->csvFilePath), p300.substr(0, 259));
  EXPECT_EQ(std::string(state->rawFilePath), p300.substr(0, 259));
}

TEST_F(SettingsFileTest, IntegersAreWrittenAsSignedDecimal) {
  state->detectorCond.pulse.respRelTime1 = -20;
  state->detectorCond.hr.analyPol = -1;
  state->showEventSw = 65535;  // 16-bit fields zero-extended
  // The lowest 32-bit value is built by subtraction because 2147483648 is no int literal. Array
  // index 31 becomes key Min32, as the keys count from 1.
  state->traces[4].cond.minScale[31] = -2147483647 - 1;
  ASSERT_TRUE(WriteSettings(*state));
  std::string text = ReadBytes(IniPath());
  EXPECT_NE(text.find("RespRelTime1=-20\r\n"), std::string::npos);
  EXPECT_NE(text.find("[HRCOND]\r\nAnalyPol=-1\r\n"), std::string::npos);
  EXPECT_NE(text.find("ShowEventSw=65535\r\n"), std::string::npos);
  EXPECT_NE(text.find("Min32=-2147483648\r\n"), std::string::npos);
  ReadFreshState();
  EXPECT_EQ(state->detectorCond.pulse.respRelTime1, -20);
  EXPECT_EQ(state->showEventSw, 65535);
  EXPECT_EQ(state->traces[4].cond.minScale[31], -2147483647 - 1);
}

TEST_F(SettingsFileTest, TraceCountAndBandEdgesAreLimitedOnReading) {
  // 65537 guards the order of steps: cut to 16 bits first it would become 1, so expecting 16 means
  // the full number is limited. "x" reads as 0 and is raised to 1 like the other low values.
  const struct {
    const char* analyCh;
    int expected;
  } cases[] = {{"0", 1}, {"16", 16}, {"17", 16}, {"65537", 16}, {"-3", 1}, {"x", 1}};
  for (const auto& c : cases) {
    WriteBytes(IniPath(), std::string("[BIOINFO]\r\nAnalyCh=") + c.analyCh + "\r\n");
    ReadFreshState();
    EXPECT_EQ(state->cond.traceCount, c.expected) << c.analyCh;
  }
  // Both edges of band 1 lie above FMax and come down to 2000, leaving a band of zero width. Band
  // 2 ends exactly on the limit and stays as it is.
  WriteBytes(IniPath(),
             "[BIOINFO]\r\nFMax=2000\r\n[FREQBAND1]\r\nMinFreq=2500\r\nMaxFreq=3000\r\n"
             "[FREQBAND2]\r\nMinFreq=400\r\nMaxFreq=2000\r\n");
  ReadFreshState();
  EXPECT_EQ(state->freqBands[0].low, 2000);
  EXPECT_EQ(state->freqBands[0].high, 2000);
  EXPECT_EQ(state->freqBands[1].low, 400);
  EXPECT_EQ(state->freqBands[1].high, 2000);
  EXPECT_EQ(state->freqBands[2].high, 1200);  // default under the limit
}

TEST_F(SettingsFileTest, WithoutAUsableFolderNothingIsWritten) {
  // The folder has 251 characters and the file name 13, together 264. The call refuses such a path
  // and leaves both strings empty instead of keeping a shortened one, and the empty path then
  // makes the calls below return false.
  EXPECT_FALSE(SetSettingsFolder(*state, (std::string(250, 'f') + "\\").c_str()));
  EXPECT_STREQ(state->iniPath, "");
  EXPECT_STREQ(state->iniFolder, "");
  EXPECT_FALSE(WriteSettings(*state));
  EXPECT_FALSE(CopySettingsTemplate(*state));
  EXPECT_FALSE(ReadSettings(*state));
  EXPECT_STREQ(state->cond.condTitle, "No Title");  // defaults still apply

  auto missing = std::make_unique<PluginState>();
  // Setting a folder does not check that it exists, so this succeeds. The write is what fails,
  // because it does not create the folder.
  ASSERT_TRUE(SetSettingsFolder(*missing, (dir.Folder() + "absent" + dir.Folder().back()).c_str()));
  EXPECT_FALSE(WriteSettings(*missing));
}

}  // namespace
