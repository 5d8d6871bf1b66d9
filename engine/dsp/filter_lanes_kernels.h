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

// Four int16 from the low or the high half of v, one store instruction each. A 64-bit integer
// store (_mm_storel_epi64) goes through two general registers in the 32-bit build.
inline void StoreLow4(int16_t* p, __m128i v) { _mm_storel_pi(reinterpret_cast<__m64*>(p), _mm_castsi128_ps(v)); }
inline void StoreHigh4(int16_t* p, __m128i v) { _mm_storeh_pi(reinterpret_cast<__m64*>(p), _mm_castsi128_ps(v)); }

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

// Ties between a section's coefficients that hold in every lane of a group, found by RunAll and
// RunBandLanes. A first-order section with b1 == b0 (tie +1) or b1 == -b0 (tie -1) takes b1 x[k-1]
// as the product b0 x[k-1] of the sample before (negated for -1); a second-order one with
// b2 == b0 and b1 == 2 b0 (tie +1) takes b2 x as the product b0 x and b1 x as its double. Negation
// and doubling are exact, so the values have the same bits as the products they replace.
inline int FirstOrderTie(const Lane* l, size_t count) {
  bool same = true, opposite = true;
  for (size_t j = 0; j < count; ++j) {
    same = same && l[j].b1 == l[j].b0;
    opposite = opposite && l[j].b1 == -l[j].b0;
  }
  return same ? 1 : opposite ? -1 : 0;
}
inline int SecondOrderTie(const Lane* l, size_t count) {
  bool tie = true;
  for (size_t j = 0; j < count; ++j) tie = tie && l[j].b2 == l[j].b0 && l[j].b1 == 2 * l[j].b0;
  return tie ? 1 : 0;
}

// b0 x[k] + b1 x[k-1] of a first-order section; m holds b0 x[k-1] on entry and b0 x[k] on return
// (used with a tie only).
template <class I, int kTie>
inline typename I::D FirstOrderInput(typename I::D b0, typename I::D b1, typename I::D x, typename I::D prev,
                                     typename I::D& m) {
  if constexpr (kTie == 0) {
    return I::Add(I::Mul(b0, x), I::Mul(b1, prev));
  } else {
    const typename I::D mx = I::Mul(b0, x);
    const typename I::D c = kTie > 0 ? I::Add(mx, m) : I::Sub(mx, m);
    m = mx;
    return c;
  }
}

// The first-order inputs b0 x[k] + b1 x[k-1] of one chunk of a vector of lanes, into cv; xPrev
// holds the last input of the previous chunk on entry and this chunk's on return. The state s1
// folds into the first sample of the page.
template <class I, bool kMagnitude, int kTie>
inline void FirstOrderChunk(const Lane* l, size_t c0, size_t len, bool first, typename I::D b0, typename I::D b1,
                            typename I::D s1, typename I::D& xPrev, typename I::D* cv) {
  using D = typename I::D;
  D prev = xPrev;
  D m = kTie != 0 ? I::Mul(b0, prev) : prev;
  size_t k = 0;
  for (; k + 8 <= len; k += 8) {
    D x[8];
    I::template Load8<kMagnitude>(l, c0 + k, x);
    for (int j = 0; j < 8; ++j) {
      cv[k + j] = FirstOrderInput<I, kTie>(b0, b1, x[j], prev, m);
      prev = x[j];
    }
  }
  for (; k < len; ++k) {
    const D x = I::template Load1<kMagnitude>(l, c0 + k);
    cv[k] = FirstOrderInput<I, kTie>(b0, b1, x, prev, m);
    prev = x;
  }
  if (first) cv[0] = I::Add(I::Mul(b0, I::template Load1<kMagnitude>(l, 0)), s1);
  xPrev = prev;
}

// One sample of a second-order section (transposed direct form II): returns y, updates s1, s2.
template <class I, int kTie>
inline typename I::D SecondOrderStep(typename I::D x, typename I::D b0, typename I::D b1, typename I::D b2,
                                     typename I::D a1, typename I::D a2, typename I::D& s1, typename I::D& s2) {
  using D = typename I::D;
  if constexpr (kTie > 0) {
    const D p = I::Mul(b0, x);
    const D y = I::Add(p, s1);
    s1 = I::Add(I::Sub(I::Twice(p), I::Mul(a1, y)), s2);
    s2 = I::Sub(p, I::Mul(a2, y));
    return y;
  } else {
    const D y = I::Add(I::Mul(b0, x), s1);
    s1 = I::Add(I::Sub(I::Mul(b1, x), I::Mul(a1, y)), s2);
    s2 = I::Sub(I::Mul(b2, x), I::Mul(a2, y));
    return y;
  }
}

template <class I, int V, bool kMagnitude, int kTie>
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
        buf[v][k] = SecondOrderStep<I, kTie>(buf[v][k], b0[v], b1[v], b2[v], a1[v], a2[v], s1[v], s2[v]);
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
template <class I, int V, bool kMagnitude, int kTie>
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
      FirstOrderChunk<I, kMagnitude, kTie>(lanes + v * L, c0, len, first, b0[v], b1[v], s1[v], xPrev[v], c[v]);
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
template <class I, int V, int kHpTie, int kLpTie>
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
      FirstOrderChunk<I, false, kHpTie>(hp + v * L, c0, len, first, b0[v], b1[v], s1[v], xPrev[v], c[v]);
    }
    // The second-order section on the rounded high-pass output x of vector v.
    auto second = [&](int v, D x) {
      return SecondOrderStep<I, kLpTie>(x, qb0[v], qb1[v], qb2[v], qa1[v], qa2[v], q1[v], q2[v]);
    };
    // The high-pass recursion of a block of four, its rounded outputs in place of its inputs.
    auto highPass = [&](size_t k) {
      for (int v = 0; v < V; ++v) {
        D* cv = c[v];
        const D ta = cv[k];
        const D tb = I::Add(cv[k + 1], I::Mul(p1[v], ta));
        const D tc = I::Add(cv[k + 2], I::Mul(p1[v], tb));
        const D td = I::Add(cv[k + 3], I::Mul(p1[v], tc));
        cv[k] = I::RoundToDouble(I::Add(ta, I::Mul(p1[v], y[v])));
        cv[k + 1] = I::RoundToDouble(I::Add(tb, I::Mul(p2[v], y[v])));
        cv[k + 2] = I::RoundToDouble(I::Add(tc, I::Mul(p3[v], y[v])));
        y[v] = I::Add(td, I::Mul(p4[v], y[v]));
        cv[k + 3] = I::RoundToDouble(y[v]);
      }
    };
    // The second-order section over a block of rounded high-pass outputs, in place.
    auto lowPass = [&](size_t k) {
      for (int v = 0; v < V; ++v) {
        D* cv = c[v];
        for (int j = 0; j < 4; ++j) cv[k + j] = second(v, cv[k + j]);
      }
    };
    size_t k = 0;
    if (first) {
      for (int v = 0; v < V; ++v) {
        y[v] = c[v][0];
        c[v][0] = second(v, I::RoundToDouble(y[v]));
      }
      k = 1;
    }
    // The high-pass runs one block ahead of the second-order section, whose recursion is the
    // longest chain of dependent operations: its inputs are ready when it needs them, and the
    // processor overlaps the next block's high-pass with it. Per lane the operations and their
    // order are those of running block by block.
    if (k + 4 <= len) {
      highPass(k);
      for (; k + 8 <= len; k += 4) {
        highPass(k + 4);
        lowPass(k);
      }
      lowPass(k);
      k += 4;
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
template <class I, int kHpTie, int kLpTie>
void RunBandTied(const Lane* hp, const Lane* lp, size_t count, size_t n) {
  size_t vectors = count / I::kLanes;
  while (vectors > 0) {
    const int v = vectors < size_t(I::kMaxVectors) ? int(vectors) : I::kMaxVectors;
    switch (v) {
#define VEXA_LANES_CASE(N)                                                       \
  case N:                                                                        \
    if constexpr (N <= I::kMaxVectors) BandLanes<I, N, kHpTie, kLpTie>(hp, lp, n); \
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

template <class I>
void RunBandLanes(const Lane* hp, const Lane* lp, size_t count, size_t n) {
  const int hpTie = FirstOrderTie(hp, count), lpTie = SecondOrderTie(lp, count);
  if (lpTie) {
    if (hpTie < 0) return RunBandTied<I, -1, 1>(hp, lp, count, n);
    if (hpTie > 0) return RunBandTied<I, 1, 1>(hp, lp, count, n);
    return RunBandTied<I, 0, 1>(hp, lp, count, n);
  }
  if (hpTie < 0) return RunBandTied<I, -1, 0>(hp, lp, count, n);
  if (hpTie > 0) return RunBandTied<I, 1, 0>(hp, lp, count, n);
  RunBandTied<I, 0, 0>(hp, lp, count, n);
}

// count lanes (a multiple of I::kLanes) in passes of up to I::kMaxVectors vectors.
template <class I, bool kFirstOrder, bool kMagnitude, int kTie>
void RunLanes(const Lane* lanes, size_t count, size_t n) {
  size_t vectors = count / I::kLanes;
  while (vectors > 0) {
    const int v = vectors < size_t(I::kMaxVectors) ? int(vectors) : I::kMaxVectors;
    switch (v) {
#define VEXA_LANES_CASE(N)                                                          \
  case N:                                                                           \
    if constexpr (N <= I::kMaxVectors) {                                            \
      if constexpr (kFirstOrder) FirstOrderLanes<I, N, kMagnitude, kTie>(lanes, n); \
      else SecondOrderLanes<I, N, kMagnitude, kTie>(lanes, n);                      \
    }                                                                               \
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

template <class I, bool kMagnitude>
void RunForm(Form form, const Lane* lanes, size_t count, size_t n) {
  if (form == Form::FirstOrder) {
    const int tie = FirstOrderTie(lanes, count);
    if (tie > 0) return RunLanes<I, true, kMagnitude, 1>(lanes, count, n);
    if (tie < 0) return RunLanes<I, true, kMagnitude, -1>(lanes, count, n);
    return RunLanes<I, true, kMagnitude, 0>(lanes, count, n);
  }
  if (SecondOrderTie(lanes, count)) return RunLanes<I, false, kMagnitude, 1>(lanes, count, n);
  RunLanes<I, false, kMagnitude, 0>(lanes, count, n);
}

template <class I>
void RunAll(Form form, bool magnitude, const Lane* lanes, size_t count, size_t n) {
  magnitude ? RunForm<I, true>(form, lanes, count, n) : RunForm<I, false>(form, lanes, count, n);
}
