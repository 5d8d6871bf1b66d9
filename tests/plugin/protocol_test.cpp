// The host protocol of the plug-in window, driven through real window messages.
#include <cstring>
#include <gmock/gmock.h>
#include "plugin_fixture.h"

using namespace vexatest;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Runs without the fixture: the export and all three window classes must be there as soon as the
// library is loaded, with no owner, folder or host message.
TEST(LibraryTest, VersionIs100BeforeAnyWindow) {
  HMODULE m = LoadLibraryA("KVEXALOGX.DLL");
  ASSERT_NE(m, nullptr);
  using Fn = WORD(WINAPI*)();
  auto f = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, "KOptionGetVersion")));
  ASSERT_NE(f, nullptr) << "exported by its plain name";
  EXPECT_EQ(f(), 100);
  WNDCLASSA wc;
  EXPECT_TRUE(GetClassInfoA(m, "KVIEWVEXALOGX", &wc));
  // The fixture's State() reads a pointer from these extra bytes at offset 0, so the window needs
  // room for it.
  EXPECT_EQ(wc.cbWndExtra, 16);
  EXPECT_TRUE(GetClassInfoA(m, "KVEXALOGXTREND", &wc));
  EXPECT_TRUE(GetClassInfoA(m, "KVEXALOGXEDITSCORE", &wc));
  FreeLibrary(m);
}

class ProtocolTest : public PluginFixture {};

TEST_F(ProtocolTest, OwnerIsAcknowledgedWithPosted101) {
  ASSERT_TRUE(CreatePlugin());
  // A sent notification would already be in notes_ here, because SendMessage returns only after
  // the owner has handled it; a posted one waits in the queue until Pump.
  EXPECT_TRUE(notes_.empty()) << "101 is posted, not sent";
  Pump();
  ASSERT_EQ(notes_.size(), 1u);
  EXPECT_EQ(notes_[0].code, 101u);
  EXPECT_EQ(notes_[0].id, unsigned(kId));
  EXPECT_TRUE(notes_[0].posted);
}

TEST_F(ProtocolTest, NumericParametersWithIndexBounds) {
  ASSERT_TRUE(CreatePlugin());
  // An expected 0 against a nonzero value marks an index past the end or a code that can't be read
  // back. Code 16 takes index 7 but not 8, code 30 takes 63 but not 64. Codes 30 and 38 keep the
  // low 16 bits (0x12345 reads 0x2345, 0x10004 reads 4), code 15 holds 720000 whole, and code 36
  // keeps its sign.
  struct Case {
    int code, index, value, expected;
  } cases[] = {
      {11, 0, 200, 200},       {15, 0, 720000, 720000}, {16, 0, 2026, 2026},  {16, 7, 9, 9},
      {16, 8, 5, 0},           {17, 2, 18, 18},         {17, 8, 1, 0},        {21, 0, 30, 30},
      {30, 63, 0x12345, 0x2345}, {30, 64, 1, 0},        {31, 5, 1000, 1000},  {32, 5, 2000, 2000},
      {35, 5, 50, 50},         {36, 5, -3, -3},         {37, 5, 2048, 2048},  {38, 5, 0x10004, 4},
      {39, 5, 500, 500},       {39, 64, 500, 0},        {3, 0, 2, 0},         {6, 0, 100, 0},
      {18, 0, 1, 0},           {102, 0, 1, 0},          {191, 0, 1, 0},       {24, 2, 7, 0},
  };
  for (const Case& c : cases) {
    SetParam(c.code, c.index, c.value);
    EXPECT_EQ(GetParam(c.code, c.index), c.expected) << "code " << c.code << " index " << c.index;
  }
  // Code 22 is kept in samples at the base rate, so it reads back in seconds.
  SetParam(11, 0, 200);
  // At the rate of 200 set just above, 3600 seconds are 720000 samples, and reading divides by the
  // same rate.
  SetParam(22, 0, 3600);
  EXPECT_EQ(GetParam(22), 3600);
}

TEST_F(ProtocolTest, ChannelStringsAreCutToTheirFields) {
  ASSERT_TRUE(CreatePlugin());
  const std::string longLabel(60, 'L'), longUnit(60, 'u');
  Send(1138, MAKEWPARAM(20, 5), reinterpret_cast<LPARAM>("EEG C3-A2"));
  Send(1138, MAKEWPARAM(21, 5), reinterpret_cast<LPARAM>("uV"));
  Send(1138, MAKEWPARAM(20, 6), reinterpret_cast<LPARAM>(longLabel.c_str()));
  Send(1138, MAKEWPARAM(21, 6), reinterpret_cast<LPARAM>(longUnit.c_str()));
  Send(1138, MAKEWPARAM(20, 7), 0);  // null text is ignored
  char buf[64];
  struct Case {
    int type, index;
    std::string text;
  } cases[] = {{20, 5, "EEG C3-A2"}, {21, 5, "uV"},  {20, 6, std::string(39, 'L')}, {21, 6, std::string(31, 'u')},
               {20, 7, ""},          {20, 70, ""}, {22, 5, ""}};
  for (const Case& c : cases) {
    // The filler exposes a reply that leaves the buffer alone: even the cases that expect an empty
    // text need a terminator written at the first byte.
    std::memset(buf, 'x', sizeof buf);
    LRESULT n = Send(1139, MAKEWPARAM(c.type, c.index), reinterpret_cast<LPARAM>(buf));
    EXPECT_EQ(std::string(buf), c.text) << "type " << c.type << " index " << c.index;
    // The reply is the length after cutting, without the terminator: 39 for the 60-character
    // label, 31 for the unit.
    EXPECT_EQ(n, LRESULT(c.text.size()));
  }
  EXPECT_EQ(Send(1139, MAKEWPARAM(20, 5), 0), 0) << "null buffer";
}

TEST_F(ProtocolTest, EchoHostObjectsAndTrendFileAnswers) {
  ASSERT_TRUE(CreatePlugin());
  // Delivers the 101 posted at creation, so that the exact lists below hold only answers to this
  // test's messages.
  Pump();
  ClearNotes();
  Send(1128, 0, 4321);
  EXPECT_THAT(SentCodes(), ElementsAre(4321u));
  ClearNotes();
  EXPECT_EQ(Send(1129, 5, 1234), 5);
  EXPECT_EQ(Send(1129, 2, 99), 0);
  // This sees sent notifications only; one posted by the two calls above would turn up in the
  // exact list after the next Pump.
  EXPECT_TRUE(notes_.empty());
  EXPECT_EQ(Send(1129, 1, 77), 0);
  Pump();
  EXPECT_THAT(PostedCodes(), ElementsAre(602u, 53u));
  EXPECT_EQ(Send(1133, 0, reinterpret_cast<LPARAM>("x")), 0);
  EXPECT_EQ(Send(1133, 1, reinterpret_cast<LPARAM>("C:\\a.TNDCDM")), 0);
  EXPECT_EQ(Send(1133, 2, 0), -1);
  EXPECT_EQ(Send(1157), 0);
  EXPECT_EQ(Send(1144), 0);
  EXPECT_EQ(Send(1145), 0);
}

TEST_F(ProtocolTest, OpenAndCloseNotificationOrders) {
  ASSERT_TRUE(CreatePlugin());
  SetFolders();
  Pump();
  ClearNotes();
  // The order is part of the protocol: the matcher compares position by position, so a swapped,
  // extra or missing code fails.
  const unsigned open[] = {211, 215, 210, 216, 206, 160, 152, 51, 48, 17, 10, 151};
  Send(1131, 0, reinterpret_cast<LPARAM>("C:\\data\\rec.eeg"));
  EXPECT_THAT(SentCodes(), ElementsAreArray(open));
  ClearNotes();
  // Opening while a recording is open closes it first.
  Send(1131, 0, reinterpret_cast<LPARAM>("C:\\data\\rec2.eeg"));
  std::vector<unsigned> expected = {11, 17};
  expected.insert(expected.end(), std::begin(open), std::end(open));
  EXPECT_THAT(SentCodes(), ElementsAreArray(expected));
  ClearNotes();
  Send(1132);
  EXPECT_THAT(SentCodes(), ElementsAre(11u, 17u));
  ClearNotes();
  // A path without "." or shorter than 4 characters is no recording: nothing is sent.
  Send(1131, 0, reinterpret_cast<LPARAM>("C:\\data\\rec"));
  Send(1131, 0, reinterpret_cast<LPARAM>("a.b"));
  // The recording was closed above, so no closing pair 11, 17 is due and an empty list means the
  // open sequence never began.
  EXPECT_TRUE(SentCodes().empty());
}

TEST_F(ProtocolTest, MontageParameterReportsThroughMessageText) {
  ASSERT_TRUE(CreatePlugin());
  SetFolders();
  Pump();
  ClearNotes();
  SetParam(3, 0, 2);
  EXPECT_TRUE(notes_.empty()) << "no recording open: stored silently";
  Send(1131, 0, reinterpret_cast<LPARAM>("C:\\data\\rec.eeg"));
  ClearNotes();
  // The same value was stored before opening, yet it must be reported now: an unchanged value
  // doesn't silence the notification.
  SetParam(3, 0, 2);
  EXPECT_THAT(SentCodes(), ElementsAre(542u));
  const std::string text = MessageText();
  ASSERT_GE(text.size(), 2u);
  // "電極単位..." in code page 932 starts with 0x93 0x64.
  EXPECT_EQ(uint8_t(text[0]), 0x93);
  EXPECT_EQ(uint8_t(text[1]), 0x64);
  ClearNotes();
  SetParam(3, 0, 1);
  EXPECT_THAT(SentCodes(), ElementsAre(541u));
  EXPECT_EQ(MessageText(), " ");
  EXPECT_EQ(Send(1186, 0, 0), 0) << "null buffer";
}

TEST_F(ProtocolTest, MissingOwnerSendsNothingAndDestroyBeforeFoldersIsHarmless) {
  ASSERT_TRUE(CreatePlugin(false));
  // With an owner this would come back at once as a sent 55.
  Send(1128, 0, 55);
  SetParam(11, 0, 100);
  Pump();
  EXPECT_TRUE(notes_.empty());
  DestroyWindow(plugin_);
  plugin_ = nullptr;
  // Destroying the window writes the settings once message 1126 has named a folder; here
  // SetFolders was never called, so no file may appear.
  EXPECT_FALSE(PathExists(folder_ + "KVEXALOGX.INI"));
}
