/*
 * Feeds numbered host parameters, event types and strings into a fresh PluginState and checks the
 * fields they change. Work that a parameter triggers is not checked in the state but in
 * RunEffects, which collects it as an ordered list of actions.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include "engine/protocol/host_protocol.h"

using namespace vexa;

TEST(HostProtocolTest, ChannelCountIsLimitedTo64AsUnsigned) {
  auto s = std::make_unique<PluginState>();
  RunEffects fx;
  // Read as unsigned, -1 is a huge number and ends at the upper limit of 64 instead of staying
  // negative.
  for (auto [value, expected] : {std::pair{100, 64}, {64, 64}, {12, 12}, {-1, 64}}) {
    SetParam(*s, 6, 0, value, fx);
    EXPECT_EQ(s->channelCount, expected) << value;
  }
}

TEST(HostProtocolTest, ZeroBaseRateNeverDivides) {
  auto s = std::make_unique<PluginState>();
  RunEffects fx;
  SetParam(*s, 22, 0, 3600, fx);
  EXPECT_EQ(GetParam(*s, 22, 0), 0);
}

TEST(HostProtocolTest, EventTypesNeedAnOpenRecordingAndAValidIndex) {
  auto s = std::make_unique<PluginState>();
  SetEventType(*s, 5, 0x1101, "Arousal");
  EXPECT_EQ(s->eventTypeCount, 0);
  s->recordingOpen = 1;
  SetEventType(*s, 5, 0x1101, "Arousal");
  // The count is the highest index used plus one, so index 5 gives 6 even though entries 0 to 4
  // were never set.
  EXPECT_EQ(s->eventTypeCount, 6);
  EXPECT_EQ(s->eventTypes[5].markCode, 0x1101);
  EXPECT_STREQ(s->eventTypes[5].name, "Arousal");
  SetEventType(*s, 52, 1, "x");
  EXPECT_EQ(s->eventTypeCount, 6);
  SetEventType(*s, 2, 7, "y");
  EXPECT_EQ(s->eventTypeCount, 6) << "count only grows";
}

TEST(HostProtocolTest, RecordingPathsAndInformationTexts) {
  auto s = std::make_unique<PluginState>();
  EXPECT_TRUE(DeriveRecordingPaths(*s, "C:\\data\\rec.eeg"));
  EXPECT_STREQ(s->recordingBasePath, "C:\\data\\rec");
  EXPECT_STREQ(s->trendFilePath, "C:\\data\\rec.TNDCDM");
  EXPECT_TRUE(DeriveRecordingPaths(*s, "C:\\d.x\\rec.night.edf"));
  EXPECT_STREQ(s->recordingBasePath, "C:\\d.x\\rec.night");
  EXPECT_FALSE(DeriveRecordingPaths(*s, "C:\\data\\rec"));
  // Without an extension the call returns false but still sets the trend path, to the bare name
  // with no suffix.
  EXPECT_STREQ(s->trendFilePath, "C:\\data\\rec");
  EXPECT_FALSE(DeriveRecordingPaths(*s, "a.b"));
  const std::string longText(200, 'p');
  SetString(*s, 10, 305, longText.c_str());
  // The 200 characters are cut to 131, not rejected.
  EXPECT_EQ(std::strlen(s->infoTexts[InfoTextIndex(305)]), 131u);
  SetString(*s, 10, 12, "ignored");
  EXPECT_EQ(InfoTextIndex(12), -1);
}

TEST(HostProtocolTest, StageParametersAsk173ToSend51First) {
  auto s = std::make_unique<PluginState>();
  RunEffects a, b;
  SetParam(*s, 170, 0, 0, a);
  EXPECT_EQ(a.actions, (std::vector<RunAction>{{RunActionKind::ReimportStages}}));
  SetParam(*s, 173, 0, 0, b);
  // The comparison depends on order: notice 51 has to precede the reimport.
  EXPECT_EQ(b.actions, (std::vector<RunAction>{{RunActionKind::SendNotice, 51}, {RunActionKind::ReimportStages}}));
}
