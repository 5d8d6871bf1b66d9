// The profile-file codec against the platform's own private-profile functions: the same reads
// give the same results, the same writes give the same file bytes.
//
// Inputs are written the way the platform writes files (no blank lines, "name=value" without
// blanks around "="), because Wine's implementation rewrites every line of a file it changes,
// while the codec keeps untouched lines as they were. Also left out: values beginning with "0x"
// (Wine reads them as hexadecimal, Windows and the codec as 0) and quoted values whose closing
// quote falls exactly on the buffer end (Wine then drops one character more).
#include <windows.h>
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "engine/settings/profile_file.h"
#include "engine/settings/settings.h"
#include "engine/settings/settings_io.h"
#include "plugin_fixture.h"

using namespace vexa;

namespace {

std::string ReadAll(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

void WriteAll(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

class IniCrossCheckTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = vexatest::MakeTempFolder("ini"); }
  void TearDown() override { vexatest::RemoveTempFolders(); }
  std::string Path(const char* name) const { return dir_ + name; }

  std::string dir_;
};

const char* const kReadText =
    "; comment line\r\n"
    "[Sec]\r\n"
    "Plain=abc\r\n"
    "Spaced=  two words  \r\n"
    "Quoted=\"  blanks  \"\r\n"
    "Single='x'\r\n"
    "Nested=\"\"a\"\"\r\n"
    "Lone=\"\r\n"
    "Empty=\r\n"
    "NoEquals\r\n"
    "Dup=first\r\n"
    "Dup=second\r\n"
    "Eq=a=b\r\n"
    "Neg=-20\r\n"
    "Plus=+7\r\n"
    "Tail=12abc\r\n"
    "Word=abc\r\n"
    "SignBlank=- 5\r\n"
    "Max=2147483647\r\n"
    "Wrap=2147483648\r\n"
    "Huge=99999999999\r\n"
    "QNum=\"15\"\r\n"
    "QEmpty=\"\"\r\n"
    "Frac=3.9\r\n"
    "Long=" "0123456789012345678901234567890123456789\r\n"
    "[Other]\r\n"
    "K=v\r\n"
    "[sec]\r\n"
    "Later=second section of the same name\r\n";

TEST_F(IniCrossCheckTest, ReadsMatchThePlatform) {
  std::string path = Path("read.ini");
  WriteAll(path, kReadText);
  ProfileFile codec;
  ASSERT_TRUE(codec.Load(path));
  const char* sections[] = {"Sec", "SEC", " sec ", "Other", "Missing"};
  const char* keys[] = {"Plain", "plain", " Plain ", "Spaced", "Quoted", "Single", "Nested", "Lone",
                        "Empty", "NoEquals", "Dup", "Eq", "Neg", "Plus", "Tail", "Word", "SignBlank",
                        "Max", "Wrap", "Huge", "QNum", "QEmpty", "Frac", "Long", "K", "Later", "Absent"};
  const char* defaults[] = {"", "dflt", "dflt   "};
  const size_t buffers[] = {1, 2, 5, 10, 30, 260};
  int compared = 0;
  for (const char* sec : sections)
    for (const char* key : keys) {
      SCOPED_TRACE(std::string("[") + sec + "] " + key);
      for (int def : {-5, 0, 77})
        EXPECT_EQ(int32_t(GetPrivateProfileIntA(sec, key, def, path.c_str())), codec.GetInt(sec, key, def))
            << "default " << def;
      for (const char* def : defaults)
        for (size_t buffer : buffers) {
          std::string k = key;
          bool quoted = k == "Quoted" || k == "Nested" || k == "Single" || k == "QNum" || k == "QEmpty";
          if (quoted && codec.GetString(sec, key, "", 260).size() + 1 == buffer)
            continue;  // closing quote on the buffer end: see the note at the top
          char out[300];
          std::memset(out, 'Z', sizeof out);
          GetPrivateProfileStringA(sec, key, def, out, DWORD(buffer), path.c_str());
          EXPECT_EQ(std::string(out), codec.GetString(sec, key, def, buffer))
              << "default '" << def << "' buffer " << buffer;
          ++compared;
        }
    }
  EXPECT_GT(compared, 2000);
  EXPECT_EQ(ReadAll(path), kReadText);  // reads never change the file
}

struct Write {
  const char* section;
  const char* key;
  const char* value;
};

TEST_F(IniCrossCheckTest, WritesGiveThePlatformsBytes) {
  const struct {
    const char* start;  // nullptr = no file yet
    std::vector<Write> writes;
  } cases[] = {
      {nullptr, {{"INITIAL", "TrendUpdate", "5"}, {"BIOINFO", "TrendViewTime", "3600"}, {"INITIAL", "CSVFile", ""}}},
      {"[Sec]\r\nA=1\r\n[Other]\r\nB=2\r\n", {{"sec", "C", "3"}, {"SEC", "a", "x"}, {"New", "K", "v"}}},
      {"; note\r\n[S]\r\nA=1", {{"S", "B", "-20"}, {"S", "A", "  lead"}, {"T", "Q", "\" quoted \""}}},
      {"[S]\nA=1\n[T]\nB=2\n", {{"T", "B", "22"}, {"S", "C", "trail  "}}},
      {"[S]\r\nDup=1\r\n[X]\r\nY=2\r\n[S]\r\nDup=3\r\n", {{"S", "Dup", "9"}, {"s", "New", "n"}}},
      {"[S]\r\nNoEquals\r\n", {{"S", "NoEquals", "now"}, {"S", "Other", ""}}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE("case " + std::to_string(n));
    std::string a = Path(("a" + std::to_string(n) + ".ini").c_str());
    std::string b = Path(("b" + std::to_string(n) + ".ini").c_str());
    ++n;
    ProfileFile codec;
    if (c.start) {
      WriteAll(a, c.start);
      WriteAll(b, c.start);
      ASSERT_TRUE(codec.Load(b));
    }
    for (const Write& w : c.writes) {
      ASSERT_TRUE(WritePrivateProfileStringA(w.section, w.key, w.value, a.c_str()));
      ASSERT_TRUE(codec.SetString(w.section, w.key, w.value));
    }
    ASSERT_TRUE(codec.Save(b));
    EXPECT_EQ(ReadAll(b), ReadAll(a));
  }
}

// The whole settings file: the codec's file, written again key by key through the platform in
// the same order onto the same starting file, is the same file, and reads back the same values.
TEST_F(IniCrossCheckTest, SettingsFileMatchesKeyByKeyPlatformCalls) {
  const std::string start =
      "[INITIAL]\r\nCustom=1\r\nTrendUpdate=7\r\n[HRCOND]\r\nAnalyPol=0\r\nMinRRInterval=250\r\n"
      "[PRINTCOND0]\r\nMargin=12\r\n";
  std::string ours = Path("ours.ini");
  std::string theirs = Path("theirs.ini");
  WriteAll(ours, start);
  WriteAll(theirs, start);

  auto state = std::make_unique<PluginState>();
  SetField(state->iniPath, ours);
  ReadSettings(*state);
  EXPECT_EQ(state->refreshPages, 7);
  EXPECT_EQ(state->detectorCond.hr.analyPol, 1);
  SetField(state->traces[0].cond.channelLabel, " EEG C3 ");
  SetField(state->traces[1].cond.title, "Heart rate");
  SetField(state->csvFilePath, "C:\\data\\trend.csv");
  state->detectorCond.pulse.respRelTime1 = -20;
  ASSERT_TRUE(WriteSettings(*state));

  ProfileFile written;
  ASSERT_TRUE(written.Load(ours));
  std::string text = ReadAll(ours);
  std::string section;
  int keys = 0;
  for (size_t p = 0; p < text.size();) {
    size_t e = text.find("\r\n", p);
    ASSERT_NE(e, std::string::npos);
    std::string line = text.substr(p, e - p);
    p = e + 2;
    if (line[0] == '[') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    size_t eq = line.find('=');
    ASSERT_NE(eq, std::string::npos) << line;
    std::string key = line.substr(0, eq);
    ASSERT_TRUE(WritePrivateProfileStringA(section.c_str(), key.c_str(), line.c_str() + eq + 1, theirs.c_str()));
    char value[300];
    GetPrivateProfileStringA(section.c_str(), key.c_str(), "<none>", value, 260, ours.c_str());
    EXPECT_EQ(std::string(value), written.GetString(section, key, "<none>", 260)) << section << " " << key;
    ++keys;
  }
  EXPECT_GT(keys, 2000);
  EXPECT_EQ(ReadAll(theirs), text);

  char label[64];
  GetPrivateProfileStringA("ANALYCH1", "Label", "", label, sizeof label, ours.c_str());
  EXPECT_STREQ(label, " EEG C3 ");
  EXPECT_EQ(int32_t(GetPrivateProfileIntA("PULSECOND", "RespRelTime1", 0, ours.c_str())), -20);
  EXPECT_EQ(GetPrivateProfileIntA("INITIAL", "Custom", 0, ours.c_str()), 1u);
}

}  // namespace
