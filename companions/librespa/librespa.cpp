// The respiration and arousal event object: the engine's event lists behind the companion's
// ordinals.
#include "librespa.h"

#include <new>
#include "engine/session/host_records.h"

using vexa::session::EventLists;

// Passes the event lists across a C boundary as a plain pointer, which the other calls cast back
// to EventLists and forward to. The handle carries no tag to check, so only a live pointer from
// RespaCreate, or null, may be given.
extern "C" void* RespaCreate(void) { return new (std::nothrow) EventLists; }

extern "C" void RespaDestroy(void* obj) { delete static_cast<EventLists*>(obj); }

extern "C" int32_t RespaAddEvent(void* obj, int32_t list, int32_t type, int32_t start, int32_t duration) {
  return obj ? static_cast<EventLists*>(obj)->Add(list, type, start, duration) : -1;
}

extern "C" int32_t RESPA_API RespaValue(void* obj, int32_t what, int32_t arg) {
  if (!obj || what != 25) return 0;
  return static_cast<EventLists*>(obj)->Count(arg);
}

extern "C" int32_t RESPA_API RespaRespEvent(void* obj, int32_t index, int32_t* start, int32_t* duration,
                                            int32_t* spare) {
  // A temporary empty object answers for null, so the outputs are handled as for an index outside
  // the list.
  if (!obj) return EventLists().RespEvent(index, start, duration, spare);
  return static_cast<EventLists*>(obj)->RespEvent(index, start, duration, spare);
}

extern "C" int32_t RESPA_API RespaArousalEvent(void* obj, int32_t index, int32_t* start, int32_t* duration,
                                               int32_t* spare) {
  if (!obj) return EventLists().ArousalEvent(index, start, duration, spare);
  return static_cast<EventLists*>(obj)->ArousalEvent(index, start, duration, spare);
}
