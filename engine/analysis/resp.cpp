/*
 * Finds breaths in a band-filtered respiration signal in two independent ways and turns them into
 * epoch values. On line, RespPage feeds short blocks first to RespLearnLevel, which sets threshold
 * and baseline in the RespDetector, then to RespDetect, which holds the latest rate and amplitude
 * between breaths. For a whole recording, RespExAllocate must size the buffers before
 * CollectRespEx can fill them; DetectBreaths then rebuilds the breath table from the samples, and
 * DeriveBreathSeries turns that table into steps and epoch values. The steps are computed anew
 * from the table on each call, so an edited table needs no new detection.
 */
#include "engine/analysis/resp.h"
#include "engine/tables/trend_items.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/analysis/moving_average.h"
#include "engine/model/state_groups.h"

namespace vexa {

// ---------------------------------------------------------------- Resp (on line)

void RespReset(RespDetector& d, const RespCondition& cond, int32_t channelRate) {
  d = RespDetector{};
  d.cond = cond;
  // Samples are multiplied by the polarity, so 0 would flatten the whole signal; it counts as 1.
  if (d.cond.analyPol == 0) d.cond.analyPol = 1;
  d.channelRate = channelRate;
  d.level.Reset(5 * channelRate, d.cond.levelTableN);
  // The limits in ms become sample counts, with a 64-bit product against overflow: 2000 ms at 256
  // Hz gives 512.
  d.minInterval = int32_t(int64_t(d.cond.minRRInterval) * channelRate / 1000);
  d.maxInterval = int32_t(int64_t(d.cond.maxRRInterval) * channelRate / 1000);
}

// The threshold comes from the distance between maximum and mean of the selected ring entries, the
// baseline from their means. With fewer than two entries filled, or none selected, the former
// values stay in force.
void RespLearnLevel(RespDetector& d, const int16_t* x, int32_t count) {
  LevelRings& r = d.level;
  for (int32_t i = 0; i < count; ++i) {
    if (!r.Add(int32_t(x[i]) * d.cond.analyPol) || r.filled <= 1) continue;
    int32_t dev[kLevelRing];
    for (int j = 0; j < r.filled; ++j) dev[j] = r.ringMax[j] - r.ringMean[j];
    const LevelSelection s = SelectLevels(r, dev, 1);
    if (s.count < 1) continue;
    // The average is truncated before the 40 % is taken: 100 gives 40, while 9 gives 3, which is
    // below the minimum RespDetect works with.
    d.threshold = int32_t(s.sumQ / s.count) * 40 / 100;
    d.baseline = int32_t(s.sumMean / s.count);
  }
}

// State machine over the samples: 0 waits for the first rise above baseline + threshold, 3 follows
// the top until the signal has fallen by more than the threshold, 5 passes on after one sample, 7
// waits for the signal to drop below the baseline, and 1 waits for the next rise. The return to
// below the baseline keeps ripples on one breath from counting as several.
void RespDetect(RespDetector& d, const Calibration& cal, const int16_t* x, int32_t count) {
  // With so small a threshold noise would pass as breathing: the outputs go to 0 and the block is
  // skipped, leaving state and clock as they were.
  if (d.threshold < 4) {
    d.rateOut = 0.0f;
    d.ampOut = 0.0f;
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    const int32_t now = d.clock + i;
    const int32_t v = int32_t(x[i]) * d.cond.analyPol;
    // A lastTopTime of 0 means that no top has been seen yet, so the timeout in state 3 cannot
    // fire before the first one.
    const int32_t sinceTop = d.lastTopTime > 0 ? now - d.lastTopTime : 0;
    switch (d.state) {
      case 0:
        if (v >= d.baseline + d.threshold) d.topValue = v, d.topTime = now, d.state = 3;
        break;
      case 1:
        d.bottomValue = std::min(d.bottomValue, v);
        if (v >= d.baseline + d.threshold) d.topValue = v, d.topTime = now, d.state = 3;
        break;
      case 3:
        d.bottomValue = std::min(d.bottomValue, v);
        if (v > d.topValue) {
          d.topValue = v;
          d.topTime = now;
        } else if (d.topValue - v > d.threshold) {
          const int32_t interval = d.topTime - d.lastTopTime;
          // The first top only sets the reference, and an interval outside the limits leaves the
          // former outputs standing. An accepted one of 400 samples at 100 Hz gives 100 * 60 / 400
          // = 15 breaths a minute.
          if (d.lastTopTime > 0 && interval >= 1 && interval >= d.minInterval && interval <= d.maxInterval) {
            d.rateOut = float(d.channelRate) * 60.0f / float(interval);
            // The breath amplitude takes the unrounded ratio, not the float Scale() of the trend values.
            d.ampOut = float(double(d.topValue - d.bottomValue) * cal.calPhys / (cal.calRaw ? cal.calRaw : 1) +
                             cal.physOffset);
            // Restarts the search for the minimum, so that the next amplitude is measured from the
            // trough after this top.
            d.bottomValue = d.topValue;
          }
          // Moves even when the interval was rejected, so one bad interval does not spoil the
          // next.
          d.lastTopTime = d.topTime;
          d.state = 5;
        } else if (sinceTop >= d.maxInterval) {
          // The signal stays high without a clear fall: the top is given up as a breath but still
          // becomes the reference for the next interval.
          d.lastTopTime = d.topTime;
          d.state = 5;
        }
        break;
      case 5:
        d.bottomValue = std::min(d.bottomValue, v);
        d.state = 7;
        break;
      default:  // 7
        d.bottomValue = std::min(d.bottomValue, v);
        if (v < d.baseline) d.state = 1;
        break;
    }
  }
  d.clock += count;
}

void RespPage(RespDetector& d, const TraceCondition& cond, const Calibration& cal, const PageInput& page,
              const TraceEpochs& out) {
  if (!page.filtered || page.count <= 0) return;
  // Five values a second: 5000 ms gives 25. A unit below 200 ms gives none and the page is left
  // out.
  const int32_t n = 5 * page.analysisUnitMs / 1000;
  if (n <= 0 || n > kMaxSeriesPerEpoch) return;
  std::vector<float> rate(static_cast<size_t>(n)), amp(static_cast<size_t>(n));
  const int64_t c = d.channelRate, count = page.count;
  for (int32_t j = 0; j < page.epochs; ++j) {
    for (int32_t i = 0; i < n; ++i) {
      // Value q of the page covers the samples [q c / 5, (q + 1) c / 5): every sample is seen once
      // at rates that are no multiple of 5 (256 Hz: blocks of 51 and 52), so the detector's clock
      // keeps the channel's time base and the rate is not biased.
      const int64_t q = int64_t(j) * n + i;
      const int64_t a = std::min(count, q * c / 5), b = std::min(count, (q + 1) * c / 5);
      // Past the end of the page both bounds equal count, the block is empty and the last outputs
      // are repeated.
      if (b > a) {
        RespLearnLevel(d, page.filtered + a, int32_t(b - a));
        RespDetect(d, cal, page.filtered + a, int32_t(b - a));
      }
      rate[size_t(i)] = d.rateOut;
      amp[size_t(i)] = d.ampOut;
    }
    const int32_t e = page.startEpoch + j;
    auto reduce = [&](const std::vector<float>& s, int slotMean, int slotMin, int slotMax) {
      float mn = s[0], mx = s[0];
      double sum = 0;
      for (float v : s) mn = std::min(mn, v), mx = std::max(mx, v), sum += v;
      // Sample mode 0 stores the mean of the epoch, other modes its first value; minimum and
      // maximum cover all values in either case.
      out.Set(e, slotMean, cond.sampleMode == 0 ? float(sum / n) : s[0]);
      out.Set(e, slotMin, mn);
      out.Set(e, slotMax, mx);
    };
    reduce(rate, kRespRate, kRespMinRate, kRespMaxRate);
    reduce(amp, kRespAmp, kRespMinAmp, kRespMaxAmp);
  }
}

// ---------------------------------------------------------------- RespEx collection

void RespExAllocate(RespExData& data, int32_t recordSeconds, int32_t channelRate) {
  data = RespExData{};
  if (recordSeconds < 0 || channelRate <= 0) return;
  data.recordSeconds = recordSeconds;
  data.channelRate = channelRate;
  // The 600 spare seconds take pages that run past the nominal length; the zeros are what a
  // stretch never collected reads as.
  data.samples.assign(size_t(int64_t(recordSeconds + 600) * channelRate), 0);
  data.breathCapacity = recordSeconds;
  data.breaths.assign(size_t(recordSeconds) + 32, BreathRecord{});
}

void CollectRespEx(RespExData& data, const int16_t* filtered, int32_t count, int32_t position,
                   int32_t baseRate, int32_t pageSeconds) {
  if (!data.Ready() || !filtered || baseRate <= 0) return;
  const int64_t rate = data.channelRate;
  const int64_t cap = int64_t(data.samples.size());
  const int64_t start = int64_t(position / baseRate) * rate;
  const int64_t want = int64_t(pageSeconds) * rate;
  // Never writes past the buffer nor reads past the page.
  const int64_t copy = std::max<int64_t>(0, std::min({want, int64_t(count), cap - start}));
  // Must come before the copy: a negative start would still give a positive length above.
  if (start < 0 || start >= cap) return;
  std::memcpy(data.samples.data() + start, filtered, size_t(copy) * sizeof(int16_t));
  // Advances by the full page length even when fewer samples were copied; the rest keeps what the
  // buffer held before.
  data.respSampleEnd = int32_t(std::min(start + want, cap));
  data.unsaved = true;
}

// ---------------------------------------------------------------- breath detection

namespace {

// Indices of the candidates for a sliding window's extreme, oldest first, in a ring. A sample
// leaves when the window has passed it or when a later sample is at least as extreme, so the
// values held are strictly monotonic: an int16 queue never holds more than 65536 indices.
class ExtremeQueue {
 public:
  // There is no check for a full ring, so the capacity must cover the most indices ever held at
  // once.
  explicit ExtremeQueue(size_t capacity) : ring_(capacity) {}
  template <class Beats>
  void Push(const int16_t* s, int32_t i, Beats beats) {
    while (count_ && !beats(s[ring_[Slot(count_ - 1)]], s[i])) --count_;
    // Older samples that do not strictly beat the new one are gone by now. On equal values the
    // newer index stays, as it remains in the window longer.
    ring_[Slot(count_++)] = i;
  }
  void DropBefore(int32_t lo) {
    while (count_ && ring_[head_] < lo) {
      if (++head_ == ring_.size()) head_ = 0;
      --count_;
    }
  }
  // Valid only while the queue holds an index.
  int32_t Front() const { return ring_[head_]; }

 private:
  // One subtraction is enough to wrap, since head_ and k are both below the ring size or k equals
  // it at most.
  size_t Slot(size_t k) const { return head_ + k < ring_.size() ? head_ + k : head_ + k - ring_.size(); }
  std::vector<int32_t> ring_;
  size_t head_ = 0, count_ = 0;
};

}  // namespace

void SecondRanges(const int16_t* s, int32_t n, int32_t rate, int64_t w, int32_t seconds, int32_t* out) {
  // The windows of successive seconds only move forward, so each sample enters and leaves each
  // queue once: the work is proportional to n, whatever the window length.
  const int64_t span = std::min<int64_t>({int64_t(n), std::max<int64_t>(0, 2 * w) + rate, 65536});
  // New samples are pushed before old ones are dropped, so a queue may span the window plus the
  // one-second step: at 100 Hz with w = 500 that is 1000 + 100 indices.
  ExtremeQueue hiQ(size_t(span) + 1), loQ(size_t(span) + 1);
  int64_t next = 0;
  for (int32_t sec = 0; sec < seconds; ++sec) {
    const int64_t lo = std::max<int64_t>(0, int64_t(sec) * rate - w);
    const int64_t hi = std::min<int64_t>(n, int64_t(sec) * rate + w);
    out[sec] = 0;
    if (lo >= hi) continue;
    // When w is under half a second the windows do not touch, and the samples between them are
    // skipped.
    for (next = std::max(next, lo); next < hi; ++next) {
      hiQ.Push(s, int32_t(next), [](int32_t held, int32_t v) { return held > v; });
      loQ.Push(s, int32_t(next), [](int32_t held, int32_t v) { return held < v; });
    }
    // The newest sample pushed lies inside the window and is still held by both queues, so Front
    // is valid after the drop.
    hiQ.DropBefore(int32_t(lo));
    loQ.DropBefore(int32_t(lo));
    out[sec] = int32_t(s[hiQ.Front()]) - s[loQ.Front()];
  }
}

void DetectBreaths(RespExData& data, const RespCondition& cond) {
  if (!data.Ready()) return;
  // The table is rebuilt from nothing, which discards any changes made to the records since the
  // last detection.
  std::fill(data.breaths.begin(), data.breaths.end(), BreathRecord{});
  data.breathCount = 0;
  const int32_t rate = data.channelRate;
  const int32_t n = std::min<int32_t>(data.respSampleEnd, int32_t(data.samples.size()));
  const int32_t seconds = data.recordSeconds;
  // A top divisor of 0 ("OFF") gives no detection level at all: nothing is detected.
  if (n <= 0 || seconds <= 0 || cond.autoRespTopDiv <= 0) return;
  const int16_t* s = data.samples.data();

  // 1. Amplitude envelope per second, then smoothed over RespBaseTime / 2 values.
  const int64_t w = int64_t(rate) * (cond.respBaseTime / 2) / 2;
  std::vector<int32_t> env(size_t(seconds), 0);
  // With respBaseTime 10 at 100 Hz, w is 250 samples: each second gets the range of a 5-second
  // window, then smoothed over 5 values.
  SecondRanges(s, n, rate, w, seconds, env.data());
  CentredMovingAverageInt(env.data(), env.data(), seconds, cond.respBaseTime / 2);
  // Samples after the last whole second of the recording use the last envelope value.
  auto envAt = [&](int64_t sample) { return env[size_t(std::min<int64_t>(sample / rate, seconds - 1))]; };

  // 2. Seconds whose envelope is below minP hold no breaths.
  int64_t sumP = 0;
  for (int32_t p : env) sumP += p;
  const int32_t meanP = int32_t(sumP / seconds);
  // For example a mean envelope of 1200 and a divisor of 4 give 150; seconds below that are
  // skipped.
  const int32_t minP = meanP / (2 * cond.autoRespTopDiv);

  // 3. Start level from the range of the signal and the first envelope value.
  int32_t smin = 0, smax = 0;
  {
    // The first and last second are left out, so edge transients do not set the range; with two
    // seconds or less both limits stay 0.
    const int32_t lo = rate, hi = n - rate;
    if (lo < hi) {
      smin = smax = s[lo];
      for (int32_t i = lo + 1; i < hi; ++i) smin = std::min<int32_t>(smin, s[i]), smax = std::max<int32_t>(smax, s[i]);
    }
  }
  const int32_t c0 = env[0] / cond.autoRespTopDiv;
  int32_t level = smin + c0 / 2;
  // Keeps the level reachable when the range is small. With smin 0, smax 400 and c0 300 the level
  // 150 is not below 100, so it becomes 400 - 400 = 0.
  if (level >= smax - c0) level = smax - 4 * c0 / 3;

  // 4. Spacing, timeout and the scan state.
  const int32_t minGap = int32_t(int64_t(rate) * cond.autoRespInterval * 3 / 1000);
  const int32_t timeout = 10 * rate;
  // Lets the first top come early: with minGap 150 it is accepted from sample 75 on.
  int32_t lastTop = -minGap / 2;
  int32_t lastBottom = meanP;
  int state = 0;
  int32_t t = 0, top = 0, bottom = 0, limit = 0;
  BreathRecord* table = data.breaths.data();
  const int32_t capacity = data.breathCapacity;

  // 5. Scan, a second at a time (the envelope value and the hysteresis are the second's).
  for (int32_t i = 0; i < n;) {
    const int64_t second = i / rate;
    const int32_t end = int32_t(std::min<int64_t>(n, (second + 1) * rate));
    const int32_t p = env[size_t(std::min<int64_t>(second, seconds - 1))];
    if (p < minP) {
      // A top or trough still being followed is dropped here, and detection needs the start level
      // again afterwards.
      state = 0;
      i = end;
      continue;
    }
    // The least swing that confirms a top or a trough, never under 5 raw units; an envelope of
    // 1200 with divisor 4 gives 300.
    const int32_t hyst = std::max(p / cond.autoRespTopDiv, 5);
    for (; i < end; ++i) {
      const int32_t x = s[i];
      switch (state) {
        case 0:
          if (x >= level) t = i, top = x, state = 1;
          break;
        case 1:
          if (x > top) {
            t = i, top = x;
          } else if (x <= top - hyst) {
            // A top too near the start or the previous counted top is not recorded. lastTop stays,
            // so the spacing is still measured from the last counted one.
            if (t < 20 || t - lastTop < minGap) {
              bottom = x, state = 3;
            } else {
              // A full table stops the recording of breaths, not the scan.
              if (data.breathCount < capacity) {
                BreathRecord& r = table[data.breathCount++];
                r.valid = 1;
                r.kind = 0;
                r.topIndex = t;
                r.topValue = top;
              }
              lastTop = t;
              // The trough must go below this before a rise counts. Top 500, hysteresis 300 and
              // last trough -400 give max(300, 50) = 300.
              limit = std::max(3 * (top - hyst) / 2, (top + lastBottom) / 2);
              bottom = x;
              state = 2;
            }
          }
          break;
        case 2:
          if (x < bottom) {
            bottom = x;
          } else if (bottom < limit && x >= bottom + hyst) {
            // breathCount already points past the breath just counted, so this trough is stored as
            // the onset value of the next one. Recording that breath's top later must not clear
            // the record.
            if (data.breathCount < capacity) table[data.breathCount].onsetValue = bottom;
            lastBottom = bottom;
            t = i, top = x;
            state = 3;
            break;
          }
          // t is still the index of the top: ten seconds without a trough send the scan back to
          // the start level.
          if (i - t >= timeout) state = 0;
          break;
        default:  // 3
          if (x >= bottom + hyst) {
            t = i, top = x, state = 1;
          } else if (i - t >= timeout) {
            state = 0;
          }
          break;
      }
    }
  }

  // 6. Onset refinement.
  if (cond.autoRespBottomDiv <= 1) return;
  // The slope test below reads s[j - tenth], so lb is never allowed under tenth.
  const int32_t tenth = rate / 10;
  const int32_t minLead = int32_t(int64_t(rate) * cond.autoRespInterval / 1000);
  for (int32_t k = 0; k < data.breathCount; ++k) {
    BreathRecord& r = table[k];
    const int32_t tt = r.topIndex;
    if (!r.valid || tt <= tenth || tt >= n) continue;
    const int32_t p = envAt(tt);
    const int32_t lvl1 = std::max(p / cond.autoRespBottomDiv, 4);
    const int32_t lvl2 = std::max(p / 20, 4);
    int32_t lb = 0;
    bool havePrev = false;
    if (k > 0) {
      const BreathRecord& q = table[k - 1];
      // The search stops half a second after the previous top, so it cannot run into the breath
      // before; without a usable one it reaches back at most 6 seconds.
      if (q.valid && q.kind == 0 && q.topIndex > 0) lb = q.topIndex + rate / 2, havePrev = true;
    }
    if (!havePrev || lb <= tenth) lb = std::max(tt - 6 * rate, tenth);
    // If no sample qualifies the onset stays at the top, and the series that need an onset before
    // the top pass this breath over.
    int32_t onset = tt;
    if (cond.respDetectMode == 0) {
      for (int32_t j = tt - 1; j >= lb; --j)
        if (s[j] < s[onset]) onset = j;
    } else {
      // Walks back from the top to the nearest sample that is far enough before it, clearly below
      // it, and where the signal rose by no more than lvl1 in the preceding tenth of a second.
      for (int32_t j = tt; j >= lb; --j) {
        if (tt - j > minLead && s[j] < s[tt] - lvl2 && s[j] - s[j - tenth] <= lvl1) {
          onset = j;
          break;
        }
      }
    }
    r.onsetIndex = onset;
    r.onsetValue = s[onset];
  }
}

// ---------------------------------------------------------------- derived series

namespace {

// Series values are held to the 16-bit range: tops 3 samples apart at 100 Hz would give 200000 and
// are stored as 32767.
constexpr int32_t Clamp16(int64_t v) { return int32_t(std::clamp<int64_t>(v, -32768, 32767)); }

// Mean of the non-zero absolute differences of samples `step` apart over [from, to].
bool MeanSpeed(const RespExData& d, int32_t from, int32_t to, int32_t step, int32_t freq, int32_t& out) {
  const int32_t n = std::min<int32_t>(d.respSampleEnd, int32_t(d.samples.size()));
  to = std::min(to, n - 1);
  int64_t sum = 0, count = 0;
  for (int32_t j = std::max(0, from); j + step <= to; j += step) {
    const int32_t diff = std::abs(int32_t(d.samples[size_t(j + step)]) - d.samples[size_t(j)]);
    // Leaving out zero differences keeps flat stretches from pulling the mean down.
    if (diff != 0) sum += diff, ++count;
  }
  if (count == 0) return false;
  // Scales to raw units per tenth of a second: a mean step of 20 at 10 steps a second gives 20.
  out = Clamp16(int64_t(double(sum) / double(count) * freq * 0.1));
  return true;
}

bool Qualifies(int series, const BreathRecord& r) {
  if (!r.valid) return false;
  switch (series) {
    case kSeriesRate:
      return r.topIndex > 0;
    case kSeriesUpTime:
    case kSeriesDownTime:
    case kSeriesIeRatio:
      return r.kind == 0 && r.onsetIndex > 0;
    default:
      return r.kind == 0 && r.onsetIndex > 0 && r.onsetIndex < r.topIndex;
  }
}

// Returns false when breath r and its successor q cannot give the measure, and the caller then
// keeps the former value. Rates and times are scaled by 100 and the ratio by 1000 to keep decimals
// in an integer; DeriveBreathSeries divides them out again.
bool Measure(int series, const RespExData& d, const RespCondition& cond, const BreathRecord& r,
             const BreathRecord& q, int32_t& out) {
  const int32_t rate = d.channelRate;
  const int32_t freq = cond.respAnalyFreq > 0 ? cond.respAnalyFreq : 1;
  const int32_t step = std::max(1, rate / freq);
  switch (series) {
    case kSeriesSpeed:
      if (!q.valid || r.onsetIndex >= q.onsetIndex) return false;
      return MeanSpeed(d, r.onsetIndex, q.onsetIndex, step, cond.respAnalyFreq, out);
    case kSeriesSpeedUp:
      return MeanSpeed(d, r.onsetIndex, r.topIndex, step, cond.respAnalyFreq, out);
    case kSeriesSpeedDown:
      if (!q.valid || r.topIndex >= q.onsetIndex) return false;
      return MeanSpeed(d, r.topIndex, q.onsetIndex, step, cond.respAnalyFreq, out);
    case kSeriesUpAmp:
      if (r.topValue - r.onsetValue <= 0) return false;
      out = Clamp16(int64_t(r.topValue) - r.onsetValue);
      return true;
    case kSeriesDownAmp:
      if (!q.valid || r.topIndex >= q.onsetIndex || q.topIndex <= 0) return false;
      out = Clamp16(int64_t(r.topValue) - q.onsetValue);
      return true;
    case kSeriesRate:
      if (!q.valid || !(r.onsetIndex < r.topIndex && r.topIndex < q.topIndex) || q.topIndex - r.topIndex <= 2)
        return false;
      // Tops 400 samples apart at 100 Hz give 15 breaths a minute, stored as 1500.
      out = Clamp16(int64_t(std::trunc(double(rate) * 60.0 / double(q.topIndex - r.topIndex) * 100.0)));
      return true;
    case kSeriesUpTime:
      if (r.topIndex <= r.onsetIndex) return false;
      out = Clamp16(int64_t(r.topIndex - r.onsetIndex) * 100 / rate);
      return true;
    case kSeriesDownTime:
      if (!q.valid || r.topIndex <= r.onsetIndex || !(0 < q.onsetIndex && q.onsetIndex < q.topIndex)) return false;
      out = Clamp16(int64_t(q.onsetIndex - r.topIndex) * 100 / rate);
      return true;
    case kSeriesIeRatio: {
      if (!q.valid || r.topIndex <= r.onsetIndex || !(0 < q.onsetIndex && q.onsetIndex < q.topIndex)) return false;
      const double ti = double(r.topIndex - r.onsetIndex) / rate;
      const double te = double(q.onsetIndex - r.topIndex) / rate;
      if (te <= 0) return false;
      // 1.5 s up and 2.5 s down give 600, that is 0.6.
      out = Clamp16(int64_t(std::trunc(ti * 1000.0 / te)));
      return true;
    }
    case kSeriesTopAmp:
      out = Clamp16(r.topValue);
      return true;
    case kSeriesBottomAmp:
      out = Clamp16(r.onsetValue);
      return true;
  }
  return false;
}

}  // namespace

// A value holds from its breath's onset until the next measured one. The last breath has no
// successor and gets no value of its own, so the one before it runs to the end.
std::vector<SeriesStep> BreathSeriesSteps(const RespExData& data, const RespCondition& cond, int series) {
  std::vector<SeriesStep> steps;
  if (!data.Ready() || data.breathCount <= 2) return steps;
  const int32_t n = std::min<int32_t>(data.respSampleEnd, int32_t(data.samples.size()));
  const int32_t count = std::min<int32_t>(data.breathCount, int32_t(data.breaths.size()));
  bool held = false;
  int32_t value = 0, fill = 0;
  auto extend = [&](int32_t to) {
    to = std::min(to, n);
    // Nothing is written before the first value, and fill stays at 0 until then, so the first
    // value also covers the samples from 0 to its onset. The second test keeps the steps ascending
    // and free of overlap.
    if (!held || to <= fill) return;
    steps.push_back({fill, to, value});
    fill = to;
  };
  for (int32_t k = 0; k + 1 < count; ++k) {
    const BreathRecord& r = data.breaths[size_t(k)];
    const BreathRecord& q = data.breaths[size_t(k + 1)];
    if (!Qualifies(series, r)) continue;
    // Must precede Measure: it closes the stretch up to this onset with the old value.
    extend(r.onsetIndex);
    int32_t m = 0;
    if (Measure(series, data, cond, r, q, m)) held = true, value = m;
  }
  extend(n);
  return steps;
}

void DeriveBreathSeries(const RespExData& data, const RespCondition& cond, const BreathSeriesInput& in,
                        const TraceEpochs& out) {
  if (!data.Ready() || data.breathCount <= 2 || in.analysisUnitMs <= 0) return;
  static constexpr int kSlot[kBreathSeriesCount] = {kRespExSpeed,   kRespExSpeedUp,  kRespExSpeedDown, kRespExUpAmp,
                                                    kRespExDownAmp, kRespExRate,     kRespExUpTime,    kRespExDownTime,
                                                    kRespExIeRatio, kRespExTopAmp,   kRespExBottomAmp};
  const double factor[kBreathSeriesCount] = {1, 1, 1, in.scale, in.scale, 0.01, 0.01, 0.01, 0.001, in.scale,
                                             in.scale};
  const int64_t rate = data.channelRate;
  const int64_t perEpoch = rate * in.analysisUnitMs / 1000;
  if (perEpoch <= 0) return;
  const int32_t epochs = std::min(in.analysedEpochEnd, out.capacity);
  for (int s = 0; s < kBreathSeriesCount; ++s) {
    const std::vector<SeriesStep> steps = BreathSeriesSteps(data, cond, s);
    size_t si = 0;
    for (int32_t e = 0; e < epochs; ++e) {
      // Computed from e rather than by adding perEpoch, so rounding does not build up over the
      // epochs.
      const int64_t a = int64_t(e) * rate * in.analysisUnitMs / 1000;
      const int64_t b = a + perEpoch;
      while (si < steps.size() && steps[si].end <= a) ++si;
      double v = 0.0;
      if (in.sampleMode != 0) {
        if (si < steps.size() && steps[si].start <= a) v = steps[si].value;
      } else {
        int64_t sum = 0;
        for (size_t j = si; j < steps.size() && steps[j].start < b; ++j) {
          const int64_t lo = std::max<int64_t>(a, steps[j].start), hi = std::min<int64_t>(b, steps[j].end);
          if (hi > lo) sum += (hi - lo) * steps[j].value;
        }
        // Divides by the whole epoch, so samples without a step count as 0: 300 of 500 samples at
        // 1500 give 900.
        v = double(sum) / double(perEpoch);
      }
      out.Set(e, kSlot[s], float(v * factor[s]));
    }
  }
}

}  // namespace vexa
