#pragma once
// The host's sleep-score and scored-event records as a host keeps them: stage codes per stage
// epoch with the sleep period, and the respiration and arousal event lists in start order. The
// host's companion objects wrap them; the session hands them to the detectors directly.
#include <cstdint>
#include <vector>
#include "engine/analysis/pulse.h"

namespace vexa::session {

class SleepScore : public HypnogramSource {
 public:
  explicit SleepScore(int32_t epochSeconds = 30) : epochSeconds_(epochSeconds > 0 ? epochSeconds : 30) {}
  // False when the stages cannot be stored.
  bool Append(const uint16_t* stages, int32_t count);
  // An explicit sleep period in stage epochs; a negative start goes back to the one the stages give.
  void SetSleepPeriod(int32_t startEpoch, int32_t endEpoch);
  int32_t size() const { return int32_t(stages_.size()); }

  // 32: seconds per stage epoch, 10: stage epochs, 4: scored stage epochs; other codes 0.
  int32_t Value(int32_t what, int32_t arg) override;
  int32_t Stage(int32_t epoch) override;  // 0 outside the score
  // (1, 2): first epoch of the sleep period, (0, 3): one past its last; other pairs 0.
  int32_t SleepEpoch(int32_t which, int32_t kind) override;

 private:
  void SleepPeriod(int32_t& start, int32_t& end) const;
  int32_t epochSeconds_;
  std::vector<uint16_t> stages_;
  int32_t sleepStart_ = -1, sleepEnd_ = -1;
};

class EventLists : public RespEventSource {
 public:
  enum List { kResp = 0, kArousal = 1 };
  // Times in 0.2-s units. Returns the list's new size, or -1 for a bad list, type or time.
  int32_t Add(int32_t list, int32_t type, int32_t start, int32_t duration);

  int32_t Count(int32_t list) override;
  int32_t RespEvent(int32_t index, int32_t* start, int32_t* duration, int32_t* spare) override;
  int32_t ArousalEvent(int32_t index, int32_t* start, int32_t* duration, int32_t* spare) override;

 private:
  struct Event {
    int32_t type, start, duration;
  };
  int32_t Fetch(int list, int32_t index, int32_t* start, int32_t* duration, int32_t* spare) const;
  std::vector<Event> lists_[2];
};

}  // namespace vexa::session
