#include "engine/dsp/demodulator.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <numbers>
#include <numeric>

namespace vexa::dsp {
namespace {

// Runs the real and the imaginary part through the low-pass cascade together: the arithmetic of
// RunBiquad in each of two lanes (pairs: the band's lowPassPairs; st: the path's state).
inline void RunCascadePair(const double* pairs, size_t sections, double* st, double& re, double& im) {
#if defined(__SSE2__)
  __m128d x = _mm_set_pd(im, re);
  for (size_t q = 0; q < sections; ++q, pairs += 10, st += 4) {
    const __m128d s1 = _mm_loadu_pd(st), s2 = _mm_loadu_pd(st + 2);
    const __m128d y = _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(pairs), x), s1);
    _mm_storeu_pd(st, _mm_add_pd(_mm_sub_pd(_mm_mul_pd(_mm_loadu_pd(pairs + 2), x),
                                            _mm_mul_pd(_mm_loadu_pd(pairs + 6), y)), s2));
    _mm_storeu_pd(st + 2, _mm_sub_pd(_mm_mul_pd(_mm_loadu_pd(pairs + 4), x), _mm_mul_pd(_mm_loadu_pd(pairs + 8), y)));
    x = y;
  }
  re = _mm_cvtsd_f64(x);
  im = _mm_cvtsd_f64(_mm_unpackhi_pd(x, x));
#else
  for (size_t q = 0; q < sections; ++q, pairs += 10, st += 4) {
    const Biquad c{pairs[0], pairs[2], pairs[4], pairs[6], pairs[8]};
    BiquadState r{st[0], st[2]}, i{st[1], st[3]};
    re = RunBiquad(c, r, re);
    im = RunBiquad(c, i, im);
    st[0] = r.s1, st[2] = r.s2, st[1] = i.s1, st[3] = i.s2;
  }
#endif
}

// Output returns a reference, so an unknown band needs an empty vector that outlives the call.
const std::vector<float> kNoOutput;

// Cosine and sine of the angle x in [0, pi/4] by their Taylor series (to x^23: the first term left
// out is below 1e-22), in plain double arithmetic, so that every build computes the same bits.
void CosSinSeries(double x, double& c, double& s) {
  constexpr int kTerms = 24;
  constexpr auto kInvFactorial = [] {
    std::array<double, kTerms> f{};
    f[0] = 1;
    for (int n = 1; n < kTerms; ++n) f[size_t(n)] = f[size_t(n) - 1] / n;
    return f;
  }();
  const double x2 = x * x;
  double sc = 0, ss = 0;
  for (int n = kTerms - 2; n >= 0; n -= 2) {
    const double sign = (n / 2) % 2 ? -1.0 : 1.0;
    sc = sign * kInvFactorial[size_t(n)] + x2 * sc;
    ss = sign * kInvFactorial[size_t(n) + 1] + x2 * ss;
  }
  c = sc;
  s = x * ss;
}

// Cosine and sine of j / cycle of a turn (j < cycle < 2^31): the quadrant and the reflection into
// [0, pi/4] are found in integers, so only the series rounds.
void TurnCosSin(uint64_t j, uint64_t cycle, double& c, double& s) {
  const uint64_t q = 4 * j / cycle;       // quadrant
  uint64_t rem = 4 * j - q * cycle;       // 4 j / cycle - q = rem / cycle, in [0, 1)
  const bool reflect = 2 * rem > cycle;   // beyond an eighth of a turn: pi/2 minus the rest
  if (reflect) rem = cycle - rem;
  double cx, sx;
  CosSinSeries(std::numbers::pi / 2 * (double(rem) / double(cycle)), cx, sx);
  const double cb = reflect ? sx : cx, sb = reflect ? cx : sx;
  switch (q) {
    case 0: c = cb; s = sb; break;
    case 1: c = -sb; s = cb; break;
    case 2: c = -cb; s = -sb; break;
    default: c = sb; s = -cb; break;
  }
}

// (cos, sin) pairs of (first + i * stride) / cycle of a turn, i < count.
std::vector<double> TurnTable(uint64_t count, uint64_t stride, uint64_t cycle) {
  std::vector<double> t(size_t(2 * count));
  for (uint64_t i = 0; i < count; ++i) TurnCosSin(i * stride, cycle, t[size_t(2 * i)], t[size_t(2 * i + 1)]);
  return t;
}

}  // namespace

Demodulator::Demodulator(int bands) : bands_(bands > 0 ? size_t(bands) : 0) {}

Demodulator::Band* Demodulator::Find(int band) {
  return band >= 0 && size_t(band) < bands_.size() ? &bands_[size_t(band)] : nullptr;
}
const Demodulator::Band* Demodulator::Find(int band) const {
  return band >= 0 && size_t(band) < bands_.size() ? &bands_[size_t(band)] : nullptr;
}

bool Demodulator::SetParameter(int band, int parameter, int64_t value) {
  Band* b = Find(band);
  if (!b) return false;
  DemodBandSetup& s = b->setup;
  // Saturates instead of wrapping, so an oversized value cannot turn into a plausible small one.
  const auto clamp32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  switch (parameter) {
    case kDemodParamEnable: s.enabled = value != 0; return true;
    case kDemodParamRate: s.rateMilliHz = value; return true;
    case kDemodParamCentre: s.centreMilliHz = clamp32(value); return true;
    case kDemodParamHalfWidth: s.halfWidthMilliHz = clamp32(value); return true;
    case kDemodParamSubBands: s.subBands = clamp32(value); return true;
    case kDemodParamCombine:
      s.combine = value == 1 ? SubBandCombine::Average : value == 10 ? SubBandCombine::Integral : SubBandCombine::None;
      return true;
    default: return false;
  }
}

bool Demodulator::SetBand(int band, const DemodBandSetup& setup) {
  Band* b = Find(band);
  if (!b) return false;
  b->setup = setup;
  return true;
}

const DemodBandSetup* Demodulator::Setup(int band) const {
  const Band* b = Find(band);
  return b ? &b->setup : nullptr;
}

int32_t Demodulator::PrepareBand(int band) {
  Band* b = Find(band);
  if (!b) return 0;
  b->key = 0;
  b->paths.clear();
  b->running = false;
  b->delay = 0;
  const DemodBandSetup& s = b->setup;
  const double rate = double(s.rateMilliHz);
  const double centre = s.centreMilliHz, half = s.halfWidthMilliHz;
  if (!s.enabled || !(rate > 0) || !(half > 0) || centre < 0 || !(centre + half < rate / 2)) return 0;
  const int k = (s.combine != SubBandCombine::None && s.subBands >= 2) ? std::min(s.subBands, kDemodMaxSubBands) : 1;
  const double subHalf = half / k;
  const std::vector<Biquad> lp = DesignButterworth(PassType::LowPass, kDemodFilterOrder, subHalf, rate);
  if (lp.empty()) return 0;
  for (int i = 0; i < k; ++i) {
    Path p;
    const double fc = k == 1 ? centre : centre - half + (2 * i + 1) * subHalf;
    p.freqRatio = fc / rate;
    p.lowPass = lp;
    b->paths.push_back(std::move(p));
  }
  SetUpCycle(*b, k);
  b->lowPassPairs.clear();
  for (const Biquad& q : lp)
    for (double c : {q.b0, q.b1, q.b2, q.a1, q.a2}) b->lowPassPairs.insert(b->lowPassPairs.end(), 2, c);
  b->delay = int(std::lround(GroupDelayAtDc(lp)));
  b->key = nextKey_;
  nextKey_ = nextKey_ == INT32_MAX ? 1 : nextKey_ + 1;
  return b->key;
}

// Path i's centre is centre - half + (2 i + 1) half / k = n_i / (2 k) mHz, so its turns per sample
// are n_i / (2 k rate): with the common divisor taken out, step_i / cycle.
void Demodulator::SetUpCycle(Band& b, int k) {
  b.cycle = 0;
  b.lowBits = 0;
  b.highTurn.clear();
  b.lowTurn.clear();
  const DemodBandSetup& s = b.setup;
  if (s.rateMilliHz > (int64_t(1) << 52) / (2 * k)) return;
  const int64_t whole = 2 * int64_t(k) * s.rateMilliHz;
  std::vector<int64_t> n(static_cast<size_t>(k));
  int64_t g = whole;
  for (int i = 0; i < k; ++i) {
    n[size_t(i)] = 2 * int64_t(k) * (int64_t(s.centreMilliHz) - s.halfWidthMilliHz) +
                   2 * int64_t(2 * i + 1) * s.halfWidthMilliHz;
    g = std::gcd(g, n[size_t(i)]);
  }
  const int64_t cycle = whole / g;
  if (cycle >= (int64_t(1) << 31)) return;
  for (int i = 0; i < k; ++i) {
    const int64_t r = (n[size_t(i)] / g) % cycle;
    b.paths[size_t(i)].step = uint32_t(r < 0 ? r + cycle : r);
  }
  b.cycle = uint32_t(cycle);
  b.lowBits = (std::bit_width(uint32_t(cycle - 1)) + 1) / 2;
  const uint64_t lowCount = std::min<uint64_t>(uint64_t(1) << b.lowBits, uint64_t(cycle));
  const uint64_t highCount = (uint64_t(cycle - 1) >> b.lowBits) + 1;
  b.lowTurn = TurnTable(lowCount, 1, uint64_t(cycle));
  b.highTurn = TurnTable(highCount, uint64_t(1) << b.lowBits, uint64_t(cycle));
}

int32_t Demodulator::BandValue(int band) const {
  const Band* b = Find(band);
  return b ? b->key : 0;
}

int Demodulator::AlignmentDelay(int band) const {
  const Band* b = Find(band);
  return b ? b->delay : 0;
}

const std::vector<float>& Demodulator::Output(int band) const {
  const Band* b = Find(band);
  return b ? b->out : kNoOutput;
}

void Demodulator::StartStream(Band& b, int pageLength, int useDelay) {
  b.running = true;
  b.t = 0;
  b.pageLength = pageLength;
  b.useDelay = std::max(0, useDelay);
  b.amp.clear();
  b.ampBase = 0;
  for (Path& p : b.paths) {
    p.phase = 0;
    p.state.assign(4 * p.lowPass.size(), 0.0);
    p.tailRe.clear();
    p.tailIm.clear();
  }
}

// Appends the combined amplitude of the paths' current filter outputs.
void Demodulator::Push(Band& b, const double* yRe, const double* yIm) {
  const size_t k = b.paths.size();
  double a;
  if (k == 1) {
    a = 2 * std::sqrt(yRe[0] * yRe[0] + yIm[0] * yIm[0]);
  } else {
    double s = 0;
    for (size_t i = 0; i < k; ++i) {
      const double ai = 2 * std::sqrt(yRe[i] * yRe[i] + yIm[i] * yIm[i]);
      // Amplitudes 3 and 4 combine to sqrt(9 + 16) = 5 as Integral and to 3.5 as Average.
      s += b.setup.combine == SubBandCombine::Integral ? ai * ai : ai;
    }
    a = b.setup.combine == SubBandCombine::Integral ? std::sqrt(s) : s / double(k);
  }
  b.amp.push_back(float(a));
}

namespace {

// fmod(y, 1.0), exactly (the fraction y - trunc(y) is exact in doubles, with y's sign, also for a
// zero), without the library call: mingw's fmod is an x87 remainder loop. Beyond 32-bit integers
// it falls back to fmod.
inline double FractionOfCycle(double y) {
  // Written as a negated comparison so that NaN also takes the fmod branch; converting it or an
  // oversized value to int32_t would be undefined.
  if (!(std::fabs(y) < 2147483648.0)) return std::fmod(y, 1.0);
  const double whole = double(int32_t(y));  // truncates toward zero
  // For y = -2.0 this yields -0.0 as fmod does, where y - whole would yield +0.0.
  return y >= 0 ? y - whole : -(whole - y);
}

}  // namespace

void Demodulator::Feed(Band& b, const float* x, int n) {
  const size_t k = b.paths.size();
  std::vector<double> yRe(k), yIm(k);
  const size_t keep = size_t(b.useDelay) + 1;
  // Drops all but the last `keep` mixed samples of each path once more than twice as many are
  // held: reflection at the end of data reads only the last useDelay + 1 of them.
  auto trimTails = [&] {
    for (Path& p : b.paths) {
      if (p.tailRe.size() > 2 * keep) {
        p.tailRe.erase(p.tailRe.begin(), p.tailRe.end() - std::ptrdiff_t(keep));
        p.tailIm.erase(p.tailIm.begin(), p.tailIm.end() - std::ptrdiff_t(keep));
      }
    }
  };
  // A whole series in one call keeps its tails short as it goes, not n samples per path.
  const int trimEvery = int(std::min<size_t>(size_t(INT32_MAX / 4), 2 * keep + 4096));
  for (int i = 0; i < n; ++i) {
    if (i > 0 && i % trimEvery == 0) trimTails();
    const int64_t t = b.t + i;
    for (size_t j = 0; j < k; ++j) {
      Path& p = b.paths[j];
      double zr, zi;
      if (b.cycle != 0) {
        const double* h = &b.highTurn[2 * size_t(p.phase >> b.lowBits)];
        const double* l = &b.lowTurn[2 * size_t(p.phase & ((uint32_t(1) << b.lowBits) - 1))];
        const double c = h[0] * l[0] - h[1] * l[1], s = h[1] * l[0] + h[0] * l[1];
        zr = x[i] * c;
        zi = -x[i] * s;
        p.phase += p.step;  // both below 2^31: no wrap of the 32 bits
        if (p.phase >= b.cycle) p.phase -= b.cycle;
      } else {
        const double phase = 2 * std::numbers::pi * FractionOfCycle(p.freqRatio * double(t));
        zr = x[i] * std::cos(phase);
        zi = -x[i] * std::sin(phase);
      }
      p.tailRe.push_back(zr);
      p.tailIm.push_back(zi);
      yRe[j] = zr;
      yIm[j] = zi;
      RunCascadePair(b.lowPassPairs.data(), p.lowPass.size(), p.state.data(), yRe[j], yIm[j]);
    }
    Push(b, yRe.data(), yIm.data());
  }
  b.t += n;
  trimTails();
}

// Continues every path's baseband after the last sample by reflection (z[T-2], z[T-3], ...).
void Demodulator::FeedReflected(Band& b, int count) {
  const size_t k = b.paths.size();
  std::vector<double> yRe(k), yIm(k);
  for (int r = 1; r <= count; ++r) {
    for (size_t j = 0; j < k; ++j) {
      Path& p = b.paths[j];
      const int64_t len = int64_t(p.tailRe.size());
      if (len == 0) return;
      int64_t idx = len - 1;
      if (len > 1) {
        const int64_t period = 2 * (len - 1);
        const int64_t m = r % period;
        idx = m <= len - 1 ? len - 1 - m : m - (len - 1);
      }
      yRe[j] = p.tailRe[size_t(idx)];
      yIm[j] = p.tailIm[size_t(idx)];
      RunCascadePair(b.lowPassPairs.data(), p.lowPass.size(), p.state.data(), yRe[j], yIm[j]);
    }
    Push(b, yRe.data(), yIm.data());
  }
}

// Output samples first..first+n-1 of the stream, taken at causal index + useDelay.
void Demodulator::Emit(Band& b, int64_t first, int n) {
  b.out.resize(size_t(n));
  for (int j = 0; j < n; ++j) {
    // The amp index is relative to ampBase, since earlier amplitudes have been erased. An index
    // outside the held range gives 0.
    const int64_t idx = first + j + b.useDelay - b.ampBase;
    b.out[size_t(j)] = (idx >= 0 && idx < int64_t(b.amp.size())) ? b.amp[size_t(idx)] : 0.0f;
  }
  // Later outputs start at first + n.
  const int64_t drop = std::clamp<int64_t>(first + n - b.ampBase, 0, int64_t(b.amp.size()));
  b.amp.erase(b.amp.begin(), b.amp.begin() + std::ptrdiff_t(drop));
  b.ampBase += drop;
}

int Demodulator::Process(int mode, int band, const float* twoPages, int n, int32_t bandValue) {
  Band* b = Find(band);
  if (!b || b->key == 0 || !twoPages || n < 1 || (bandValue != 0 && bandValue != b->key)) return -1;
  if (mode == 1 || !b->running || n != b->pageLength) {
    // Limiting the delay to n - 1 keeps the look-ahead inside the next page and leaves the
    // useDelay + 1 samples that reflection reads.
    StartStream(*b, n, std::min(b->delay, n - 1));
    Feed(*b, twoPages + n, n);
    return 0;
  }
  Feed(*b, twoPages + n, n);
  // After the feed, b->t is the end of the look-ahead page, so the page to output starts 2n
  // earlier. With n = 100 and a delay of 10, the second call outputs samples 0..99 from amplitudes
  // 10..109.
  Emit(*b, b->t - 2 * int64_t(n), n);
  return n;
}

int Demodulator::Finish(int band) {
  Band* b = Find(band);
  if (!b || !b->running) return 0;
  const int n = b->pageLength;
  FeedReflected(*b, b->useDelay);
  // The last page fed was still held as look-ahead; the reflected amplitudes complete its final
  // useDelay samples.
  Emit(*b, b->t - n, n);
  b->running = false;
  return n;
}

int Demodulator::ProcessBlock(int band, const float* input, int n, int32_t bandValue) {
  Band* b = Find(band);
  if (!b || b->key == 0 || !input || n < 1 || (bandValue != 0 && bandValue != b->key)) return -1;
  StartStream(*b, n, std::min(b->delay, n - 1));
  // Exactly this many amplitudes are pushed, so amp does not reallocate while it grows.
  b->amp.reserve(size_t(n) + size_t(b->useDelay));
  Feed(*b, input, n);
  FeedReflected(*b, b->useDelay);
  Emit(*b, 0, n);
  b->running = false;
  // The stream is over: only the output stays (a whole night's amplitudes would otherwise be held
  // twice per band until the next stream).
  std::vector<float>().swap(b->amp);
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  for (Path& p : b->paths) {
    std::vector<double>().swap(p.tailRe);
    std::vector<double>().swap(p.tailIm);
  }
  return n;
}

}  // namespace vexa::dsp
