// The respiration and arousal event object: two lists of (type, start, duration) in start order.
#include "librespa.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

struct Event {
  int32_t type, start, duration;
};

struct RespEvents {
  std::vector<Event> lists[2];
};

int32_t Fetch(void* obj, int list, int32_t index, int32_t* start, int32_t* duration, int32_t* spare) {
  const RespEvents* r = static_cast<const RespEvents*>(obj);
  Event e{0, 0, 0};
  if (r && index >= 0 && index < int32_t(r->lists[list].size())) e = r->lists[list][size_t(index)];
  if (start) *start = e.start;
  if (duration) *duration = e.duration;
  if (spare) *spare = 0;
  return e.type;
}

}  // namespace

extern "C" void* RespaCreate(void) { return new (std::nothrow) RespEvents; }

extern "C" void RespaDestroy(void* obj) { delete static_cast<RespEvents*>(obj); }

extern "C" int32_t RespaAddEvent(void* obj, int32_t list, int32_t type, int32_t start, int32_t duration) {
  RespEvents* r = static_cast<RespEvents*>(obj);
  if (!r || list < 0 || list > 1 || type < 1 || start < 0 || duration < 0) return -1;
  std::vector<Event>& v = r->lists[list];
  try {
    auto at = std::upper_bound(v.begin(), v.end(), start, [](int32_t s, const Event& e) { return s < e.start; });
    v.insert(at, Event{type, start, duration});
  } catch (...) {
    return -1;
  }
  return int32_t(v.size());
}

extern "C" int32_t RESPA_API RespaValue(void* obj, int32_t what, int32_t arg) {
  const RespEvents* r = static_cast<const RespEvents*>(obj);
  if (!r || what != 25 || arg < 0 || arg > 1) return 0;
  return int32_t(r->lists[arg].size());
}

extern "C" int32_t RESPA_API RespaRespEvent(void* obj, int32_t index, int32_t* start, int32_t* duration,
                                            int32_t* spare) {
  return Fetch(obj, 0, index, start, duration, spare);
}

extern "C" int32_t RESPA_API RespaArousalEvent(void* obj, int32_t index, int32_t* start, int32_t* duration,
                                               int32_t* spare) {
  return Fetch(obj, 1, index, start, duration, spare);
}
