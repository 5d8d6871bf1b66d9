// Recording descriptions with values no real recording has: the open still completes.
#include <gmock/gmock.h>
#include "engine/model/plugin_state.h"
#include "plugin_fixture.h"

using namespace vexatest;

namespace {

class ReviewHostValuesTest : public PluginFixture {};

// A recording length of two thousand million seconds makes the whole-recording respiration
// buffer impossible (more than the 32-bit address space). The trace goes without it; the open
// sequence runs to its end (set-up finished, Analysis button enabled).
TEST_F(ReviewHostValuesTest, ImpossibleWholeRecordingBufferLeavesTheOpenComplete) {
  ASSERT_TRUE(WriteFileBytes(folder_ + "KVEXALOGX.INI",
                             "[BIOINFO]\r\nAnalyCh=1\r\nAnalyTime=5000\r\n"
                             "[ANALYCH1]\r\nAnalyType=11\r\nSignal=8\r\nLabel=\"Resp\"\r\n"));
  ASSERT_TRUE(CreatePlugin());
  SetFolders();
  SetParam(6, 0, 1);
  SetParam(11, 0, 1);
  SetParam(15, 0, 2000000000);
  SetParam(21, 0, 10);
  SetParam(31, 0, 1000);
  SetParam(32, 0, 1000);
  SetParam(38, 0, 8);
  SetParam(39, 0, 1);
  Send(1138, MAKEWPARAM(20, 0), reinterpret_cast<LPARAM>("Resp"));
  const std::string rec = folder_ + "long.edf";
  Send(1131, 0, reinterpret_cast<LPARAM>(rec.c_str()));

  const auto& s = State();
  EXPECT_EQ(s.setupBusy, 0) << "the set-up stopped half-way";
  EXPECT_EQ(s.traces[0].run.slotIndex, 0);
  EXPECT_TRUE(s.traces[0].det.respEx.samples.empty());
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(plugin_, 1021))) << "the open did not reach the button refresh";
}

}  // namespace
