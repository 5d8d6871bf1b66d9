#include <gtest/gtest.h>
#include <memory>
#include <string>
#include "engine/protocol/host_protocol.h"

using namespace vexa;

// A path that names no recording (no "." or too long for the result-file names) leaves no base
// path behind: the files beside the previously opened recording are not read as this one's.
TEST(ReviewProtocolTest, PathWithoutRecordingKeepsNoEarlierBasePath) {
  const std::string tooLong = "C:\\" + std::string(kPathBytes - 8, 'd') + ".edf";
  for (const std::string& path : {std::string("C:\\data\\night"), std::string("a.b"), tooLong}) {
    auto s = std::make_unique<PluginState>();
    ASSERT_TRUE(DeriveRecordingPaths(*s, "C:\\data\\rec.eeg"));
    ASSERT_STREQ(s->recordingBasePath, "C:\\data\\rec");
    EXPECT_FALSE(DeriveRecordingPaths(*s, path.c_str())) << path;
    EXPECT_STREQ(s->recordingBasePath, "") << path;
  }
}
