/*
 * Holds the host's stage codes and scored events in memory and answers the detectors' queries by
 * numeric code or index. Stages are appended in epoch order, and a sleep period is either set
 * explicitly or worked out afresh from them at each query. Events stay sorted by start as they are
 * added, so an index follows time and can shift after a later insertion.
 */
#include "engine/session/host_records.h"
#include <algorithm>

namespace vexa::session {

namespace {
bool IsSleep(uint16_t s) { return (s >= 2 && s <= 6) || s == 8; }
}  // namespace

bool SleepScore::Append(const uint16_t* stages, int32_t count) {
  if (count < 0 || (count > 0 && !stages)) return false;
  try {
    stages_.insert(stages_.end(), stages, stages + count);
  } catch (...) {
    return false;
  }
  return true;
}

void SleepScore::SetSleepPeriod(int32_t startEpoch, int32_t endEpoch) {
  sleepStart_ = startEpoch < 0 ? -1 : startEpoch;
  sleepEnd_ = endEpoch;
}

void SleepScore::SleepPeriod(int32_t& start, int32_t& end) const {
  if (sleepStart_ >= 0) {
    start = sleepStart_;
    // An end before the start becomes an empty period: start 10 with end 4 gives 10 and 10.
    end = sleepEnd_ > sleepStart_ ? sleepEnd_ : sleepStart_;
    return;
  }
  start = end = 0;
  const int32_t n = int32_t(stages_.size());
  int32_t first = -1, last = -1;
  for (int32_t i = 0; i < n; ++i)
    if (IsSleep(stages_[size_t(i)])) {
      if (first < 0) first = i;
      last = i;
    }
  // Other codes between the first and last sleep epoch stay inside the period: stages 1, 2, 3, 0,
  // 5, 1 give start 1 and end 5. Without any sleep epoch both remain 0.
  if (first >= 0) start = first, end = last + 1;
}

int32_t SleepScore::Value(int32_t what, int32_t) {
  switch (what) {
    case 32: return epochSeconds_;
    case 10: return int32_t(stages_.size());
    case 4: return int32_t(std::count_if(stages_.begin(), stages_.end(), [](uint16_t s) { return s != 0; }));
  }
  return 0;
}

int32_t SleepScore::Stage(int32_t epoch) {
  if (epoch < 0 || epoch >= int32_t(stages_.size())) return 0;
  return stages_[size_t(epoch)];
}

int32_t SleepScore::SleepEpoch(int32_t which, int32_t kind) {
  int32_t start, end;
  SleepPeriod(start, end);
  if (which == 1 && kind == 2) return start;
  if (which == 0 && kind == 3) return end;
  return 0;
}

int32_t EventLists::Add(int32_t list, int32_t type, int32_t start, int32_t duration) {
  if (list < 0 || list > 1 || type < 1 || start < 0 || duration < 0) return -1;
  std::vector<Event>& v = lists_[list];
  try {
    // upper_bound places an event after those with the same start, so ties keep their order of
    // arrival.
    auto at = std::upper_bound(v.begin(), v.end(), start, [](int32_t s, const Event& e) { return s < e.start; });
    v.insert(at, Event{type, start, duration});
  } catch (...) {
    return -1;
  }
  return int32_t(v.size());
}

int32_t EventLists::Count(int32_t list) { return list < 0 || list > 1 ? 0 : int32_t(lists_[list].size()); }

int32_t EventLists::Fetch(int list, int32_t index, int32_t* start, int32_t* duration, int32_t* spare) const {
  Event e{0, 0, 0};
  // An index outside the list yields type 0 and zero times; Add refuses types below 1, so 0 cannot
  // be a stored event.
  if (index >= 0 && index < int32_t(lists_[list].size())) e = lists_[list][size_t(index)];
  if (start) *start = e.start;
  if (duration) *duration = e.duration;
  if (spare) *spare = 0;
  return e.type;
}

int32_t EventLists::RespEvent(int32_t index, int32_t* start, int32_t* duration, int32_t* spare) {
  return Fetch(kResp, index, start, duration, spare);
}
int32_t EventLists::ArousalEvent(int32_t index, int32_t* start, int32_t* duration, int32_t* spare) {
  return Fetch(kArousal, index, start, duration, spare);
}

}  // namespace vexa::session
