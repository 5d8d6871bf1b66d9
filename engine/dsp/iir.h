#pragma once
// Second-order IIR sections and Butterworth designs (bilinear transform with pre-warping).
// Shared by the filter banks and the demodulator. Coefficients follow the usual
// convention y = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2) x; a first-order
// section has b2 = a2 = 0. Sections run in transposed direct form II in double precision.
#include <vector>

namespace vexa::dsp {

struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

// State of one section (transposed direct form II).
struct BiquadState {
  double s1 = 0, s2 = 0;
};

inline double RunBiquad(const Biquad& q, BiquadState& st, double x) {
  double y = q.b0 * x + st.s1;
  st.s1 = q.b1 * x - q.a1 * y + st.s2;
  st.s2 = q.b2 * x - q.a2 * y;
  return y;
}

enum class PassType { LowPass, HighPass };

// Butterworth filter of the given order (1..8) with corner cornerHz at rateHz, as a cascade of
// sections (a first-order section last for odd orders). Returns an empty cascade when the corner
// is not strictly between 0 and the Nyquist frequency or the order is out of range.
std::vector<Biquad> DesignButterworth(PassType type, int order, double cornerHz, double rateHz);

// Group delay at 0 Hz of a cascade, in samples (used to align low-pass outputs with their input).
double GroupDelayAtDc(const std::vector<Biquad>& cascade);

}  // namespace vexa::dsp
