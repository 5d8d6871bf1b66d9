/*
 * Finds heart beats in a filtered channel and turns them into a held heart rate per epoch. HrReset
 * must run first; HrPage then takes the pages in order, and for each run of k samples HrSteps
 * first learns the signal level and then detects beats with the resulting threshold. Level blocks,
 * beat state and clock live in the HrDetector, so beats and blocks may span runs and pages. Rates
 * are integers in hundredths of a beat per minute until they are written to the epoch slots. The
 * functions at the end work on the stored epochs, removing short spikes and writing a moving
 * average.
 */
#include "engine/analysis/hr.h"
#include "engine/tables/trend_items.h"

#include <algorithm>
#include <bit>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <vector>

#include "engine/analysis/epoch_features.h"
#include "engine/analysis/moving_average.h"
#include "engine/model/state_groups.h"

namespace vexa {

// ---------------------------------------------------------------- shared pieces

void LevelRings::Reset(int32_t length, int32_t n) {
  *this = LevelRings{};
  // Both values are clamped because Add divides by a count that must reach blockLength, and
  // ringIndex must stay inside arrays of kLevelRing entries.
  blockLength = std::max<int32_t>(1, length);
  tableN = std::clamp<int32_t>(n, 1, kLevelRing);
}

// Collects one value into the current block and returns true only when that value completes it.
// The finished block's span, mean, minimum and maximum then overwrite the oldest ring entry once
// tableN blocks are held.
bool LevelRings::Add(int32_t v) {
  if (blockCount == 0) {
    blockMin = blockMax = v;
  } else {
    blockMin = std::min(blockMin, v);
    blockMax = std::max(blockMax, v);
  }
  blockSum += v;
  ++blockCount;
  if (blockCount < blockLength) return false;
  ringPP[ringIndex] = blockMax - blockMin;
  ringMean[ringIndex] = int32_t(blockSum / blockCount);
  ringMin[ringIndex] = blockMin;
  ringMax[ringIndex] = blockMax;
  // The extremes need no reset, as the next value finds blockCount 0 and seeds them itself.
  blockSum = 0;
  blockCount = 0;
  ringIndex = (ringIndex + 1 >= tableN) ? 0 : ringIndex + 1;
  filled = std::min(filled + 1, tableN);
  return true;
}

int32_t LevelSd(int64_t variance) {
  if (variance < 1) return 0;
  return int32_t(std::sqrt(double(variance)));
}

// Sums the blocks whose q lies within sdFactor standard deviations of the mean, which drops
// outliers such as a movement artefact. For q = 100, 100, 100, 200 and factor 1 the mean is 125
// and the deviation 43, so 82 to 168 is kept: count 3, sumQ 300. Callers must check count before
// dividing by it.
LevelSelection SelectLevels(const LevelRings& r, const int32_t* q, int32_t sdFactor) {
  LevelSelection s;
  if (r.filled <= 0) return s;
  int64_t sum = 0;
  for (int i = 0; i < r.filled; ++i) sum += q[i];
  const int64_t m = sum / r.filled;
  int64_t sq = 0;
  for (int i = 0; i < r.filled; ++i) sq += (q[i] - m) * (q[i] - m);
  const int64_t sd = int64_t(sdFactor) * LevelSd(sq / r.filled);
  for (int i = 0; i < r.filled; ++i) {
    if (q[i] < m - sd || q[i] > m + sd) continue;
    ++s.count;
    s.sumQ += q[i];
    s.sumMean += r.ringMean[i];
    s.sumMin += r.ringMin[i];
  }
  return s;
}

SeriesLimits SeriesRejectionLimits(const TraceCondition& cond, const Calibration& cal) {
  const RejectionLimits r = RawRejectionLimits(cond, cal);
  SeriesLimits l;
  l.rejMode = r.mode;
  l.lowRaw = int32_t(r.lowRaw);
  l.highRaw = int32_t(r.highRaw);
  l.ppRaw = int32_t(r.ppRaw);
  return l;
}

// Applies the codes of RejectionCode to extremes that are already known. HrPage passes those of
// the rate series, so here the limits judge the heart rate and not the samples.
int32_t SeriesRejection(const SeriesLimits& lim, int32_t minimum, int32_t maximum) {
  if (lim.rejMode == 1) {
    if (maximum > lim.highRaw) return 2;
    if (minimum < lim.lowRaw) return 1;
    return 0;
  }
  if (lim.rejMode == 2) return (int64_t(maximum) - minimum > lim.ppRaw) ? 3 : 0;
  return 0;
}

// Replaces short excursions by the level before them. An excursion starts when a value leaves ref
// by more than limit; it is overwritten if it ends before window values, and kept as the new level
// if it lasts that long. With limit 15 and window 3, the series 60, 62, 90, 91, 63 becomes 60, 62,
// 62, 62, 63. A window of 1 or less changes nothing, and an excursion still open at the end of the
// series stays as it is.
void RemoveSpikes(float* a, int32_t n, float limit, int32_t window) {
  if (!a || n <= 0) return;
  float ref = a[0];
  int mode = 0;  // 0 level, 1 rise, 2 fall
  int32_t c = 0, s = 0;
  auto startExcursion = [&](int32_t i) {
    if (a[i] - ref > limit) {
      mode = 1, c = 1, s = i;
    } else if (ref - a[i] > limit) {
      mode = 2, c = 1, s = i;
    } else {
      mode = 0, ref = a[i];
    }
  };
  for (int32_t i = 0; i < n; ++i) {
    if (mode == 0) {
      startExcursion(i);
      continue;
    }
    const bool still = (mode == 1) ? (a[i] - ref > limit) : (ref - a[i] > limit);
    if (still) {
      // The excursion has lasted long enough to be a real change, so its values stay and ref moves
      // to the new level.
      if (++c >= window) mode = 0, ref = a[i];
      continue;
    }
    if (c < window && s < i)
      for (int32_t j = s; j < i; ++j) a[j] = ref;
    // From a rise the next excursion can only be a fall and vice versa.
    if (mode == 1 && ref - a[i] > limit) {
      mode = 2, c = 1, s = i;
    } else if (mode == 2 && a[i] - ref > limit) {
      mode = 1, c = 1, s = i;
    } else {
      mode = 0, ref = a[i];
    }
  }
}

// ---------------------------------------------------------------- heart rate

int32_t HrAnalysisRate(int32_t c) {
  // Picks a divisor that leaves no remainder, so that k in HrReset is a whole number of samples:
  // 200 Hz gives 20, 256 gives 32, 125 gives 25, and 257 stays 257 with k = 1. The result 0 makes
  // HrPage return at once.
  if (c <= 0) return 0;
  if (c % 10 == 0) return c / 10;
  if (c % 8 == 0) return c / 8;
  if (c % 5 == 0) return c / 5;
  return c;
}

void HrResetShared(HrShared& shared) {
  shared.latestHr = 0;
  shared.rr = 0;
}

void HrReset(HrDetector& d, const HrCondition& cond, int32_t channelRate, int32_t signalType) {
  d = HrDetector{};
  d.cond = cond;
  // A polarity of 0 would multiply each sample to 0 and no beat could be found.
  if (d.cond.analyPol == 0) d.cond.analyPol = 1;
  d.channelRate = channelRate;
  d.signalType = signalType;
  d.analysisRate = HrAnalysisRate(channelRate);
  d.k = d.analysisRate > 0 ? channelRate / d.analysisRate : 1;
  // A level block spans two seconds of the channel.
  d.level.Reset(2 * channelRate, d.cond.levelTableN);
  // The RR limits are converted from milliseconds to samples, the unit of the detector's clock:
  // 300 ms at 200 Hz is 60 samples.
  d.minRR = int32_t(int64_t(d.cond.minRRInterval) * channelRate / 1000);
  d.maxRR = int32_t(int64_t(d.cond.maxRRInterval) * channelRate / 1000);
}

static bool WideQrsType(int32_t signalType) { return signalType == 10 || signalType == 13; }

// With a polarity of 1 or -1 the values stay 16-bit: their extremes and a 32-bit sum (of at most
// 65535 values) are taken on the samples themselves and signed afterwards, the same as summing
// x * pol.
void AddLevelsInside(LevelRings& r, const int16_t* x, int32_t n, int32_t pol) {
  // The caller must have started the block, so that blockMin and blockMax are seeded, and n must
  // not complete it, because blocks are closed only in Add.
  if (pol == 1 || pol == -1) {
    for (int32_t at = 0; at < n;) {
      // 65535 values of -32768 sum to -2147450880, which still fits 32 bits; with one more value
      // the negated sum would not.
      const int32_t m = std::min<int32_t>(n - at, 65535);
      int16_t lo16 = x[at], hi16 = x[at];
      int32_t sum = 0, j = at;
#if defined(__SSE2__)
      // Eight samples at a time: 16-bit extremes, pairs summed into 32-bit lanes.
      if (m >= 16) {
        __m128i vlo = _mm_set1_epi16(lo16), vhi = vlo, vsum = _mm_setzero_si128();
        const __m128i ones = _mm_set1_epi16(1);
        for (; j + 8 <= at + m; j += 8) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + j));
          vlo = _mm_min_epi16(vlo, v);
          vhi = _mm_max_epi16(vhi, v);
          // Multiplying by ones adds neighbouring samples into 32-bit lanes, where 16-bit
          // additions would overflow.
          vsum = _mm_add_epi32(vsum, _mm_madd_epi16(v, ones));
        }
        alignas(16) int16_t l[8], h[8];
        alignas(16) int32_t t[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(l), vlo);
        _mm_store_si128(reinterpret_cast<__m128i*>(h), vhi);
        _mm_store_si128(reinterpret_cast<__m128i*>(t), vsum);
        for (int q = 0; q < 8; ++q) lo16 = std::min(lo16, l[q]), hi16 = std::max(hi16, h[q]);
        sum = t[0] + t[1] + t[2] + t[3];
      }
#endif
      for (; j < at + m; ++j) {
        lo16 = std::min(lo16, x[j]);
        hi16 = std::max(hi16, x[j]);
        sum += x[j];
      }
      int32_t lo = lo16, hi = hi16;
      // Negation swaps the extremes: samples from -5 to 12 become -12 to 5. It is done in 32 bits,
      // since 32768 does not fit 16.
      if (pol < 0) {
        const int32_t low = lo;
        lo = -hi;
        hi = -low;
        sum = -sum;
      }
      r.blockMin = std::min(r.blockMin, lo);
      r.blockMax = std::max(r.blockMax, hi);
      r.blockSum += sum;
      at += m;
    }
  } else {
    int32_t mn = r.blockMin, mx = r.blockMax;
    int64_t sum = r.blockSum;
    for (int32_t j = 0; j < n; ++j) {
      const int32_t v = int32_t(x[j]) * pol;
      mn = std::min(mn, v);
      mx = std::max(mx, v);
      sum += v;
    }
    r.blockMin = mn;
    r.blockMax = mx;
    r.blockSum = sum;
  }
  r.blockCount += n;
}

// Feeds samples into the level blocks and derives the threshold and baseline anew each time a
// block completes. The threshold is a share of the mean height of the block maxima above their
// block means, taken over the blocks SelectLevels keeps.
void LearnLevel(HrDetector& d, const int16_t* x, int32_t count) {
  LevelRings& r = d.level;
  const int32_t pol = d.cond.analyPol;
  for (int32_t i = 0; i < count; ++i) {
    // The values that neither start nor complete a block only move the block's sums: they are
    // summed in registers, and the block's first and last values go through Add.
    const int32_t inside = r.blockCount > 0 ? std::min(count - i, r.blockLength - 1 - r.blockCount) : 0;
    if (inside > 0) {
      AddLevelsInside(r, x + i, inside, pol);
      i += inside;
      if (i >= count) break;
    }
    // At least two completed blocks are needed, so after HrReset the first threshold takes four
    // seconds of samples.
    if (!r.Add(int32_t(x[i]) * pol) || r.filled <= 1) continue;
    int32_t dev[kLevelRing];
    for (int j = 0; j < r.filled; ++j) dev[j] = r.ringMax[j] - r.ringMean[j];
    const LevelSelection s = SelectLevels(r, dev, 1);
    if (s.count < 1) continue;
    const int32_t p = WideQrsType(d.signalType) ? 40 : 60;
    // A mean height of 500 gives a threshold of 300, or 200 for the wide types. The minimum of 4
    // keeps a flat signal from producing a threshold of 0.
    d.threshold = std::max<int32_t>(int32_t(s.sumQ / s.count) * p / 100, 4);
    d.baseline = int32_t(s.sumMean / s.count);
  }
}

namespace {

// First index j in [from, to) with x[j] * pol >= level (pol 1 or -1), else to.
int32_t FirstReaching(const int16_t* x, int32_t from, int32_t to, int32_t level, int32_t pol) {
  // x >= level for pol 1, x <= -level for pol -1, compared as 16-bit values.
  const int64_t bound = pol > 0 ? int64_t(level) : -int64_t(level);
  // A bound outside the 16-bit range is settled without scanning: either no sample can reach it
  // or, on the next line, each one does. This also guarantees that the edge value below fits 16
  // bits.
  if (pol > 0 ? bound > 32767 : bound < -32768) return to;
  if (pol > 0 ? bound <= -32768 : bound >= 32767) return from;
  int32_t j = from;
#if defined(__SSE2__)
  // The vector comparison is strict, so the edge lies one step beyond the bound to include samples
  // equal to it.
  const __m128i edge = _mm_set1_epi16(int16_t(pol > 0 ? bound - 1 : bound + 1));
  for (; j + 8 <= to; j += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + j));
    const int mask = _mm_movemask_epi8(pol > 0 ? _mm_cmpgt_epi16(v, edge) : _mm_cmplt_epi16(v, edge));
    // The mask has two bits per sample, so the number of trailing zeros is halved: 6 zeros mean
    // sample 3 of the eight.
    if (mask != 0) return j + std::countr_zero(unsigned(mask)) / 2;
  }
#endif
  for (; j < to; ++j)
    if (pol > 0 ? x[j] >= bound : x[j] <= bound) return j;
  return to;
}

// Beat detection over `steps` runs of k samples from x, with hrOut and rrOut after run s kept in
// hrAfter[s] and rrAfter[s] (when not null).
void DetectBeatRuns(HrDetector& d, HrShared& shared, const int16_t* x, int32_t steps, int32_t k, int32_t* hrAfter,
                    int32_t* rrAfter) {
  // LearnLevel sets no threshold below 4, so a negative one means that no level is known yet. The
  // outputs are then 0 and the clock does not advance.
  if (d.threshold < 0) {
    d.hrOut = 0;
    d.rrOut = 0;
    for (int32_t s = 0; s < steps; ++s) {
      if (hrAfter) hrAfter[s] = 0;
      if (rrAfter) rrAfter[s] = 0;
    }
    return;
  }
  const int32_t c = d.channelRate;
  const int32_t maxWidth = WideQrsType(d.signalType) ? c * 300 / 1000 : c * 50 / 1000;
  // Largest accepted change of the RR interval from one beat to the next: 200 ms shorter or 250 ms
  // longer.
  const int32_t jumpDown = c * 200 / 1000;
  const int32_t jumpUp = c * 250 / 1000;
  const int32_t pol = d.cond.analyPol;
  const int32_t total = steps * k;
  int32_t step = 0, stepEnd = k;
  auto record = [&] {
    if (hrAfter) hrAfter[step] = d.hrOut;
    if (rrAfter) rrAfter[step] = d.rrOut;
    ++step;
    stepEnd += k;
  };
  for (int32_t i = 0; i < total; ++i) {
    // The skip is limited to polarities 1 and -1 because FirstReaching handles no others; with
    // another polarity the samples go through the switch one by one.
    if (d.state == 0 && (pol == 1 || pol == -1)) {
      // Waiting for the level: samples below it change nothing, so the scan skips to the first
      // one that reaches it; the runs that end before it keep the outputs as they are.
      const int32_t j = FirstReaching(x, i, total, d.baseline + d.threshold, pol);
      while (step < steps && stepEnd <= j) record();
      i = j;
      if (i >= total) break;
    }
    {
      // Times count on from earlier calls, so an interval may begin in one page and end in
      // another. A lastBeatTime of 0 stands for no previous beat.
      const int32_t now = d.clock + i;
      const int32_t v = int32_t(x[i]) * d.cond.analyPol;
      const int32_t sinceBeat = d.lastBeatTime > 0 ? now - d.lastBeatTime : 0;
      // State 0 waits for the level, 1 follows a candidate up to its peak and until it has fallen
      // by more than the threshold, 2 passes one sample, and 3 waits for the signal to drop before
      // the next candidate.
      switch (d.state) {
        case 0:
          if (v >= d.baseline + d.threshold) {
            d.peakValue = v;
            d.onsetTime = d.peakTime = now;
            d.state = 1;
          }
          break;
        case 1:
          if (v > d.peakValue) {
            d.peakValue = v;
            d.peakTime = now;
          } else if (d.peakValue - v > d.threshold) {
            // The width runs from reaching the level to the confirmed fall, not between two
            // crossings of the level. At 200 Hz the limit is 10 samples, or 60 for the wide types.
            if (now - d.onsetTime > maxWidth) {
              d.lastBeatTime = 0;  // too wide for an R wave
            } else if (d.lastBeatTime <= 0) {
              d.lastBeatTime = d.peakTime;
            } else {
              const int32_t rr = d.peakTime - d.lastBeatTime;
              // An interval out of range gives no rate, but its peak becomes the reference for the
              // next one; the outputs keep their last values.
              if (rr < d.minRR || rr > d.maxRR || rr <= 0) {
                d.lastBeatTime = d.peakTime;
              } else {
                // The rate is in hundredths of a beat per minute: at 200 Hz an interval of 160
                // samples gives 1200000 / 160 = 7500, that is 75.00, and an rrOut of 800 ms.
                const int32_t hr = c * 6000 / rr;
                const int32_t jump = rr - d.previousRR;
                // A sudden change is not reported but is remembered, so a lasting one is accepted
                // at the next beat. At 200 Hz, 110 after 160 samples is 50 shorter where 40 is
                // allowed, and is held back; a following 112 differs by only 2 and is reported.
                if (d.previousRR > 0 && (jump < -jumpDown || jump > jumpUp)) {
                  d.previousRR = rr;
                  d.lastBeatTime = d.peakTime;
                } else {
                  if (hr > 0) {
                    d.hrOut = hr;
                    d.rrOut = rr * 1000 / c;
                    shared.latestHr = hr;
                  }
                  d.previousRR = rr;
                  d.lastBeatTime = d.peakTime;
                }
              }
            }
            d.state = 2;
          } else if (sinceBeat >= d.maxRR) {
            d.state = 3;  // candidate never fell: abandoned
            d.lastBeatTime = now;
          }
          break;
        case 2:
          d.state = 3;
          break;
        default:
          // Detection is armed again only below half the threshold, so ripple around the full
          // level cannot start a second beat on the same wave.
          if (v < d.baseline + d.threshold / 2) d.state = 0;
          break;
      }
    }
    if (i + 1 == stepEnd) record();
  }
  while (step < steps) record();  // runs without samples
  d.clock += total;
}

}  // namespace

void DetectBeats(HrDetector& d, HrShared& shared, const int16_t* x, int32_t count) {
  DetectBeatRuns(d, shared, x, 1, count, nullptr, nullptr);
}

// Gives the same result as learning and detecting each run in turn, with less work. With blocks of
// 400 samples, 100 already collected and k = 10, (400 - 1 - 100) / 10 = 29 runs go together; the
// run after them completes the block and is handled alone, as its samples may change the
// threshold.
void HrSteps(HrDetector& d, HrShared& shared, const int16_t* x, int32_t steps, int32_t k, int32_t* hr,
             int32_t* rr) {
  LevelRings& r = d.level;
  for (int32_t s = 0; s < steps;) {
    // Runs whose samples all lie inside the level block being filled leave the threshold as it
    // is: they are learnt together, then detected run by run. A run that starts or completes a
    // block is learnt and detected on its own.
    const int32_t inside = r.blockCount > 0 && k > 0 ? std::min(steps - s, (r.blockLength - 1 - r.blockCount) / k) : 0;
    const int32_t runs = std::max(inside, 1);
    const int16_t* at = x + int64_t(s) * k;
    if (inside > 0) AddLevelsInside(r, at, inside * k, d.cond.analyPol);
    else LearnLevel(d, at, k);
    DetectBeatRuns(d, shared, at, runs, k, hr ? hr + s : nullptr, rr ? rr + s : nullptr);
    s += runs;
  }
}

void HrPage(HrDetector& d, HrShared& shared, const TraceCondition& cond, const Calibration& cal,
            const PageInput& page, const TraceEpochs& out) {
  if (!page.filtered || page.count <= 0 || d.analysisRate <= 0) return;
  // Number of rate values per epoch: an analysis rate of 20 Hz and an epoch of 1000 ms give 20,
  // each covering k samples.
  const int32_t n = int32_t(int64_t(d.analysisRate) * page.analysisUnitMs / 1000);
  if (n <= 0 || n > kMaxSeriesPerEpoch) return;
  const int32_t k = std::max<int32_t>(1, d.k);
  // The first half page is learnt in advance so that a threshold can exist when detection starts
  // at the first sample. The same samples are learnt again by HrSteps.
  if (page.firstPage) {
    const int32_t learn = std::min<int32_t>(page.count, int32_t(int64_t(d.channelRate) * page.pageSeconds / 2));
    LearnLevel(d, page.filtered, learn);
  }
  const SeriesLimits lim = SeriesRejectionLimits(cond, cal);
  int32_t pos = 0;
  std::vector<int32_t> series(size_t(n), 0);
  for (int32_t j = 0; j < page.epochs; ++j) {
    // Samples past the end of the page buffer are not read; the held rate continues.
    const int32_t steps = std::clamp<int32_t>((page.count - pos) / k, 0, n);
    HrSteps(d, shared, page.filtered + pos, steps, k, series.data(), nullptr);
    pos += steps * k;
    // Values beyond the available samples are filled with the held rate, and each one is kept as a
    // signed 16-bit number, which reaches up to 327.67 beats per minute.
    for (int32_t i = 0; i < n; ++i)
      series[size_t(i)] = int16_t(uint16_t((i < steps ? series[size_t(i)] : d.hrOut) & 0xFFFF));
    int32_t mn = series[0], mx = series[0];
    int64_t sum = 0, sumAbs = 0;
    for (int32_t v : series) {
      mn = std::min(mn, v);
      mx = std::max(mx, v);
      sum += v;
      sumAbs += v < 0 ? -int64_t(v) : v;
    }
    int32_t mean, absMean;
    if (cond.sampleMode == 0) {
      mean = int32_t(sum / n);
      absMean = int32_t(sumAbs / n);
    } else {
      mean = absMean = series[0];
    }
    const int32_t e = page.startEpoch + j;
    const int32_t code = SeriesRejection(lim, mn, mx);
    // A rejected epoch leaves lastValues alone and is written with its code and the values of the
    // last accepted epoch.
    if (code == 0) {
      d.lastValues[0] = float(mean * 0.01);
      d.lastValues[1] = float(absMean * 0.01);
      d.lastValues[2] = float((mx - mn) * 0.01);
      d.lastValues[3] = float(mn * 0.01);
      d.lastValues[4] = float(mx * 0.01);
      d.lastValues[5] = d.lastValues[0];
    }
    out.SetCode(e, code);
    for (int s = 0; s < 6; ++s) out.Set(e, kHrMean + s, d.lastValues[s]);  // slots 8..13
  }
  d.pagePosition = pos;
}

// Removes rate spikes of more than 15 beats per minute that last less than about three seconds.
// With epochs of 1000 ms the window is 3, so spikes of one or two epochs go; epochs longer than
// 1500 ms give a window of 1 or 0 and the trend stays unchanged.
void RemoveHrSpikes(const TraceEpochs& ep, int32_t n, int32_t analysisUnitMs) {
  if (ep.capacity < 10 || !ep.base || analysisUnitMs <= 0) return;
  n = std::min(n, ep.capacity);
  if (n <= 0) return;
  std::vector<float> a(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) a[size_t(i)] = ep.Get(i, 8);
  RemoveSpikes(a.data(), n, 15.0f, 3000 / analysisUnitMs);
  for (int32_t i = 0; i < n; ++i) {
    ep.Set(i, kHrMean, a[size_t(i)]);
    ep.Set(i, kHrAbsMean, a[size_t(i)]);
  }
}

void SmoothSlot(const TraceEpochs& ep, int32_t n, int srcSlot, int dstSlot, int32_t window) {
  n = std::min(n, ep.capacity);
  if (!ep.base || n <= 0) return;
  std::vector<float> a(static_cast<size_t>(n)), m(static_cast<size_t>(n));
  // The source slot is copied in full before anything is written, so source and destination may be
  // the same slot.
  for (int32_t i = 0; i < n; ++i) a[size_t(i)] = ep.Get(i, srcSlot);
  CentredMovingAverage(a.data(), m.data(), n, window);
  for (int32_t i = 0; i < n; ++i) ep.Set(i, dstSlot, m[size_t(i)]);
}

// Overwrites the absolute mean with the mean and stores the centred average of the mean: 10000 ms
// with epochs of 1000 ms averages over 10 epochs. It reads the mean slot as it stands, so spikes
// must be removed beforehand if they are not to enter the average.
void HrSmoothTrend(const TraceEpochs& ep, int32_t n, int32_t analysisUnitMs, int32_t pulseMAvgTimeMs) {
  if (ep.capacity < 10 || !ep.base || analysisUnitMs <= 0) return;
  n = std::min(n, ep.capacity);
  for (int32_t i = 0; i < n; ++i) ep.Set(i, kHrAbsMean, ep.Get(i, kHrMean));
  SmoothSlot(ep, n, kHrMean, kHrAverage, pulseMAvgTimeMs / analysisUnitMs);
}

}  // namespace vexa
