// The sleep-score object: the engine's sleep score behind the companion's ordinals.
#include "libhypno.h"

#include <new>
#include "engine/session/host_records.h"

using vexa::session::SleepScore;

// Passes a sleep score across a C boundary as a plain pointer, which the other calls cast back to
// SleepScore and forward to. The handle carries no tag to check, so only a live pointer from
// HypnoCreate, or null, may be given.
extern "C" void* HypnoCreate(int32_t epochSeconds) { return new (std::nothrow) SleepScore(epochSeconds); }

extern "C" void HypnoDestroy(void* obj) { delete static_cast<SleepScore*>(obj); }

extern "C" int32_t HypnoAppendStages(void* obj, const uint16_t* stages, int32_t count) {
  SleepScore* h = static_cast<SleepScore*>(obj);
  // A null object and stages that Append refuses look the same to the caller: both give -1.
  if (!h || !h->Append(stages, count)) return -1;
  return h->size();
}

extern "C" void HypnoSetSleepPeriod(void* obj, int32_t startEpoch, int32_t endEpoch) {
  if (obj) static_cast<SleepScore*>(obj)->SetSleepPeriod(startEpoch, endEpoch);
}

extern "C" int32_t HYPNO_API HypnoValue(void* obj, int32_t what, int32_t arg) {
  return obj ? static_cast<SleepScore*>(obj)->Value(what, arg) : 0;
}

extern "C" int32_t HYPNO_API HypnoStage(void* obj, int32_t epoch) {
  return obj ? static_cast<SleepScore*>(obj)->Stage(epoch) : 0;
}

extern "C" int32_t HYPNO_API HypnoSleepEpoch(void* obj, int32_t which, int32_t kind) {
  return obj ? static_cast<SleepScore*>(obj)->SleepEpoch(which, kind) : 0;
}
