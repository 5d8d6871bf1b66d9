#include "engine/analysis/run_control.h"
#include "engine/tables/analysis_types.h"

#include <algorithm>
#include <new>
#include <utility>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32) && defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/analysis/demod_pass.h"
#include "engine/analysis/detector_passes.h"
#include "engine/dsp/cpu_features.h"
#include "engine/model/plugin_state.h"
#include "engine/protocol/texts.h"
#include "engine/tables/codes.h"

namespace vexa {

namespace {

int TraceLimit(const PluginState& s) { return std::min<int>(s.traceCount(), kMaxTraces); }

void SetText(PluginState& s, RunEffects& fx, int id) {
  const char* t = TextById(id);
  std::strncpy(s.messageText, t, sizeof s.messageText - 1);
  s.messageText[sizeof s.messageText - 1] = 0;
  fx.textId = id;
}

template <size_t N, size_t M> void CopyField(char (&dst)[N], const char (&src)[M]) {
  const size_t len = strnlen(src, M);
  const size_t n = std::min(len, N - 1);
  std::memcpy(dst, src, n);
  dst[n] = 0;
}

template <size_t N> void SetUnit(char (&dst)[N], const char* text) {
  std::strncpy(dst, text, N - 1);
  dst[N - 1] = 0;
}

template <size_t N, size_t M> bool SameText(const char (&a)[N], const char (&b)[M]) {
  const size_t la = strnlen(a, N), lb = strnlen(b, M);
  return la == lb && std::memcmp(a, b, la) == 0;
}

// The calibration of a bound trace of the type (the channel's is already copied).
void ApplyCalibrationRule(TraceRun& r, const CalibrationRule& c) {
  if (c.channel) return;
  if (c.unit) SetUnit(r.unit, c.unit);
  if (c.calPhys != 0 || c.calRaw != 0) r.cal.calPhys = c.calPhys, r.cal.calRaw = c.calRaw;
  if (c.rate != 0) r.rate = c.rate;
  r.cal.physOffset = 0, r.cal.rawZero = 0;
}

void Append(RunEffects& into, const RunEffects& from) {
  into.actions.insert(into.actions.end(), from.actions.begin(), from.actions.end());
}

// Sizes v to n zero samples; a buffer of that size already (a trace sharing the channel, the next
// start) is cleared in one memset rather than sample by sample.
void ZeroSamples(std::vector<int16_t>& v, size_t n) {
  if (v.size() != n) {
    v.assign(n, 0);
  } else if (n) {
    std::memset(v.data(), 0, n * sizeof(int16_t));
  }
}

// The display sensitivity in raw terms, sensitivity * calRaw * 5 / (calPhys * 1000) truncated as
// integer division, for host fields of any size: five times the product of two of them does not fit
// in 64 bits, so the quotient is taken in two parts (p = q d + r gives 5 p / d = 5 q + 5 r / d, the
// parts of one sign), and a result beyond 32 bits is held at the int32 limit.
int32_t DisplayAmplitude(int32_t sensitivity, int32_t calRaw, int32_t calPhys) {
  const int64_t p = int64_t(sensitivity) * calRaw;
  const int64_t d = int64_t(calPhys) * 1000;
  const int64_t v = 5 * (p / d) + 5 * (p % d) / d;
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Copies the n samples of the host's page. The 32-bit Windows C runtime's memcpy (Wine's msvcrt:
// 16-byte vector loops) is slower than the string move of processors with fast string moves
// (ERMS: whole cache lines a step, without reading the destination first); without them, 64 bytes
// a step through the SSE2 registers. Elsewhere the C library's memcpy makes that choice itself.
void CopyPage(int16_t* dst, const int16_t* src, size_t n) {
#if defined(_WIN32) && (defined(__i386__) || defined(__x86_64__)) && (defined(__GNUC__) || defined(__clang__))
  if (Cpu().erms) {
    void* d = dst;
    const void* sp = src;
    size_t bytes = n * sizeof(int16_t);
    asm volatile("rep movsb" : "+D"(d), "+S"(sp), "+c"(bytes) : : "memory");
    return;
  }
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 32 <= n; i += 32) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 8));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 24));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 8), b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 16), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 24), d);
  }
#endif
  for (; i < n; ++i) dst[i] = src[i];
#else
  std::memcpy(dst, src, n * sizeof(int16_t));
#endif
}

// The store is full: the run ends without the end-of-run passes.
void EndOfStore(PluginState& s, RunEffects& fx) {
  s.analysisState = 0;
  for (int i = 0; i < kMaxTraces; ++i) fx.Add(RunActionKind::TrendCursor, i, 1, s.analysedSeconds);
  fx.Add(RunActionKind::RefreshStatus);
}

}  // namespace

int32_t PageStartEpoch(const PluginState& s, int32_t position) {
  if (s.cond.analysisUnitMs <= 0 || s.baseRate <= 0 || position < 0) return -1;
  // Integer arithmetic: a single-precision position puts page starts beyond about 2 million
  // samples one epoch early.
  return int32_t(int64_t(position) * 1000 / (int64_t(s.cond.analysisUnitMs) * s.baseRate));
}

int32_t EpochsPerPage(const PluginState& s) {
  if (s.cond.analysisUnitMs <= 0) return 0;
  return int32_t(int64_t(s.pageSeconds) * 1000 / s.cond.analysisUnitMs);
}

int32_t RecordEpochEnd(const PluginState& s) {
  const int64_t den = int64_t(s.cond.analysisUnitMs) * s.baseRate;
  if (s.recordSamples <= 0 || den <= 0) return INT32_MAX;
  return int32_t(std::min<int64_t>(int64_t(s.recordSamples) * 1000 / den, INT32_MAX));
}

namespace {

// Calls fn(e) for each epoch in [first, min(end, analysedEpochEnd)) that shares time with a gap
// of the recording, gap by gap in time order.
template <class Fn> void ForEachGapEpoch(const PluginState& s, int32_t first, int32_t end, Fn fn) {
  const int64_t den = int64_t(s.cond.analysisUnitMs) * s.baseRate;
  if (den <= 0 || s.trendStore.bytes.empty()) return;
  end = std::min(end, s.analysedEpochEnd);
  for (const RecordGap& g : s.recordGaps) {
    if (g.end <= g.start) continue;
    // Epochs [a, b) share time with the gap's samples [start, end).
    const int64_t a = std::max<int64_t>(first, int64_t(g.start) * 1000 / den);
    const int64_t b = std::min<int64_t>(end, (int64_t(g.end) * 1000 + den - 1) / den);
    for (int64_t e = a; e < b; ++e) fn(int32_t(e));
  }
}

// Before the whole-recording passes (spike removal, moving averages, drop detection) the gap
// epochs hold the values of the epoch before the gap, so that the missing stretch reads as
// neither a drop nor a spike; ClearGapEpochs empties them again after the passes.
void HoldGapEpochs(PluginState& s) {
  const int traces = TraceLimit(s);
  ForEachGapEpoch(s, 0, s.analysedEpochEnd, [&](int32_t e) {
    for (int k = 0; k < traces; ++k) {
      EpochRecord* r = StoreRecord(s, e, k);
      const EpochRecord* before = e > 0 ? StoreRecord(s, e - 1, k) : nullptr;
      if (!r || !before) continue;
      *r = *before;
      r->rejection = kRejectedGap;
    }
  });
}

}  // namespace

void ClearGapEpochs(PluginState& s, int32_t first, int32_t end) {
  const int traces = TraceLimit(s);
  ForEachGapEpoch(s, first, end, [&](int32_t e) {
    for (int k = 0; k < traces; ++k)
      if (EpochRecord* r = StoreRecord(s, e, k)) *r = EpochRecord{kRejectedGap, {}};
  });
}

RunEffects PrepareRun(PluginState& s, const RunEnv& env) {
  RunEffects fx;
  s.setupBusy = 1;
  s.fftPointsShort = 0;
  s.detShared.hr.ownerTrace = -1;
  FreeDemodulation(s);

  const int traces = TraceLimit(s);
  const int channels = std::clamp<int>(s.channelCount, 0, kMaxChannels);
  int64_t pageHeld = 0;  // samples of the page buffers of the traces bound so far
  for (int k = 0; k < kMaxTraces; ++k) {
    TrendTrace& t = s.traces[k];
    TraceRun& r = t.run;
    // Emptied here; a trace that is bound again takes its buffers back below (no new allocation).
    std::vector<int16_t> oldFiltered = std::move(r.filteredPage), oldEnvelope = std::move(r.envelopePage);
    r.filteredPage.clear();
    r.envelopePage.clear();
    r.workSamples = 0;
    r.fft.reset();
    r.fftPoints = 0;
    r.fftBlockLength = 0;
    if (k < traces) ReleaseTraceDetectors(s, k);
    r.slotIndex = -1;
    r.pageFresh = false;
    r.lastAmp = {};
    r.lastFreq = {};
    if (k >= traces) continue;

    const uint16_t type = t.cond.analysisType;
    if (type == kTypeOff || t.cond.signalType <= 0) continue;
    int slot = -1;
    for (int c = 0; c < channels; ++c) {
      const ChannelSlot& ch = s.channels[c];
      if (int32_t(ch.signalType) == t.cond.signalType && SameText(ch.label, t.cond.channelLabel)) {
        slot = c;
        break;
      }
    }
    if (slot < 0) continue;

    ChannelSlot& ch = s.channels[slot];
    const int64_t pageSamples = std::clamp<int64_t>(int64_t(s.pageSeconds) * ch.sampleRate, 0, kMaxPageSamples);
    // Beyond the page buffers' budget the trace stays unanalysed, as when memory runs out.
    pageHeld += 3 * pageSamples;
    if (pageHeld > kMaxRunPageSamples) continue;
    r.slotIndex = slot;
    r.rate = ch.sampleRate;
    r.cal.calPhys = ch.cal.calPhys;
    r.cal.calRaw = ch.cal.calRaw;
    r.cal.physOffset = ch.cal.physOffset;
    r.cal.rawZero = ch.cal.rawZero;
    CopyField(r.label, ch.label);
    CopyField(r.unit, ch.unit);
    if (ch.cal.calPhys > 0) r.defaultAmplitude = DisplayAmplitude(ch.sensitivity, ch.cal.calRaw, ch.cal.calPhys);

    const AnalysisTypeRow* row = AnalysisTypeIn(env.types, type);
    if (row) {
      ApplyCalibrationRule(r, row->calibration);
      if (row->steps.prepare) row->steps.prepare(s, k);
    }

    // The page and the two work buffers; without the memory for them the trace stays unanalysed
    // and the set-up of the other traces goes on.
    try {
      ZeroSamples(ch.pageSamples, size_t(pageSamples));
      r.filteredPage = std::move(oldFiltered);
      r.envelopePage = std::move(oldEnvelope);
      ZeroSamples(r.filteredPage, size_t(pageSamples));
      ZeroSamples(r.envelopePage, size_t(pageSamples));
    } catch (const std::bad_alloc&) {
      ch.pageSamples = {};
      r.filteredPage = {};
      r.envelopePage = {};
      ch.pageSampleCount = 0;
      r.workSamples = 0;
      r.slotIndex = -1;
      continue;
    }
    ch.pageSampleCount = int32_t(pageSamples);

    r.bandFilter.Configure(1);
    r.bandFilter.SetParameter(0, dsp::kFilterParamRate, ch.sampleRate);
    r.bandFilter.SetParameter(0, dsp::kFilterParamHighPass, t.cond.lff);
    r.bandFilter.SetParameter(0, dsp::kFilterParamLowPass, t.cond.hff);
    r.envelopeFilter.Configure(1);
    r.envelopeFilter.SetParameter(0, dsp::kFilterParamRate, ch.sampleRate);
    r.envelopeFilter.SetParameter(0, dsp::kFilterParamLowPass,
                                  dsp::EnvelopeCornerFromTimeConstant(s.cond.integrationTcMs));

    r.workSamples = int32_t(pageSamples);
  }

  fx.Add(RunActionKind::ShowTraceTitles);
  for (int k = 0; k < traces; ++k) {
    if (s.traces[k].run.slotIndex < 0) continue;
    s.traces[k].run.bandFilter.Apply();
    s.traces[k].run.envelopeFilter.Apply();
  }
  HrResetShared(s.detShared.hr);
  s.setupBusy = 0;
  return fx;
}

RunEffects StartRun(PluginState& s, const RunEnv& env) {
  RunEffects fx;
  fx.Send(kNoticeSetupRenewed);
  fx.Send(kNoticeRunRequested162);
  fx.Send(kNoticeRunRequested);
  Append(fx, PrepareRun(s, env));
  AllocateTrendStore(s);
  StartTraces(s, env);

  const int32_t unit = s.cond.analysisUnitMs;
  if (unit <= 0 || (int64_t(s.pageSeconds) * 1000) % unit != 0) {
    SetText(s, fx, kTextPageNotMultiple);
    fx.Send(kNoticeRefused);
    fx.refused = true;
  } else if (s.fftPointsShort) {
    SetText(s, fx, kTextFftPointsShort);
    fx.Send(kNoticeRefused);
    fx.refused = true;
    s.markClockSeconds = s.playSeconds;
  } else {
    fx.Post(kNoticeRunStarted);
    s.analysisState = 1;
    s.firstPageFlag = 1;
    SetText(s, fx, kTextAnalysisStarted);
    fx.Send(kNoticeStatus);
    fx.started = true;
    s.markClockSeconds = s.playSeconds;
  }
  fx.Add(RunActionKind::RefreshControls);
  return fx;
}

RunEffects StopRun(PluginState& s, const RunEnv& env) {
  RunEffects fx;
  if (s.pageTimerId != 0) {
    s.pageTimerId = 0;
    fx.Add(RunActionKind::KillPageTimer);
  }
  const RunEffects finish = FinishRun(s, env);  // also saves the event marks and refreshes the controls
  Append(fx, finish);
  fx.textId = finish.textId;
  fx.saveFailed = finish.saveFailed;
  return fx;
}

RunEffects StartOrStopRun(PluginState& s, const RunEnv& env) {
  return s.analysisState == 0 ? StartRun(s, env) : StopRun(s, env);
}

void OnChannelPage(PluginState& s, int channel, int rate, const int16_t* samples) {
  if (s.analysisState == 0 || samples == nullptr || rate <= 0 || channel < 0 || channel >= kMaxChannels) return;
  const int traces = TraceLimit(s);
  bool used = false;
  for (int k = 0; k < traces && !used; ++k) used = s.traces[k].run.slotIndex == channel;
  if (!used) return;
  const int64_t n = int64_t(s.pageSeconds) * rate;
  if (n <= 0 || n > kMaxPageSamples) return;
  ChannelSlot& ch = s.channels[channel];
  if (ch.pageSamples.size() != size_t(n)) ch.pageSamples.assign(size_t(n), 0);
  CopyPage(ch.pageSamples.data(), samples, size_t(n));
  ch.pageSampleCount = int32_t(n);
  for (int k = 0; k < traces; ++k)
    if (s.traces[k].run.slotIndex == channel) s.traces[k].run.pageFresh = true;
}

void OnEventMarks(PluginState& s, int rate, const int16_t* marks) {
  if (s.analysisState == 0) return;
  const int64_t n = int64_t(s.pageSeconds) * std::max(rate, 0);
  const int32_t room = std::min<int32_t>(kMaxEventMarks, int32_t(s.eventMarks.size()));
  if (marks != nullptr && n > 0 && n <= kMaxPageSamples && s.eventMarkCount < room) {
    const int64_t base = int64_t(s.markClockSeconds) * rate;
    for (int64_t i = 0; i < n && s.eventMarkCount < room; ++i) {
      if (marks[i] == 0) continue;
      EventMark& m = s.eventMarks[size_t(s.eventMarkCount++)];
      m.code = uint16_t(marks[i]);
      m.reserved = 0;
      m.sampleIndex = int32_t(std::clamp<int64_t>(i + base, INT32_MIN, INT32_MAX));
    }
  }
  s.markClockSeconds += s.pageSeconds;
}

RunEffects OnPlayPosition(PluginState& s, int32_t position, const RunEnv& env) {
  RunEffects fx;
  const int32_t seconds = s.baseRate > 0 ? position / s.baseRate : 0;
  if (s.analysisState != 0) {
    s.playPosition = position;
    s.playSeconds = seconds;
    fx = AnalysePage(s, position, env);
    if (s.pageTimerId == 0) {
      fx.Add(RunActionKind::StartPageTimer);
      fx.startTimer = true;
    }
    return fx;
  }
  s.playSeconds = seconds;
  if (s.analysedEpochEnd > 0) {
    s.cursorSeconds = s.playSeconds;
    for (int i = 0; i < kMaxTraces; ++i) fx.Add(RunActionKind::TrendCursor, i, 1, s.cursorSeconds);
    fx.Add(RunActionKind::ShowCursorValues, s.cursorSeconds);
  }
  return fx;
}

RunEffects OnPageTimer(PluginState& s) {
  RunEffects fx;
  fx.Add(RunActionKind::KillPageTimer);
  s.pageTimerId = 0;
  if (s.analysisState != 0) fx.Post(kNoticeNextPage);
  return fx;
}

namespace {

// Traces filtered together before their epochs: the widest pass of SIMD lanes (four vectors of
// four). Measured on the benchmark night, 16 traces at once beat groups of 8 whose pages stay in
// the second-level cache between the filters and the epochs.
constexpr int kPageGroup = 16;

// Band filter and envelope of the page of each trace in group[0, count) (prepared by AnalysePage:
// fresh page, work buffers of the page's size). All stages of one kind run in one call, so that
// traces with pages of equal length are filtered side by side. filtered[i] receives the
// band-filtered page of trace group[i]: its filteredPage, or the raw page itself with both stages
// off. The envelope (smoothed |filtered|) feeds the types whose row reads it (all but the
// spectral one).
void FilterPages(PluginState& s, const RunEnv& env, const int* group, int count, const int16_t** filtered) {
  struct Job {
    size_t n;
    dsp::StageJob job;
  };
  std::vector<Job> jobs;
  jobs.reserve(size_t(count));
  // Runs the collected jobs, one call per page length.
  auto run = [&jobs]() {
    std::stable_sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.n < b.n; });
    std::vector<dsp::StageJob> same;
    for (size_t i = 0; i < jobs.size();) {
      same.clear();
      size_t j = i;
      for (; j < jobs.size() && jobs[j].n == jobs[i].n; ++j) same.push_back(jobs[j].job);
      dsp::FilterBank::RunJobs(same.data(), same.size(), jobs[i].n);
      i = j;
    }
    jobs.clear();
  };
  auto page = [&](int gi) -> TraceRun& { return s.traces[group[gi]].run; };
  auto raw = [&](int gi) { return s.channels[page(gi).slotIndex].pageSamples.data(); };
  // Traces with both band stages on run them in one pass (RunBandJobs), per page length.
  std::vector<std::pair<size_t, dsp::BandJob>> bands;
  for (int gi = 0; gi < count; ++gi) {
    const TraceCondition& c = s.traces[group[gi]].cond;
    TraceRun& r = page(gi);
    filtered[gi] = c.lff != 0 || c.hff != 0 ? r.filteredPage.data() : raw(gi);
    if (c.lff != 0 && c.hff != 0)
      bands.push_back({r.filteredPage.size(), {&r.bandFilter, 0, raw(gi), r.filteredPage.data()}});
    else if (c.lff != 0)
      jobs.push_back({r.filteredPage.size(), {&r.bandFilter, 0, true, false, raw(gi), r.filteredPage.data()}});
  }
  run();
  std::stable_sort(bands.begin(), bands.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<dsp::BandJob> sameBand;
  for (size_t i = 0; i < bands.size();) {
    sameBand.clear();
    size_t j = i;
    for (; j < bands.size() && bands[j].first == bands[i].first; ++j) sameBand.push_back(bands[j].second);
    dsp::FilterBank::RunBandJobs(sameBand.data(), sameBand.size(), bands[i].first);
    i = j;
  }
  for (int gi = 0; gi < count; ++gi) {
    const TraceCondition& c = s.traces[group[gi]].cond;
    TraceRun& r = page(gi);
    if (c.hff != 0 && c.lff == 0)
      jobs.push_back({r.filteredPage.size(),
                      {&r.bandFilter, 0, false, false, c.lff != 0 ? r.filteredPage.data() : raw(gi), r.filteredPage.data()}});
  }
  run();
  for (int gi = 0; gi < count; ++gi) {
    TraceRun& r = page(gi);
    const AnalysisTypeRow* row = AnalysisTypeIn(env.types, s.traces[group[gi]].cond.analysisType);
    if (!row || row->envelope)
      jobs.push_back({r.envelopePage.size(), {&r.envelopeFilter, 0, false, true, filtered[gi], r.envelopePage.data()}});
  }
  run();
}

}  // namespace

RunEffects AnalysePage(PluginState& s, int32_t position, const RunEnv& env) {
  RunEffects fx;
  const int32_t startEpoch = PageStartEpoch(s, position);
  if (s.analysisState == 0 || s.trendStore.bytes.empty() || startEpoch < 0) return fx;
  const int32_t endEpoch =
      int32_t(std::min<int64_t>(int64_t(startEpoch) + EpochsPerPage(s), s.epochCapacity));
  if (endEpoch >= s.epochCapacity) {
    // The page does not fit into the store: it is not analysed, and the run ends here rather
    // than asking the host for further pages that could never be stored.
    s.firstPageFlag = 0;
    EndOfStore(s, fx);
    return fx;
  }
  // Epochs that reach past the end of the recording hold the host's padding: never analysed.
  const int32_t pageEpochs = std::max(0, std::min(endEpoch, RecordEpochEnd(s)) - startEpoch);

  const int traces = TraceLimit(s);
  for (int g0 = 0; g0 < traces; g0 += kPageGroup) {
    // The traces of the group that have a fresh page, with their filtered pages.
    int group[kPageGroup];
    const int16_t* filtered[kPageGroup];
    int count = 0;
    for (int k = g0; k < std::min(traces, g0 + kPageGroup); ++k) {
      TrendTrace& t = s.traces[k];
      TraceRun& r = t.run;
      if (r.slotIndex < 0 || r.slotIndex >= kMaxChannels) continue;
      ChannelSlot& ch = s.channels[r.slotIndex];
      if (ch.pageSamples.empty() || !r.pageFresh) continue;  // no samples on this page: keep the epochs
      r.pageFresh = false;
      const size_t n = ch.pageSamples.size();
      if (r.filteredPage.size() != n || r.envelopePage.size() != n) {
        r.filteredPage.assign(n, 0);
        r.envelopePage.assign(n, 0);
        r.workSamples = int32_t(n);
      }
      const AnalysisTypeRow* row = AnalysisTypeIn(env.types, t.cond.analysisType);
      if (row && row->calibration.channel) {
        r.cal.physOffset = ch.cal.physOffset;
        r.cal.rawZero = ch.cal.rawZero;
      }
      group[count++] = k;
    }
    FilterPages(s, env, group, count, filtered);

    for (int gi = 0; gi < count; ++gi) {
      const int k = group[gi];
      TrendTrace& t = s.traces[k];
      TraceRun& r = t.run;
      const int16_t* raw = s.channels[r.slotIndex].pageSamples.data();
      const int16_t* f = filtered[gi];
      const int16_t* e = r.envelopePage.data();
      const size_t n = r.filteredPage.size();

      PageWork w;
      w.raw = raw;
      w.filtered = f;
      w.envelope = e;
      w.samples = n;
      w.samplesPerEpoch = int32_t(std::clamp<int64_t>(int64_t(r.rate) * s.cond.analysisUnitMs / 1000, 0, INT32_MAX));
      w.firstEpoch = startEpoch;
      w.epochs = pageEpochs;
      w.limits = RawRejectionLimits(t.cond, r.cal);
      const AnalysisTypeRow* row = AnalysisTypeIn(env.types, t.cond.analysisType);
      if (row && row->steps.page) row->steps.page(s, k, w, env);
    }
  }

  s.analysedEpochEnd = std::max(s.analysedEpochEnd, startEpoch + pageEpochs);
  ClearGapEpochs(s, startEpoch, startEpoch + pageEpochs);
  s.analysedSeconds = int32_t(int64_t(s.analysedEpochEnd) * s.cond.analysisUnitMs / 1000);

  s.pagesSinceRefresh += 1;
  if (s.pagesSinceRefresh >= s.refreshPages) {
    s.pagesSinceRefresh = 0;
    fx.Add(RunActionKind::RecomputeDisplayRanges);
    for (int i = 0; i < traces; ++i) {
      fx.Add(RunActionKind::TrendParam, i, kTrendItemCode, s.traces[i].cond.trendItem);
      fx.Add(RunActionKind::TrendCursor, i, 1, s.analysedSeconds);
    }
    fx.refreshDue = true;
  }
  s.resultsPresent = 1;
  s.resultsModified = 1;
  if (s.analysedEpochEnd >= s.epochCapacity) EndOfStore(s, fx);
  s.firstPageFlag = 0;
  fx.pagesAnalysed = 1;
  return fx;
}

RunEffects FinishRun(PluginState& s, const RunEnv& env) {
  RunEffects fx;
  s.analysisState = 0;
  ImportStagesFrom(s, env.hypnogram);
  HoldGapEpochs(s);
  const int traces = TraceLimit(s);
  for (int k = 0; k < traces; ++k) {
    if (s.traces[k].run.slotIndex < 0) continue;
    const AnalysisTypeRow* row = AnalysisTypeIn(env.types, s.traces[k].cond.analysisType);
    if (row && row->steps.finish) row->steps.finish(s, k, env);
  }
  ClearGapEpochs(s, 0, s.analysedEpochEnd);  // the whole-recording passes wrote every epoch
  if (env.saveResults && !env.saveResults(s)) fx.saveFailed = true;
  fx.Add(RunActionKind::ShowDemodWait);
  fx.Add(RunActionKind::PostDemodCommand);
  if (env.saveEventMarks) env.saveEventMarks(s);
  SetText(s, fx, kTextAnalysisFinished);
  fx.Send(kNoticeStatus);
  fx.Add(RunActionKind::RefreshControls);
  // The end-of-run passes rewrote whole series (breaths, pulse drops, smoothed trends).
  fx.Add(RunActionKind::RefreshTrends);
  return fx;
}

void StartTraces(PluginState& s, const RunEnv& env) {
  for (int k = 0; k < TraceLimit(s); ++k) {
    if (s.traces[k].run.slotIndex < 0 || s.traces[k].run.slotIndex >= kMaxChannels) continue;
    const AnalysisTypeRow* row = AnalysisTypeIn(env.types, s.traces[k].cond.analysisType);
    if (row && row->steps.start) row->steps.start(s, k);
  }
}

void DemodulateTraces(PluginState& s, const RunEnv& env) {
  for (TrendTrace& t : s.traces) {
    t.run.filteredPage.clear();
    t.run.filteredPage.shrink_to_fit();
    t.run.envelopePage.clear();
    t.run.envelopePage.shrink_to_fit();
    t.run.workSamples = 0;
  }
  for (int k = 0; k < TraceLimit(s); ++k) {
    if (s.traces[k].run.slotIndex < 0) continue;
    const AnalysisTypeRow* row = AnalysisTypeIn(env.types, s.traces[k].cond.analysisType);
    if (row && row->steps.demodulate) row->steps.demodulate(s, k);
  }
  FreeDemodulation(s);
}

RunEffects RunDemodulationCommand(PluginState& s, const RunEnv& env) {
  RunEffects fx;
  DemodulateTraces(s, env);
  ClearGapEpochs(s, 0, s.analysedEpochEnd);
  FreeDemodulation(s);
  fx.Add(RunActionKind::RefreshTrends);  // the demodulated values of HR(CDM) and CDM traces
  fx.Add(RunActionKind::CloseDemodWait);
  return fx;
}

RunEffects ClearTrends(PluginState& s, const RunEnv& env) {
  RunEffects fx;
  AllocateTrendStore(s);
  ResetResults(s);
  s.eventMarkCount = 0;
  s.eventMarks.clear();
  s.eventMarks.shrink_to_fit();
  for (int i = 0; i < TraceLimit(s); ++i) fx.Add(RunActionKind::TrendParam, i, kTrendViewStart, 0);
  if (env.saveEventMarks) env.saveEventMarks(s);
  s.resultsPresent = 0;
  fx.Post(kNoticeCleared);
  fx.Add(RunActionKind::RefreshControls);
  fx.Add(RunActionKind::RefreshTrends);  // the emptied store replaces the old pictures
  return fx;
}

}  // namespace vexa
