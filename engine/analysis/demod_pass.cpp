#include "engine/analysis/demod_pass.h"

#include <algorithm>
#include <cstring>

#include "engine/analysis/epoch_features.h"
#include "engine/analysis/run_control.h"
#include "engine/analysis/trend_store.h"
#include "engine/model/plugin_state.h"

namespace vexa {

namespace {

constexpr int kHrCdmBands = 2;
constexpr int kLfBand = 0;
constexpr int kHfBand = 1;
// Largest buffers the passes allocate: one page of one channel, and the RR series (155 days).
constexpr int64_t kMaxSeriesValues = int64_t(1) << 27;

int TraceLimit(const PluginState& s) { return std::min<int>(s.traceCount(), kMaxTraces); }

// The object with the band count the trace's type needs (a new one when missing or different).
dsp::Demodulator& EnsureObject(TraceDemod& d, int bands) {
  if (!d.object || d.object->Bands() != bands) d.object.emplace(bands);
  return *d.object;
}


// Play position of the page in `w`: the position the host reported when it is that page's,
// else the start of the page's first epoch (a page analysed without a position report).
int64_t PagePosition(const PluginState& s, const PageWork& w) {
  if (PageStartEpoch(s, s.playPosition) == w.firstEpoch) return s.playPosition;
  return int64_t(w.firstEpoch) * s.cond.analysisUnitMs * s.baseRate / 1000;
}

// Epoch of the first sample at `position`; -1 before the recording or for unusable settings.
int32_t EpochAt(const PluginState& s, int64_t position) {
  if (position < 0 || s.cond.analysisUnitMs <= 0 || s.baseRate <= 0) return -1;
  return int32_t(position * 1000 / (int64_t(s.cond.analysisUnitMs) * s.baseRate));
}

// Slot 24 + band of the page's epochs e0 .. e0 + E - 1: the mean of each epoch's output samples.
void StoreBandMeans(PluginState& s, int trace, int band, int32_t e0, const std::vector<float>& out,
                    int32_t count) {
  if (e0 < 0 || s.cond.analysisUnitMs <= 0) return;
  const int32_t epochs = EpochsPerPage(s);
  const int32_t rate = s.traces[trace].run.rate;
  const int32_t spe = std::max<int32_t>(1, int32_t(int64_t(s.cond.analysisUnitMs) * rate / 1000));
  count = std::min<int32_t>(count, int32_t(out.size()));
  for (int32_t k = 0; k < epochs; ++k) {
    const int64_t first = int64_t(k) * spe;
    if (first + spe > count) break;
    EpochRecord* rec = StoreRecord(s, e0 + k, trace);
    if (!rec) break;  // at or beyond epochCapacity
    double sum = 0;
    for (int32_t i = 0; i < spe; ++i) sum += out[size_t(first + i)];
    rec->Slot(kCdmBand1 + band) = float(sum / spe);
  }
}

}  // namespace

void StartHrCdm(PluginState& s, int k) {
  TrendTrace& t = s.traces[k];
  TraceDemod& d = t.demod;
  EnsureObject(d, kHrCdmBands);
  const ChannelSlot& ch = s.channels[t.run.slotIndex];
  HrDetector& hr = t.det.hr;
  // The detector runs at the channel rate; a trace whose detector was not set up for it gets
  // the global HR conditions here.
  if (hr.channelRate != ch.sampleRate || hr.level.blockLength <= 0) {
    HrReset(hr, s.detectorCond.hr, ch.sampleRate, int32_t(ch.signalType));
    hr.ownerTrace = k;
  }
  d.hrShared = HrShared{};
  d.hrShared.ownerTrace = k;
  d.input.clear();
  d.capacity = d.held = 0;
  if (s.baseRate <= 0 || s.recordSamples < 0) return;
  const int64_t values = (int64_t(s.recordSamples / s.baseRate) + 1) * kHrCdmRate;
  if (values > kMaxSeriesValues) return;
  d.input.assign(size_t(values), 0.0f);
  d.capacity = int32_t(values);
}

void StartCdm(PluginState& s, int k) {
  TrendTrace& t = s.traces[k];
  TraceDemod& d = t.demod;
  dsp::Demodulator& obj = EnsureObject(d, kCdmBandsPerTable);
  const int table = t.cond.analysisType - kTypeCdm1;
  const int64_t n = int64_t(t.run.rate) * s.pageSeconds;
  d.input.clear();
  d.capacity = d.held = 0;
  d.lookAheadPosition = 0;
  std::fill(std::begin(d.bandValue), std::end(d.bandValue), 0);
  if (n <= 0 || n > kMaxPageSamples) return;
  d.input.assign(size_t(2 * n), 0.0f);
  d.capacity = int32_t(n);
  for (int b = 0; b < kCdmBandsPerTable; ++b) {
    const CdmBand& band = s.cdmBands[table][b];
    if (!band.enable) {
      obj.SetParameter(b, dsp::kDemodParamEnable, 0);
      obj.PrepareBand(b);
      continue;
    }
    d.bandValue[b] = SetUpDemodBand(obj, b, int64_t(t.run.rate) * 1000, band.centre, band.width / 2,
                                    s.cdmDivTrendSw[table], band.divBand);
  }
}


int32_t SetUpDemodBand(dsp::Demodulator& d, int band, int64_t rateMilliHz, int32_t centreMilliHz,
                       int32_t halfWidthMilliHz, uint16_t divSwitch, int32_t divBand) {
  d.SetParameter(band, dsp::kDemodParamEnable, 1);
  d.SetParameter(band, dsp::kDemodParamRate, rateMilliHz);
  d.SetParameter(band, dsp::kDemodParamCentre, centreMilliHz);
  d.SetParameter(band, dsp::kDemodParamHalfWidth, halfWidthMilliHz);
  if ((divSwitch == 1 || divSwitch == 2) && divBand >= 2) {
    d.SetParameter(band, dsp::kDemodParamSubBands, divBand);
    d.SetParameter(band, dsp::kDemodParamCombine, divSwitch == 1 ? 1 : 10);
  } else {
    d.SetParameter(band, dsp::kDemodParamCombine, 0);
    d.SetParameter(band, dsp::kDemodParamSubBands, 0);
  }
  return d.PrepareBand(band);
}

void ReleaseDemodObject(PluginState& s, int trace) {
  if (trace < 0 || trace >= kMaxTraces) return;
  TraceDemod& d = s.traces[trace].demod;
  d.object.reset();
  std::fill(std::begin(d.bandValue), std::end(d.bandValue), 0);
}

void CreateHrCdmObject(PluginState& s, int trace) {
  if (trace >= 0 && trace < kMaxTraces) s.traces[trace].demod.object.emplace(kHrCdmBands);
}

void CreateCdmObject(PluginState& s, int trace) {
  if (trace >= 0 && trace < kMaxTraces) s.traces[trace].demod.object.emplace(kCdmBandsPerTable);
}

void FreeDemodulation(PluginState& s) {
  for (TrendTrace& t : s.traces) {
    TraceDemod& d = t.demod;
    d.input.clear();
    d.input.shrink_to_fit();
    d.capacity = 0;
    d.held = 0;
  }
}

void HrCdmPage(PluginState& s, int trace, const PageWork& w) {
  TrendTrace& t = s.traces[trace];
  for (int32_t j = 0; j < w.epochs; ++j) {
    EpochRecord* rec = StoreRecord(s, w.firstEpoch + j, trace);
    if (!rec) continue;
    rec->rejection = 0;
    rec->Slot(kHrCdmLf) = 10.0f;
    rec->Slot(kHrCdmHf) = 10.0f;
    rec->Slot(kHrCdmLfHf) = 1.0f;
  }
  TraceDemod& d = t.demod;
  HrDetector& hr = t.det.hr;
  const int64_t c = hr.channelRate;
  if (d.input.empty() || !w.filtered || w.samples == 0 || c <= 0 || s.baseRate <= 0) return;
  const int64_t samples = int64_t(w.samples);
  if (s.firstPageFlag) {
    // A threshold exists early: level learning over the first half page (processed again below).
    const int64_t learn = std::min<int64_t>(samples, c * s.pageSeconds / 2);
    LearnLevel(hr, w.filtered, int32_t(learn));
  }
  const int64_t i0 = PagePosition(s, w) * kHrCdmRate / s.baseRate;
  const int64_t i1 = std::min<int64_t>(i0 + int64_t(kHrCdmRate) * s.pageSeconds, d.capacity);
  if (i0 < 0 || i0 >= i1) return;
  // Value j covers the page samples [j c / 10, (j + 1) c / 10): every sample is seen once, also
  // at channel rates that are no multiple of 10, so RR intervals keep the channel's time base.
  // (j + 1) c / 10 = whole + part / 10, stepped by c / 10 and c % 10 (no division per value).
  const int64_t stepWhole = c / kHrCdmRate, stepPart = c % kHrCdmRate;
  int64_t whole = 0, part = 0, i = i0;
  if (stepPart == 0 && stepWhole > 0) {
    // Equal runs of c / 10 samples: the values whose runs lie wholly in the page in one call.
    const int64_t full = std::min(i1 - i0, samples / stepWhole);
    std::vector<int32_t> rr(static_cast<size_t>(full));
    HrSteps(hr, d.hrShared, w.filtered, int32_t(full), int32_t(stepWhole), nullptr, rr.data());
    for (int64_t j = 0; j < full; ++j) d.input[size_t(i0 + j)] = float(rr[size_t(j)]);
    i += full;
    whole = full * stepWhole;
  }
  for (; i < i1; ++i) {
    const int64_t a = std::min(samples, whole);
    whole += stepWhole;
    part += stepPart;
    if (part >= kHrCdmRate) part -= kHrCdmRate, ++whole;
    const int64_t b = std::min(samples, whole);
    if (b > a) HrStep(hr, d.hrShared, w.filtered + a, int32_t(b - a));
    d.input[size_t(i)] = float(hr.rrOut);
  }
  d.held = int32_t(i1);
}

void CdmPage(PluginState& s, int trace, const PageWork& w) {
  TrendTrace& t = s.traces[trace];
  const int32_t spe = w.samplesPerEpoch;
  for (int32_t j = 0; j < w.epochs; ++j) {
    EpochRecord* rec = StoreRecord(s, w.firstEpoch + j, trace);
    if (!rec) continue;
    const bool inPage = spe > 0 && w.raw && int64_t(j + 1) * spe <= int64_t(w.samples);
    rec->rejection = inPage ? RejectionCode(w.raw + size_t(j) * size_t(spe), size_t(spe), w.limits) : 0;
    for (int b = 0; b < kCdmBandsPerTable; ++b) rec->Slot(kCdmBand1 + b) = 0.0f;
  }
  TraceDemod& d = t.demod;
  const int32_t n = d.capacity;
  // The buffer holds pages of the size the run was prepared for; another page size is skipped.
  if (!d.object || d.input.empty() || !w.filtered || n <= 0 || int64_t(w.samples) != n) return;
  float* buf = d.input.data();
  if (d.held >= n) std::memmove(buf, buf + n, size_t(n) * sizeof(float));
  const Calibration cal = t.run.cal;
  for (int32_t i = 0; i < n; ++i) buf[n + i] = float(cal.Phys(w.filtered[i]));
  d.held = std::min<int32_t>(d.held + n, 2 * n);

  const int64_t position = PagePosition(s, w);
  const int32_t e0 = EpochAt(s, position - int64_t(s.pageSeconds) * s.baseRate);
  const int mode = position == 0 ? 1 : 2;
  for (int b = 0; b < kCdmBandsPerTable; ++b) {
    if (d.bandValue[b] == 0) continue;
    const int r = d.object->Process(mode, b, buf, n, d.bandValue[b]);
    if (r > 0) StoreBandMeans(s, trace, b, e0, d.object->Output(b), r);
  }
  d.lookAheadPosition = int32_t(std::clamp<int64_t>(position, INT32_MIN, INT32_MAX));
}

std::vector<float> RrBaseline(const float* x, int32_t n, int32_t window) {
  std::vector<float> base;
  if (!x || n <= 0) return base;
  base.assign(x, x + n);
  if (window < 3) return base;
  std::vector<double> sum(size_t(n) + 1, 0.0);
  std::vector<int32_t> count(size_t(n) + 1, 0);
  for (int32_t i = 0; i < n; ++i) {
    const bool valid = x[i] > kRrBaselineFloor;
    sum[size_t(i) + 1] = sum[size_t(i)] + (valid ? x[i] : 0.0);
    count[size_t(i) + 1] = count[size_t(i)] + (valid ? 1 : 0);
  }
  const int64_t h = window / 2;
  for (int64_t i = 0; i < n; ++i) {
    const int64_t lo = std::max<int64_t>(0, i - h);
    const int64_t hi = std::min<int64_t>(n, i - h + window);  // one past the window
    const int32_t c = lo < hi ? count[size_t(hi)] - count[size_t(lo)] : 0;
    base[size_t(i)] = c > 0 ? float((sum[size_t(hi)] - sum[size_t(lo)]) / c) : 0.0f;
  }
  return base;
}

bool HrvEpochValues(const float* lf, const float* hf, int32_t n, int32_t analysisUnitMs, int32_t e,
                    HrvEpoch& out) {
  if (!lf || !hf || n <= 0 || analysisUnitMs <= 0 || e < 0) return false;
  const int64_t spe = std::max<int64_t>(1, int64_t(analysisUnitMs) * kHrCdmRate / 1000);
  const int64_t start = int64_t(analysisUnitMs) * e * kHrCdmRate / 1000;
  if (start + spe > n) return false;
  double sl = 0, sh = 0, sr = 0;
  int64_t nr = 0;
  for (int64_t i = start; i < start + spe; ++i) {
    sl += lf[i];
    sh += hf[i];
    if (hf[i] > 0) {
      sr += double(lf[i]) / hf[i];
      ++nr;
    }
  }
  out.lf = float(sl / double(spe));
  out.hf = float(sh / double(spe));
  out.ratio = nr > 0 ? float(sr / double(nr)) : 0.0f;
  return true;
}

void DemodulateCdm(PluginState& s, int k) {
  TraceDemod& d = s.traces[k].demod;
  if (!d.object || d.input.empty() || d.held <= 0) return;
  // The look-ahead page still held is the last page of the run.
  const int32_t e0 = EpochAt(s, d.lookAheadPosition);
  for (int b = 0; b < kCdmBandsPerTable; ++b) {
    if (d.bandValue[b] == 0) continue;
    const int r = d.object->Finish(b);
    if (r > 0) StoreBandMeans(s, k, b, e0, d.object->Output(b), r);
  }
}

void DemodulateHrCdm(PluginState& s, int k) {
  TraceDemod& d = s.traces[k].demod;
  if (!d.object || d.input.empty() || d.held <= 0) return;
  dsp::Demodulator& obj = *d.object;
  const HrvSettings& v = s.hrv;
  const int64_t rate = int64_t(kHrCdmRate) * 1000;
  SetUpDemodBand(obj, kLfBand, rate, (v.lfMinFreq + v.lfMaxFreq) / 2, (v.lfMaxFreq - v.lfMinFreq) / 2,
                 v.hrCdmDivTrendSw, v.lfDivFreq);
  SetUpDemodBand(obj, kHfBand, rate, (v.hfMinFreq + v.hfMaxFreq) / 2, (v.hfMaxFreq - v.hfMinFreq) / 2,
                 v.hrCdmDivTrendSw, v.hfDivFreq);

  const int32_t n = std::min(d.held, int32_t(d.input.size()));
  float* x = d.input.data();
  const int64_t window = std::clamp<int64_t>(int64_t(v.rrTrendBaseTime) * kHrCdmRate, 0, INT32_MAX);
  const std::vector<float> base = RrBaseline(x, n, int32_t(window));
  // Values without a beat (0 before the first beat) carry no RR interval: they enter the
  // demodulation as the baseline itself, not as a step of a whole interval.
  for (int32_t i = 0; i < n; ++i) x[i] = x[i] > kRrBaselineFloor ? x[i] - base[size_t(i)] : 0.0f;

  const int rl = obj.ProcessBlock(kLfBand, x, n, 0);
  const int rh = obj.ProcessBlock(kHfBand, x, n, 0);
  if (rh <= 0) return;  // no HF output: nothing stored
  const std::vector<float> zeros = rl > 0 ? std::vector<float>() : std::vector<float>(size_t(n), 0.0f);
  const float* lf = rl > 0 ? obj.Output(kLfBand).data() : zeros.data();
  const float* hf = obj.Output(kHfBand).data();
  const int64_t epochs = int64_t(n / kHrCdmRate) * 1000 / std::max(1, s.cond.analysisUnitMs);
  for (int64_t e = 0; e < epochs && e < s.epochCapacity; ++e) {
    HrvEpoch ev;
    if (!HrvEpochValues(lf, hf, n, s.cond.analysisUnitMs, int32_t(e), ev)) break;
    EpochRecord* rec = StoreRecord(s, int32_t(e), k);
    if (!rec) break;
    rec->Slot(kHrCdmLf) = ev.lf;
    rec->Slot(kHrCdmHf) = ev.hf;
    rec->Slot(kHrCdmLfHf) = ev.ratio;
  }
  obj.Finish(kLfBand);
  obj.Finish(kHfBand);
}

}  // namespace vexa
