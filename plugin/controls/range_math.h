#pragma once
// Pure arithmetic of the two-handle range scale: value <-> pixel mapping, snapping to
// steps, keeping low <= high, choosing the handle a click grabs, the layout of the
// control and the text of a value. No platform headers: the native tests include it.
#include <algorithm>
#include <cstdint>
#include <string>

namespace vexa {

struct RangeValues {
  int maximum = 0;  // values lie in 0..maximum
  int step = 1;     // user moves land on multiples of step
  int low = 0;
  int high = 0;
};

enum class RangeHandle { Low, High };

// Where the parts of the control sit inside a client area of width x height pixels.
struct RangeLayout {
  int trackLeft = 0;    // pixel of value 0
  int trackRight = 0;   // pixel of value maximum
  int trackTop = 0;     // the bar the handles slide on
  int trackBottom = 0;
  int handleHalf = 0;   // half the width of a handle
  int handleTop = 0;
  int handleBottom = 0;
  int textTop = 0;      // the row showing the values and the unit
  int textBottom = 0;
};

inline int ClampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Largest multiple of step that does not exceed maximum (0 when maximum < step).
inline int TopStep(int maximum, int step) {
  if (maximum <= 0) return 0;
  if (step <= 1) return maximum;
  return maximum / step * step;
}

// Nearest multiple of step (halves round up), kept within 0..TopStep(maximum, step).
inline int SnapToStep(int value, int step, int maximum) {
  const int top = TopStep(maximum, step);
  if (value <= 0) return 0;
  if (value >= top) return top;
  if (step <= 1) return value;
  const int64_t q = (static_cast<int64_t>(value) + step / 2) / step;
  return ClampInt(static_cast<int>(q * step), 0, top);
}

// Restores the invariants 0 <= low <= high <= maximum and step >= 1 without snapping.
inline void NormaliseRange(RangeValues& r) {
  if (r.maximum < 0) r.maximum = 0;
  if (r.step < 1) r.step = 1;
  r.low = ClampInt(r.low, 0, r.maximum);
  r.high = ClampInt(r.high, 0, r.maximum);
  if (r.low > r.high) r.high = r.low;
}

inline void SetRangeMaximum(RangeValues& r, int maximum) {
  r.maximum = maximum < 0 ? 0 : maximum;
  NormaliseRange(r);
}

inline void SetRangeStep(RangeValues& r, int step) { r.step = step < 1 ? 1 : step; }

// Values given by the program are kept as given (clamped into 0..maximum); the other end is
// pushed along so that low <= high still holds. Setting low then high therefore works from
// any previous state.
inline void SetRangeLow(RangeValues& r, int value) {
  r.low = ClampInt(value, 0, r.maximum);
  if (r.high < r.low) r.high = r.low;
}

inline void SetRangeHigh(RangeValues& r, int value) {
  r.high = ClampInt(value, 0, r.maximum);
  if (r.low > r.high) r.low = r.high;
}

// A handle moved by the user lands on a step and stops at the other handle.
// Returns true when the value changed.
inline bool DragRangeHandle(RangeValues& r, RangeHandle h, int value) {
  int v = SnapToStep(value, r.step, r.maximum);
  if (h == RangeHandle::Low) {
    v = std::min(v, r.high);
    if (v == r.low) return false;
    r.low = v;
  } else {
    v = std::max(v, r.low);
    if (v == r.high) return false;
    r.high = v;
  }
  return true;
}

// Pixel of a value on a track from left (value 0) to right (value maximum), rounded.
inline int RangeValueToPixel(int value, int maximum, int left, int right) {
  if (maximum <= 0 || right <= left) return left;
  const int64_t span = right - left;
  const int64_t v = ClampInt(value, 0, maximum);
  return left + static_cast<int>((v * span * 2 + maximum) / (2 * static_cast<int64_t>(maximum)));
}

// Value under a pixel, rounded and clamped into 0..maximum (not snapped).
inline int RangePixelToValue(int x, int maximum, int left, int right) {
  if (maximum <= 0 || right <= left) return 0;
  const int64_t span = right - left;
  const int64_t dx = ClampInt(x, left, right) - left;
  return static_cast<int>((dx * maximum * 2 + span) / (2 * span));
}

// The handle a press at x grabs: the nearer one; when both are equally near (typically
// when they coincide) a press left of them takes the low handle, right of them the high one.
inline RangeHandle NearerHandle(const RangeValues& r, int x, int left, int right) {
  const int pl = RangeValueToPixel(r.low, r.maximum, left, right);
  const int ph = RangeValueToPixel(r.high, r.maximum, left, right);
  const int dl = x > pl ? x - pl : pl - x;
  const int dh = x > ph ? x - ph : ph - x;
  if (dl < dh) return RangeHandle::Low;
  if (dh < dl) return RangeHandle::High;
  return x <= pl ? RangeHandle::Low : RangeHandle::High;
}

// Text row on top, track with handles below it; the handles stay fully inside the width.
inline RangeLayout ComputeRangeLayout(int width, int height, int textHeight, int border) {
  RangeLayout l;
  const int inner = std::max(0, height - 2 * border);
  l.handleHalf = 4;
  l.trackLeft = border + l.handleHalf + 1;
  l.trackRight = std::max(l.trackLeft, width - border - l.handleHalf - 2);
  l.textTop = border;
  l.textBottom = border + std::min(inner / 2, std::max(0, textHeight));
  const int rest = std::max(0, border + inner - l.textBottom);
  const int mid = l.textBottom + rest / 2;
  l.trackTop = mid - 1;
  l.trackBottom = mid + 2;
  const int hh = std::max(3, std::min(rest / 2 - 1, 8));
  l.handleTop = mid - hh;
  l.handleBottom = mid + hh + 1;
  return l;
}

// A value held in units of 10^-scaleDigits, printed with shownDigits decimals (rounded half
// up, integer arithmetic so the text never depends on binary floating point).
inline std::string FormatScaleValue(int value, int scaleDigits, int shownDigits) {
  scaleDigits = ClampInt(scaleDigits, 0, 6);
  shownDigits = ClampInt(shownDigits, 0, 6);
  const bool negative = value < 0;
  int64_t v = value;
  if (negative) v = -v;
  auto pow10 = [](int n) {
    int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
  };
  int64_t scaled;  // value in units of 10^-shownDigits
  if (shownDigits >= scaleDigits) {
    scaled = v * pow10(shownDigits - scaleDigits);
  } else {
    const int64_t d = pow10(scaleDigits - shownDigits);
    scaled = (v + d / 2) / d;
  }
  const int64_t unit = pow10(shownDigits);
  std::string s = negative && scaled != 0 ? "-" : "";
  s += std::to_string(scaled / unit);
  if (shownDigits > 0) {
    std::string frac = std::to_string(scaled % unit);
    s += '.';
    s.append(static_cast<size_t>(shownDigits) - frac.size(), '0');
    s += frac;
  }
  return s;
}

}  // namespace vexa
