// Profile-file codec: reads and writes as the platform's private-profile calls do.
#include <gtest/gtest.h>
#include <climits>
#include <string>
#include "engine/settings/profile_file.h"
#include "settings_test_util.h"

using namespace vexa;
using vexa::testing::ReadBytes;
using vexa::testing::TempFolder;
using vexa::testing::WriteBytes;

namespace {

const char* const kSample =
    "; hand-written comment\r\n"
    "[Sec]\r\n"
    "Plain=abc\r\n"
    "  Spaced  =   two words   \r\n"
    "Quoted=\"  kept blanks  \"\r\n"
    "Single='x'\r\n"
    "Nested=\"\"a\"\"\r\n"
    "Lone=\"\r\n"
    "Empty=\r\n"
    "NoEquals\r\n"
    "Dup=first\r\n"
    "Dup=second\r\n"
    "Eq=a=b\r\n"
    "\r\n"
    "[ Padded ]\r\n"
    "K=p\r\n"
    "[sec]\r\n"
    "Later=only in the second section\r\n"
    "[Dbcs]\r\n"
    "Jp=\x82\xa0\x82\xa2\r\n"
    "\x83\x61=lower trail\r\n";

struct StringCase {
  const char* section;
  const char* key;
  const char* def;
  size_t buffer;
  const char* expected;
};

TEST(SettingsProfileTest, StringReads) {
  ProfileFile f;
  f.Parse(kSample);
  const StringCase cases[] = {
      {"Sec", "Plain", "d", 260, "abc"},
      {"SEC", "plain", "d", 260, "abc"},             // names compare case-insensitively
      {" Sec ", " Plain ", "d", 260, "abc"},         // blanks around requested names ignored
      {"Sec", "Spaced", "d", 260, "two words"},      // blanks around name and value removed
      {"Sec", "Quoted", "d", 260, "  kept blanks  "},  // one pair of quotes removed
      {"Sec", "Single", "d", 260, "x"},
      {"Sec", "Nested", "d", 260, "\"a\""},          // only one pair
      {"Sec", "Lone", "d", 260, "\""},               // a lone quote stays
      {"Sec", "Empty", "d", 260, ""},                // present but empty: not the default
      {"Sec", "NoEquals", "d", 260, "d"},            // a line without "=" has no value
      {"Sec", "Dup", "d", 260, "first"},             // first key of a name
      {"Sec", "Eq", "d", 260, "a=b"},                // value after the first "="
      {"Sec", "Later", "d", 260, "d"},               // only the first section of a name
      {"Padded", "K", "d", 260, "p"},                // blanks inside the brackets removed
      {"Sec", "Missing", "dflt  ", 260, "dflt"},     // trailing spaces of the default dropped
      {"Nowhere", "Plain", "", 260, ""},
      {"Sec", "Plain", "d", 3, "ab"},                // buffer size less one byte
      {"Sec", "Quoted", "d", 5, "  ke"},             // quotes removed before cutting
      {"Sec", "Missing", "default", 4, "def"},       // the default is cut as well
      {"Sec", "Plain", "d", 1, ""},
      {"Dbcs", "Jp", "d", 4, "\x82\xa0"},            // no half double-byte character
      {"Dbcs", "Jp", "d", 5, "\x82\xa0\x82\xa2"},
      {"Dbcs", "\x83\x61", "d", 260, "lower trail"},
      {"Dbcs", "\x83\x41", "d", 260, "d"},           // trail bytes are not case-folded
  };
  for (const StringCase& c : cases)
    EXPECT_EQ(f.GetString(c.section, c.key, c.def, c.buffer), c.expected)
        << "[" << c.section << "] " << c.key << " buffer " << c.buffer;
}

TEST(SettingsProfileTest, IntegerReads) {
  ProfileFile f;
  f.Parse(
      "[N]\r\nA=-20\r\nB=+7\r\nC=12abc\r\nD=abc\r\nE=\r\nF= 42 \r\nG=\"15\"\r\nH=- 5\r\n"
      "I=2147483647\r\nJ=2147483648\r\nK=4294967297\r\nL=0x10\r\nM=3.9\r\nN\r\nO=\"\"\r\n");
  const struct {
    const char* key;
    int32_t expected;
  } cases[] = {
      {"A", -20},        {"B", 7},  {"C", 12}, {"D", 0},  // not a number: 0
      {"E", 99},                                          // empty value: the default
      {"F", 42},         {"G", 15}, {"H", 0},  {"I", INT_MAX},
      {"J", INT_MIN},                                     // 32-bit wrap as the platform does
      {"K", 1},          {"L", 0},  {"M", 3},
      {"N", 99},         {"O", 99}, {"Missing", 99},
  };
  for (const auto& c : cases) EXPECT_EQ(f.GetInt("n", c.key, 99), c.expected) << c.key;
}

TEST(SettingsProfileTest, WritesKeepEverythingElse) {
  ProfileFile f;
  f.Parse(
      "; comment\r\n"
      "[First]\r\n"
      "Keep = spaced value \r\n"
      "Change=1\r\n"
      "\r\n"
      "[Second]\n"       // LF-only lines become CR LF
      "Other=x");        // no line end at the end of the file
  EXPECT_TRUE(f.SetString("FIRST", "change", "2"));
  EXPECT_TRUE(f.SetInt("first", "Added", -20));
  EXPECT_TRUE(f.SetString("Second", "New", "  lead blanks dropped"));
  EXPECT_TRUE(f.SetString("Third", "K", "v"));
  EXPECT_TRUE(f.SetString("Third", "Broken", "one\r\n[Injected]\r\nX=1"));
  EXPECT_FALSE(f.SetString("", "K", "v"));
  EXPECT_FALSE(f.SetString("Third", " ", "v"));
  EXPECT_EQ(f.Text(),
            "; comment\r\n"
            "[First]\r\n"
            "Keep = spaced value \r\n"
            "Change=2\r\n"  // the file's spelling of the name stays
            "Added=-20\r\n"
            "\r\n"
            "[Second]\r\n"
            "Other=x\r\n"
            "New=lead blanks dropped\r\n"
            "[Third]\r\n"
            "K=v\r\n"
            "Broken=one\r\n");
  EXPECT_EQ(f.GetString("third", "broken", "", 260), "one");
  EXPECT_EQ(f.GetString("Injected", "X", "none", 260), "none");
}

TEST(SettingsProfileTest, WriteThenReadGivesTheValueBack) {
  ProfileFile f;
  const char* values[] = {"plain", "\" quoted blanks \"", "a=b", "", "\x82\xa0\x82\xa2"};
  for (const char* v : values) {
    f.SetString("S", "K", v);
    std::string expected = v;
    if (expected.size() > 1 && expected.front() == '"') expected = expected.substr(1, expected.size() - 2);
    EXPECT_EQ(f.GetString("S", "K", "default", 260), expected) << v;
  }
  f.SetInt("S", "N", INT_MIN);
  EXPECT_EQ(f.GetString("S", "N", "", 260), "-2147483648");
  EXPECT_EQ(f.GetInt("S", "N", 0), INT_MIN);
}

TEST(SettingsProfileTest, FileLoadAndSave) {
  TempFolder dir;
  std::string path = dir.File("a.ini");
  ProfileFile f;
  EXPECT_FALSE(f.Load(path));  // missing file: empty profile
  EXPECT_EQ(f.GetInt("S", "K", 5), 5);
  f.SetInt("S", "K", 1);
  ASSERT_TRUE(f.Save(path));
  EXPECT_EQ(ReadBytes(path), "[S]\r\nK=1\r\n");

  WriteBytes(path, "\xEF\xBB\xBF[S]\nK=3\n");  // byte order mark kept, lines read
  ProfileFile g;
  ASSERT_TRUE(g.Load(path));
  EXPECT_EQ(g.GetInt("S", "K", 0), 3);
  g.SetInt("S", "K", 4);
  ASSERT_TRUE(g.Save(path));
  EXPECT_EQ(ReadBytes(path), "\xEF\xBB\xBF[S]\r\nK=4\r\n");

  EXPECT_FALSE(g.Save(dir.File("no such folder/a.ini")));
  EXPECT_FALSE(g.Save(""));
}

TEST(SettingsProfileTest, SectionReadersAndWritersActAsTheCallsByName) {
  ProfileFile f;
  f.Parse("[A]\r\nK@=1\r\n[a]\r\nK@=2\r\n");
  ProfileFile::SectionWriter later = f.Writer(" New ");  // the section does not exist yet
  EXPECT_TRUE(f.SetString("NEW", "First", "x"));         // made by a call by name meanwhile
  ProfileFile::SectionWriter a = f.Writer("a");
  // Names that differ only in bit 5 of a byte that is not a letter are different names.
  EXPECT_TRUE(a.SetInt("K`", 3));
  EXPECT_TRUE(a.SetString("k@", " 4"));  // the first section and the file's spelling of the key
  for (int i = 0; i < 300; ++i) EXPECT_TRUE(later.SetInt("Key" + std::to_string(i), i * 7));
  EXPECT_FALSE(later.SetInt("  ", 1));
  EXPECT_FALSE(f.Writer(" ").SetInt("K", 1));

  std::string text = f.Text();
  const std::string start = "[A]\r\nK@=4\r\nK`=3\r\n[a]\r\nK@=2\r\n[NEW]\r\nFirst=x\r\nKey0=0\r\n";
  EXPECT_EQ(text.substr(0, start.size()), start);
  ProfileFile g;
  g.Parse(text);  // written by the writers, read by a reader and by name
  for (const ProfileFile* p : {&f, &g}) {
    ProfileFile::SectionReader r = p->Reader("new");
    for (int i = 0; i < 300; ++i) ASSERT_EQ(r.GetInt("Key" + std::to_string(i), -1), i * 7) << i;
    EXPECT_EQ(r.GetString(" first ", "d", 260), "x");
    EXPECT_EQ(p->GetInt("A", "K@", 0), 4);
    EXPECT_EQ(p->GetInt("A", "K`", 0), 3);
    EXPECT_EQ(p->Reader("Missing").GetInt("K@", 9), 9);
    EXPECT_EQ(p->Reader("Missing").GetString("K", "def  ", 260), "def");
  }
}

}  // namespace
