#pragma once
// Centred moving averages of a trend series, in a floating-point and an integer form.
//
// For a window W < 3 the output equals the input. Otherwise, with h = W / 2, output i is the
// mean of the W values a[i - h] .. a[i - h + W - 1], indexes clamped to 0 .. n - 1 (the series
// is extended by repeating its first and last value).
#include <cstdint>

namespace vexa {

// Floating-point form: running prefix sum and one multiplication by 1 / W per value.
// `in` and `out` may be the same array.
void CentredMovingAverage(const float* in, float* out, int32_t n, int32_t window);

// Integer form: the window sum divided by W, truncated toward zero.
// `in` and `out` may be the same array.
void CentredMovingAverageInt(const int32_t* in, int32_t* out, int32_t n, int32_t window);

}  // namespace vexa
