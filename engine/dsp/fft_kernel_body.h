// Templates of the RealFft kernel (see fft_kernel.h), included once by each instruction-set file
// after it has switched the target; S is that file's vector interface.
#include "engine/dsp/fft_kernel.h"

namespace vexa::dsp::fft_detail {
namespace {

// Bit-reversed load with the half-spans 1 and 2 as one radix-4 pass. For each q < m/4 the group at
// 4 rev(q) (rev over log2(m/4) bits) receives the 4-point transform of z[q], z[q + m/2], z[q + m/4],
// z[q + 3m/4]: outputs (z0 + z1) +/- (z2 + z3) at 0, 2 and (z0 - z1) -/+ i (z2 - z3) at 1, 3.
// Vector lanes take consecutive q (in the order S::kLaneQ of the de-interleaving load); the groups
// of lane l start l m / W apart, so a transpose writes each lane's group whole.
template <class S>
void Load(const Plan& p, const double* in) {
  using V = typename S::V;
  double* __restrict r = p.re;
  double* __restrict i = p.im;
  const uint32_t* order = p.order;
  const size_t m = p.m;
  if (m < 4) {
    // m = 1 or 2: bit reversal of 0 and 1 is the identity.
    for (size_t j = 0; j < m; ++j) {
      r[j] = in[2 * j];
      i[j] = in[2 * j + 1];
    }
    if (m == 2) {
      const double tr = r[1], ti = i[1];
      r[1] = r[0] - tr;
      i[1] = i[0] - ti;
      r[0] += tr;
      i[0] += ti;
    }
    return;
  }
  const size_t quarter = m / 4;
  if (quarter < S::W) {
    for (size_t q = 0; q < quarter; ++q) {
      const double* z0 = in + 2 * q;
      const double* z1 = z0 + m;
      const double* z2 = z0 + m / 2;
      const double* z3 = z0 + 3 * m / 2;
      const double a0r = z0[0] + z1[0], a0i = z0[1] + z1[1];
      const double a1r = z0[0] - z1[0], a1i = z0[1] - z1[1];
      const double a2r = z2[0] + z3[0], a2i = z2[1] + z3[1];
      const double a3r = z2[0] - z3[0], a3i = z2[1] - z3[1];
      const size_t b = 4 * size_t(order[q]);
      r[b] = a0r + a2r;
      i[b] = a0i + a2i;
      r[b + 2] = a0r - a2r;
      i[b + 2] = a0i - a2i;
      r[b + 1] = a1r + a3i;
      i[b + 1] = a1i - a3r;
      r[b + 3] = a1r - a3i;
      i[b + 3] = a1i + a3r;
    }
    return;
  }
  // Lane l holds q + kLaneQ[l]; its group starts 4 rev(kLaneQ[l]) = l m / W after lane 0's (the
  // lane orders of the vector interfaces are chosen so).
  const size_t off = m / S::W;
#if defined(__i386__)
  // Eight vector registers (32-bit x86) do not hold the eight inputs and the transpose: the real
  // outputs are made first and the inputs loaded again for the imaginary ones (the compiler drops
  // the half of each de-interleaving load a step does not use), so nothing waits on a spill.
  const double* z = in;
  for (size_t q = 0; q < quarter; q += S::W, z += 2 * S::W) {
    const size_t b = 4 * size_t(order[q]);
    V z0r, z0i, z1r, z1i, z2r, z2i, z3r, z3i;
    S::LoadDeinterleaved(z, z0r, z0i);
    S::LoadDeinterleaved(z + m, z1r, z1i);
    S::LoadDeinterleaved(z + m / 2, z2r, z2i);
    S::LoadDeinterleaved(z + 3 * m / 2, z3r, z3i);
    const V a0r = S::Add(z0r, z1r), a1r = S::Sub(z0r, z1r);
    const V a2r = S::Add(z2r, z3r), a3i = S::Sub(z2i, z3i);
    S::StoreGroups(r + b, off, S::Add(a0r, a2r), S::Add(a1r, a3i), S::Sub(a0r, a2r), S::Sub(a1r, a3i));
    S::LoadDeinterleaved(z, z0r, z0i);
    S::LoadDeinterleaved(z + m, z1r, z1i);
    S::LoadDeinterleaved(z + m / 2, z2r, z2i);
    S::LoadDeinterleaved(z + 3 * m / 2, z3r, z3i);
    const V a0i = S::Add(z0i, z1i), a1i = S::Sub(z0i, z1i);
    const V a2i = S::Add(z2i, z3i), a3r = S::Sub(z2r, z3r);
    S::StoreGroups(i + b, off, S::Add(a0i, a2i), S::Sub(a1i, a3r), S::Sub(a0i, a2i), S::Add(a1i, a3r));
  }
#else
  for (size_t q = 0; q < quarter; q += S::W) {
    V z0r, z0i, z1r, z1i, z2r, z2i, z3r, z3i;
    S::LoadDeinterleaved(in + 2 * q, z0r, z0i);
    S::LoadDeinterleaved(in + 2 * q + m, z1r, z1i);
    S::LoadDeinterleaved(in + 2 * q + m / 2, z2r, z2i);
    S::LoadDeinterleaved(in + 2 * q + 3 * m / 2, z3r, z3i);
    const V a0r = S::Add(z0r, z1r), a0i = S::Add(z0i, z1i);
    const V a1r = S::Sub(z0r, z1r), a1i = S::Sub(z0i, z1i);
    const V a2r = S::Add(z2r, z3r), a2i = S::Add(z2i, z3i);
    const V a3r = S::Sub(z2r, z3r), a3i = S::Sub(z2i, z3i);
    const size_t b = 4 * size_t(order[q]);
    S::StoreGroups(r + b, off, S::Add(a0r, a2r), S::Add(a1r, a3i), S::Sub(a0r, a2r), S::Sub(a1r, a3i));
    S::StoreGroups(i + b, off, S::Add(a0i, a2i), S::Sub(a1i, a3r), S::Sub(a0i, a2i), S::Add(a1i, a3r));
  }
#endif
}

// Radix-4 pass over blocks of 4h: inputs x0..x3 at j, j+h, j+2h, j+3h (bit-reversed order),
// w = exp(-2 pi i j / 4h); y1 = w^2 x1, y2 = w x2, y3 = w^3 x3;
// outputs (x0 + y1) +/- (y2 + y3) at j, j+2h and (x0 - y1) -/+ i (y2 - y3) at j+h, j+3h.
// Twiddles come in groups of four j: re and im of w^2, then of w, then of w^3 (24 values), so
// that one pointer reaches all six (32-bit x86 has few registers).
#if !defined(__i386__)
template <class S>
void Radix4(double* re, double* im, size_t m, size_t h, const double* tw) {
  using V = typename S::V;
  for (size_t b = 0; b < m; b += 4 * h) {
    double* r0 = re + b;
    double* i0 = im + b;
    for (size_t j = 0; j < h; j += S::W) {
      const double* t = tw + (j / 4) * 24 + j % 4;
      const V x0r = S::Load(r0 + j), x0i = S::Load(i0 + j);
      const V x1r = S::Load(r0 + h + j), x1i = S::Load(i0 + h + j);
      const V x2r = S::Load(r0 + 2 * h + j), x2i = S::Load(i0 + 2 * h + j);
      const V x3r = S::Load(r0 + 3 * h + j), x3i = S::Load(i0 + 3 * h + j);
      V wr = S::Load(t), wi = S::Load(t + 4);
      const V y1r = S::MulSub(x1r, wr, S::Mul(x1i, wi)), y1i = S::MulAdd(x1r, wi, S::Mul(x1i, wr));
      wr = S::Load(t + 8);
      wi = S::Load(t + 12);
      const V y2r = S::MulSub(x2r, wr, S::Mul(x2i, wi)), y2i = S::MulAdd(x2r, wi, S::Mul(x2i, wr));
      wr = S::Load(t + 16);
      wi = S::Load(t + 20);
      const V y3r = S::MulSub(x3r, wr, S::Mul(x3i, wi)), y3i = S::MulAdd(x3r, wi, S::Mul(x3i, wr));
      const V ar = S::Add(x0r, y1r), ai = S::Add(x0i, y1i);
      const V br = S::Sub(x0r, y1r), bi = S::Sub(x0i, y1i);
      const V cr = S::Add(y2r, y3r), ci = S::Add(y2i, y3i);
      const V dr = S::Sub(y2r, y3r), di = S::Sub(y2i, y3i);
      S::Store(r0 + j, S::Add(ar, cr));
      S::Store(i0 + j, S::Add(ai, ci));
      S::Store(r0 + 2 * h + j, S::Sub(ar, cr));
      S::Store(i0 + 2 * h + j, S::Sub(ai, ci));
      S::Store(r0 + h + j, S::Add(br, di));
      S::Store(i0 + h + j, S::Sub(bi, dr));
      S::Store(r0 + 3 * h + j, S::Sub(br, di));
      S::Store(i0 + 3 * h + j, S::Add(bi, dr));
    }
  }
}

#else
// 32-bit x86 has eight vector and six free general registers, fewer than the loop above keeps
// live. The same arithmetic with pointers that step through the block (the twiddle pointer by one
// group of four j at a time) and the outputs of the real parts before the imaginary ones. The
// half-span is a constant of each instantiation, so the eight streams are one real and one
// imaginary pointer with fixed displacements, and nothing is reloaded from the stack in the loop
// (with h at run time the offsets did not fit in registers and the pass ran about 1.3 times
// slower than the 64-bit one). H = 0: h at run time.
template <class S, size_t H>
void Radix4Span(double* re, double* im, size_t m, size_t hRun, const double* tw) {
  using V = typename S::V;
  const size_t h = H != 0 ? H : hRun;
  for (size_t b = 0; b < m; b += 4 * h) {
    double* r = re + b;
    double* i = im + b;
    const double* t = tw;
    for (double* const end = r + h; r != end; t += 24) {
      for (size_t u = 0; u < 4; u += S::W, r += S::W, i += S::W) {
        V xr = S::Load(r + 2 * h), xi = S::Load(i + 2 * h);
        const V y2r = S::MulSub(xr, S::Load(t + u + 8), S::Mul(xi, S::Load(t + u + 12)));
        const V y2i = S::MulAdd(xr, S::Load(t + u + 12), S::Mul(xi, S::Load(t + u + 8)));
        xr = S::Load(r + 3 * h);
        xi = S::Load(i + 3 * h);
        const V y3r = S::MulSub(xr, S::Load(t + u + 16), S::Mul(xi, S::Load(t + u + 20)));
        const V y3i = S::MulAdd(xr, S::Load(t + u + 20), S::Mul(xi, S::Load(t + u + 16)));
        const V cr = S::Add(y2r, y3r), ci = S::Add(y2i, y3i);
        const V dr = S::Sub(y2r, y3r), di = S::Sub(y2i, y3i);
        xr = S::Load(r + h);
        xi = S::Load(i + h);
        const V y1r = S::MulSub(xr, S::Load(t + u), S::Mul(xi, S::Load(t + u + 4)));
        const V y1i = S::MulAdd(xr, S::Load(t + u + 4), S::Mul(xi, S::Load(t + u)));
        xr = S::Load(r);
        const V ar = S::Add(xr, y1r), br = S::Sub(xr, y1r);
        S::Store(r, S::Add(ar, cr));
        S::Store(r + 2 * h, S::Sub(ar, cr));
        S::Store(r + h, S::Add(br, di));
        S::Store(r + 3 * h, S::Sub(br, di));
        xi = S::Load(i);
        const V ai = S::Add(xi, y1i), bi = S::Sub(xi, y1i);
        S::Store(i, S::Add(ai, ci));
        S::Store(i + 2 * h, S::Sub(ai, ci));
        S::Store(i + h, S::Sub(bi, dr));
        S::Store(i + 3 * h, S::Add(bi, dr));
      }
    }
  }
}

// h is a power of four from 4 on with 4 h <= m; the half-spans of the lengths the settings allow
// (128 to 16384 points) have their own loops.
template <class S>
void Radix4(double* re, double* im, size_t m, size_t h, const double* tw) {
  switch (h) {
    case 4: return Radix4Span<S, 4>(re, im, m, h, tw);
    case 16: return Radix4Span<S, 16>(re, im, m, h, tw);
    case 64: return Radix4Span<S, 64>(re, im, m, h, tw);
    case 256: return Radix4Span<S, 256>(re, im, m, h, tw);
    case 1024: return Radix4Span<S, 1024>(re, im, m, h, tw);
    default: return Radix4Span<S, 0>(re, im, m, h, tw);
  }
}
#endif

// Last radix-2 stage (half-span h = m / 2): (u, v) <- (u + w v, u - w v), w = exp(-2 pi i j / 2h);
// twiddles in groups of four j (re, then im).
template <class S>
void Radix2(double* re, double* im, size_t h, const double* tw) {
  using V = typename S::V;
  for (size_t j = 0; j < h; j += S::W) {
    const double* t = tw + (j / 4) * 8 + j % 4;
    const V wr = S::Load(t), wi = S::Load(t + 4);
    const V vr = S::Load(re + h + j), vi = S::Load(im + h + j);
    const V tr = S::MulSub(vr, wr, S::Mul(vi, wi)), ti = S::MulAdd(vr, wi, S::Mul(vi, wr));
    const V ur = S::Load(re + j), ui = S::Load(im + j);
    S::Store(re + j, S::Add(ur, tr));
    S::Store(im + j, S::Add(ui, ti));
    S::Store(re + h + j, S::Sub(ur, tr));
    S::Store(im + h + j, S::Sub(ui, ti));
  }
}

template <class S>
void Transform(const Plan& p, const double* in) {
  Load<S>(p, in);
  const double* tw = p.twiddles;
  size_t h = 4;
  for (; 4 * h <= p.m; h *= 4) {
    Radix4<S>(p.re, p.im, p.m, h, tw);
    tw += 6 * h;
  }
  if (h < p.m) Radix2<S>(p.re, p.im, h, tw);
}

// Complex bins, interleaved.
template <class S>
struct ComplexSink {
  using V = typename S::V;
  double* out;
  V half;  // Vec and VecReversed get twice the bins
  void Vec(size_t k, V r, V i) { S::Interleave(S::Mul(half, r), S::Mul(half, i), out + 2 * k); }
  // Lanes in descending bin order, the last lane at bin k.
  void VecReversed(size_t k, V r, V i) {
    S::Interleave(S::Reverse(S::Mul(half, r)), S::Reverse(S::Mul(half, i)), out + 2 * k);
  }
  void One(size_t k, double r, double i, double /*weight*/) {
    out[2 * k] = r;
    out[2 * k + 1] = i;
  }
};

// One-sided powers, optionally accumulated.
template <class S>
struct PowerSink {
  using V = typename S::V;
  double* power;
  double* acc;
  bool add;      // acc += power, else acc = power
  double scale;  // of the inner bins (twice the edge bins' scale)
  V scaleV;      // scale / 4 in every lane: Vec and VecReversed get twice the bins
  void Put(size_t k, V p) {
    S::Store(power + k, p);
    if (acc) S::Store(acc + k, add ? S::Add(S::Load(acc + k), p) : p);
  }
  void Vec(size_t k, V r, V i) { Put(k, S::Mul(S::MulAdd(r, r, S::Mul(i, i)), scaleV)); }
  void VecReversed(size_t k, V r, V i) { Put(k, S::Reverse(S::Mul(S::MulAdd(r, r, S::Mul(i, i)), scaleV))); }
  void One(size_t k, double r, double i, double weight) {
    const double v = (r * r + i * i) * (scale * weight);
    power[k] = v;
    if (acc) acc[k] = add ? acc[k] + v : v;
  }
};

// X[k] = E + W^k O, X[m-k] = conj(E - W^k O), E = (Z[k] + conj Z[m-k]) / 2, O = (Z[k] - conj Z[m-k]) / 2i.
// The sink and the plan's pointers are local copies: the vector stores may alias anything, and
// members reached through a reference would be reloaded after every store.
template <class S, class Sink>
void Split(const Plan& p, Sink sink) {
  using V = typename S::V;
  const double* r = p.re;
  const double* i = p.im;
  const double* splitRe = p.splitRe;
  const double* splitIm = p.splitIm;
  const size_t m = p.m, half = m / 2;
  sink.One(0, r[0] + i[0], 0.0, 0.5);
  sink.One(m, r[0] - i[0], 0.0, 0.5);
  if (m < 2) return;
  // The vector loop works with 2E and 2O and hands the sink 2 X: scaling by 2 is exact and
  // commutes with rounding (far from overflow and subnormals), so the sink's final factor gives
  // the same values as halving here.
  size_t k = 1;
  for (; k + S::W <= half; k += S::W) {
    const size_t kr = m - k - (S::W - 1);  // partner bins m-k .. m-k-W+1, loaded reversed
    const V a = S::Load(r + k), b = S::Load(i + k);
    const V c = S::Reverse(S::Load(r + kr)), d = S::Reverse(S::Load(i + kr));
    const V er = S::Add(a, c), ei = S::Sub(b, d);
    const V orr = S::Add(b, d), oi = S::Sub(c, a);
    const V wr = S::Load(splitRe + k), wi = S::Load(splitIm + k);
    const V tr = S::MulSub(wr, orr, S::Mul(wi, oi)), ti = S::MulAdd(wr, oi, S::Mul(wi, orr));
    sink.Vec(k, S::Add(er, tr), S::Add(ei, ti));
    sink.VecReversed(kr, S::Sub(er, tr), S::Sub(ti, ei));
  }
  for (; k < half; ++k) {
    const double a = r[k], b = i[k], c = r[m - k], d = i[m - k];
    const double er = 0.5 * (a + c), ei = 0.5 * (b - d);
    const double orr = 0.5 * (b + d), oi = 0.5 * (c - a);
    const double wr = splitRe[k], wi = splitIm[k];
    const double tr = wr * orr - wi * oi, ti = wr * oi + wi * orr;
    sink.One(k, er + tr, ei + ti, 1.0);
    sink.One(m - k, er - tr, ti - ei, 1.0);
  }
  // k = m/2 pairs with itself: W^k = -i, X = conj Z.
  sink.One(half, r[half], -i[half], 1.0);
}

template <class S>
void ForwardBody(const Plan& p, const double* in, double* out) {
  Transform<S>(p, in);
  Split<S>(p, ComplexSink<S>{out, S::Set1(0.5)});
}

template <class S>
void PowerBody(const Plan& p, const double* in, double scale, double* power, double* acc, bool add) {
  Transform<S>(p, in);
  Split<S>(p, PowerSink<S>{power, acc, add, 2 * scale, S::Set1(0.5 * scale)});
}

}  // namespace

}  // namespace vexa::dsp::fft_detail
