#include "engine/dsp/filter_bank.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace vexa::dsp {
namespace {

// Rounds to the nearest count (halves away from zero) and saturates; inlined in the sample loops.
inline int16_t ToInt16(double y) {
  if (y >= 32766.5) return 32767;
  if (y <= -32767.5) return -32768;
  return static_cast<int16_t>(static_cast<int32_t>(y + (y >= 0 ? 0.5 : -0.5)));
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

template <typename T>
void RunStage(std::vector<Biquad>& secs, std::vector<BiquadState>& st, const T* in, T* out, size_t n) {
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
