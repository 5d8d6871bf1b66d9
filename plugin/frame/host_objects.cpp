/*
 * Forwards the sleep-stage and event queries of both source classes to libhypno and librespa,
 * passing the stored object along, and answers 0 without a library call while the object value is
 * 0.
 */
#include "frame/host_objects.h"
#include <cstdint>
#include "libhypno.h"
#include "librespa.h"

namespace vexa {

namespace {
// The object value is kept as 32 bits; going through intptr_t gives it pointer width first,
// sign-extended where pointers are wider.
void* ObjectOf(int32_t value) { return reinterpret_cast<void*>(static_cast<intptr_t>(value)); }
}  // namespace

int32_t HostHypnogram::Value(int32_t what, int32_t arg) { return object_ ? HypnoValue(ObjectOf(object_), what, arg) : 0; }
int32_t HostHypnogram::Stage(int32_t epoch) { return object_ ? HypnoStage(ObjectOf(object_), epoch) : 0; }
int32_t HostHypnogram::SleepEpoch(int32_t which, int32_t kind) {
  return object_ ? HypnoSleepEpoch(ObjectOf(object_), which, kind) : 0;
}

int32_t HostRespEvents::Count(int32_t list) { return object_ ? RespaValue(ObjectOf(object_), 25, list) : 0; }
int32_t HostRespEvents::RespEvent(int32_t index, int32_t* start, int32_t* duration, int32_t* spare) {
  return object_ ? RespaRespEvent(ObjectOf(object_), index, start, duration, spare) : 0;
}
int32_t HostRespEvents::ArousalEvent(int32_t index, int32_t* start, int32_t* duration, int32_t* spare) {
  return object_ ? RespaArousalEvent(ObjectOf(object_), index, start, duration, spare) : 0;
}

}  // namespace vexa
