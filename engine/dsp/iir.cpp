#include "engine/dsp/iir.h"

#include <cmath>
#include <numbers>

namespace vexa::dsp {

std::vector<Biquad> DesignButterworth(PassType type, int order, double cornerHz, double rateHz) {
  std::vector<Biquad> out;
  if (order < 1 || order > 8 || !(rateHz > 0) || !(cornerHz > 0) || !(cornerHz < rateHz / 2)) return out;
  // Pre-warped analog corner of the bilinear transform, normalised to 2 fs.
  const double k = std::tan(std::numbers::pi * cornerHz / rateHz);
  const double k2 = k * k;
  const bool low = type == PassType::LowPass;
  for (int i = 0; i < order / 2; ++i) {
    // Pole pair i of the Butterworth prototype: s^2 + s / q + 1.
    const double q = 1.0 / (2.0 * std::sin((2 * i + 1) * std::numbers::pi / (2.0 * order)));
    const double norm = 1.0 / (1.0 + k / q + k2);
    Biquad s;
    s.b0 = low ? k2 * norm : norm;
    s.b1 = low ? 2 * s.b0 : -2 * s.b0;
    s.b2 = s.b0;
    s.a1 = 2 * (k2 - 1) * norm;
    s.a2 = (1 - k / q + k2) * norm;
    out.push_back(s);
  }
  if (order % 2) {
    // Real pole s = -1.
    const double norm = 1.0 / (1.0 + k);
    Biquad s;
    s.b0 = low ? k * norm : norm;
    s.b1 = low ? s.b0 : -s.b0;
    s.a1 = (k - 1) * norm;
    out.push_back(s);
  }
  return out;
}

double GroupDelayAtDc(const std::vector<Biquad>& cascade) {
  // For H = B / A at z = 1 the group delay is sum(n b_n) / sum(b_n) - sum(n a_n) / sum(a_n).
  double d = 0;
  for (const Biquad& s : cascade) {
    const double bs = s.b0 + s.b1 + s.b2, as = 1 + s.a1 + s.a2;
    if (std::fabs(bs) < 1e-300 || std::fabs(as) < 1e-300) return 0;
    d += (s.b1 + 2 * s.b2) / bs - (s.a1 + 2 * s.a2) / as;
  }
  return d;
}

}  // namespace vexa::dsp
