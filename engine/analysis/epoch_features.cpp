/*
 * Turns pages of samples into the amplitude and spectral values of each epoch. PrepareFft must
 * have built the spectrum object before FreqEpochs can measure a spectrum; AmpEpochs needs no such
 * step. Both walk the page epoch by epoch, judge the raw samples against limits already converted
 * to raw counts, and measure the filtered samples only if the epoch is accepted. The results stay
 * in the trace's run data, so a rejected epoch is stored with its code and the values of the last
 * accepted one.
 */
#include "engine/analysis/epoch_features.h"
#include "engine/tables/trend_items.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/analysis/amp_sums.h"
#include "engine/dsp/cpu_features.h"
#include "engine/model/plugin_state.h"

namespace vexa {

RejectionLimits RawRejectionLimits(const TraceCondition& c, const Calibration& cal) {
  RejectionLimits l;
  if (c.rejMode == 0 || cal.calPhys == 0) return l;
  // The limits count tenths of a physical unit, hence the factor 10. With calPhys 100, calRaw 1000
  // and no offsets, rejLevelMax 500 stands for 50.0 units and gives 500 * 1000 / 1000 = 500
  // counts.
  const int64_t den = int64_t(10) * cal.calPhys;
  if (c.rejMode == 1) {
    l.mode = 1;
    l.lowRaw = (int64_t(c.rejLevelMin) - int64_t(10) * cal.physOffset) * cal.calRaw / den + cal.rawZero;
    l.highRaw = (int64_t(c.rejLevelMax) - int64_t(10) * cal.physOffset) * cal.calRaw / den + cal.rawZero;
  } else if (c.rejMode == 2) {
    l.mode = 2;
    // A span is a difference, so the offset and the raw zero cancel and only the scale remains.
    l.ppRaw = int64_t(cal.calRaw) * c.rejPP / den;
  }
  return l;
}

int32_t RejectionCode(const int16_t* raw, size_t n, const RejectionLimits& l) {
  if (l.mode == 0 || raw == nullptr || n == 0) return kAccepted;
  int32_t lo = raw[0], hi = raw[0];
  for (size_t i = 1; i < n; ++i) {
    lo = std::min<int32_t>(lo, raw[i]);
    hi = std::max<int32_t>(hi, raw[i]);
  }
  if (l.mode == 1) {
    // The comparisons are strict: a value equal to its limit is still accepted.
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

void PrepareFft(TraceRun& r, const GlobalConditions& g) {
  // The old object goes first, so an unsupported size or a failed Create leaves no spectrum of
  // former settings behind.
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

void AmpEpochs(PluginState& s, int trace, const PageWork& w) {
  TrendTrace& tr = s.traces[trace];
  TraceRun& r = tr.run;
  const uint16_t thin = tr.cond.sampleMode;
  // A negative count would turn into a huge size_t, so it is cut to 0 and the page is skipped.
  const size_t n = size_t(std::max(w.samplesPerEpoch, 0));
  if (n == 0) return;
  for (int32_t j = 0; j < w.epochs; ++j) {
    const size_t first = size_t(j) * n;
    if (first + n > w.samples) break;
    // A missing record does not stop the measurement, because lastAmp must follow the signal for a
    // later rejected epoch to repeat.
    EpochRecord* rec = StoreRecord(s, w.firstEpoch + j, trace);
    const int32_t code = RejectionCode(w.raw + first, n, w.limits);
    if (code == kAccepted) {
      const int16_t* f = w.filtered + first;
      const int16_t* e = w.envelope + first;
      const AmpSumsResult a = AmpSums(f, e, n, Cpu().avx2);
      const int32_t lo = a.lo, hi = a.hi;
      const int64_t sum = a.sum, absSum = a.absSum, envSum = a.envSum;
      // Thin changes only these three values; minimum, maximum and peak-to-peak cover the whole
      // epoch in both modes.
      double mean, absMean, env;
      if (thin == 0) {
        mean = double(sum) / double(n);
        absMean = double(absSum) / double(n);
        env = double(envSum / int64_t(n));  // integer mean of the envelope
      } else {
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
  sp->StartAverage();
  sp->SetStandardDensity(density);
  // Scaling is applied once: inside the spectrum object here, or else by calRatio below, since
  // rawScale is the exact opposite of this condition.
  if (g.fftCalMode != 0 && !density) sp->SetCalibration(r.cal.calPhys, r.cal.calRaw);
  else sp->SetCalibration(0, 0);

  const size_t block = size_t(std::max(r.fftBlockLength, 1));
  int count = 0;
  for (size_t start = 0; start < n; start += block) {
    const size_t d = std::min(block, n - start);
    // A short last block is used only from half the block length up. With block 256 and n 600 the
    // pieces are 256, 256 and 88 samples; 88 is below 128 and is left out.
    if (d >= block / 2) count = sp->AddBlock(f + start, int(d)) & 0xFFFF;
  }
  const float step = float(sp->FrequencyStep());
  v.step = step;
  // Written as a negation so that a NaN step is caught too; bin divides by this value.
  if (!(step > 0.0f)) {
    v.step = 0;
    return v;
  }
  const float s100 = step * 100.0f;
  // Frequency limits are in hundredths of the step's unit: with a step of 0.5 a limit of 1250
  // gives 1250 / 50 = bin 25.
  auto bin = [&](int32_t x) { return int(std::trunc(float(x) / s100)); };
  const int points = sp->FftPoints();
  const int loBin = bin(g.fMin);
  const int hiBin = bin(g.fMax);
  const double calRatio = r.cal.Ratio();
  const bool rawScale = g.fftCalMode == 0 || density;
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
    // Bands and, after the loop, the total get the same block count factor, so they stay
    // comparable.
    if (density) p *= count;
    v.bands[b] = float(p);
  }
  if (density) power *= count;
  v.power = float(power);
  return v;
}

}  // namespace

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
    // The spectrum has been computed even without a record, which keeps lastFreq current.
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
