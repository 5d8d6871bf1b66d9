#include "engine/dsp/filter_bank.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace vexa::dsp {
namespace {

// Rounds to the nearest count (halves away from zero) and saturates; inlined in the sample loops.
// Branch-free (clamp, then add +/-0.5 by the sign and truncate): a filtered signal changes sign
// too often for a predicted branch.
inline int16_t ToInt16(double y) {
  y = std::min(std::max(y, -32768.0), 32767.0);
  return static_cast<int16_t>(static_cast<int32_t>(y + std::copysign(0.5, y)));
}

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
// c[i] = b0 x[i] + b1 x[i-1] (c[0] = b0 x[0] + s1). Four samples at a time, written as
// y[i+k] = t[k] + p^(k+1) y[i-1] with t the block's own recursion from zero, so the dependency
// carried from block to block is one multiply-add per four samples instead of a chain per sample.
template <typename T>
void RunFirstOrder(const Biquad& q, BiquadState& st, const T* in, T* out, size_t n) {
  if (n == 0) return;
  const double p = -q.a1, p2 = p * p, p3 = p2 * p, p4 = p2 * p2;
  const double b0 = q.b0, b1 = q.b1;
  // y[-1] and x[-1] are not kept; fold the state into the first c instead.
  double x0 = double(in[0]);
  double y = b0 * x0 + st.s1;
  out[0] = Store<T>(y);
  double xPrev = x0;
  size_t i = 1;
  for (; i + 4 <= n; i += 4) {
    const double xa = double(in[i]), xb = double(in[i + 1]), xc = double(in[i + 2]), xd = double(in[i + 3]);
    const double ca = b0 * xa + b1 * xPrev, cb = b0 * xb + b1 * xa, cc = b0 * xc + b1 * xb, cd = b0 * xd + b1 * xc;
    const double ta = ca, tb = cb + p * ta, tc = cc + p * tb, td = cd + p * tc;
    const double ya = ta + p * y, yb = tb + p2 * y, yc = tc + p3 * y, yd = td + p4 * y;
    out[i] = Store<T>(ya);
    out[i + 1] = Store<T>(yb);
    out[i + 2] = Store<T>(yc);
    out[i + 3] = Store<T>(yd);
    y = yd;
    xPrev = xd;
  }
  for (; i < n; ++i) {
    const double x = double(in[i]);
    y = b0 * x + b1 * xPrev + p * y;
    out[i] = Store<T>(y);
    xPrev = x;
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
