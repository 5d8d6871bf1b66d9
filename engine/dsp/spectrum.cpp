#include "engine/dsp/spectrum.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>

#include "engine/dsp/fft_kernel.h"

namespace vexa::dsp {

std::vector<double> MakeWindow(WindowType type, int n) {
  std::vector<double> w(n > 0 ? size_t(n) : 0, 1.0);
  // A single sample keeps weight 1; the step below would divide by n - 1 = 0.
  if (n < 2) return w;
  // Both end points belong to the window: Hanning over 5 samples has a step of pi / 2 and gives 0,
  // 0.5, 1, 0.5, 0.
  const double step = 2 * std::numbers::pi / (n - 1);
  for (int i = 0; i < n; ++i) {
    const double x = step * i;
    switch (type) {
      case WindowType::Hamming: w[size_t(i)] = 0.54 - 0.46 * std::cos(x); break;
      case WindowType::Hanning: w[size_t(i)] = 0.5 - 0.5 * std::cos(x); break;
      case WindowType::Blackman: w[size_t(i)] = 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2 * x); break;
      default: break;
    }
  }
  return w;
}

int Spectrum::Log2For(int fftPoints) {
  for (int l = 7; l <= 14; ++l)
    if (fftPoints == (1 << l)) return l;
  return -1;
}

int Spectrum::BlockLengthFor(int fftPoints) {
  // Dividing first is exact because supported lengths are multiples of 128: 1024 / 128 * 125 =
  // 1000.
  return Log2For(fftPoints) < 0 ? 0 : fftPoints / 128 * 125;
}

bool Spectrum::Create(int log2) {
  Release();
  if (log2 < 7 || log2 > 14 || !fft_.SetLog2(log2)) return false;
  n_ = 1 << log2;
  blockLength_ = BlockLengthFor(n_);
  work_.assign(size_t(n_), 0.0);
  workEnd_ = 0;
  sum_.assign(size_t(n_ / 2 + 1), 0.0);
  last_ = sum_;
  mean_ = sum_;
  meanFresh_ = false;
  return true;
}

void Spectrum::Release() {
  fft_.SetLog2(0);
  n_ = blockLength_ = blocks_ = 0;
  work_.clear();
  workEnd_ = 0;
  sum_.clear();
  last_.clear();
  mean_.clear();
  meanFresh_ = false;
}

void Spectrum::SetWindow(uint16_t windowType) {
  window_ = windowType <= 3 ? static_cast<WindowType>(windowType) : WindowType::Rectangle;
}

void Spectrum::SetCalibration(int32_t calPhys, int32_t calRaw) {
  scale_ = (calPhys != 0 && calRaw != 0) ? double(calPhys) / double(calRaw) : 1.0;
}

// The first block of an average sets the sums instead of adding to them, so nothing is cleared
// here; BinPower() reads zeros until then.
void Spectrum::StartAverage() {
  blocks_ = 0;
  meanFresh_ = false;
}

namespace {
// Sum of the block in sample order (the mean of a float or double block depends on the order).
template <typename T>
double SequentialSum(const T* v, int count) {
  double sum = 0;
  for (int i = 0; i < count; ++i) sum += double(v[i]);
  return sum;
}
}  // namespace

int Spectrum::AddBlock(const int16_t* samples, int count) {
  if (!Valid() || !samples || count < 1 || count > n_) return blocks_;
  // An integer sum equals the double one exactly and, unlike it, needs no chain of dependent
  // additions; 32 bits hold it (at most 16384 samples of at most 2^15 in magnitude: below 2^29).
  int32_t sum = 0;
  for (int i = 0; i < count; ++i) sum += samples[i];
  return AddSamples(samples, count, double(sum));
}
int Spectrum::AddBlock(const float* samples, int count) {
  if (!Valid() || !samples || count < 1 || count > n_) return blocks_;
  return AddSamples(samples, count, SequentialSum(samples, count));
}
int Spectrum::AddBlock(const double* samples, int count) {
  if (!Valid() || !samples || count < 1 || count > n_) return blocks_;
  return AddSamples(samples, count, SequentialSum(samples, count));
}

namespace {
template <typename T>
int AddBlocks(Spectrum& s, const T* samples, int count) {
  const int len = s.BlockLength();
  if (!s.Valid() || !samples || len <= 0) return s.BlockCount();
  for (int start = 0; start < count; start += len) {
    const int d = std::min(len, count - start);
    // The half is an integer division: at block length 125 a tail of 62 samples is still added,
    // windowed over its own 62 samples, while 61 are dropped.
    if (d < len / 2) break;
    s.AddBlock(samples + start, d);
  }
  return s.BlockCount();
}
}  // namespace

int Spectrum::AddEpoch(const int16_t* samples, int count) { return AddBlocks(*this, samples, count); }
int Spectrum::AddEpoch(const float* samples, int count) { return AddBlocks(*this, samples, count); }

// Mean removal, scaling and window in one pass from the caller's samples into the transform's
// input; the transform writes the block's powers and adds them to the average in the same pass.
template <typename T>
int Spectrum::AddSamples(const T* samples, int count, double sum) {
  const double mean = sum / count;
  if (windowCache_.size() != size_t(count) || cachedType_ != window_) {
    const std::vector<double> w = MakeWindow(window_, count);
    windowCache_.assign(w.begin(), w.end());
    cachedType_ = window_;
    windowPower_ = 0;
    for (double v : windowCache_) windowPower_ += v * v;
  }
  const double w2 = windowPower_;
  double* __restrict work = work_.data();
  const double* __restrict win = windowCache_.data();
  const double scale = scale_;
  if constexpr (std::is_same_v<T, int16_t>) {
    if (fft_.Isa() == FftIsa::Avx2) fft_detail::WindowInt16Avx2(samples, count, mean, scale, win, work);
    else
      for (int i = 0; i < count; ++i) work[i] = (double(samples[i]) - mean) * scale * win[i];
  } else {
    for (int i = 0; i < count; ++i) work[i] = (double(samples[i]) - mean) * scale * win[i];
  }
  // The zero padding past the block: only what a longer block before left there needs clearing.
  if (workEnd_ > count) std::fill(work_.begin() + count, work_.begin() + workEnd_, 0.0);
  workEnd_ = count;
  const double norm = w2 > 0 ? 1.0 / (double(n_) * w2) : 0.0;
  fft_.PowerSpectrum(work, norm, last_.data(), sum_.data(), blocks_ > 0);
  meanFresh_ = false;
  return ++blocks_;
}

const AlignedDoubles& Spectrum::BinPower() const {
  if (blocks_ == 0) {
    mean_.assign(sum_.size(), 0.0);
    meanFresh_ = false;
    return mean_;
  }
  if (!averaging_) return last_;
  // The read-outs of one average all use the same mean: compute it once per added block.
  if (meanFresh_ && mean_.size() == sum_.size()) return mean_;
  mean_.resize(sum_.size());
  const double inv = blocks_ > 0 ? 1.0 / blocks_ : 0.0;
  for (size_t k = 0; k < sum_.size(); ++k) mean_[k] = sum_[k] * inv;
  meanFresh_ = true;
  return mean_;
}

double Spectrum::FrequencyStep() const {
  if (!Valid() || blocks_ == 0 || !(rateHz_ > 0)) return 0.0;
  return rateHz_ / n_;
}

// Clips the caller's bins in place, so that Power() divides by the number of bins really summed.
// It also fails when there is no frequency step, which covers an empty object, no blocks and no
// rate.
bool Spectrum::Range(int& lo, int& hi) const {
  if (FrequencyStep() <= 0) return false;
  lo = std::max(lo, 0);
  hi = std::min(hi, n_ / 2);
  return lo <= hi;
}

double Spectrum::Power(int lo, int hi) const {
  if (!Range(lo, hi)) return 0.0;
  const AlignedDoubles& p = BinPower();
  double s = 0;
  for (int k = lo; k <= hi; ++k) s += p[size_t(k)];
  if (density_) s /= (hi - lo + 1) * FrequencyStep();
  return s;
}

double Spectrum::MeanFrequency(int lo, int hi) const {
  if (!Range(lo, hi)) return 0.0;
  const AlignedDoubles& p = BinPower();
  double s = 0, m = 0;
  for (int k = lo; k <= hi; ++k) {
    s += p[size_t(k)];
    m += k * p[size_t(k)];
  }
  return s > 0 ? m / s * FrequencyStep() : 0.0;
}

double Spectrum::EdgeFrequency(int lo, int hi, int percent) const {
  if (!Range(lo, hi)) return 0.0;
  const AlignedDoubles& p = BinPower();
  double total = 0;
  for (int k = lo; k <= hi; ++k) total += p[size_t(k)];
  if (!(total > 0)) return 0.0;
  const double target = total * std::clamp(percent, 0, 100) / 100.0;
  double cum = 0;
  for (int k = lo; k <= hi; ++k) {
    const double pk = p[size_t(k)];
    if (pk > 0 && cum + pk >= target) {
      const double frac = std::clamp((target - cum) / pk, 0.0, 1.0);
      return std::max(0.0, (k - 0.5 + frac) * FrequencyStep());
    }
    cum += pk;
  }
  return (hi + 0.5) * FrequencyStep();
}

}  // namespace vexa::dsp
