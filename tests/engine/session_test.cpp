// The session (one analysis run without a host window) and its tidy table: every value of the
// tidy table is the trend CSV's value in physical units, and the written table reads back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/edf/edf_reader.h"
#include "engine/edf/synth.h"
#include "engine/model/plugin_state.h"
#include "engine/protocol/texts.h"
#include "engine/results/file_io.h"
#include "engine/session/host_feed.h"
#include "engine/session/recording.h"
#include "engine/session/session.h"
#include "engine/settings/settings.h"
#include "engine/view/cond_table.h"
#include "tests/engine/scratch_dir.h"
#include "tests/engine/test_data.h"

using namespace vexa;
using namespace vexa::session;
namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::vector<std::string> Split(const std::string& line, char sep = ',') {
  std::vector<std::string> out;
  std::string cur;
  for (char c : line) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

std::vector<std::string> Lines(const std::string& text, const std::string& end) {
  std::vector<std::string> out;
  size_t at = 0;
  for (size_t n; (n = text.find(end, at)) != std::string::npos; at = n + end.size()) out.push_back(text.substr(at, n - at));
  return out;
}

// A ten-minute generated night in a folder of its own.
class SessionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A folder of this process alone: the cases run in parallel processes.
    dir_ = new fs::path(vexa::testing::MakeScratchDir("session_test"));
    synth::SynthConfig c;
    c.hours = 10.0 / 60;
    c.seed = 5;
    std::string error;
    ASSERT_TRUE(synth::WriteNight((*dir_ / "night.edf").string(), c, synth::MakeTruth(c), &error)) << error;
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(*dir_, ec);
    delete dir_;
  }
  static std::string Night() { return (*dir_ / "night.edf").string(); }
  static fs::path Dir() { return *dir_; }

  // A settings folder with a preset whose traces are then changed by `edit`.
  static std::string Settings(const std::string& name, const std::string& preset, void (*edit)(PluginState&)) {
    const fs::path folder = Dir() / name;
    fs::create_directories(folder);
    Recording rec;
    std::string error;
    EXPECT_TRUE(rec.Open(Night(), error)) << error;
    std::vector<std::string> report;
    EXPECT_TRUE(WriteTracePreset(folder.string() + "/", preset, rec, {}, report, error)) << error;
    auto s = std::make_unique<PluginState>();
    SetSettingsFolder(*s, (folder.string() + "/").c_str());
    ReadSettings(*s);
    edit(*s);
    EXPECT_TRUE(WriteSettings(*s));
    return folder.string();
  }

  static fs::path* dir_;
};
fs::path* SessionTest::dir_ = nullptr;

// What each heading of the trend CSV holds, in the units the record stores: the name in the tidy
// table, its unit ("chan" = the channel's unit) and the power of ten the record's value carries.
struct Expect {
  std::string quantity, unit;
  int shift;
};
Expect Expected(const std::string& type, const std::string& heading, const std::string& channelUnit) {
  static const std::map<std::string, Expect> kFixed = {
      {"[Rate]", {"Rate", "breaths/min", 0}},      {"[UpAmp]", {"UpAmp", "chan", 1}},
      {"[DnAmp]", {"DnAmp", "chan", 1}},           {"[TopAmp]", {"TopAmp", "chan", 1}},
      {"[BottomAmp]", {"BottomAmp", "chan", 1}},   {"[I/E Ratio]", {"I/E Ratio", "1", 0}},
      {"[Up-Time]", {"Up-Time", "s", 0}},          {"[Dn-Time]", {"Dn-Time", "s", 0}},
      {"[Speed]", {"Speed", "counts", 0}},         {"[Up-Speed]", {"Up-Speed", "counts", 0}},
      {"[Dn-Speed]", {"Dn-Speed", "counts", 0}},   {"[Pulse Amp]", {"Pulse Amp", "chan", 1}},
      {"[Pulse Base]", {"Pulse Base", "chan", 1}}, {"[Pulse Top]", {"Pulse Top", "chan", 1}},
      {"[LF]", {"LF", "ms\xC2\xB2", 0}},           {"[HF]", {"HF", "ms\xC2\xB2", 0}},
      {"[LF/HF]", {"LF/HF", "1", 0}},              {"[Mean]", {"Mean Freq", "Hz", 0}},
      {"[Edge]", {"Edge Freq", "Hz", 0}},          {"[Mean-R]", {"Mean", "%", 0}},
      {"[P-P]", {"P-P", "chan", 1}},
  };
  Expect e{"?", "?", 0};
  if (type == "HR" && heading == "[Abs Mean]") e = {"Abs Mean", "bpm", 0};
  else if (type == "Resp" && heading == "[UpAmp]") e = {"Min Rate", "breaths/min", 0};  // slot 11 of a Resp trace
  else if (heading.rfind("(Power)[", 0) == 0) e = {"Power " + heading.substr(8, heading.size() - 9), "chan\xC2\xB2", 2};
  else if (heading.rfind("(Contain)[", 0) == 0) e = {"Contain " + heading.substr(10, heading.size() - 11), "%", 0};
  else if (heading == "(P-P)") e = {"P-P", "chan", 1};
  else if (auto it = kFixed.find(heading); it != kFixed.end()) e = it->second;
  if (e.unit.rfind("chan", 0) == 0) e.unit = channelUnit + e.unit.substr(4);
  return e;
}

// The channel units as the plug-in receives them, written as the tidy table writes units.
std::map<std::string, std::string> ChannelUnits(const std::string& path) {
  Recording rec;
  std::string error;
  EXPECT_TRUE(rec.Open(path, error)) << error;
  std::map<std::string, std::string> units;
  for (const HostChannel& c : rec.channels())
    units[c.label] = c.unit.size() > 1 && c.unit[0] == 'u' ? "\xC2\xB5" + c.unit.substr(1) : c.unit;
  return units;
}

// Every cell of the trend CSV against the tidy rows of the same run; returns the quantities seen.
void CompareWithTrendCsv(const std::string& csvPath, const AnalyseResult& r,
                         const std::map<std::string, std::string>& units, std::set<std::string>& seen) {
  const std::string text = ReadAll(csvPath);
  const std::vector<std::string> lines = Lines(text, "\r\n");
  ASSERT_GT(lines.size(), 5u);
  const std::vector<std::string> owners = Split(lines[3]), headings = Split(lines[4]);
  const bool stages = owners[3] == "Stage";
  const size_t first = stages ? 5 : 4;  // Epoch, Clock, Time, [Stage,] Reject
  size_t row = 0;
  for (size_t l = 5; l < lines.size(); ++l) {
    const std::vector<std::string> f = Split(lines[l]);
    const int epoch = std::atoi(f[0].c_str());
    for (size_t i = first; i + 1 < f.size(); ++i, ++row) {
      SCOPED_TRACE("epoch " + f[0] + " column " + owners[i] + headings[i]);
      ASSERT_LT(row, r.tidy.size());
      const TidyRow& t = r.tidy[row];
      EXPECT_EQ(t.epoch, epoch);
      EXPECT_DOUBLE_EQ(t.startS, (epoch - 1) * 5.0);
      EXPECT_EQ(t.clock, f[2]);
      EXPECT_EQ(t.stage, stages ? f[3] : "");
      EXPECT_EQ(t.trace + "[" + t.channel + "]", owners[i]);
      const auto unit = units.find(t.channel);
      ASSERT_NE(unit, units.end());
      const Expect e = Expected(t.trace, headings[i], unit->second);
      EXPECT_EQ(t.quantity, e.quantity);
      EXPECT_EQ(t.unit, e.unit);
      seen.insert(t.quantity + " " + t.unit);
      if (f[i] == " ") {
        EXPECT_TRUE(std::isnan(t.value));
        continue;
      }
      // The table holds the exported number itself, in physical units.
      const std::string cell = f[i].substr(f[i].find_first_not_of(' '));
      const double csv = std::atof(cell.c_str()) * std::pow(10.0, -e.shift);
      EXPECT_NEAR(t.value, csv, 1e-12 * std::fabs(csv) + 1e-15);
    }
    // The Reject column is trace 0's rejection code.
    const int reject = std::atoi(f[first - 1].c_str());
    for (const TidyRow& t : r.tidy)
      if (t.epoch == epoch && t.trace + "[" + t.channel + "]" == owners[first]) {
        EXPECT_EQ(t.rejected, reject != 0) << "epoch " << epoch;
        break;
      }
  }
  EXPECT_EQ(row, r.tidy.size()) << "tidy rows without a CSV cell";
}

// The written table holds exactly the returned rows, in UTF-8 with one LF per line and nothing after.
void ExpectTidyFileMatches(const std::string& path, const AnalyseResult& r) {
  const std::string text = ReadAll(path);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.find('\0'), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  const std::vector<std::string> lines = Lines(text, "\n");
  ASSERT_EQ(lines.size(), r.tidy.size() + 1);
  EXPECT_EQ(lines[0], "epoch,start_s,clock,stage,trace,channel,quantity,unit,value,rejected");
  for (size_t i = 0; i < r.tidy.size(); ++i) {
    const std::vector<std::string> f = Split(lines[i + 1]);
    ASSERT_EQ(f.size(), 10u) << lines[i + 1];
    const TidyRow& t = r.tidy[i];
    EXPECT_EQ(std::atoi(f[0].c_str()), t.epoch);
    EXPECT_EQ(std::strtod(f[1].c_str(), nullptr), t.startS);
    EXPECT_EQ(f[2], t.clock);
    EXPECT_EQ(f[3], t.stage);
    EXPECT_EQ(f[4], t.trace);
    EXPECT_EQ(f[5], t.channel);
    EXPECT_EQ(f[6], t.quantity);
    EXPECT_EQ(f[7], t.unit);
    if (std::isnan(t.value)) EXPECT_EQ(f[8], "");
    else EXPECT_EQ(std::strtod(f[8].c_str(), nullptr), t.value) << f[8];  // reads back as the same double
    EXPECT_EQ(f[9], t.rejected ? "1" : "0");
  }
#ifndef _WIN32
  // The data tool the table is for reads it without options.
  if (std::system("/usr/bin/python3 -c 'import pandas' 2>/dev/null") == 0) {
    const std::string cmd =
        "/usr/bin/python3 -c \"import pandas, sys; d = pandas.read_csv(sys.argv[1]); "
        "assert list(d.columns) == ['epoch','start_s','clock','stage','trace','channel','quantity','unit','value',"
        "'rejected'], list(d.columns); assert len(d) == int(sys.argv[2]); assert d['value'].dtype == float; "
        "assert d['rejected'].isin([0, 1]).all()\" '" + path + "' " + std::to_string(r.tidy.size());
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "pandas.read_csv does not read the table as written";
  }
#endif
}

void EegVariants(PluginState& s) {
  // Trace 0 Freq power -> Contain; trace 1 Amp relative Mean; trace 2 a copy of trace 0 for Mean/Edge.
  s.traces[0].cond.trendItem = 10;
  s.traces[1].cond.trendItem = 0;
  s.traces[1].cond.relativeSw = 1;
  s.traces[1].cond.referenceX100 = 2500;
  s.traces[2].cond = s.traces[0].cond;
  s.traces[2].cond.trendItem = 11;
  s.cond.traceCount = 3;
}

void DemoVariants(PluginState& s) {
  s.traces[4].cond.trendItem = 15;  // HR(CDM): LF/HF
  // The respiration trace as a plain Resp trace on the same channel.
  TraceCondition& resp = s.traces[2].cond;
  const TraceCondition was = resp;
  ApplyTypeDefaults(resp, kTypeResp);
  resp.signalType = was.signalType;
  std::memcpy(resp.channelLabel, was.channelLabel, sizeof resp.channelLabel);
  resp.trendItem = 12;
}

}  // namespace

TEST_F(SessionTest, TidyValuesAreTheTrendCsvValuesInPhysicalUnits) {
  const auto units = ChannelUnits(Night());
  struct Case {
    const char* name;
    std::string settings, traces;
  } const cases[] = {
      {"demo", "", "demo"},
      {"eeg", Settings("eeg-settings", "eeg", EegVariants), ""},
      {"demo-lfhf", Settings("lfhf-settings", "demo", DemoVariants), ""},
  };
  std::set<std::string> seen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnalyseOptions o;
    o.recording = Night();
    o.settings = c.settings;
    o.traces = c.traces;
    o.outDir = (Dir() / (std::string("out-") + c.name)).string();
    o.format = OutputFormat::Both;
    const AnalyseResult r = Analyse(o);
    EXPECT_EQ(r.epochs, 120);  // 600 s in 5-s epochs
    CompareWithTrendCsv(o.outDir + "/night-TREND.CSV", r, units, seen);
    ExpectTidyFileMatches(o.outDir + "/night-TIDY.csv", r);
  }
  // Every kind of value the three runs export was checked above.
  for (const char* q : {"Power Alpha \xC2\xB5V\xC2\xB2", "Contain Alpha %", "Mean Freq Hz", "Edge Freq Hz", "Mean %",
                        "Abs Mean bpm", "Rate breaths/min", "Min Rate breaths/min", "I/E Ratio 1", "Up-Time s", "Speed counts",
                        "LF ms\xC2\xB2", "LF/HF 1"})
    EXPECT_TRUE(seen.count(q)) << q;
}

TEST_F(SessionTest, WithoutFilesOnlyTheTableIsReturned) {
  AnalyseOptions o;
  o.recording = Night();
  o.outDir = (Dir() / "never").string();
  o.writeFiles = false;
  const AnalyseResult r = Analyse(o);
  EXPECT_EQ(r.epochs, 120);
  EXPECT_FALSE(r.tidy.empty());
  EXPECT_TRUE(r.written.empty());
  EXPECT_FALSE(fs::exists(o.outDir));
  EXPECT_FALSE(fs::exists(Dir() / "night.TNDCDM")) << "result files beside the recording";
}

// A folder that turns read-only while the result set is saved ends the command with status 8 and
// the plug-in's text: the earlier set stays, or the set's journal is left for the next open. The
// run's save takes five renames (the journal and four files); the sixth is the save at close.
TEST_F(SessionTest, ResultFilesThatCannotBeSavedEndWithStatus8AndTheirText) {
  struct Case {
    int renames;
    int text;
  } const cases[] = {{0, kTextResultSaveFailed}, {1, kTextResultSavePending}, {6, kTextResultSavePending}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.renames);
    AnalyseOptions o;
    o.recording = Night();
    o.writeFiles = false;
    SetFolderReadOnlyAfterRenames(c.renames);
    try {
      Analyse(o);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), TextById(c.text));
      EXPECT_EQ(e.status, 8);
    }
    SetFolderReadOnlyAfterRenames(-1);
  }
}

TEST_F(SessionTest, BadInputThrowsWithTheReadersMessage) {
  const fs::path damaged = Dir() / "damaged.edf";
  {
    std::string bytes = ReadAll(Night()).substr(0, 300);  // the header cut short
    std::ofstream(damaged, std::ios::binary) << bytes;
  }
  struct Case {
    const char* name;
    std::string recording, settings, traces;
    int pageSeconds;
    const char* message;  // a part of the error text
  } const cases[] = {
      {"damaged header", damaged.string(), "", "demo", 30, "damaged.edf: "},
      {"missing file", (Dir() / "absent.edf").string(), "", "demo", 30, "absent.edf: "},
      {"unknown preset", Night(), "", "ecg", 30, "unknown trace preset 'ecg'"},
      {"missing settings", Night(), (Dir() / "no-such-settings").string(), "", 30, "no such settings file"},
      {"page time", Night(), "", "demo", 0, "page time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnalyseOptions o;
    o.recording = c.recording;
    o.settings = c.settings;
    o.traces = c.traces;
    o.pageSeconds = c.pageSeconds;
    o.writeFiles = false;
    try {
      Analyse(o);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_EQ(e.status, 2);
    }
  }
  // The reader's own words for the damaged header reach the caller.
  edf::EdfReader reader;
  ASSERT_FALSE(reader.Open(damaged.string()));
  try {
    AnalyseOptions o;
    o.recording = damaged.string();
    o.writeFiles = false;
    Analyse(o);
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find(reader.Error()), std::string::npos) << e.what();
  }
}
