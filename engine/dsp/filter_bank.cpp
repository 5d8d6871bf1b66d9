#include "engine/dsp/filter_bank.h"
#include "engine/dsp/filter_lanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vexa::dsp {
namespace {

// Rounds to the nearest count (halves away from zero) and saturates; inlined in the sample loops.
// Branch-free (clamp, then add +/-0.5 by the sign and truncate): a filtered signal changes sign
// too often for a predicted branch.
#if defined(__SSE2__)
// SSE2 form: on i686 the compiler turns std::copysign into integer operations through the stack,
// which made the 32-bit build's filtered pages about 1.7 times slower. The operand order of
// max/min keeps std::max/std::min's result for a NaN input (the input itself).
inline int16_t ToInt16(double y) {
  __m128d v = _mm_set_sd(y);
  v = _mm_min_sd(_mm_set_sd(32767.0), _mm_max_sd(_mm_set_sd(-32768.0), v));
  v = _mm_add_sd(v, _mm_or_pd(_mm_set_sd(0.5), _mm_and_pd(v, _mm_set_sd(-0.0))));
  return static_cast<int16_t>(_mm_cvttsd_si32(v));
}
#else
inline int16_t ToInt16(double y) {
  y = std::min(std::max(y, -32768.0), 32767.0);
  return static_cast<int16_t>(static_cast<int32_t>(y + std::copysign(0.5, y)));
}
#endif

template <typename T>
inline T Store(double y) {
  if constexpr (std::is_same_v<T, int16_t>)
    return ToInt16(y);
  else
    return static_cast<T>(y);
}

double Run(std::vector<Biquad>& secs, std::vector<BiquadState>& st, double x) {
  for (size_t i = 0; i < secs.size(); ++i) x = RunBiquad(secs[i], st[i], x);
  return x;
}

template <typename T>
void Copy(const T* in, T* out, size_t n) {
  if (in != out && n) std::memmove(out, in, n * sizeof(T));
}

// First-order section (b2 = a2 = 0, s2 = 0): y[i] = c[i] + p y[i-1] with p = -a1 and
// c[i] = b0 x[i] + b1 x[i-1] (c[0] = b0 x[0] + s1). Works in chunks: the c[i] and the final
// rounding are independent per sample and vectorise; the recursion goes four samples at a time,
// y[i+k] = t[k] + p^(k+1) y[i-1] with t the block's own recursion from zero, so the dependency
// carried from block to block is one multiply-add per four samples instead of a chain per sample.
// The lane kernels (filter_lanes_kernels.h) repeat this and the single-section loop of RunStage
// per lane, operation for operation: a change here must be made there too.
// Rounds a chunk of filter outputs as Store<T> does.
template <typename T>
inline void StoreChunk(const double* y, T* out, size_t n) {
  for (size_t j = 0; j < n; ++j) out[j] = Store<T>(y[j]);
}

#if defined(__SSE2__)
// int16 outputs four at a time (clamp, add +/-0.5 by the sign, truncate, pack): the same values
// as ToInt16, which the compiler keeps scalar because of its comparisons.
template <>
inline void StoreChunk<int16_t>(const double* y, int16_t* out, size_t n) {
  const __m128d lo = _mm_set1_pd(-32768.0), hi = _mm_set1_pd(32767.0);
  const __m128d half = _mm_set1_pd(0.5), sign = _mm_set1_pd(-0.0);
  size_t j = 0;
  for (; j + 4 <= n; j += 4) {
    __m128d a = _mm_min_pd(_mm_max_pd(_mm_loadu_pd(y + j), lo), hi);
    __m128d b = _mm_min_pd(_mm_max_pd(_mm_loadu_pd(y + j + 2), lo), hi);
    a = _mm_add_pd(a, _mm_or_pd(half, _mm_and_pd(a, sign)));
    b = _mm_add_pd(b, _mm_or_pd(half, _mm_and_pd(b, sign)));
    const __m128i ia = _mm_cvttpd_epi32(a), ib = _mm_cvttpd_epi32(b);
    const __m128i i4 = _mm_unpacklo_epi64(ia, ib);
    // One store instruction (a 64-bit integer store goes through general registers on 32-bit x86).
    _mm_storel_pi(reinterpret_cast<__m64*>(out + j), _mm_castsi128_ps(_mm_packs_epi32(i4, i4)));
  }
  for (; j < n; ++j) out[j] = ToInt16(y[j]);
}
#endif

template <typename T>
void RunFirstOrder(const Biquad& q, BiquadState& st, const T* in, T* out, size_t n) {
  if (n == 0) return;
  const double p = -q.a1, p2 = p * p, p3 = p2 * p, p4 = p2 * p2;
  const double b0 = q.b0, b1 = q.b1;
  constexpr size_t kChunk = 256;
  double buf[kChunk];
  // y[-1] and x[-1] are not kept; the state folds into the first c instead.
  double y = 0, xPrev = 0;
  bool first = true;
  for (size_t c0 = 0; c0 < n; c0 += kChunk) {
    const size_t len = std::min(kChunk, n - c0);
    const T* x = in + c0;
    size_t i = 0;
    if (first) {
      buf[0] = b0 * double(x[0]) + st.s1;
      i = 1;
    } else {
      buf[0] = b0 * double(x[0]) + b1 * xPrev;
      i = 1;
    }
    for (size_t k = i; k < len; ++k) buf[k] = b0 * double(x[k]) + b1 * double(x[k - 1]);
    xPrev = double(x[len - 1]);
    // Recursion over the chunk.
    size_t k = 0;
    if (first) {
      y = buf[0];
      k = 1;
      first = false;
    }
    for (; k + 4 <= len; k += 4) {
      const double ta = buf[k], tb = buf[k + 1] + p * ta, tc = buf[k + 2] + p * tb, td = buf[k + 3] + p * tc;
      buf[k] = ta + p * y;
      buf[k + 1] = tb + p2 * y;
      buf[k + 2] = tc + p3 * y;
      y = td + p4 * y;
      buf[k + 3] = y;
    }
    for (; k < len; ++k) {
      y = buf[k] + p * y;
      buf[k] = y;
    }
    StoreChunk(buf, out + c0, len);
  }
  st.s1 = b1 * xPrev - q.a1 * y;
  st.s2 = 0;
}

template <typename T>
void RunStage(std::vector<Biquad>& secs, std::vector<BiquadState>& st, const T* in, T* out, size_t n) {
  if (secs.size() == 1 && secs[0].b2 == 0 && secs[0].a2 == 0 && st[0].s2 == 0) {
    RunFirstOrder(secs[0], st[0], in, out, n);
    return;
  }
  if (secs.size() == 1) {
    // The usual case (first-order high-pass, second-order low-pass): coefficients and state in
    // registers for the whole page.
    const Biquad q = secs[0];
    double s1 = st[0].s1, s2 = st[0].s2;
    for (size_t i = 0; i < n; ++i) {
      const double x = double(in[i]);
      const double y = q.b0 * x + s1;
      s1 = q.b1 * x - q.a1 * y + s2;
      s2 = q.b2 * x - q.a2 * y;
      out[i] = Store<T>(y);
    }
    st[0].s1 = s1;
    st[0].s2 = s2;
    return;
  }
  for (size_t i = 0; i < n; ++i) out[i] = Store<T>(Run(secs, st, double(in[i])));
}

// Magnitude of an int16 input as the envelope takes it: |x|, with INT16_MIN as INT16_MAX.
inline int16_t Magnitude(int16_t x) { return x == INT16_MIN ? INT16_MAX : int16_t(x < 0 ? -x : x); }

inline void MagnitudeInto(const int16_t* in, int16_t* out, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = Magnitude(in[i]);
}


}  // namespace

void FilterBank::Configure(int channels) {
  channels_.assign(channels > 0 ? size_t(channels) : 0, Channel{});
}

FilterBank::Channel* FilterBank::Find(int channel) {
  return channel >= 0 && size_t(channel) < channels_.size() ? &channels_[size_t(channel)] : nullptr;
}
const FilterBank::Channel* FilterBank::Find(int channel) const {
  return channel >= 0 && size_t(channel) < channels_.size() ? &channels_[size_t(channel)] : nullptr;
}

bool FilterBank::SetParameter(int channel, int parameter, int32_t value) {
  Channel* c = Find(channel);
  if (!c) return false;
  switch (parameter) {
    case kFilterParamRate: c->rate = value; return true;
    case kFilterParamHighPass: c->highPass = value; return true;
    case kFilterParamLowPass: c->lowPass = value; return true;
    default: return false;
  }
}

int32_t FilterBank::Parameter(int channel, int parameter) const {
  const Channel* c = Find(channel);
  if (!c) return 0;
  switch (parameter) {
    case kFilterParamRate: return c->rate;
    case kFilterParamHighPass: return c->highPass;
    case kFilterParamLowPass: return c->lowPass;
    default: return 0;
  }
}

void FilterBank::Apply() {
  for (Channel& c : channels_) {
    c.hp.sections = DesignButterworth(PassType::HighPass, kBandHighPassOrder, c.highPass * 0.01, c.rate);
    c.lp.sections = DesignButterworth(PassType::LowPass, lowPassOrder_, c.lowPass * lowPassUnitHz_, c.rate);
    c.hp.states.assign(c.hp.sections.size(), BiquadState{});
    c.lp.states.assign(c.lp.sections.size(), BiquadState{});
  }
}

void FilterBank::Reset() {
  for (int i = 0; i < Channels(); ++i) Reset(i);
}

void FilterBank::Reset(int channel) {
  if (Channel* c = Find(channel)) {
    c->hp.states.assign(c->hp.sections.size(), BiquadState{});
    c->lp.states.assign(c->lp.sections.size(), BiquadState{});
  }
}

bool FilterBank::HighPassActive(int channel) const {
  const Channel* c = Find(channel);
  return c && !c->hp.sections.empty();
}
bool FilterBank::LowPassActive(int channel) const {
  const Channel* c = Find(channel);
  return c && !c->lp.sections.empty();
}

void FilterBank::HighPass(int channel, bool on, const int16_t* in, int16_t* out, size_t n) {
  Channel* c = Find(channel);
  if (!on || !c || c->hp.sections.empty()) return Copy(in, out, n);
  RunStage(c->hp.sections, c->hp.states, in, out, n);
}
void FilterBank::HighPass(int channel, bool on, const float* in, float* out, size_t n) {
  Channel* c = Find(channel);
  if (!on || !c || c->hp.sections.empty()) return Copy(in, out, n);
  RunStage(c->hp.sections, c->hp.states, in, out, n);
}
void FilterBank::LowPass(int channel, bool on, const int16_t* in, int16_t* out, size_t n) {
  Channel* c = Find(channel);
  if (!on || !c || c->lp.sections.empty()) return Copy(in, out, n);
  RunStage(c->lp.sections, c->lp.states, in, out, n);
}
void FilterBank::LowPass(int channel, bool on, const float* in, float* out, size_t n) {
  Channel* c = Find(channel);
  if (!on || !c || c->lp.sections.empty()) return Copy(in, out, n);
  RunStage(c->lp.sections, c->lp.states, in, out, n);
}

int32_t EnvelopeCornerFromTimeConstant(int32_t tcMs) {
  if (tcMs <= 0) return 0;
  return static_cast<int32_t>(1000.0 / (tcMs * 0.001 * 6.283185308));
}

}  // namespace vexa::dsp

namespace vexa::dsp {

namespace {
lanes::Isa ChooseIsa(FilterBank::LaneIsa choice) {
  if (choice == FilterBank::LaneIsa::Best && lanes::Avx512Available()) return lanes::Isa::Avx512;
  if (choice != FilterBank::LaneIsa::Sse2 && lanes::AvxAvailable()) return lanes::Isa::Avx;
  return lanes::Isa::Sse2;
}
}  // namespace

void FilterBank::RunJobs(const StageJob* jobs, size_t count, size_t n, LaneIsa isaChoice) {
  // Single-channel path: the stage as HighPass/LowPass runs it.
  auto single = [n](const StageJob& j, Stage* stage) {
    const int16_t* in = j.in;
    if (j.magnitude) {
      MagnitudeInto(j.in, j.out, n);
      in = j.out;
    }
    if (!stage) return Copy(in, j.out, n);
    RunStage(stage->sections, stage->states, in, j.out, n);
  };
  // Stages of one section by form (first- or second-order) and input; the rest runs alone.
  struct Group {
    std::vector<lanes::Lane> lanes;
    const StageJob* job = nullptr;  // the first job, run alone when it has no partner
    Stage* stage = nullptr;
  };
  Group groups[2][2];
  for (size_t i = 0; i < count; ++i) {
    const StageJob& j = jobs[i];
    Channel* c = j.bank ? j.bank->Find(j.channel) : nullptr;
    Stage* stage = c ? (j.highPass ? &c->hp : &c->lp) : nullptr;
    if (stage && stage->sections.empty()) stage = nullptr;
    if (!stage || stage->sections.size() != 1) {
      single(j, stage);
      continue;
    }
    const Biquad& q = stage->sections[0];
    BiquadState& st = stage->states[0];
    const bool firstOrder = q.b2 == 0 && q.a2 == 0 && st.s2 == 0;
    Group& g = groups[firstOrder][j.magnitude];
    if (g.lanes.empty()) {
      g.job = &j;
      g.stage = stage;
    }
    g.lanes.push_back(lanes::Lane{q.b0, q.b1, q.b2, q.a1, q.a2, &st.s1, &st.s2, j.in, j.out});
  }
  const lanes::Isa isa = ChooseIsa(isaChoice);
  const size_t width = lanes::LanesOf(isa);
  // Idle lanes that fill the last vector: zeros in, results and states thrown away.
  std::vector<int16_t> idleIn, idleOut;
  std::vector<double> idleState;
  for (int f = 0; f < 2; ++f)
    for (int m = 0; m < 2; ++m) {
      Group& g = groups[f][m];
      if (g.lanes.size() == 1) single(*g.job, g.stage);
      if (g.lanes.size() < 2) continue;
      const size_t idle = (width - g.lanes.size() % width) % width;
      if (idle) {
        idleIn.assign(n, 0);
        idleOut.resize(n);
        idleState.assign(2 * idle, 0.0);
        for (size_t k = 0; k < idle; ++k) {
          lanes::Lane l = g.lanes[0];
          l.s1 = &idleState[2 * k];
          l.s2 = &idleState[2 * k + 1];
          l.in = idleIn.data();
          l.out = idleOut.data();
          g.lanes.push_back(l);
        }
      }
      lanes::Run(isa, f ? lanes::Form::FirstOrder : lanes::Form::SecondOrder, m != 0, g.lanes.data(), g.lanes.size(), n);
    }
}

void FilterBank::RunBandJobs(const BandJob* jobs, size_t count, size_t n, LaneIsa isaChoice) {
  std::vector<lanes::Lane> hp, lp;
  std::vector<StageJob> rest;
  for (size_t i = 0; i < count; ++i) {
    const BandJob& j = jobs[i];
    Channel* c = j.bank ? j.bank->Find(j.channel) : nullptr;
    if (c && c->hp.sections.size() == 1 && c->lp.sections.size() == 1) {
      const Biquad& h = c->hp.sections[0];
      const Biquad& q = c->lp.sections[0];
      BiquadState& hs = c->hp.states[0];
      BiquadState& qs = c->lp.states[0];
      // The forms RunJobs puts into the first-order and the second-order lanes.
      if (h.b2 == 0 && h.a2 == 0 && hs.s2 == 0 && !(q.b2 == 0 && q.a2 == 0 && qs.s2 == 0)) {
        hp.push_back(lanes::Lane{h.b0, h.b1, h.b2, h.a1, h.a2, &hs.s1, &hs.s2, j.in, nullptr});
        lp.push_back(lanes::Lane{q.b0, q.b1, q.b2, q.a1, q.a2, &qs.s1, &qs.s2, nullptr, j.out});
        continue;
      }
    }
    rest.push_back(StageJob{j.bank, j.channel, true, false, j.in, j.out});
  }
  if (!rest.empty()) {
    RunJobs(rest.data(), rest.size(), n, isaChoice);
    for (StageJob& j : rest) {
      j.highPass = false;
      j.in = j.out;
    }
    RunJobs(rest.data(), rest.size(), n, isaChoice);
  }
  if (hp.empty()) return;
  const lanes::Isa isa = ChooseIsa(isaChoice);
  const size_t width = lanes::LanesOf(isa);
  // Idle lanes that fill the last vector: zeros in, results and states thrown away.
  const size_t idle = (width - hp.size() % width) % width;
  std::vector<int16_t> idleIn, idleOut;
  std::vector<double> idleState;
  if (idle) {
    idleIn.assign(n, 0);
    idleOut.resize(n);
    idleState.assign(4 * idle, 0.0);
    for (size_t k = 0; k < idle; ++k) {
      lanes::Lane h = hp[0], q = lp[0];
      h.s1 = &idleState[4 * k];
      h.s2 = &idleState[4 * k + 1];
      h.in = idleIn.data();
      q.s1 = &idleState[4 * k + 2];
      q.s2 = &idleState[4 * k + 3];
      q.out = idleOut.data();
      hp.push_back(h);
      lp.push_back(q);
    }
  }
  lanes::RunBand(isa, hp.data(), lp.data(), hp.size(), n);
}

int FilterBank::LanesPerVector(LaneIsa isa) { return int(lanes::LanesOf(ChooseIsa(isa))); }

}  // namespace vexa::dsp
