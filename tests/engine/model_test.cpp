#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include "engine/model/plugin_state.h"
#include "engine/model/zeroed_buffer.h"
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

// The recording-long sample buffer: a new length starts at zero whatever it held before, values
// fill when asked, and copies are independent.
TEST(ZeroedBufferTest, NewLengthIsZeroCopiesAreIndependent) {
  vexa::ZeroedBuffer<int16_t> a;
  EXPECT_TRUE(a.empty());
  a.assign(5000, int16_t(-7));
  ASSERT_EQ(a.size(), 5000u);
  EXPECT_EQ(a[0], -7);
  EXPECT_EQ(a[4999], -7);
  vexa::ZeroedBuffer<int16_t> b = a;
  b[3] = 11;
  EXPECT_EQ(a[3], -7);
  a.assign(6000, 0);
  for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], 0) << i;
  vexa::ZeroedBuffer<int16_t> c = std::move(b);
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(c[3], 11);
  c = a;
  EXPECT_EQ(c.size(), 6000u);
  EXPECT_EQ(c[3], 0);
  c.clear();
  EXPECT_TRUE(c.empty());
  EXPECT_EQ(c.data(), nullptr);
}
