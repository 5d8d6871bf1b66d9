/*
 * Keeps a working copy of one trace's breaths, applies edits to it and builds the waveform and
 * breath lines of one view. BindBreaths comes first; the edits then change the copy alone and set
 * modified until CommitBreaths replaces the trace's table. Sample values are not copied but read
 * from the trace at each edit, so the calls need the trace the copy was bound to. A breath starts
 * with its top and turns valid once AddBreathOnset finds a sample for its onset.
 */
#include "engine/view/resp_edit.h"

#include <algorithm>
#include <cmath>

namespace vexa {

namespace {

constexpr int32_t kMinWorkCapacity = 1200;
constexpr int32_t kWorkRoom = 16;
constexpr int32_t kCommitExtra = 100;
constexpr int32_t kTableRoom = 32;

bool HasSample(const RespExData& rx, int32_t n) { return n >= 0 && size_t(n) < rx.samples.size(); }
bool InTable(const BreathWorkCopy& w, int32_t r) { return r >= 0 && r < w.count && size_t(r) < w.table.size(); }

}  // namespace

void BindBreaths(BreathWorkCopy& w, const RespExData& rx) {
  w = BreathWorkCopy{};
  const int32_t n = std::clamp<int32_t>(rx.breathCount, 0, int32_t(rx.breaths.size()));
  w.count = n;
  w.capacity = std::max(n, kMinWorkCapacity);
  // The spare records give AddBreathTop room to shift the tail even at the last free place:
  // capacity 1200 allocates 1216.
  w.table.assign(size_t(w.capacity) + kWorkRoom, BreathRecord{});
  std::copy(rx.breaths.begin(), rx.breaths.begin() + n, w.table.begin());
}

bool AddBreathTop(BreathWorkCopy& w, const RespExData& rx, int32_t n) {
  if (w.count >= w.capacity || n < 0) return false;
  // A trace without samples accepts a top at any index from 0 up and stores the value 0; otherwise
  // the index must have a sample.
  if (!rx.samples.empty() && !HasSample(rx, n)) return false;
  int32_t at = 0;
  while (at < w.count && w.table[size_t(at)].topIndex <= n) ++at;
  std::copy_backward(w.table.begin() + at, w.table.begin() + w.count, w.table.begin() + w.count + 1);
  BreathRecord b;
  b.topIndex = n;
  b.topValue = rx.samples.empty() ? 0 : rx.samples[size_t(n)];
  w.table[size_t(at)] = b;
  ++w.count;
  w.modified = true;
  return true;
}

bool AddBreathOnset(BreathWorkCopy& w, const RespExData& rx, int32_t r, int32_t n) {
  if (!InTable(w, r) || n < 0) return false;
  BreathRecord& b = w.table[size_t(r)];
  if (n >= b.topIndex) return false;
  b.onsetIndex = n;
  w.modified = true;
  // Without samples there is no onset value: the index is kept, the breath stays invalid.
  if (!HasSample(rx, n)) return false;
  b.onsetValue = rx.samples[size_t(n)];
  b.valid = 1;
  return true;
}

bool DeleteBreath(BreathWorkCopy& w, int32_t r) {
  if (!InTable(w, r)) return false;
  // Copying forward is right for this overlap because the records move down. Deleting index 1 of 3
  // moves record 2 into slot 1 and blanks slot 2.
  std::copy(w.table.begin() + r + 1, w.table.begin() + w.count, w.table.begin() + r);
  w.table[size_t(--w.count)] = BreathRecord{};
  w.modified = true;
  return true;
}

bool SetBreathKind(BreathWorkCopy& w, int32_t r, uint16_t kind) {
  if (!InTable(w, r)) return false;
  w.table[size_t(r)].kind = kind;
  w.modified = true;
  return true;
}

bool MoveBreathTop(BreathWorkCopy& w, const RespExData& rx, int32_t r, int32_t n) {
  if (!InTable(w, r)) return false;
  const int64_t lo = r > 0 ? w.table[size_t(r - 1)].topIndex : 0;
  const int64_t hi = r + 1 < w.count ? w.table[size_t(r + 1)].topIndex : int64_t(rx.samples.size());
  // A top stays strictly between its neighbours' tops, so a move cannot change the table order.
  if (!(lo < n && n < hi)) return false;
  BreathRecord& b = w.table[size_t(r)];
  b.topIndex = n;
  if (b.valid && HasSample(rx, n)) b.topValue = rx.samples[size_t(n)];
  w.modified = true;
  return true;
}

bool MoveBreathOnset(BreathWorkCopy& w, const RespExData& rx, int32_t r, int32_t n) {
  if (!InTable(w, r)) return false;
  BreathRecord& b = w.table[size_t(r)];
  // The previous breath's onset, not its top, is the lower limit; the breath's own top is the
  // upper one.
  const int32_t lo = r > 0 ? w.table[size_t(r - 1)].onsetIndex : 0;
  if (!(lo < n && n < b.topIndex)) return false;
  b.onsetIndex = n;
  if (b.valid && HasSample(rx, n)) b.onsetValue = rx.samples[size_t(n)];
  w.modified = true;
  return true;
}

bool CommitBreaths(BreathWorkCopy& w, RespExData& rx) {
  // Without edits the trace keeps its table and its unsaved flag as they are.
  if (!w.modified) return false;
  rx.breathCapacity = w.capacity + kCommitExtra;
  rx.breathCount = w.count;
  rx.breaths.assign(size_t(rx.breathCapacity) + kTableRoom, BreathRecord{});
  std::copy(w.table.begin(), w.table.begin() + w.count, rx.breaths.begin());
  rx.unsaved = true;
  w.modified = false;
  return true;
}

EditScale RespViewScale(const RespViewInput& in) {
  EditScale sc;
  sc.inner = in.inner;
  sc.start = in.viewStartSample;
  // A span of at least 1 keeps the scale usable when the view length or the rate is 0.
  sc.span = std::max<int64_t>(1, int64_t(in.viewSeconds) * in.rate);
  return sc;
}

RespPicture BuildRespPicture(const RespViewInput& in, const RespExData& rx, const BreathWorkCopy& w) {
  RespPicture p;
  const EditScale sc = RespViewScale(in);
  const EditRect& a = in.inner;
  const int64_t s0 = in.viewStartSample;
  const int64_t s1 = std::min<int64_t>(s0 + sc.span, int64_t(rx.samples.size()));

  // Waveform: two thirds of the height hold the visible peak-to-peak at 1/1.
  if (s0 >= 0 && s1 > s0) {
    int32_t mn = rx.samples[size_t(s0)], mx = mn;
    int64_t sum = 0;
    for (int64_t i = s0; i < s1; ++i) {
      const int32_t v = rx.samples[size_t(i)];
      mn = std::min(mn, v), mx = std::max(mx, v), sum += v;
    }
    const int32_t mean = int32_t(sum / (s1 - s0));
    p.shownMean = mean;
    p.shownRange = mx - mn;
    // A flat stretch has nothing to scale: it is drawn on the middle line.
    const int32_t denom = std::max(1, (mx - mn) * 3 / 2);
    const double mag = double(in.magNum ? in.magNum : 1) / double(in.magDen ? in.magDen : 1);
    const int32_t mid = (a.top + a.bottom) / 2;
    p.curve.reserve(size_t(s1 - s0));
    for (int64_t i = s0; i < s1; ++i) {
      const int32_t x = sc.XOf(i);
      if (x < a.left || x >= a.right) continue;
      const double dy = std::trunc(double(rx.samples[size_t(i)] - mean) * mag * a.Height() / denom);
      // Strong magnification flattens peaks one pixel inside the top and bottom edges instead of
      // drawing beyond them.
      const int32_t y = int32_t(std::clamp<double>(mid - dy, a.top + 1, a.bottom - 1));
      p.curve.push_back({x, y});
    }
  }

  // Markers.
  for (int32_t k = 0; k < w.count && size_t(k) < w.table.size(); ++k) {
    if (int(p.markers.size()) >= kEditMaxMarkers) break;
    const BreathRecord& b = w.table[size_t(k)];
    const int32_t xt = sc.XOf(b.topIndex), xo = sc.XOf(b.onsetIndex);
    if (b.valid) {
      // A valid breath shows only when onset and top both lie in the view, whereas an incomplete
      // one below needs just one of them.
      if (!(s0 < b.onsetIndex && b.topIndex < s1)) continue;
      const EditPen pen = b.kind == 0 ? EditPen::Solid2 : EditPen::Dashed1;
      p.lines.push_back({xt, 0, pen});
      EditMarker m;
      m.x[0] = xt;
      // When both ends fall on the same column, the top line alone is drawn.
      if (xo < xt) {
        p.lines.push_back({xo, 1, pen});
        m.x[1] = xo;
      }
      m.record = k;
      p.markers.push_back(m);
    } else if ((s0 < b.topIndex && b.topIndex < s1) || (s0 < b.onsetIndex && b.onsetIndex < s1)) {
      if (sc.Inside(xt)) {
        p.lines.push_back({xt, 0, EditPen::Dotted1});
        EditMarker m;
        m.x[0] = xt;
        // The marker reports no onset column for an incomplete breath, even if its dotted onset
        // line is drawn below.
        m.x[1] = -1;
        m.record = k;
        p.markers.push_back(m);
      }
      // An onset visible without its top gets a line but no marker, so that breath cannot be found
      // through the markers.
      if (sc.Inside(xo) && xo < xt) p.lines.push_back({xo, 1, EditPen::Dotted1});
    }
  }
  return p;
}

}  // namespace vexa
