#pragma once
// The host's sleep-score and event objects (message 1129) as the detectors read them.
#include "engine/analysis/pulse.h"
#include "engine/model/plugin_state.h"

namespace vexa {

// Reads libhypno's object through its ordinals; no object answers 0 everywhere.
class HostHypnogram : public HypnogramSource {
 public:
  explicit HostHypnogram(int32_t object) : object_(object) {}
  int32_t Value(int32_t what, int32_t arg) override;
  int32_t Stage(int32_t epoch) override;
  int32_t SleepEpoch(int32_t which, int32_t kind) override;

 private:
  int32_t object_;
};

// Reads librespa's object through its ordinals.
class HostRespEvents : public RespEventSource {
 public:
  explicit HostRespEvents(int32_t object) : object_(object) {}
  int32_t Count(int32_t list) override;
  int32_t RespEvent(int32_t index, int32_t* start, int32_t* duration, int32_t* spare) override;
  int32_t ArousalEvent(int32_t index, int32_t* start, int32_t* duration, int32_t* spare) override;

 private:
  int32_t object_;
};

}  // namespace vexa
