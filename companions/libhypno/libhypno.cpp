// The sleep-score object: stage codes per stage epoch and the sleep period.
#include "libhypno.h"

#include <new>
#include <vector>

namespace {

struct Hypnogram {
  int32_t epochSeconds = 30;
  std::vector<uint16_t> stages;
  int32_t sleepStart = -1;  // explicit period in epochs; -1 = derived from the stages
  int32_t sleepEnd = -1;
};

bool IsSleep(uint16_t s) { return (s >= 2 && s <= 6) || s == 8; }

void SleepPeriod(const Hypnogram& h, int32_t& start, int32_t& end) {
  if (h.sleepStart >= 0) {
    start = h.sleepStart;
    end = h.sleepEnd > h.sleepStart ? h.sleepEnd : h.sleepStart;
    return;
  }
  start = end = 0;
  const int32_t n = int32_t(h.stages.size());
  int32_t first = -1, last = -1;
  for (int32_t i = 0; i < n; ++i)
    if (IsSleep(h.stages[size_t(i)])) {
      if (first < 0) first = i;
      last = i;
    }
  if (first >= 0) start = first, end = last + 1;
}

}  // namespace

extern "C" void* HypnoCreate(int32_t epochSeconds) {
  Hypnogram* h = new (std::nothrow) Hypnogram;
  if (h && epochSeconds > 0) h->epochSeconds = epochSeconds;
  return h;
}

extern "C" void HypnoDestroy(void* obj) { delete static_cast<Hypnogram*>(obj); }

extern "C" int32_t HypnoAppendStages(void* obj, const uint16_t* stages, int32_t count) {
  Hypnogram* h = static_cast<Hypnogram*>(obj);
  if (!h || count < 0 || (count > 0 && !stages)) return -1;
  try {
    h->stages.insert(h->stages.end(), stages, stages + count);
  } catch (...) {
    return -1;
  }
  return int32_t(h->stages.size());
}

extern "C" void HypnoSetSleepPeriod(void* obj, int32_t startEpoch, int32_t endEpoch) {
  Hypnogram* h = static_cast<Hypnogram*>(obj);
  if (!h) return;
  h->sleepStart = startEpoch < 0 ? -1 : startEpoch;
  h->sleepEnd = endEpoch;
}

extern "C" int32_t HYPNO_API HypnoValue(void* obj, int32_t what, int32_t) {
  const Hypnogram* h = static_cast<const Hypnogram*>(obj);
  if (!h) return 0;
  switch (what) {
    case 32:
      return h->epochSeconds;
    case 10:
      return int32_t(h->stages.size());
    case 4: {
      int32_t scored = 0;
      for (uint16_t s : h->stages) scored += s != 0;
      return scored;
    }
  }
  return 0;
}

extern "C" int32_t HYPNO_API HypnoStage(void* obj, int32_t epoch) {
  const Hypnogram* h = static_cast<const Hypnogram*>(obj);
  if (!h || epoch < 0 || epoch >= int32_t(h->stages.size())) return 0;
  return h->stages[size_t(epoch)];
}

extern "C" int32_t HYPNO_API HypnoSleepEpoch(void* obj, int32_t which, int32_t kind) {
  const Hypnogram* h = static_cast<const Hypnogram*>(obj);
  if (!h) return 0;
  int32_t start, end;
  SleepPeriod(*h, start, end);
  if (which == 1 && kind == 2) return start;
  if (which == 0 && kind == 3) return end;
  return 0;
}
