// Lane kernels over an instruction-set description I, included inside an anonymous namespace by
// each translation unit that instantiates them (filter_lanes.cpp for SSE2, filter_lanes_avx.cpp
// for AVX). Only intrinsics and plain code here: no standard-library templates, whose out-of-line
// copies could otherwise be compiled for AVX and shared with code that runs without it.
//
// I provides: D (a vector of I::kLanes doubles), kMaxVectors (vectors per pass: independent
// recursions the processor overlaps, bounded by the register file), Set/Get (lanes to and from
// doubles), Add, Sub, Mul, Neg, Load8<magnitude> and Load1<magnitude> (int16 samples of the lanes
// as vectors, lane j of vector k = sample k of lane j), and Store (a chunk), Store4 and Store1,
// rounding to int16 as the single-channel path does, and RoundToDouble (the same rounding, back
// to doubles).
//
// Per lane the arithmetic is exactly that of RunFirstOrder and of RunStage's single section in
// filter_bank.cpp: same chunks, same blocks of four, same operand order.

constexpr size_t kLaneChunk = 256;  // as RunFirstOrder's chunk: the blocks of four must line up

// Rounding to int16 as filter_bank.cpp's ToInt16: clamp, add +/-0.5 by the sign, truncate.
inline int16_t RoundOne(double y) {
  __m128d v = _mm_set_sd(y);
  v = _mm_min_sd(_mm_set_sd(32767.0), _mm_max_sd(_mm_set_sd(-32768.0), v));
  v = _mm_add_sd(v, _mm_or_pd(_mm_set_sd(0.5), _mm_and_pd(v, _mm_set_sd(-0.0))));
  return static_cast<int16_t>(_mm_cvttsd_si32(v));
}

// Input of a lane: the sample, or its magnitude (INT16_MIN as INT16_MAX).
template <bool kMagnitude>
inline double In(int16_t x) {
  if constexpr (kMagnitude) return x == INT16_MIN ? double(INT16_MAX) : double(x < 0 ? -x : x);
  return double(x);
}
// The same for eight samples: max(x, -x) with the negation saturating.
inline __m128i Magnitude8(__m128i v) { return _mm_max_epi16(v, _mm_subs_epi16(_mm_setzero_si128(), v)); }

template <class I>
struct LaneVectors {
  static constexpr int kLanes = I::kLanes;
  // Field f of the kLanes lanes starting at l as one vector.
  template <class F>
  static typename I::D Field(const Lane* l, F f) {
    double v[kLanes];
    for (int j = 0; j < kLanes; ++j) v[j] = f(l[j]);
    return I::Set(v);
  }
};

// Samples [c0, c0 + len) of the lanes of one vector as doubles.
template <class I, bool kMagnitude>
void LoadChunk(const Lane* l, size_t c0, size_t len, typename I::D* x) {
  size_t k = 0;
  for (; k + 8 <= len; k += 8) I::template Load8<kMagnitude>(l, c0 + k, x + k);
  for (; k < len; ++k) x[k] = I::template Load1<kMagnitude>(l, c0 + k);
}

template <class I, int V, bool kMagnitude>
void SecondOrderLanes(const Lane* lanes, size_t n) {
  using D = typename I::D;
  constexpr int L = I::kLanes;
  using F = LaneVectors<I>;
  D b0[V], b1[V], b2[V], a1[V], a2[V], s1[V], s2[V];
  for (int v = 0; v < V; ++v) {
    const Lane* l = lanes + v * L;
    b0[v] = F::Field(l, [](const Lane& x) { return x.b0; });
    b1[v] = F::Field(l, [](const Lane& x) { return x.b1; });
    b2[v] = F::Field(l, [](const Lane& x) { return x.b2; });
    a1[v] = F::Field(l, [](const Lane& x) { return x.a1; });
    a2[v] = F::Field(l, [](const Lane& x) { return x.a2; });
    s1[v] = F::Field(l, [](const Lane& x) { return *x.s1; });
    s2[v] = F::Field(l, [](const Lane& x) { return *x.s2; });
  }
  D buf[V][kLaneChunk];
  for (size_t c0 = 0; c0 < n; c0 += kLaneChunk) {
    const size_t len = n - c0 < kLaneChunk ? n - c0 : kLaneChunk;
    for (int v = 0; v < V; ++v) LoadChunk<I, kMagnitude>(lanes + v * L, c0, len, buf[v]);
    for (size_t k = 0; k < len; ++k) {
      for (int v = 0; v < V; ++v) {
        const D x = buf[v][k];
        const D y = I::Add(I::Mul(b0[v], x), s1[v]);
        s1[v] = I::Add(I::Sub(I::Mul(b1[v], x), I::Mul(a1[v], y)), s2[v]);
        s2[v] = I::Sub(I::Mul(b2[v], x), I::Mul(a2[v], y));
        buf[v][k] = y;
      }
    }
    for (int v = 0; v < V; ++v) I::Store(buf[v], len, lanes + v * L, c0);
  }
  for (int v = 0; v < V; ++v) {
    double t1[L], t2[L];
    I::Get(s1[v], t1);
    I::Get(s2[v], t2);
    for (int j = 0; j < L; ++j) {
      *lanes[v * L + j].s1 = t1[j];
      *lanes[v * L + j].s2 = t2[j];
    }
  }
}

// First-order sections: c[k] = b0 x[k] + b1 x[k-1] straight from the int16 inputs, then the
// blocks of four, each block's outputs rounded and stored as they come (four samples per lane).
template <class I, int V, bool kMagnitude>
void FirstOrderLanes(const Lane* lanes, size_t n) {
  if (n == 0) return;
  using D = typename I::D;
  constexpr int L = I::kLanes;
  using F = LaneVectors<I>;
  D p1[V], p2[V], p3[V], p4[V], b0[V], b1[V], a1[V], y[V], xPrev[V], s1[V];
  for (int v = 0; v < V; ++v) {
    const Lane* l = lanes + v * L;
    a1[v] = F::Field(l, [](const Lane& x) { return x.a1; });
    p1[v] = I::Neg(a1[v]);
    p2[v] = I::Mul(p1[v], p1[v]);
    p3[v] = I::Mul(p2[v], p1[v]);
    p4[v] = I::Mul(p2[v], p2[v]);
    b0[v] = F::Field(l, [](const Lane& x) { return x.b0; });
    b1[v] = F::Field(l, [](const Lane& x) { return x.b1; });
    s1[v] = F::Field(l, [](const Lane& x) { return *x.s1; });
    y[v] = xPrev[v] = s1[v];  // both set before their first use
  }
  D c[V][kLaneChunk];
  for (size_t c0 = 0; c0 < n; c0 += kLaneChunk) {
    const size_t len = n - c0 < kLaneChunk ? n - c0 : kLaneChunk;
    const bool first = c0 == 0;
    for (int v = 0; v < V; ++v) {
      const Lane* l = lanes + v * L;
      D* cv = c[v];
      D prev = xPrev[v];  // the last input of the previous chunk
      size_t k = 0;
      for (; k + 8 <= len; k += 8) {
        D x[8];
        I::template Load8<kMagnitude>(l, c0 + k, x);
        for (int j = 0; j < 8; ++j) {
          cv[k + j] = I::Add(I::Mul(b0[v], x[j]), I::Mul(b1[v], prev));
          prev = x[j];
        }
      }
      for (; k < len; ++k) {
        const D x = I::template Load1<kMagnitude>(l, c0 + k);
        cv[k] = I::Add(I::Mul(b0[v], x), I::Mul(b1[v], prev));
        prev = x;
      }
      // The state folds into the first sample of the page.
      if (first) cv[0] = I::Add(I::Mul(b0[v], I::template Load1<kMagnitude>(l, 0)), s1[v]);
      xPrev[v] = prev;
    }
    size_t k = 0;
    if (first) {
      for (int v = 0; v < V; ++v) {
        y[v] = c[v][0];
        I::Store1(y[v], lanes + v * L, 0);
      }
      k = 1;
    }
    for (; k + 4 <= len; k += 4) {
      for (int v = 0; v < V; ++v) {
        const D* cv = c[v];
        const D ta = cv[k];
        const D tb = I::Add(cv[k + 1], I::Mul(p1[v], ta));
        const D tc = I::Add(cv[k + 2], I::Mul(p1[v], tb));
        const D td = I::Add(cv[k + 3], I::Mul(p1[v], tc));
        D o[4];
        o[0] = I::Add(ta, I::Mul(p1[v], y[v]));
        o[1] = I::Add(tb, I::Mul(p2[v], y[v]));
        o[2] = I::Add(tc, I::Mul(p3[v], y[v]));
        y[v] = o[3] = I::Add(td, I::Mul(p4[v], y[v]));
        I::Store4(o, lanes + v * L, c0 + k);
      }
    }
    for (; k < len; ++k)
      for (int v = 0; v < V; ++v) {
        y[v] = I::Add(c[v][k], I::Mul(p1[v], y[v]));
        I::Store1(y[v], lanes + v * L, c0 + k);
      }
  }
  for (int v = 0; v < V; ++v) {
    double t[L];
    I::Get(I::Sub(I::Mul(b1[v], xPrev[v]), I::Mul(a1[v], y[v])), t);
    for (int j = 0; j < L; ++j) {
      *lanes[v * L + j].s1 = t[j];
      *lanes[v * L + j].s2 = 0;
    }
  }
}

// Both band stages in one pass: per lane a first-order high-pass (hp) and then a second-order
// section (lp) on its output. Per chunk the high-pass runs as FirstOrderLanes runs it, its outputs
// rounded to int16 as its store rounds them but kept as doubles, and each goes straight into the
// second-order section as SecondOrderLanes runs it on a loaded sample; only the final output is
// stored. The high-pass lanes' out is not used.
template <class I, int V>
void BandLanes(const Lane* hp, const Lane* lp, size_t n) {
  if (n == 0) return;
  using D = typename I::D;
  constexpr int L = I::kLanes;
  using F = LaneVectors<I>;
  D p1[V], p2[V], p3[V], p4[V], b0[V], b1[V], a1[V], y[V], xPrev[V], s1[V];
  D qb0[V], qb1[V], qb2[V], qa1[V], qa2[V], q1[V], q2[V];
  for (int v = 0; v < V; ++v) {
    const Lane* l = hp + v * L;
    a1[v] = F::Field(l, [](const Lane& x) { return x.a1; });
    p1[v] = I::Neg(a1[v]);
    p2[v] = I::Mul(p1[v], p1[v]);
    p3[v] = I::Mul(p2[v], p1[v]);
    p4[v] = I::Mul(p2[v], p2[v]);
    b0[v] = F::Field(l, [](const Lane& x) { return x.b0; });
    b1[v] = F::Field(l, [](const Lane& x) { return x.b1; });
    s1[v] = F::Field(l, [](const Lane& x) { return *x.s1; });
    y[v] = xPrev[v] = s1[v];  // both set before their first use
    const Lane* m = lp + v * L;
    qb0[v] = F::Field(m, [](const Lane& x) { return x.b0; });
    qb1[v] = F::Field(m, [](const Lane& x) { return x.b1; });
    qb2[v] = F::Field(m, [](const Lane& x) { return x.b2; });
    qa1[v] = F::Field(m, [](const Lane& x) { return x.a1; });
    qa2[v] = F::Field(m, [](const Lane& x) { return x.a2; });
    q1[v] = F::Field(m, [](const Lane& x) { return *x.s1; });
    q2[v] = F::Field(m, [](const Lane& x) { return *x.s2; });
  }
  D c[V][kLaneChunk];
  for (size_t c0 = 0; c0 < n; c0 += kLaneChunk) {
    const size_t len = n - c0 < kLaneChunk ? n - c0 : kLaneChunk;
    const bool first = c0 == 0;
    for (int v = 0; v < V; ++v) {
      const Lane* l = hp + v * L;
      D* cv = c[v];
      D prev = xPrev[v];
      size_t k = 0;
      for (; k + 8 <= len; k += 8) {
        D x[8];
        I::template Load8<false>(l, c0 + k, x);
        for (int j = 0; j < 8; ++j) {
          cv[k + j] = I::Add(I::Mul(b0[v], x[j]), I::Mul(b1[v], prev));
          prev = x[j];
        }
      }
      for (; k < len; ++k) {
        const D x = I::template Load1<false>(l, c0 + k);
        cv[k] = I::Add(I::Mul(b0[v], x), I::Mul(b1[v], prev));
        prev = x;
      }
      if (first) cv[0] = I::Add(I::Mul(b0[v], I::template Load1<false>(l, 0)), s1[v]);
      xPrev[v] = prev;
    }
    // The second-order section on the rounded high-pass output x of vector v.
    auto second = [&](int v, D x) {
      const D o = I::Add(I::Mul(qb0[v], x), q1[v]);
      q1[v] = I::Add(I::Sub(I::Mul(qb1[v], x), I::Mul(qa1[v], o)), q2[v]);
      q2[v] = I::Sub(I::Mul(qb2[v], x), I::Mul(qa2[v], o));
      return o;
    };
    // The high-pass recursion and the second-order section block by block, so that the processor
    // overlaps the two chains; the buffer takes the final outputs.
    size_t k = 0;
    if (first) {
      for (int v = 0; v < V; ++v) {
        y[v] = c[v][0];
        c[v][0] = second(v, I::RoundToDouble(y[v]));
      }
      k = 1;
    }
    for (; k + 4 <= len; k += 4) {
      for (int v = 0; v < V; ++v) {
        D* cv = c[v];
        const D ta = cv[k];
        const D tb = I::Add(cv[k + 1], I::Mul(p1[v], ta));
        const D tc = I::Add(cv[k + 2], I::Mul(p1[v], tb));
        const D td = I::Add(cv[k + 3], I::Mul(p1[v], tc));
        const D ha = I::RoundToDouble(I::Add(ta, I::Mul(p1[v], y[v])));
        const D hb = I::RoundToDouble(I::Add(tb, I::Mul(p2[v], y[v])));
        const D hc = I::RoundToDouble(I::Add(tc, I::Mul(p3[v], y[v])));
        y[v] = I::Add(td, I::Mul(p4[v], y[v]));
        const D hd = I::RoundToDouble(y[v]);
        cv[k] = second(v, ha);
        cv[k + 1] = second(v, hb);
        cv[k + 2] = second(v, hc);
        cv[k + 3] = second(v, hd);
      }
    }
    for (; k < len; ++k)
      for (int v = 0; v < V; ++v) {
        y[v] = I::Add(c[v][k], I::Mul(p1[v], y[v]));
        c[v][k] = second(v, I::RoundToDouble(y[v]));
      }
    for (int v = 0; v < V; ++v) I::Store(c[v], len, lp + v * L, c0);
  }
  for (int v = 0; v < V; ++v) {
    double t[L], u[L], w[L];
    I::Get(I::Sub(I::Mul(b1[v], xPrev[v]), I::Mul(a1[v], y[v])), t);
    I::Get(q1[v], u);
    I::Get(q2[v], w);
    for (int j = 0; j < L; ++j) {
      *hp[v * L + j].s1 = t[j];
      *hp[v * L + j].s2 = 0;
      *lp[v * L + j].s1 = u[j];
      *lp[v * L + j].s2 = w[j];
    }
  }
}

// count lanes of both band stages in passes of up to I::kMaxVectors vectors.
template <class I>
void RunBandLanes(const Lane* hp, const Lane* lp, size_t count, size_t n) {
  size_t vectors = count / I::kLanes;
  while (vectors > 0) {
    const int v = vectors < size_t(I::kMaxVectors) ? int(vectors) : I::kMaxVectors;
    switch (v) {
#define VEXA_LANES_CASE(N)                                                       \
  case N:                                                                        \
    if constexpr (N <= I::kMaxVectors) BandLanes<I, N>(hp, lp, n);              \
    break;
      VEXA_LANES_CASE(1)
      VEXA_LANES_CASE(2)
      VEXA_LANES_CASE(3)
      VEXA_LANES_CASE(4)
#undef VEXA_LANES_CASE
    }
    hp += size_t(v) * I::kLanes;
    lp += size_t(v) * I::kLanes;
    vectors -= size_t(v);
  }
}

// count lanes (a multiple of I::kLanes) in passes of up to I::kMaxVectors vectors.
template <class I, bool kFirstOrder, bool kMagnitude>
void RunLanes(const Lane* lanes, size_t count, size_t n) {
  size_t vectors = count / I::kLanes;
  while (vectors > 0) {
    const int v = vectors < size_t(I::kMaxVectors) ? int(vectors) : I::kMaxVectors;
    switch (v) {
#define VEXA_LANES_CASE(N)                                                       \
  case N:                                                                        \
    if constexpr (N <= I::kMaxVectors) {                                         \
      if constexpr (kFirstOrder) FirstOrderLanes<I, N, kMagnitude>(lanes, n);    \
      else SecondOrderLanes<I, N, kMagnitude>(lanes, n);                         \
    }                                                                            \
    break;
      VEXA_LANES_CASE(1)
      VEXA_LANES_CASE(2)
      VEXA_LANES_CASE(3)
      VEXA_LANES_CASE(4)
#undef VEXA_LANES_CASE
    }
    lanes += size_t(v) * I::kLanes;
    vectors -= size_t(v);
  }
}

template <class I>
void RunAll(Form form, bool magnitude, const Lane* lanes, size_t count, size_t n) {
  if (form == Form::FirstOrder)
    magnitude ? RunLanes<I, true, true>(lanes, count, n) : RunLanes<I, true, false>(lanes, count, n);
  else
    magnitude ? RunLanes<I, false, true>(lanes, count, n) : RunLanes<I, false, false>(lanes, count, n);
}
