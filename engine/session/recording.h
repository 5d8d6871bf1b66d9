#pragma once
// A recording as a host plays it: EDF/EDF+ channels with integer rates, their calibration in
// the plug-in's units, pages of raw samples, the sleep score and scored events.
#include <cstdint>
#include <string>
#include <vector>
#include "engine/edf/edf_reader.h"
#include "engine/edf/hypnogram.h"

namespace vexa::session {

struct HostChannel {
  int edfSignal = 0;         // index into the reader's signals
  std::string label, unit;   // unit the plug-in receives (metric prefix added where the range is small)
  std::string fileUnit;      // unit as the file spells it
  int rate = 0;              // samples per second
  int signalType = 0;
  int32_t calPhys = 0;       // tenths of the unit for calRaw counts
  int32_t calRaw = 0;
  int32_t physOffset = 0;    // tenths of the unit at rawZero
  int32_t rawZero = 0;       // raw count of the physical zero
  int32_t sensitivity = 50;
};

struct HostEvent {
  uint16_t code = 0;  // mark code
  double onset = 0;   // seconds
  std::string text;
};

class Recording {
 public:
  bool Open(const std::string& path, std::string& error);
  bool LoadHypnogram(const std::string& path, std::string& error);

  const std::vector<HostChannel>& channels() const { return channels_; }
  int baseRate() const { return baseRate_; }
  // Length in whole seconds on the recording's own clock: gaps between EDF+D records included.
  int64_t seconds() const { return seconds_; }
  // Stretches without samples (start, end in seconds from the recording start), in time order.
  const std::vector<std::pair<double, double>>& gaps() const { return gaps_; }
  const vexa::edf::Header& header() const { return reader_.header(); }
  // Header findings the recording plays despite (digital limits beyond 16 bits), per signal.
  const std::vector<std::string>& warnings() const { return reader_.Warnings(); }
  // Raw samples of one channel for [startSecond, startSecond + pageSeconds) at their true times,
  // zero in gaps and past the end.
  void ReadPage(int channel, int64_t startSecond, int pageSeconds, std::vector<int16_t>& out);
  const vexa::edf::Hypnogram& hypnogram() const { return hypnogram_; }
  bool hasHypnogram() const { return !hypnogram_.stages.empty(); }
  const std::vector<vexa::edf::ScoredRespEvent>& respEvents() const { return respEvents_; }
  const std::vector<vexa::edf::ScoredArousal>& arousals() const { return arousals_; }
  // Event marks from annotations that are neither stages nor scored events, with their types.
  const std::vector<HostEvent>& marks() const { return marks_; }
  const std::vector<std::pair<uint16_t, std::string>>& eventTypes() const { return eventTypes_; }
  // Channels left out when the recording was opened, with the reason.
  const std::vector<std::string>& leftOut() const { return leftOut_; }

 private:
  void TakeAnnotations(const std::vector<vexa::edf::Annotation>& list, double origin);
  vexa::edf::EdfReader reader_;
  std::vector<HostChannel> channels_;
  int baseRate_ = 0;
  int64_t seconds_ = 0;
  std::vector<std::pair<double, double>> gaps_;
  vexa::edf::Hypnogram hypnogram_;
  std::vector<vexa::edf::ScoredRespEvent> respEvents_;
  std::vector<vexa::edf::ScoredArousal> arousals_;
  std::vector<HostEvent> marks_;
  std::vector<std::pair<uint16_t, std::string>> eventTypes_;
  std::vector<std::string> leftOut_;
};

}  // namespace vexa::session
