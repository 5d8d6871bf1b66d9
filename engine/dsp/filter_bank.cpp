#include "engine/dsp/filter_bank.h"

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
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j), _mm_packs_epi32(i4, i4));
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

#if defined(__SSE2__)
// ---- Several channels side by side: lane 0 and lane 1 of each __m128d are two channels.

// Samples per chunk: the lanes' inputs and outputs of a chunk stay in the first-level cache.
constexpr size_t kLaneChunk = 256;
// Vectors (pairs of channels) run in one pass: independent recursions the processor overlaps.
// i686 has 8 vector registers, x86-64 16.
#if defined(__x86_64__)
constexpr int kMaxLaneVectors = 4;
#else
constexpr int kMaxLaneVectors = 2;
#endif

inline __m128i Magnitude8(__m128i v) { return _mm_max_epi16(v, _mm_subs_epi16(_mm_setzero_si128(), v)); }

// Samples [0, len) of two int16 channels as doubles, channel a in lane 0 and b in lane 1.
template <bool kMagnitude>
void LoadPair(const int16_t* a, const int16_t* b, size_t len, __m128d* x) {
  size_t k = 0;
  for (; k + 8 <= len; k += 8) {
    __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
    __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
    if constexpr (kMagnitude) {
      va = Magnitude8(va);
      vb = Magnitude8(vb);
    }
    const __m128i lo = _mm_unpacklo_epi16(va, vb), hi = _mm_unpackhi_epi16(va, vb);  // a0 b0 a1 b1 ...
    // Sign extension to 32 bits: each 16-bit value doubled into a 32-bit word, shifted down.
    const __m128i w0 = _mm_srai_epi32(_mm_unpacklo_epi16(lo, lo), 16);  // a0 b0 a1 b1
    const __m128i w1 = _mm_srai_epi32(_mm_unpackhi_epi16(lo, lo), 16);  // a2 b2 a3 b3
    const __m128i w2 = _mm_srai_epi32(_mm_unpacklo_epi16(hi, hi), 16);
    const __m128i w3 = _mm_srai_epi32(_mm_unpackhi_epi16(hi, hi), 16);
    x[k + 0] = _mm_cvtepi32_pd(w0);
    x[k + 1] = _mm_cvtepi32_pd(_mm_unpackhi_epi64(w0, w0));
    x[k + 2] = _mm_cvtepi32_pd(w1);
    x[k + 3] = _mm_cvtepi32_pd(_mm_unpackhi_epi64(w1, w1));
    x[k + 4] = _mm_cvtepi32_pd(w2);
    x[k + 5] = _mm_cvtepi32_pd(_mm_unpackhi_epi64(w2, w2));
    x[k + 6] = _mm_cvtepi32_pd(w3);
    x[k + 7] = _mm_cvtepi32_pd(_mm_unpackhi_epi64(w3, w3));
  }
  for (; k < len; ++k) {
    const int16_t va = kMagnitude ? Magnitude(a[k]) : a[k], vb = kMagnitude ? Magnitude(b[k]) : b[k];
    x[k] = _mm_set_pd(double(vb), double(va));
  }
}

// Rounds lane 0 to a and lane 1 to b as StoreChunk<int16_t> does.
void StorePair(const __m128d* y, size_t len, int16_t* a, int16_t* b) {
  const __m128d lo = _mm_set1_pd(-32768.0), hi = _mm_set1_pd(32767.0);
  const __m128d half = _mm_set1_pd(0.5), sign = _mm_set1_pd(-0.0);
  auto round = [&](__m128d v) {
    v = _mm_min_pd(_mm_max_pd(v, lo), hi);
    return _mm_cvttpd_epi32(_mm_add_pd(v, _mm_or_pd(half, _mm_and_pd(v, sign))));  // a b 0 0
  };
  size_t k = 0;
  for (; k + 4 <= len; k += 4) {
    const __m128i i01 = _mm_unpacklo_epi64(round(y[k]), round(y[k + 1]));      // a0 b0 a1 b1
    const __m128i i23 = _mm_unpacklo_epi64(round(y[k + 2]), round(y[k + 3]));  // a2 b2 a3 b3
    __m128i p = _mm_packs_epi32(i01, i23);                                      // a0 b0 a1 b1 a2 b2 a3 b3
    p = _mm_shufflehi_epi16(_mm_shufflelo_epi16(p, _MM_SHUFFLE(3, 1, 2, 0)), _MM_SHUFFLE(3, 1, 2, 0));
    p = _mm_shuffle_epi32(p, _MM_SHUFFLE(3, 1, 2, 0));                          // a0 a1 a2 a3 b0 b1 b2 b3
    _mm_storel_epi64(reinterpret_cast<__m128i*>(a + k), p);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(b + k), _mm_unpackhi_epi64(p, p));
  }
  for (; k < len; ++k) {
    a[k] = ToInt16(_mm_cvtsd_f64(y[k]));
    b[k] = ToInt16(_mm_cvtsd_f64(_mm_unpackhi_pd(y[k], y[k])));
  }
}

// One lane pair: the stages of channels a (lane 0) and b (lane 1).
struct LanePair {
  const Biquad* q[2];
  BiquadState* st[2];
  const int16_t* in[2];
  int16_t* out[2];
};

inline __m128d Pack(double lane0, double lane1) { return _mm_set_pd(lane1, lane0); }
inline double Lane0(__m128d v) { return _mm_cvtsd_f64(v); }
inline double Lane1(__m128d v) { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }

// Second-order sections of V pairs: per lane exactly the loop of RunStage's single section.
template <int V, bool kMagnitude>
void BiquadLanes(const LanePair* pairs, size_t n) {
  __m128d b0[V], b1[V], b2[V], a1[V], a2[V], s1[V], s2[V];
  for (int v = 0; v < V; ++v) {
    const LanePair& p = pairs[v];
    b0[v] = Pack(p.q[0]->b0, p.q[1]->b0);
    b1[v] = Pack(p.q[0]->b1, p.q[1]->b1);
    b2[v] = Pack(p.q[0]->b2, p.q[1]->b2);
    a1[v] = Pack(p.q[0]->a1, p.q[1]->a1);
    a2[v] = Pack(p.q[0]->a2, p.q[1]->a2);
    s1[v] = Pack(p.st[0]->s1, p.st[1]->s1);
    s2[v] = Pack(p.st[0]->s2, p.st[1]->s2);
  }
  alignas(16) __m128d buf[V][kLaneChunk];
  for (size_t c0 = 0; c0 < n; c0 += kLaneChunk) {
    const size_t len = std::min(kLaneChunk, n - c0);
    for (int v = 0; v < V; ++v) LoadPair<kMagnitude>(pairs[v].in[0] + c0, pairs[v].in[1] + c0, len, buf[v]);
    for (size_t k = 0; k < len; ++k) {
      for (int v = 0; v < V; ++v) {
        const __m128d x = buf[v][k];
        const __m128d y = _mm_add_pd(_mm_mul_pd(b0[v], x), s1[v]);
        s1[v] = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(b1[v], x), _mm_mul_pd(a1[v], y)), s2[v]);
        s2[v] = _mm_sub_pd(_mm_mul_pd(b2[v], x), _mm_mul_pd(a2[v], y));
        buf[v][k] = y;
      }
    }
    for (int v = 0; v < V; ++v) StorePair(buf[v], len, pairs[v].out[0] + c0, pairs[v].out[1] + c0);
  }
  for (int v = 0; v < V; ++v) {
    pairs[v].st[0]->s1 = Lane0(s1[v]);
    pairs[v].st[1]->s1 = Lane1(s1[v]);
    pairs[v].st[0]->s2 = Lane0(s2[v]);
    pairs[v].st[1]->s2 = Lane1(s2[v]);
  }
}

// First-order sections of V pairs: per lane exactly RunFirstOrder (same chunks, same blocks of
// four, same folding of the state into the first sample).
template <int V, bool kMagnitude>
void FirstOrderLanes(const LanePair* pairs, size_t n) {
  if (n == 0) return;
  const __m128d signBit = _mm_set1_pd(-0.0);
  __m128d p1[V], p2[V], p3[V], p4[V], b0[V], b1[V], a1[V], y[V], xPrev[V];
  for (int v = 0; v < V; ++v) {
    const LanePair& q = pairs[v];
    a1[v] = Pack(q.q[0]->a1, q.q[1]->a1);
    p1[v] = _mm_xor_pd(a1[v], signBit);
    p2[v] = _mm_mul_pd(p1[v], p1[v]);
    p3[v] = _mm_mul_pd(p2[v], p1[v]);
    p4[v] = _mm_mul_pd(p2[v], p2[v]);
    b0[v] = Pack(q.q[0]->b0, q.q[1]->b0);
    b1[v] = Pack(q.q[0]->b1, q.q[1]->b1);
    y[v] = xPrev[v] = _mm_setzero_pd();
  }
  alignas(16) __m128d x[V][kLaneChunk], c[V][kLaneChunk];
  for (size_t c0 = 0; c0 < n; c0 += kLaneChunk) {
    const size_t len = std::min(kLaneChunk, n - c0);
    const bool first = c0 == 0;
    for (int v = 0; v < V; ++v) {
      LoadPair<kMagnitude>(pairs[v].in[0] + c0, pairs[v].in[1] + c0, len, x[v]);
      const __m128d* xv = x[v];
      __m128d* cv = c[v];
      cv[0] = _mm_add_pd(_mm_mul_pd(b0[v], xv[0]),
                         first ? Pack(pairs[v].st[0]->s1, pairs[v].st[1]->s1) : _mm_mul_pd(b1[v], xPrev[v]));
      for (size_t k = 1; k < len; ++k) cv[k] = _mm_add_pd(_mm_mul_pd(b0[v], xv[k]), _mm_mul_pd(b1[v], xv[k - 1]));
      xPrev[v] = xv[len - 1];
    }
    size_t k0 = 0;
    if (first) {
      for (int v = 0; v < V; ++v) y[v] = c[v][0];
      k0 = 1;
    }
    size_t k = k0;
    for (; k + 4 <= len; k += 4) {
      for (int v = 0; v < V; ++v) {
        __m128d* cv = c[v];
        const __m128d ta = cv[k];
        const __m128d tb = _mm_add_pd(cv[k + 1], _mm_mul_pd(p1[v], ta));
        const __m128d tc = _mm_add_pd(cv[k + 2], _mm_mul_pd(p1[v], tb));
        const __m128d td = _mm_add_pd(cv[k + 3], _mm_mul_pd(p1[v], tc));
        cv[k] = _mm_add_pd(ta, _mm_mul_pd(p1[v], y[v]));
        cv[k + 1] = _mm_add_pd(tb, _mm_mul_pd(p2[v], y[v]));
        cv[k + 2] = _mm_add_pd(tc, _mm_mul_pd(p3[v], y[v]));
        y[v] = _mm_add_pd(td, _mm_mul_pd(p4[v], y[v]));
        cv[k + 3] = y[v];
      }
    }
    for (; k < len; ++k)
      for (int v = 0; v < V; ++v) c[v][k] = y[v] = _mm_add_pd(c[v][k], _mm_mul_pd(p1[v], y[v]));
    for (int v = 0; v < V; ++v) StorePair(c[v], len, pairs[v].out[0] + c0, pairs[v].out[1] + c0);
  }
  for (int v = 0; v < V; ++v) {
    const __m128d s = _mm_sub_pd(_mm_mul_pd(b1[v], xPrev[v]), _mm_mul_pd(a1[v], y[v]));
    pairs[v].st[0]->s1 = Lane0(s);
    pairs[v].st[1]->s1 = Lane1(s);
    pairs[v].st[0]->s2 = pairs[v].st[1]->s2 = 0;
  }
}

template <bool kFirstOrder, bool kMagnitude>
void RunLanePairs(const LanePair* pairs, size_t count, size_t n) {
  while (count > 0) {
    const int v = int(std::min<size_t>(count, kMaxLaneVectors));
    switch (v) {
#define VEXA_LANES_CASE(V)                                                              \
  case V:                                                                               \
    if constexpr (V <= kMaxLaneVectors) {                                               \
      if constexpr (kFirstOrder) FirstOrderLanes<V, kMagnitude>(pairs, n);              \
      else BiquadLanes<V, kMagnitude>(pairs, n);                                        \
    }                                                                                   \
    break;
      VEXA_LANES_CASE(1)
      VEXA_LANES_CASE(2)
      VEXA_LANES_CASE(3)
      VEXA_LANES_CASE(4)
#undef VEXA_LANES_CASE
    }
    pairs += v;
    count -= size_t(v);
  }
}
#endif  // __SSE2__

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

void FilterBank::RunJobs(const StageJob* jobs, size_t count, size_t n) {
  // Single-channel path for what has no partner in lanes: the stage as HighPass/LowPass runs it.
  auto single = [n](const StageJob& j, Stage* stage) {
    const int16_t* in = j.in;
    if (j.magnitude) {
      MagnitudeInto(j.in, j.out, n);
      in = j.out;
    }
    if (!stage) return Copy(in, j.out, n);
    RunStage(stage->sections, stage->states, in, j.out, n);
  };
#if defined(__SSE2__)
  // Stages by form (first-order or one second-order section) and input; the rest runs alone.
  std::vector<LanePair> groups[2][2];
  const StageJob* waiting[2][2] = {};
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
    const bool firstOrder = q.b2 == 0 && q.a2 == 0 && stage->states[0].s2 == 0;
    const StageJob*& partner = waiting[firstOrder][j.magnitude];
    if (!partner) {
      partner = &j;
      continue;
    }
    Channel* pc = partner->bank->Find(partner->channel);
    Stage* ps = partner->highPass ? &pc->hp : &pc->lp;
    groups[firstOrder][j.magnitude].push_back(LanePair{{&ps->sections[0], &q},
                                                       {&ps->states[0], &stage->states[0]},
                                                       {partner->in, j.in},
                                                       {partner->out, j.out}});
    partner = nullptr;
  }
  for (int f = 0; f < 2; ++f)
    for (int m = 0; m < 2; ++m) {
      if (const StageJob* j = waiting[f][m]) {
        Channel* c = j->bank->Find(j->channel);
        single(*j, j->highPass ? &c->hp : &c->lp);
      }
      const std::vector<LanePair>& g = groups[f][m];
      if (g.empty()) continue;
      if (f) m ? RunLanePairs<true, true>(g.data(), g.size(), n) : RunLanePairs<true, false>(g.data(), g.size(), n);
      else m ? RunLanePairs<false, true>(g.data(), g.size(), n) : RunLanePairs<false, false>(g.data(), g.size(), n);
    }
#else
  for (size_t i = 0; i < count; ++i) {
    const StageJob& j = jobs[i];
    Channel* c = j.bank ? j.bank->Find(j.channel) : nullptr;
    Stage* stage = c ? (j.highPass ? &c->hp : &c->lp) : nullptr;
    single(j, stage && !stage->sections.empty() ? stage : nullptr);
  }
#endif
}

}  // namespace vexa::dsp
