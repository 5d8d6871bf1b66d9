/*
 * Checks the values a new plugin state starts with and the byte encoding of the status texts.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include "engine/model/plugin_state.h"
#include "engine/protocol/texts.h"

using namespace vexa;

TEST(PluginStateTest, StartsWithCreationValues) {
  auto s = std::make_unique<PluginState>();
  EXPECT_EQ(s->blockBytes, 1715582);
  EXPECT_EQ(s->hostLanguage, 1);
  EXPECT_EQ(s->traceCount(), 2);
  EXPECT_EQ(s->analysisState, 0);
  for (const auto& t : s->traces) EXPECT_EQ(t.run.slotIndex, -1);
}

TEST(TextsTest, StatusTextsAreCodePage932) {
  // "解析を開始しました。" begins with 0x89 0xF0 in code page 932.
  const char* t = TextById(kTextAnalysisStarted);
  // Guards the two byte reads below.
  ASSERT_GE(std::strlen(t), 2u);
  // Plain char may be signed, which would make 0x89 negative without the cast.
  EXPECT_EQ(uint8_t(t[0]), 0x89);
  EXPECT_EQ(uint8_t(t[1]), 0xF0);
  // An unknown id yields an empty string, not null.
  EXPECT_STREQ(TextById(999), "");
}
