#include "engine/session/recording.h"
#include <algorithm>
#include <cmath>
#include "engine/edf/calibration.h"
#include "engine/protocol/signal_types.h"

namespace vexa::session {

namespace {

// True when the plug-in's integers stand for the file's calibration: a range or offset beyond
// 32 bits would have wrapped into a wrong calibration.
bool Represents(const vexa::edf::SignalInfo& s, const vexa::edf::PluginCalibration& cal) {
  const double span = (s.physMax - s.physMin) * cal.unitFactor * 10;
  const double offset = (s.Offset() + cal.rawZero * s.Gain()) * cal.unitFactor * 10;
  return std::isfinite(span) && std::isfinite(offset) && std::fabs(span - cal.calPhys) <= 1 &&
         std::fabs(offset - cal.physOffset) <= 1;
}

bool Calibrate(const vexa::edf::SignalInfo& s, HostChannel& c) {
  const vexa::edf::PluginCalibration cal = vexa::edf::CalibrationFor(s);
  if (!Represents(s, cal)) return false;
  c.unit = cal.unit;
  c.calPhys = cal.calPhys;
  c.calRaw = cal.calRaw;
  c.physOffset = cal.physOffset;
  c.rawZero = cal.rawZero;
  return true;
}

}  // namespace

bool Recording::Open(const std::string& path, std::string& error) {
  if (!reader_.Open(path)) {
    error = reader_.Error();
    return false;
  }
  // A file without data or with records of no length has nothing to play.
  if (reader_.header().recordCount <= 0) {
    error = "the recording holds no data records";
    return false;
  }
  if (!(reader_.header().recordDuration > 0)) {
    error = "the recording's data records have a duration of 0 s";
    return false;
  }
  const auto& sig = reader_.signals();
  for (int idx : reader_.dataSignals()) {
    const auto& s = sig[idx];
    const double r = s.rate;
    if (r < 1 || std::fabs(r - std::round(r)) > 1e-6 || r > 65535 || s.digMax <= s.digMin) continue;
    HostChannel c;
    c.edfSignal = idx;
    c.label = s.label;
    c.fileUnit = s.unit;
    c.rate = int(std::lround(r));
    if (!Calibrate(s, c)) {
      leftOut_.push_back("signal '" + s.label + "' is left out: its physical range does not fit 32 bits");
      continue;
    }
    c.signalType = vexa::SignalTypeFor(c.label, s.unit);
    channels_.push_back(c);
    if (channels_.size() == 64) break;
  }
  if (channels_.empty()) {
    error = "the recording has no channel with a whole-number sampling rate";
    return false;
  }
  for (const auto& c : channels_) baseRate_ = std::max(baseRate_, c.rate);
  // Times are the records' own (EDF+D: the time-keeping annotations), so a gap between two
  // records moves every later sample by its length.
  const auto& starts = reader_.RecordStarts();
  const double duration = reader_.header().recordDuration;
  for (size_t r = 1; r < starts.size(); ++r) {
    const double end = starts[r - 1] + duration;
    if (starts[r] > end + 1e-6) gaps_.push_back({end, starts[r]});
  }
  seconds_ = starts.empty() ? 0 : int64_t(std::floor(starts.back() + duration + 1e-9));
  TakeAnnotations(reader_.annotations(), 0);
  return true;
}

void Recording::TakeAnnotations(const std::vector<vexa::edf::Annotation>& list, double origin) {
  vexa::edf::Hypnogram h = vexa::edf::BuildHypnogram(list, 30, origin);
  if (!h.stages.empty()) hypnogram_ = h;
  auto resp = vexa::edf::ExtractRespEvents(list);
  auto ar = vexa::edf::ExtractArousals(list);
  respEvents_.insert(respEvents_.end(), resp.begin(), resp.end());
  arousals_.insert(arousals_.end(), ar.begin(), ar.end());
  for (const auto& a : list) {
    vexa::edf::SleepStage st;
    vexa::edf::RespEventType rt;
    vexa::edf::ArousalType at;
    if (a.text.empty() || vexa::edf::ParseStage(a.text, &st) || vexa::edf::ParseRespEvent(a.text, &rt) ||
        vexa::edf::ParseArousal(a.text, &at))
      continue;
    uint16_t code = 0;
    for (const auto& [c, name] : eventTypes_)
      if (name == a.text) code = c;
    if (!code) {
      if (eventTypes_.size() >= 52) continue;
      // The first twenty kinds are user event types (0x1100 + n) that the event trace offers.
      const size_t n = eventTypes_.size();
      code = uint16_t(n < 20 ? 0x1100 + n : 0x1200 + n);
      eventTypes_.push_back({code, a.text});
    }
    marks_.push_back({code, a.onset - origin, a.text});
  }
}

bool Recording::LoadHypnogram(const std::string& path, std::string& error) {
  vexa::edf::EdfReader r;
  if (!r.Open(path)) {
    error = r.Error();
    return false;
  }
  // The annotation file's times count from its own start; align them with the recording's.
  auto toSeconds = [](const vexa::edf::Header& h) {
    return ((h.hour * 60.0) + h.minute) * 60.0 + h.second;
  };
  // A hypnogram file is given for its stages: one without any is refused rather than ignored.
  if (vexa::edf::BuildHypnogram(r.annotations(), 30, 0).stages.empty()) {
    error = path + ": the hypnogram file holds no sleep stages";
    return false;
  }
  double origin = toSeconds(header()) - toSeconds(r.header());
  if (origin < -43200) origin += 86400;
  if (origin > 43200) origin -= 86400;
  TakeAnnotations(r.annotations(), origin);
  return true;
}

void Recording::ReadPage(int channel, int64_t startSecond, int pageSeconds, std::vector<int16_t>& out) {
  const HostChannel& c = channels_[size_t(channel)];
  const int64_t n = int64_t(pageSeconds) * c.rate;
  out.assign(size_t(n), 0);
  const int64_t first = startSecond * c.rate;
  if (gaps_.empty()) {  // samples follow each other from the start
    const int64_t total = reader_.SampleCount(c.edfSignal);
    const int64_t count = std::min<int64_t>(n, total - first);
    if (count > 0) reader_.ReadRaw(c.edfSignal, first, count, out.data());
    return;
  }
  // Record r holds the samples from its start time on; what lies between records stays zero.
  const auto& starts = reader_.RecordStarts();
  const int64_t spr = reader_.signals()[size_t(c.edfSignal)].samplesPerRecord;
  auto recordFirst = [&](size_t r) { return int64_t(std::llround(starts[r] * c.rate)); };
  size_t lo = 0, hi = starts.size();
  while (lo < hi) {  // first record that ends after the page start
    const size_t mid = (lo + hi) / 2;
    if (recordFirst(mid) + spr <= first) lo = mid + 1;
    else hi = mid;
  }
  for (size_t r = lo; r < starts.size() && recordFirst(r) < first + n; ++r) {
    const int64_t a = std::max(first, recordFirst(r)), b = std::min(first + n, recordFirst(r) + spr);
    if (b > a) reader_.ReadRaw(c.edfSignal, int64_t(r) * spr + (a - recordFirst(r)), b - a, out.data() + (a - first));
  }
}

}  // namespace vexa::session
