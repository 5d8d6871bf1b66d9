/*
 * Turns one page of a trace into epoch records. An epoch is first checked against rejection limits
 * in raw counts, then its band-filtered samples are reduced to amplitude statistics or spectral
 * values. Accepted results go into r.lastAmp or r.lastFreq and the record is filled from there, so
 * a rejected epoch repeats the last accepted values beside its non-zero code. The spectral path
 * relies on PrepareFft having run for the trace, because it uses the spectrum object and block
 * length kept in TraceRun.
 */
#include "engine/analysis/epoch_features.h"
#include "engine/tables/trend_items.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/model/plugin_state.h"

namespace vexa {

// Inverts the calibration so that samples can be compared without converting them. The limits are
// in tenths of the physical unit, hence the factors of 10. With calPhys 50, calRaw 1000 and zero
// offsets, a rejLevelMax of 500 (50.0 physical) gives 500 * 1000 / 500 = 1000 counts.
RejectionLimits RawRejectionLimits(const TraceCondition& c, const Calibration& cal) {
  RejectionLimits l;
  if (c.rejMode == 0 || cal.calPhys == 0) return l;
  // The 64-bit type carries through the products below, which could exceed 32 bits.
  const int64_t den = int64_t(10) * cal.calPhys;
  if (c.rejMode == 1) {
    l.mode = 1;
    l.lowRaw = (int64_t(c.rejLevelMin) - int64_t(10) * cal.physOffset) * cal.calRaw / den + cal.rawZero;
    l.highRaw = (int64_t(c.rejLevelMax) - int64_t(10) * cal.physOffset) * cal.calRaw / den + cal.rawZero;
  } else if (c.rejMode == 2) {
    l.mode = 2;
    // A span is a difference, so neither physOffset nor rawZero enters here.
    l.ppRaw = int64_t(cal.calRaw) * c.rejPP / den;
  }
  return l;
}

int32_t RejectionCode(const int16_t* raw, size_t n, const RejectionLimits& l) {
  // This check must precede the read of raw[0]; an empty epoch counts as accepted.
  if (l.mode == 0 || raw == nullptr || n == 0) return kAccepted;
  int32_t lo = raw[0], hi = raw[0];
  for (size_t i = 1; i < n; ++i) {
    lo = std::min<int32_t>(lo, raw[i]);
    hi = std::max<int32_t>(hi, raw[i]);
  }
  if (l.mode == 1) {
    if (hi > l.highRaw) return kRejectedHigh;
    if (lo < l.lowRaw) return kRejectedLow;
    return kAccepted;
  }
  if (l.mode == 2 && int64_t(hi) - lo > l.ppRaw) return kRejectedPP;
  return kAccepted;
}

double ReduceSeries(const float* v, size_t n, uint16_t sampleMode) {
  if (v == nullptr || n == 0) return 0.0;
  if (sampleMode != 0) return v[0];
  double sum = 0;
  for (size_t i = 0; i < n; ++i) sum += v[i];
  return sum / double(n);
}

// The old object is dropped first, so an early return leaves r.fft empty and EpochSpectrum then
// hands back its default values.
void PrepareFft(TraceRun& r, const GlobalConditions& g) {
  r.fft.reset();
  r.fftPoints = 0;
  r.fftBlockLength = 0;
  const int log2 = dsp::Spectrum::Log2For(g.fftPoints);
  if (log2 < 0) return;
  auto sp = std::make_shared<dsp::Spectrum>();
  if (!sp->Create(log2)) return;
  sp->SetWindow(g.windowType);
  sp->SetAveraging(true);
  sp->SetSamplingRate(r.rate);
  sp->StartAverage();
  r.fft = std::move(sp);
  r.fftPoints = g.fftPoints;
  r.fftBlockLength = dsp::Spectrum::BlockLengthFor(g.fftPoints);
}

namespace {

// Minimum, maximum, sum and sum of magnitudes of f[0, n) and sum of e[0, n); lo and hi come in
// as f[0]. Integer sums are exact. They run in 32 bits over chunks of at most 32768 samples (each
// partial sum stays within +/-2^30) and the chunks add up in 64 bits. With SSE2 eight samples at
// a time: 16-bit minimum and maximum, and pairwise products with +/-1 (pmaddwd) for the sums, the
// magnitude as x times its sign (32768 for INT16_MIN, exact in the 32-bit product). Two passes over
// each chunk (minimum, maximum and sum; then magnitudes and the envelope): one pass with five
// accumulators does not fit the eight vector registers of the 32-bit build, which then keeps two
// of them on the stack and waits on a store and a load every eight samples.
void AmpSums(const int16_t* f, const int16_t* e, size_t n, int32_t& lo, int32_t& hi, int64_t& sum,
             int64_t& absSum, int64_t& envSum) {
  for (size_t c0 = 0; c0 < n; c0 += 32768) {
    const size_t c1 = std::min(n, c0 + 32768);
    // The minimum and maximum continue from the previous chunks, while the 32-bit sums start at
    // zero for each chunk and are added to the 64-bit totals at its end.
    int32_t s32 = 0, a32 = 0, e32 = 0, lo32 = lo, hi32 = hi;
    size_t i = c0;
#if defined(__SSE2__)
    if (c1 - c0 >= 8) {
      const __m128i ones = _mm_set1_epi16(1);
      __m128i vlo = _mm_set1_epi16(int16_t(lo32)), vhi = _mm_set1_epi16(int16_t(hi32));
      __m128i vs = _mm_setzero_si128(), va = vs, ve = vs;
      const size_t end = c0 + (c1 - c0) / 8 * 8;
      for (i = c0; i < end; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + i));
        vlo = _mm_min_epi16(vlo, x);
        vhi = _mm_max_epi16(vhi, x);
        vs = _mm_add_epi32(vs, _mm_madd_epi16(x, ones));
      }
      for (i = c0; i < end; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + i));
        // The shift gives 0 or -1 and the OR with 1 makes that +1 or -1. For x = -5 the factor is
        // -1 and the product 5.
        va = _mm_add_epi32(va, _mm_madd_epi16(x, _mm_or_si128(_mm_srai_epi16(x, 15), ones)));
        ve = _mm_add_epi32(ve, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(e + i)), ones));
      }
      alignas(16) int16_t l16[8], h16[8];
      alignas(16) int32_t s4[4], a4[4], e4[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(l16), vlo);
      _mm_store_si128(reinterpret_cast<__m128i*>(h16), vhi);
      _mm_store_si128(reinterpret_cast<__m128i*>(s4), vs);
      _mm_store_si128(reinterpret_cast<__m128i*>(a4), va);
      _mm_store_si128(reinterpret_cast<__m128i*>(e4), ve);
      // Folds the vector lanes into the scalar accumulators, which the tail loop then continues.
      for (int j = 0; j < 8; ++j) {
        lo32 = std::min<int32_t>(lo32, l16[j]);
        hi32 = std::max<int32_t>(hi32, h16[j]);
      }
      for (int j = 0; j < 4; ++j) {
        s32 += s4[j];
        a32 += a4[j];
        e32 += e4[j];
      }
    }
#endif
    // Takes what is left after the groups of eight, or the whole chunk without SSE2. For n = 1003
    // the vector loops cover 1000 samples and this loop the last 3.
    for (; i < c1; ++i) {
      const int32_t x = f[i];
      lo32 = std::min(lo32, x);
      hi32 = std::max(hi32, x);
      s32 += x;
      a32 += x < 0 ? -x : x;
      e32 += e[i];
    }
    lo = lo32;
    hi = hi32;
    sum += s32;
    absSum += a32;
    envSum += e32;
  }
}

}  // namespace

// Steps through the page epoch by epoch. The statistics are computed even when the epoch has no
// record, so r.lastAmp stays current for a later rejected epoch.
void AmpEpochs(PluginState& s, int trace, const PageWork& w) {
  TrendTrace& tr = s.traces[trace];
  TraceRun& r = tr.run;
  const uint16_t thin = tr.cond.sampleMode;
  const size_t n = size_t(std::max(w.samplesPerEpoch, 0));
  if (n == 0) return;
  for (int32_t j = 0; j < w.epochs; ++j) {
    const size_t first = size_t(j) * n;
    // An epoch that the buffers hold only in part ends the page; no partial statistics are formed.
    if (first + n > w.samples) break;
    EpochRecord* rec = StoreRecord(s, w.firstEpoch + j, trace);
    const int32_t code = RejectionCode(w.raw + first, n, w.limits);
    if (code == kAccepted) {
      const int16_t* f = w.filtered + first;
      const int16_t* e = w.envelope + first;
      int32_t lo = f[0], hi = f[0];
      int64_t sum = 0, absSum = 0, envSum = 0;
      AmpSums(f, e, n, lo, hi, sum, absSum, envSum);
      double mean, absMean, env;
      if (thin == 0) {
        mean = double(sum) / double(n);
        absMean = double(absSum) / double(n);
        env = double(envSum / int64_t(n));  // integer mean of the envelope
      } else {
        // Thin replaces only the three averages. Minimum, maximum and peak-to-peak still cover the
        // whole epoch, which is why AmpSums runs in both modes.
        mean = f[0];
        absMean = std::abs(int32_t(f[0]));
        env = e[0];  // Thin: the first envelope sample, as for the mean
      }
      r.lastAmp.mean = float(r.cal.Phys(mean));
      r.lastAmp.absMean = float(r.cal.Phys(absMean));
      r.lastAmp.envelope = float(r.cal.Phys(env));
      r.lastAmp.minimum = float(r.cal.Phys(lo));
      r.lastAmp.maximum = float(r.cal.Phys(hi));
      r.lastAmp.peakToPeak = float(r.cal.Span(double(hi - lo)));
    }
    if (!rec) continue;
    rec->rejection = code;
    rec->Slot(kAmpMean) = r.lastAmp.mean;
    rec->Slot(kAmpAbsMean) = r.lastAmp.absMean;
    rec->Slot(kAmpPP) = r.lastAmp.peakToPeak;
    rec->Slot(kAmpMin) = r.lastAmp.minimum;
    rec->Slot(kAmpMax) = r.lastAmp.maximum;
    rec->Slot(kAmpEnvelope) = r.lastAmp.envelope;
  }
}

namespace {

// Spectral values of one accepted epoch of band-filtered samples.
FreqValues EpochSpectrum(const PluginState& s, const TraceRun& r, const int16_t* f, size_t n) {
  FreqValues v;
  dsp::Spectrum* sp = r.fft.get();
  if (!sp || !sp->Valid()) return v;
  const GlobalConditions& g = s.cond;
  const bool density = g.fftFreqStdSw != 0;
  // Begins a new average for this epoch, as the spectrum object is shared by all epochs of the
  // trace.
  sp->StartAverage();
  sp->SetStandardDensity(density);
  // Calibration is applied exactly once: either inside the spectrum object here, or through
  // calRatio below when rawScale is set. The two conditions are exact opposites and must be
  // changed together.
  if (g.fftCalMode != 0 && !density) sp->SetCalibration(r.cal.calPhys, r.cal.calRaw);
  else sp->SetCalibration(0, 0);

  // The lower bound of 1 keeps the block loop advancing.
  const size_t block = size_t(std::max(r.fftBlockLength, 1));
  int count = 0;
  for (size_t start = 0; start < n; start += block) {
    const size_t d = std::min(block, n - start);
    // A short last block counts if it is at least half full. With blocks of 1024, an epoch of 2600
    // samples uses its last 552, while one of 2500 drops its last 452.
    if (d >= block / 2) count = sp->AddBlock(f + start, int(d)) & 0xFFFF;
  }
  const float step = float(sp->FrequencyStep());
  v.step = step;
  // Written as a negated comparison so that NaN is caught too; bin() below divides by this step.
  if (!(step > 0.0f)) {
    v.step = 0;
    return v;
  }
  const float s100 = step * 100.0f;
  // Frequencies are given in hundredths of the unit of step. With a step of 0.25, a setting of 50
  // becomes 50 / 25 = bin 2; fractions are cut off.
  auto bin = [&](int32_t x) { return int(std::trunc(float(x) / s100)); };
  const int points = sp->FftPoints();
  const int loBin = bin(g.fMin);
  const int hiBin = bin(g.fMax);
  const double calRatio = r.cal.Ratio();
  const bool rawScale = g.fftCalMode == 0 || density;
  // The upper bin is capped at half the block length here, but at half the FFT length for edge
  // frequency and power.
  v.meanFreq = float(sp->MeanFrequency(loBin, std::min(hiBin, int(block) / 2 - 1)));
  v.edgeFreq = float(sp->EdgeFrequency(loBin, std::min(hiBin, points / 2 - 1), g.edgePercent));
  double power = sp->Power(loBin, std::min(hiBin, points / 2 - 1));
  if (rawScale) power *= calRatio;
  for (int b = 0; b < 8; ++b) {
    const FreqBand& band = s.freqBands[b];
    if (!BandEnabled(band)) continue;
    int lo = bin(BandMinFreq(band)), hi = bin(BandMaxFreq(band));
    if (hi < lo) std::swap(lo, hi);
    if (lo <= 1) lo = 1;  // the DC bin never counts into a band
    double p = sp->Power(lo, hi);
    if (rawScale) p *= calRatio;
    // In density mode the power is multiplied by the number of blocks averaged, for the bands here
    // and for the total below.
    if (density) p *= count;
    v.bands[b] = float(p);
  }
  if (density) power *= count;
  v.power = float(power);
  return v;
}

}  // namespace

// Walks the page as AmpEpochs does, with the same rejection and the same repetition of the last
// accepted values. It changes the trace's spectrum object, so two calls for one trace must not
// overlap.
void FreqEpochs(PluginState& s, int trace, const PageWork& w) {
  TraceRun& r = s.traces[trace].run;
  const size_t n = size_t(std::max(w.samplesPerEpoch, 0));
  if (n == 0) return;
  for (int32_t j = 0; j < w.epochs; ++j) {
    const size_t first = size_t(j) * n;
    if (first + n > w.samples) break;
    EpochRecord* rec = StoreRecord(s, w.firstEpoch + j, trace);
    const int32_t code = RejectionCode(w.raw + first, n, w.limits);
    if (code == kAccepted) r.lastFreq = EpochSpectrum(s, r, w.filtered + first, n);
    if (!rec) continue;
    rec->rejection = code;
    rec->Slot(kFreqStep) = r.lastFreq.step;
    rec->Slot(kFreqMean) = r.lastFreq.meanFreq;
    rec->Slot(kFreqEdge) = r.lastFreq.edgeFreq;
    rec->Slot(kFreqTotal) = r.lastFreq.power;
    for (int b = 0; b < kBandSlots; ++b) rec->Slot(kFreqBand1 + b) = r.lastFreq.bands[b];
  }
}

}  // namespace vexa
