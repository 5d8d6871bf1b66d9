#include "engine/analysis/moving_average.h"

#include <algorithm>
#include <vector>

namespace vexa {

namespace {

// Prefix sums over the clamped extension: ext[j] = a[clamp(j - h)], j = 0 .. n + W - 1.
template <typename T, typename S>
void Average(const T* in, T* out, int32_t n, int32_t window, S divide) {
  if (n <= 0 || !in || !out) return;
  if (window < 3) {
    if (in != out) std::copy(in, in + n, out);
    return;
  }
  const int32_t h = window / 2;
  const int64_t extLen = int64_t(n) + window;
  std::vector<decltype(divide.zero())> prefix(size_t(extLen) + 1);
  prefix[0] = divide.zero();
  for (int64_t j = 0; j < extLen; ++j) {
    int64_t src = std::clamp<int64_t>(j - h, 0, n - 1);
    prefix[size_t(j) + 1] = prefix[size_t(j)] + in[src];
  }
  // Output i averages ext[i .. i + W - 1] (ext index j corresponds to series index j - h).
  for (int32_t i = 0; i < n; ++i) out[i] = divide(prefix[size_t(i) + window] - prefix[size_t(i)]);
}

struct FloatDivide {
  double inv;
  static double zero() { return 0.0; }
  float operator()(double sum) const { return float(sum * inv); }
};

struct IntDivide {
  int64_t w;
  static int64_t zero() { return 0; }
  int32_t operator()(int64_t sum) const { return int32_t(sum / w); }
};

}  // namespace

void CentredMovingAverage(const float* in, float* out, int32_t n, int32_t window) {
  Average(in, out, n, window, FloatDivide{window > 0 ? 1.0 / window : 0.0});
}

void CentredMovingAverageInt(const int32_t* in, int32_t* out, int32_t n, int32_t window) {
  Average(in, out, n, window, IntDivide{window > 0 ? window : 1});
}

}  // namespace vexa
