#pragma once
// Block-averaged windowed power spectrum of an epoch.
//
// Set-up: Create(log2) for N = 2^log2 FFT points (7..14; block length = N * 125 / 128, i.e. 125
// for 128 ... 16000 for 16384: see BlockLengthFor), SetWindow, SetAveraging, SetSamplingRate,
// then per epoch StartAverage, SetStandardDensity, SetCalibration, AddBlock for each block, and
// the read-outs.
//
// Arithmetic of one block of d samples (1 <= d <= N):
//   1. samples are scaled by calPhys / calRaw when a calibration is set (both non-zero);
//   2. the block mean is removed (the raw DC offset would otherwise leak into the low bins);
//   3. the window w[0..d-1] of the selected type is applied over the d samples
//      (Rectangle 1; Hamming 0.54 - 0.46 cos; Hanning 0.5 - 0.5 cos; Blackman
//      0.42 - 0.5 cos + 0.08 cos 2x; symmetric, x = 2 pi i / (d - 1));
//   4. the windowed block is zero-padded to N points and transformed;
//   5. one-sided power per bin k = 0..N/2: P[k] = c_k |X[k]|^2 / (N * sum w^2) with c_k = 1 at
//      k = 0 and k = N/2, else 2. So sum_k P[k] equals the weighted mean square
//      sum(x^2 w^2) / sum(w^2) of the block (the mean square itself for the rectangle), and a
//      sine of amplitude A puts A^2 / 2 into the bins around its frequency.
// With averaging on, the read-outs use the mean of the block spectra accumulated since
// StartAverage; with averaging off, the last block's spectrum.
// Frequency of bin k: k * step, step = rate / N Hz; step is 0 before the first block of an
// average or without a sampling rate (every read-out is then 0).
// Standard density on: Power() returns the mean power density over the bins, in unit^2 / Hz
// (sum of P[k] over the bins divided by (bins * step)); the mean and edge frequency do not change.
// Bin ranges: lo is raised to 0, hi limited to N/2; an empty range reads 0.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "engine/dsp/fft.h"

namespace vexa::dsp {

// Arrays that start on a 64-byte cache line: the transform and the window pass read and write them
// with 32-byte vector accesses, and one that straddles two lines costs about twice as much.
template <class T>
struct CacheLineAllocator {
  using value_type = T;
  static constexpr std::align_val_t kAlign{64};
  CacheLineAllocator() = default;
  template <class U>
  CacheLineAllocator(const CacheLineAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlign)); }
  void deallocate(T* p, size_t) { ::operator delete(p, kAlign); }
  friend bool operator==(const CacheLineAllocator&, const CacheLineAllocator&) { return true; }
};
using AlignedDoubles = std::vector<double, CacheLineAllocator<double>>;

enum class WindowType : uint16_t { Rectangle = 0, Hamming = 1, Hanning = 2, Blackman = 3 };

// Window coefficients of the given type over n samples (unknown types give the rectangle).
std::vector<double> MakeWindow(WindowType type, int n);

class Spectrum {
 public:
  // Block length for an FFT length (125 for 128, ..., 16000 for 16384); 0 when unsupported.
  static int BlockLengthFor(int fftPoints);
  // log2 of a supported FFT length (7..14); -1 otherwise.
  static int Log2For(int fftPoints);

  Spectrum() = default;

  // Creates the transform for 2^log2 points; false (object stays empty) unless 7 <= log2 <= 14.
  bool Create(int log2);
  void Release();
  bool Valid() const { return n_ > 0; }
  int FftPoints() const { return n_; }
  int BlockLength() const { return blockLength_; }

  // Window type as stored in the settings (0..3); other values select the rectangle.
  void SetWindow(uint16_t windowType);
  WindowType Window() const { return window_; }
  void SetAveraging(bool on) { averaging_ = on; }
  void SetSamplingRate(double hz) { rateHz_ = hz; }
  void SetStandardDensity(bool on) { density_ = on; }
  // Scale of samples to physical values; calPhys == 0 or calRaw == 0 switches the scaling off.
  void SetCalibration(int32_t calPhys, int32_t calRaw);

  // Kernel of the transform (RealFft::SetIsa); false where the processor lacks it.
  bool SetFftIsa(FftIsa isa) { return fft_.SetIsa(isa); }
  FftIsa Isa() const { return fft_.Isa(); }

  // Starts a new average (clears the accumulated spectra).
  void StartAverage();
  // Adds one block; returns the number of blocks in the current average. A block with count < 1
  // or count > FftPoints(), or a call on an empty object, adds nothing.
  int AddBlock(const int16_t* samples, int count);
  int AddBlock(const float* samples, int count);
  int AddBlock(const double* samples, int count);
  int BlockCount() const { return blocks_; }
  // Adds an epoch as consecutive blocks of BlockLength() samples from its first sample; the last,
  // shorter block is added only when it holds at least BlockLength() / 2 samples (so 1000 samples
  // at block 500 give two blocks, 1200 give 500 + 500 with the 200 skipped, 1250 give three).
  // Returns the number of blocks in the current average.
  int AddEpoch(const int16_t* samples, int count);
  int AddEpoch(const float* samples, int count);

  // Hz per bin; 0 when no block is accumulated or no sampling rate is set.
  double FrequencyStep() const;
  // Power between bins lo and hi inclusive (unit^2, or unit^2/Hz with standard density).
  double Power(int lo, int hi) const;
  // Power-weighted mean frequency (Hz) of bins lo..hi; 0 when their power is 0.
  double MeanFrequency(int lo, int hi) const;
  // Frequency (Hz) below which `percent` % of the power of bins lo..hi lies. Each bin's power is
  // spread evenly over [k - 1/2, k + 1/2] * step, so the result is interpolated within the bin
  // where the cumulative power reaches the threshold; 0 when the power is 0. percent is clamped to 0..100.
  double EdgeFrequency(int lo, int hi, int percent) const;
  // Current per-bin powers P[0..N/2] (averaged or last block, as the read-outs use them).
  const AlignedDoubles& BinPower() const;

 private:
  template <typename T>
  int AddSamples(const T* samples, int count, double sum);  // block of count samples whose sum is given
  bool Range(int& lo, int& hi) const;

  RealFft fft_;
  int n_ = 0, blockLength_ = 0;
  WindowType window_ = WindowType::Rectangle;
  bool averaging_ = true, density_ = false;
  double rateHz_ = 0, scale_ = 1.0;
  int blocks_ = 0;
  AlignedDoubles work_, sum_, last_;
  int workEnd_ = 0;             // work_[workEnd_, n_) holds zeros
  AlignedDoubles windowCache_;  // window of the last block length and type
  double windowPower_ = 0;           // sum of its squares
  WindowType cachedType_ = WindowType::Rectangle;
  mutable AlignedDoubles mean_;
  mutable bool meanFresh_ = false;  // mean_ holds sum_ / blocks_ of the current average
};

}  // namespace vexa::dsp
