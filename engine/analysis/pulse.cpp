/*
 * Finds beats in a filtered pulse trace, writes per-epoch amplitude, top and base, and later
 * searches the finished trend for amplitude drops. PulseReset must come first; PulsePage then
 * passes the samples to PulseLearnLevel, which adapts the threshold, and to DetectPulse, whose
 * state carries over from page to page. RemovePulseSpikes and PulseSmoothTrend rework the stored
 * epochs after that. DetectDrops fills the table in PulseExData, and TagDropStages and the two
 * Associate functions annotate its entries through the epoch of each minimum, so they must run
 * after it.
 */
#include "engine/analysis/pulse.h"
#include "engine/tables/trend_items.h"

#include <algorithm>
#include <cstdio>

#include "engine/analysis/moving_average.h"
#include "engine/model/state_groups.h"

namespace vexa {

// ---------------------------------------------------------------- beat detection

void PulseReset(PulseDetector& d, const PulseCondition& cond, const NpvCondition& npv, int32_t channelRate) {
  d = PulseDetector{};
  d.cond = cond;
  d.channelRate = std::max<int32_t>(0, channelRate);
  // Three seconds of samples, and at least one element so that the modulo steps in DetectPulse
  // never divide by zero.
  d.ring.assign(size_t(std::max<int32_t>(1, 3 * d.channelRate)), 0);
  d.level.Reset(2 * d.channelRate, npv.levelTableN);
}

// Does nothing until a level block completes and at least two blocks are held. The threshold then
// becomes 30 percent of the mean peak-to-peak over the blocks that SelectLevels keeps within 2 sd,
// so single outlying blocks carry no weight: a mean of 1000 gives 300.
void PulseLearnLevel(PulseDetector& d, const int16_t* x, int32_t count) {
  LevelRings& r = d.level;
  for (int32_t i = 0; i < count; ++i) {
    if (!AddLevel(r, x[i]) || r.filled <= 1) continue;
    const LevelSelection s = SelectLevels(r, r.ringPP, 2);
    if (s.count < 1) continue;
    const int32_t old = d.threshold;
    d.threshold = int32_t(s.sumQ / s.count) * 30 / 100;
    // A negative threshold marks the first learning. Only then are the amplitude and base seeded
    // from the blocks; later on DetectPulse maintains both itself.
    if (old < 0) {
      d.lastAmplitude = d.threshold;
      d.baseValue = int32_t(s.sumMin / s.count);
    }
  }
}

// State 0 follows the base down and waits for a rise, state 1 follows the peak until the signal
// falls away from it and then measures the beat, and state 2 waits out the falling flank. Times
// are sample counts on d.clock, so they stay valid across calls of any length.
void DetectPulse(PulseDetector& d, const int16_t* x, int32_t count) {
  const int32_t rate = d.channelRate;
  const int32_t size = int32_t(d.ring.size());
  // Limits in samples, truncated: at 200 samples per second t400 is 80, t600 is 120, t750 is 150,
  // t1250 is 250 and t10 is 2.
  const int32_t t400 = rate * 400 / 1000, t600 = rate * 600 / 1000, t750 = rate * 750 / 1000;
  const int32_t t1250 = rate * 1250 / 1000, t10 = rate * 10 / 1000;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t v = x[i];
    const int32_t now = d.clock++;
    d.ring[size_t(d.ringPos)] = int16_t(v);
    d.ringPos = d.ringPos + 1 < size ? d.ringPos + 1 : (d.ringPos + 1) % size;
    d.ringFill = std::min(d.ringFill + 1, size);
    // No detection before the ring is full and a threshold of at least 1 is learnt. The beat
    // values are held at zero meanwhile, and the look-back in state 1 can rely on a full ring.
    if (d.ringFill < size || d.threshold < 1) {
      d.beatAmplitude = d.beatTop = d.beatBase = 0;
      continue;
    }
    // Once a beat is known, a fifth of its amplitude replaces the learnt threshold, so the
    // required rise follows the current pulse: an amplitude of 500 asks for 100.
    const int32_t level = d.beatAmplitude > 0 ? d.beatAmplitude / 5 : d.threshold;
    const int32_t sinceBeat = now - d.lastBeatTime;
    // A sample of exactly zero abandons the beat in progress but keeps the last beat's values and
    // the base.
    if (v == 0) {
      d.state = 0;
      continue;
    }
    switch (d.state) {
      case 0:
        d.baseValue = std::min(d.baseValue, v);
        if (v >= d.baseValue + level) d.peakValue = v, d.peakTime = now, d.riseCount = 0, d.state = 1;
        // After 1250 ms without a beat the reference time is moved up to now, which restarts the
        // 400 ms minimum distance checked in state 1.
        if (sinceBeat >= t1250) d.lastBeatTime = now;
        break;
      case 1:
        if (v > d.peakValue) {
          d.peakValue = v;
          d.peakTime = now;
          // riseCount covers new highs and also small dips below the peak, so it measures how long
          // the signal has stayed near or above its climb.
          ++d.riseCount;
        } else if (d.peakValue - v > (d.peakValue - d.baseValue) / 10) {
          // A fall of more than a tenth of the rise ends the peak: with base 100 and peak 600 the
          // sample must be below 550. If the climb lasted less than 10 ms the state is kept and
          // the peak is not yet judged.
          if (d.riseCount < t10) break;
          // Restarts the base at the falling sample so that states 2 and 0 can follow it down to
          // the next trough.
          d.baseValue = v;
          d.riseCount = 0;
          // Trough (lowest, ties nearest the peak) and highest sample over t600 samples back
          // from the peak, as far as the ring still holds them.
          const int32_t age0 = now - d.peakTime;
          int32_t troughTime = d.peakTime, trough = d.peakValue, highest = d.peakValue;
          // Ring index of the sample `age` back from the newest, stepped back one per k.
          int32_t at = ((d.ringPos - 1 - age0) % size + size) % size;
          for (int32_t k = 0; k < t600; ++k, at = at > 0 ? at - 1 : size - 1) {
            const int32_t age = age0 + k;
            if (age >= d.ringFill || d.peakTime - k < 0) break;
            const int32_t s = d.ring[size_t(at)];
            if (s < trough) trough = s, troughTime = d.peakTime - k;
            highest = std::max(highest, s);
          }
          const int32_t rise = d.peakTime - troughTime;
          // A beat counts only if it is 400 ms from the previous reference, rises for 10 ms and
          // exceeds the level. lastAmplitude is measured from this peak, beatAmplitude from the
          // highest sample in the look-back, which can be an earlier one.
          if (sinceBeat >= t400 && rise >= t10 && d.peakValue - trough > level) {
            d.lastAmplitude = d.peakValue - trough;
            d.beatAmplitude = highest - trough;
            d.beatTop = highest;
            d.beatBase = trough;
          }
          // Set for rejected peaks too, so the distance for the next candidate runs from this one
          // while the beat values stay those of the last accepted beat.
          d.lastBeatTime = d.peakTime;
          d.sinceBeatCount = 0;
          d.state = 2;
        } else {
          ++d.riseCount;
          if (sinceBeat >= t1250) d.state = 0, d.lastBeatTime = d.peakTime;
        }
        break;
      default:  // 2
        ++d.sinceBeatCount;
        d.baseValue = std::min(d.baseValue, v);
        // While the signal is within an eighth of the last amplitude below the peak, only the 750
        // ms limit ends the wait. Once it is lower, 10 ms worth of such samples, not necessarily
        // consecutive, re-arm state 0.
        if (d.peakValue - v < d.lastAmplitude / 8) {
          if (d.sinceBeatCount >= t750) d.state = 0;
        } else {
          ++d.riseCount;
          if (d.riseCount >= t10) d.state = 0;
        }
        break;
    }
  }
}

// Each epoch collects n detector outputs per quantity and reduces them to one value. Detector
// state is kept between calls, so pages must arrive in time order.
void PulsePage(PulseDetector& d, const TraceCondition& cond, const Calibration& cal, const PageInput& page,
               const TraceEpochs& out, const DiagnosticOutput& diag) {
  if (!page.filtered || page.count <= 0 || d.channelRate <= 0) return;
  const int32_t rate = d.channelRate;
  const int32_t n = int32_t(int64_t(rate) * page.analysisUnitMs / 1000);
  // An epoch without samples, or with more than the series limit, leaves the page unanalysed and
  // the output slots untouched.
  if (n <= 0 || n > kMaxSeriesPerEpoch) return;
  if (diag) {
    char line[96];
    std::snprintf(line, sizeof line, "PulseStep = %i  %i  %i  %i  %i", n, 1, rate, rate, n);
    diag(line);
  }
  std::vector<int32_t> amp(static_cast<size_t>(n)), top(static_cast<size_t>(n)), base(static_cast<size_t>(n));
  int32_t pos = 0;
  LevelRings& level = d.level;
  for (int32_t j = 0; j < page.epochs; ++j) {
    for (int32_t i = 0; i < n;) {
      // Each sample is learnt, then detected. Samples inside the level block being filled only
      // move its sums (the threshold changes where a block completes), so a run of them is learnt
      // at once before the run is detected.
      int32_t run = 1;
      if (pos < page.count) {
        // The first and last sample of a block are left to PulseLearnLevel, since AddLevelsInside
        // accepts neither. With a block length of 400 and blockCount 1, up to 398 samples go in at
        // once and the 400th completes the block alone.
        const int32_t inside = level.blockCount > 0
            ? std::min({n - i, page.count - pos, level.blockLength - 1 - level.blockCount}) : 0;
        if (inside > 0) {
          AddLevelsInside(level, page.filtered + pos, inside, 1);
          run = inside;
        } else {
          PulseLearnLevel(d, page.filtered + pos, 1);
        }
      }
      for (int32_t k = i; k < i + run; ++k) {
        // When the page runs out before its last epoch is full, the remaining entries repeat the
        // latest beat values.
        if (pos < page.count) DetectPulse(d, page.filtered + pos++, 1);
        amp[size_t(k)] = int16_t(uint16_t(d.beatAmplitude & 0xFFFF));
        top[size_t(k)] = int16_t(uint16_t(d.beatTop & 0xFFFF));
        base[size_t(k)] = int16_t(uint16_t(d.beatBase & 0xFFFF));
      }
      i += run;
    }
    auto reduce = [&](const std::vector<int32_t>& s) {
      // A nonzero sampleMode takes the first sample's value for the epoch; otherwise it is the
      // mean, truncated toward zero.
      if (cond.sampleMode != 0) return s[0];
      int64_t sum = 0;
      for (int32_t v : s) sum += v;
      return int32_t(sum / n);
    };
    const int32_t e = page.startEpoch + j;
    const float a = float(cal.Phys(reduce(amp))), t = float(cal.Phys(reduce(top))), b = float(cal.Phys(reduce(base)));
    out.Set(e, kPulseAmp, a);
    out.Set(e, kPulseTop, t);
    out.Set(e, kPulseBase, b);
    out.Set(e, kPulseTopMinusBase, t - b);
    // A provisional value: PulseSmoothTrend overwrites this slot with the moving average.
    out.Set(e, kPulseAmpAverage, t - b);
  }
}

// ---------------------------------------------------------------- PulseEx drops

void PulseExPrepare(PulseExData& data, int32_t recordSeconds, int32_t analysisUnitMs) {
  data = PulseExData{};
  data.analysisUnitMs = analysisUnitMs;
  // Whole epochs per second: 5 for 200 ms, but 0 for epochs longer than 1 s, which EpochSecond and
  // EpochTenths take as the sign to use the epoch length.
  data.epochsPerSecond = analysisUnitMs > 0 ? 1000 / analysisUnitMs : 0;
  // One entry per 10 s plus one: 3600 s give 361.
  data.dropCapacity = std::max<int32_t>(0, recordSeconds + 1) / 10 + 1;
  // For longer epochs no table is made here; DetectDrops creates it on demand, and until then
  // RemovePulseSpikes does nothing.
  if (analysisUnitMs > 0 && analysisUnitMs <= 500) {
    data.drops.assign(size_t(data.dropCapacity) + 8, PulseDropEvent{});
    data.tableExists = true;
  }
}

namespace {

// Time of an epoch in whole seconds and in 0.1 s. With epochs longer than 1 s there is no whole
// number of epochs per second; the epoch length gives the time instead.
int64_t EpochSecond(const PulseExData& d, int64_t epoch) {
  if (d.epochsPerSecond > 0) return epoch / d.epochsPerSecond;
  return epoch * d.analysisUnitMs / 1000;
}
int64_t EpochTenths(const PulseExData& d, int64_t epoch) {
  if (d.epochsPerSecond > 0) return epoch * 10 / d.epochsPerSecond;
  return epoch * d.analysisUnitMs / 100;
}

}  // namespace

// Must precede PulseSmoothTrend, which averages the slot written here.
void RemovePulseSpikes(const PulseExData& data, const TraceEpochs& ep, int32_t n) {
  if (!data.tableExists || ep.capacity < 10 || !ep.base) return;
  n = std::min(n, ep.capacity);
  if (n <= 0) return;
  std::vector<float> a(static_cast<size_t>(n));
  double sum = 0;
  for (int32_t i = 0; i < n; ++i) sum += (a[size_t(i)] = ep.Get(i, 10));
  // The limit is a sixteenth of the series mean, so a mean of 400 gives 25. The window below is 4
  // s in epochs, 20 at 200 ms.
  const float limit = float(sum / n * 0.0625);
  RemoveSpikes(a.data(), n, limit, data.epochsPerSecond * 4000 / 1000);
  for (int32_t i = 0; i < n; ++i) ep.Set(i, kPulseAmp, a[size_t(i)]);
}

void PulseSmoothTrend(const TraceEpochs& ep, int32_t n, int32_t analysisUnitMs, const PulseCondition& cond) {
  if (ep.capacity < 10 || !ep.base || analysisUnitMs <= 0) return;
  SmoothSlot(ep, n, kPulseAmp, kPulseAmpAverage, cond.mAvgTime / analysisUnitMs);
}

// Compares the amplitude with its own centred moving average. A drop starts when the series has
// been above this baseline and then falls more than `level` under it, and is entered when it has
// recovered far enough. Each run rebuilds the list from empty.
void DetectDrops(PulseExData& data, const PulseCondition& cond, const TraceEpochs& ep, int32_t n,
                 int32_t recordSeconds) {
  if (ep.capacity < 10 || !ep.base || data.analysisUnitMs <= 0) return;
  if (!data.tableExists) {
    // At most one drop per 10 s of the recording; a recording longer than the store can hold
    // (a host's damaged length) is taken as long as the store.
    const int64_t stored = int64_t(ep.capacity) * data.analysisUnitMs / 1000;
    const int64_t seconds = std::clamp<int64_t>(recordSeconds, 0, stored);
    data.dropCapacity = int32_t((seconds + 1) / 10 + 1);
    data.drops.assign(size_t(data.dropCapacity) + 8, PulseDropEvent{});
    data.tableExists = true;
  }
  // The trace's own division, else the setting as it is now: a rerun with another setting uses it.
  const int32_t div = data.detectDiv != 0 ? data.detectDiv : cond.setupDetectDiv;
  data.dropCount = 0;
  n = std::min(n, ep.capacity);
  if (n <= 0 || div == 0) return;
  const int32_t unit = data.analysisUnitMs;

  std::vector<float> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
  double sum = 0;
  for (int32_t i = 0; i < n; ++i) sum += (a[size_t(i)] = ep.Get(i, 13));
  // Half of the mean divided by the division setting: a mean of 400 and a division of 4 give 50.
  const float level = float(sum / n / div * 0.5);
  CentredMovingAverage(a.data(), b.data(), n, int32_t(int64_t(cond.baseTime) * 1000 / unit));
  for (int32_t i = 0; i < n; ++i) ep.Set(i, kPulseAmpBaseline, b[size_t(i)]);
  const int32_t minDur = int32_t(int64_t(cond.minDur) * 1000 / unit);
  const int32_t maxDur = int32_t(int64_t(cond.maxDur) * 1000 / unit);

  enum { kWait, kArmed, kBelow, kRecovered } state = kWait;
  int32_t start = 0, minAt = 0;
  float minimum = 0.0f;
  bool appended = false;  // the current drop holds a table entry
  for (int32_t i = 0; i < n; ++i) {
    const float d = a[size_t(i)] - b[size_t(i)];
    switch (state) {
      case kWait:
        if (d > 0) state = kArmed;
        break;
      case kArmed:
        if (d < -level) start = i, minimum = a[size_t(i)], minAt = i, state = kBelow;
        break;
      case kBelow:
        // Recovery needs both a return above the baseline and a climb of more than `level` from
        // the minimum, so a slow baseline sinking to meet the signal is not enough.
        if (d > 0 && a[size_t(i)] - minimum > level) {
          if (i - start < minDur) {
            state = kArmed;
            break;
          }
          // With a full table the drop is still followed through its states, but `appended` stays
          // false so that the later removal cannot take away an earlier drop's entry.
          appended = data.dropCount < data.dropCapacity;
          if (appended) {
            PulseDropEvent& ev = data.drops[size_t(data.dropCount++)];
            ev = PulseDropEvent{};
            ev.status = 1;
            ev.minEpoch = minAt;
            ev.minValue = minimum;
            // Walks back from the minimum, at most half of maxDur, to the nearest point above the
            // baseline where the series stops rising; that local top is the start. If none is
            // found, status stays 1 and the start is unset.
            for (int32_t k = 1; k <= maxDur / 2 && minAt - k >= 0; ++k) {
              const int32_t j = minAt - k;
              if (a[size_t(j)] > b[size_t(j)] && a[size_t(j)] < a[size_t(j) + 1]) {
                ev.startEpoch = j + 1;
                ev.startValue = a[size_t(j) + 1];
                ev.status = 2;
                break;
              }
            }
          }
          state = kRecovered;
        } else {
          if (a[size_t(i)] < minimum) minimum = a[size_t(i)], minAt = i;
          if (i - start >= maxDur) state = kWait;
        }
        break;
      case kRecovered:
        // A drop that finds no end within maxDur epochs of its start is withdrawn from the table.
        if (i - start >= maxDur) {
          if (appended) --data.dropCount;
          // The first decline above the baseline marks the previous epoch as the recovery's top,
          // which becomes the end. Index i - 1 is valid because this state cannot be reached at
          // epoch 0.
          state = kWait;
        } else if (d > 0 && a[size_t(i)] < a[size_t(i) - 1]) {
          if (appended) {
            if (i - start >= minDur) {
              PulseDropEvent& ev = data.drops[size_t(data.dropCount - 1)];
              ev.endEpoch = i - 1;
              ev.endValue = a[size_t(i) - 1];
              ev.status = 2;
            } else {
              --data.dropCount;
            }
          }
          state = kArmed;
        }
        break;
    }
  }
  if (data.dropCount > 0) data.unsaved = true;
}

// Expands the stage epochs into one stage per second, which TagDropStages looks up by time. A null
// source leaves the table as it was; an unusable epoch length leaves it reset and without stages.
void ImportStages(StageTable& table, HypnogramSource* src) {
  if (!src) return;
  const int32_t e = src->Value(32, 0);
  int32_t k = src->Value(10, 0);
  const int32_t v4 = src->Value(4, 0);
  table = StageTable{};
  table.hypnoValue4 = uint16_t(v4);
  if (e <= 0 || k < 0) return;  // no usable stage epoch length: no stage array
  table.stageEpochSeconds = e;
  table.sleepStartSeconds = src->SleepEpoch(1, 2) * e;
  table.sleepEndSeconds = src->SleepEpoch(0, 3) * e;
  // Extends the stage count when it ends before the sleep period: 100 epochs of 30 s with sleep
  // ending at 3600 s become 130.
  if (int64_t(k) * e < table.sleepEndSeconds) k = table.sleepEndSeconds / e + 10;
  // A week of one-second stages is the most a recording can need.
  constexpr int64_t kMaxSeconds = 7 * 24 * 3600;
  const int64_t total = std::min<int64_t>(int64_t(k) * e, kMaxSeconds);
  table.stages.assign(size_t(total), 0);
  for (int32_t j = 0; j < k; ++j) {
    const int64_t s0 = int64_t(j) * e;
    if (s0 >= total) break;
    uint16_t stage = 0;
    // Seconds outside the sleep period keep stage 0; inside, only the low four bits of the source
    // value are used.
    if (table.sleepStartSeconds <= s0 && s0 < table.sleepEndSeconds) stage = uint16_t(src->Stage(j) & 15);
    for (int64_t s = s0; s < std::min<int64_t>(s0 + e, total); ++s) table.stages[size_t(s)] = stage;
  }
}

// Uses the second of each drop's minimum, and returns true only if a stage or exclusion really
// changed. Without stages, existing tags are kept.
bool TagDropStages(PulseExData& data, const StageTable& table) {
  if (table.stages.empty()) return false;
  bool changed = false;
  for (int32_t i = 0; i < data.dropCount && i < int32_t(data.drops.size()); ++i) {
    PulseDropEvent& ev = data.drops[size_t(i)];
    const int64_t second = EpochSecond(data, ev.minEpoch);
    changed |= ev.stage != table.At(second);
    ev.stage = table.At(second);
    // "Outside the sleep period" follows the stages as they are now: a drop that a new sleep score
    // puts inside the sleep period is counted again. A user's choice (2 and above) stays.
    if (ev.exclusion < 2) {
      // Both bounds count as inside, so a drop exactly at the sleep end is not excluded.
      const uint16_t x = (second < table.sleepStartSeconds || second > table.sleepEndSeconds) ? 1 : 0;
      changed |= ev.exclusion != x;
      ev.exclusion = x;
    }
  }
  return changed;
}

namespace {

// Links each drop to the first event, in index order, that ends in a window around the drop's
// minimum. The link is cleared first, so a repeated run leaves no stale one; index -1 means no
// match.
template <typename Fetch, typename Store>
void Associate(PulseExData& data, int32_t rel1, int32_t rel2, int32_t m, Fetch fetch, Store store) {
  for (int32_t i = 0; i < data.dropCount && i < int32_t(data.drops.size()); ++i) {
    PulseDropEvent& ev = data.drops[size_t(i)];
    store(ev, 0, -1, -1, 0);
    const int64_t t = EpochTenths(data, ev.minEpoch);
    const int64_t lo = t + 10 * int64_t(rel1), hi = t + 10 * int64_t(rel2);
    for (int32_t j = 0; j < m; ++j) {
      int32_t start = 0, duration = 0, spare = 0;
      const int32_t type = fetch(j, &start, &duration, &spare);
      const int64_t end = (int64_t(start) + duration) * 2;
      // Times are in tenths of a second, source values in fifths, hence the factor 2. A minimum at
      // 100 s with offsets 2 and 12 gives the window 1020 to 1120, upper bound excluded; an event
      // with start 480 and duration 50 ends at 1060 and matches.
      if (lo <= end && end < hi) {
        store(ev, type, j, start * 2, duration * 2);
        break;
      }
    }
  }
}

}  // namespace

// A null source returns before the links are cleared, so earlier associations remain.
void AssociateRespEvents(PulseExData& data, const PulseCondition& cond, RespEventSource* src) {
  if (!src) return;
  Associate(
      data, cond.respRelTime1, cond.respRelTime2, src->Count(0),
      [&](int32_t j, int32_t* s, int32_t* d, int32_t* x) { return src->RespEvent(j, s, d, x); },
      [](PulseDropEvent& ev, int32_t type, int32_t index, int32_t start, int32_t duration) {
        ev.respType = uint16_t(type), ev.respIndex = index, ev.respStart = start, ev.respDuration = duration;
      });
}

void AssociateArousals(PulseExData& data, const PulseCondition& cond, RespEventSource* src) {
  if (!src) return;
  Associate(
      data, cond.arousalRelTime1, cond.arousalRelTime2, src->Count(1),
      [&](int32_t j, int32_t* s, int32_t* d, int32_t* x) { return src->ArousalEvent(j, s, d, x); },
      [](PulseDropEvent& ev, int32_t type, int32_t index, int32_t start, int32_t duration) {
        ev.arousalType = uint16_t(type), ev.arousalIndex = index, ev.arousalStart = start,
        ev.arousalDuration = duration;
      });
}

}  // namespace vexa
