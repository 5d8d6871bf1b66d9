// The companion libraries libhypno and librespa: host-side building calls by name, the
// plug-in's reads by ordinal only, and the stage import and event association over them.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "companions/libhypno/libhypno.h"
#include "companions/librespa/librespa.h"
#include "engine/analysis/pulse.h"

namespace {

using HypnoValueFn = int32_t(__stdcall*)(void*, int32_t, int32_t);
using HypnoStageFn = int32_t(__stdcall*)(void*, int32_t);
using RespaEventFn = int32_t(__stdcall*)(void*, int32_t, int32_t*, int32_t*, int32_t*);

TEST(Companions, OrdinalsAreExportedWithoutNames) {
  // GetModuleHandle finds a DLL that is already in the process and adds no reference, so nothing
  // is freed at the end.
  HMODULE h = GetModuleHandleA("libhypno.dll");
  HMODULE r = GetModuleHandleA("librespa.dll");
  ASSERT_NE(h, nullptr);
  ASSERT_NE(r, nullptr);
  for (int ord : {4, 12, 16}) EXPECT_NE(GetProcAddress(h, MAKEINTRESOURCEA(ord)), nullptr) << ord;
  for (int ord : {4, 35, 61}) EXPECT_NE(GetProcAddress(r, MAKEINTRESOURCEA(ord)), nullptr) << ord;
  // Looking up an ordinal export by its name must fail, while the functions the host uses to build
  // the objects are found by name.
  EXPECT_EQ(GetProcAddress(h, "HypnoValue"), nullptr);
  EXPECT_EQ(GetProcAddress(r, "RespaRespEvent"), nullptr);
  EXPECT_NE(GetProcAddress(h, "HypnoCreate"), nullptr);
  EXPECT_NE(GetProcAddress(r, "RespaAddEvent"), nullptr);

  // The ordinal entry reached by number is the one the import library calls.
  void* obj = HypnoCreate(20);
  const uint16_t stages[] = {1, 3, 4};
  HypnoAppendStages(obj, stages, 3);
  // The pointer type must match the export's __stdcall convention and argument list, as the
  // compiler cannot check a cast address.
  auto value = reinterpret_cast<HypnoValueFn>(reinterpret_cast<void*>(GetProcAddress(h, MAKEINTRESOURCEA(4))));
  auto stage = reinterpret_cast<HypnoStageFn>(reinterpret_cast<void*>(GetProcAddress(h, MAKEINTRESOURCEA(12))));
  // Selector 32 returns the epoch length given to HypnoCreate, and selector 10 the number of
  // epochs appended.
  EXPECT_EQ(value(obj, 32, 0), 20);
  EXPECT_EQ(value(obj, 10, 0), 3);
  EXPECT_EQ(stage(obj, 2), 4);
  HypnoDestroy(obj);
}

TEST(Companions, HypnogramValuesAndSleepPeriod) {
  void* obj = HypnoCreate(0);  // 30-s epochs by default
  ASSERT_NE(obj, nullptr);
  const uint16_t stages[] = {0, 1, 1, 3, 4, 5, 2, 1, 7};
  EXPECT_EQ(HypnoAppendStages(obj, stages, 9), 9);
  // A null array with a count is refused with -1 and adds nothing: the epoch count below is still
  // 9.
  EXPECT_EQ(HypnoAppendStages(obj, nullptr, 2), -1);
  EXPECT_EQ(HypnoValue(obj, 32, 0), 30);
  EXPECT_EQ(HypnoValue(obj, 10, 0), 9);
  EXPECT_EQ(HypnoValue(obj, 4, 0), 8);
  EXPECT_EQ(HypnoValue(obj, 99, 0), 0);
  EXPECT_EQ(HypnoStage(obj, 3), 3);
  EXPECT_EQ(HypnoStage(obj, -1), 0);
  // Nine epochs have indexes 0 to 8, so 9 is the first one outside; it reads as 0, like a negative
  // index.
  EXPECT_EQ(HypnoStage(obj, 9), 0);
  // From the first to one past the last sleep stage (codes 2 to 6 and 8).
  EXPECT_EQ(HypnoSleepEpoch(obj, 1, 2), 3);
  // The last sleep stage is code 2 at index 6, so the end is 7. The codes 1 and 7 after it do not
  // extend the period.
  EXPECT_EQ(HypnoSleepEpoch(obj, 0, 3), 7);
  EXPECT_EQ(HypnoSleepEpoch(obj, 1, 3), 0);
  // A period set explicitly replaces the one found from the stages, which ran from 3 to 7.
  HypnoSetSleepPeriod(obj, 1, 5);
  EXPECT_EQ(HypnoSleepEpoch(obj, 1, 2), 1);
  EXPECT_EQ(HypnoSleepEpoch(obj, 0, 3), 5);
  EXPECT_EQ(HypnoValue(nullptr, 32, 0), 0);
  EXPECT_EQ(HypnoStage(nullptr, 0), 0);
  HypnoDestroy(obj);
  HypnoDestroy(nullptr);
}

TEST(Companions, EventListsInStartOrder) {
  void* obj = RespaCreate();
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(RespaAddEvent(obj, RESPA_LIST_RESP, 2, 100, 20), 1);
  // The result is the new length of the list and not the position: this event sorts first, yet 2
  // comes back.
  EXPECT_EQ(RespaAddEvent(obj, RESPA_LIST_RESP, 1, 50, 10), 2);
  EXPECT_EQ(RespaAddEvent(obj, RESPA_LIST_RESP, 3, 100, 5), 3);  // equal start: after the first one
  EXPECT_EQ(RespaAddEvent(obj, RESPA_LIST_AROUSAL, 5, 70, 5), 1);
  EXPECT_EQ(RespaAddEvent(obj, 2, 5, 70, 5), -1);
  // Type 0 is refused; the readers return 0 for an index without an event, so the two cannot be
  // confused.
  EXPECT_EQ(RespaAddEvent(obj, RESPA_LIST_RESP, 0, 70, 5), -1);
  EXPECT_EQ(RespaAddEvent(obj, RESPA_LIST_RESP, 1, -1, 5), -1);
  // The three refused calls left both lists as they were.
  EXPECT_EQ(RespaValue(obj, 25, 0), 3);
  EXPECT_EQ(RespaValue(obj, 25, 1), 1);
  EXPECT_EQ(RespaValue(obj, 24, 0), 0);

  // The odd start values show that the call writes each output, including the spare one, which
  // becomes 0.
  int32_t start = -9, duration = -9, spare = -9;
  EXPECT_EQ(RespaRespEvent(obj, 0, &start, &duration, &spare), 1);
  EXPECT_EQ(start, 50);
  EXPECT_EQ(duration, 10);
  EXPECT_EQ(spare, 0);
  EXPECT_EQ(RespaRespEvent(obj, 1, &start, &duration, nullptr), 2);
  EXPECT_EQ(RespaRespEvent(obj, 2, &start, &duration, nullptr), 3);
  EXPECT_EQ(start, 100);
  EXPECT_EQ(RespaArousalEvent(obj, 0, &start, &duration, &spare), 5);
  EXPECT_EQ(duration, 5);
  // An index past the end clears the outputs as well, so start no longer holds the 70 of the
  // arousal read before.
  EXPECT_EQ(RespaRespEvent(obj, 3, &start, &duration, &spare), 0);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(RespaArousalEvent(nullptr, 0, nullptr, nullptr, nullptr), 0);
  RespaDestroy(obj);
}

// The plug-in's view of the two objects, through the ordinal calls.
struct DllHypnogram : vexa::HypnogramSource {
  // Borrowed: the test creates the object and destroys it after the last use of this wrapper.
  void* obj;
  explicit DllHypnogram(void* o) : obj(o) {}
  int32_t Value(int32_t what, int32_t arg) override { return HypnoValue(obj, what, arg); }
  int32_t Stage(int32_t epoch) override { return HypnoStage(obj, epoch); }
  int32_t SleepEpoch(int32_t which, int32_t kind) override { return HypnoSleepEpoch(obj, which, kind); }
};

// Does not own the object either. Selector 25 takes the list number as its argument, so one call
// counts both lists.
struct DllEvents : vexa::RespEventSource {
  void* obj;
  explicit DllEvents(void* o) : obj(o) {}
  int32_t Count(int32_t list) override { return RespaValue(obj, 25, list); }
  int32_t RespEvent(int32_t i, int32_t* s, int32_t* d, int32_t* x) override { return RespaRespEvent(obj, i, s, d, x); }
  int32_t ArousalEvent(int32_t i, int32_t* s, int32_t* d, int32_t* x) override {
    return RespaArousalEvent(obj, i, s, d, x);
  }
};

TEST(Companions, StagesAndEventsReachTheDropTable) {
  void* hyp = HypnoCreate(30);
  const uint16_t stages[] = {1, 1, 3, 4, 4, 5, 2, 1};
  HypnoAppendStages(hyp, stages, 8);
  DllHypnogram h(hyp);
  vexa::StageTable table;
  vexa::ImportStages(table, &h);
  // Sleep runs from index 2 to index 6 in 30-s epochs: 2 * 30 = 60 s, and one past the end is 7 *
  // 30 = 210 s.
  EXPECT_EQ(table.sleepStartSeconds, 60);
  EXPECT_EQ(table.sleepEndSeconds, 210);

  void* ev = RespaCreate();
  // Starts and durations here are in steps of 0.2 s: 500 + 25 = 525 steps, or 105 s.
  RespaAddEvent(ev, RESPA_LIST_RESP, 4, 500, 25);     // ends at 1050 tenths = 105 s
  RespaAddEvent(ev, RESPA_LIST_AROUSAL, 6, 540, 5);  // ends at 109 s
  DllEvents events(ev);

  vexa::PulseExData data;
  vexa::PulseExPrepare(data, 240, 500);
  // The drops are filled in by hand, as no detection runs in this test. Their positions count half
  // seconds, hence the factor 2.
  data.dropCount = 2;
  data.drops[0].minEpoch = 2 * 110;  // 110 s: stage 4, inside the sleep period
  data.drops[1].minEpoch = 2 * 20;   // 20 s: before it
  // Needs the table filled by ImportStages above, which supplies both the stages and the sleep
  // period.
  vexa::TagDropStages(data, table);
  vexa::PulseCondition cond;
  vexa::AssociateRespEvents(data, cond, &events);
  vexa::AssociateArousals(data, cond, &events);
  // 110 s falls in epoch 110 / 30 = 3, whose stage is 4.
  EXPECT_EQ(data.drops[0].stage, 4);
  EXPECT_EQ(data.drops[0].exclusion, 0);
  EXPECT_EQ(data.drops[1].exclusion, 1);
  EXPECT_EQ(data.drops[0].respType, 4);
  // The start is converted to tenths of a second: 500 steps of 0.2 s become 1000, and the duration
  // 25 becomes 50.
  EXPECT_EQ(data.drops[0].respStart, 1000);
  EXPECT_EQ(data.drops[0].respDuration, 50);
  EXPECT_EQ(data.drops[0].arousalType, 6);
  // The second drop is at 20 s, long before the event begins at 100 s; -1 means that no event is
  // linked.
  EXPECT_EQ(data.drops[1].respIndex, -1);
  RespaDestroy(ev);
  HypnoDestroy(hyp);
}

}  // namespace
