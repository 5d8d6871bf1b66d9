/*
 * Edits a working copy of one trace's drop table and turns it into the curve, lines and markers of
 * one view. BindDrops has to run first: it sizes the working table and the backup and copies the
 * amplitudes that the edits and the picture read. The edits touch the working copy alone and set
 * modified, and CommitDrops writes it to the trace. TakeOverDrops pulls a new trace table into the
 * working copy and restores the trace from the backup. Markers from BuildPulsePicture carry table
 * indexes, so an insert or delete makes the earlier markers stale.
 */
#include "engine/view/pulse_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vexa {

namespace {

constexpr int32_t kMinWorkCapacity = 1200;
constexpr int32_t kAmplitudeRoom = 1000;
constexpr int32_t kCommitExtra = 100;
constexpr int32_t kTableRoom = 8;

// The live records end at count; the table itself is longer and holds blank records after them.
bool InTable(const DropWorkCopy& w, int32_t r) { return r >= 0 && r < w.count && size_t(r) < w.table.size(); }
bool InData(const DropWorkCopy& w, int32_t n) { return n >= 0 && n < w.epochEnd; }
// Reads 0 outside the array, so a caller can pass an epoch it has not checked.
float A(const DropWorkCopy& w, int32_t n) {
  return (n >= 0 && size_t(n) < w.amplitudes.size()) ? w.amplitudes[size_t(n)] : 0.0f;
}

// A drop as the detector starts one: no stage, no associated events.
PulseDropEvent ClearedDrop() {
  PulseDropEvent e;
  e.respIndex = e.respStart = e.arousalIndex = e.arousalStart = -1;
  return e;
}

}  // namespace

void BindDrops(DropWorkCopy& w, const PulseExData& px, const TraceEpochs& ep, int32_t epochEnd,
               int32_t analysisUnitMs) {
  w = DropWorkCopy{};
  // The stored count may exceed the records present: a count of 50 over 40 records binds 40.
  const int32_t n = std::clamp<int32_t>(px.dropCount, 0, int32_t(px.drops.size()));
  w.capacity = std::max(px.dropCapacity, kMinWorkCapacity);
  w.count = w.backupCount = n;
  w.backupUnsaved = px.unsaved;
  // The spare records let AddDropBottom shift the tail up one slot without resizing. The minimum
  // capacity of 1200 gives 2408 working and 4808 backup records.
  w.table.assign(2 * (size_t(w.capacity) + 4), PulseDropEvent{});
  w.backup.assign(4 * (size_t(w.capacity) + 2), PulseDropEvent{});
  std::copy(px.drops.begin(), px.drops.begin() + n, w.table.begin());
  std::copy(px.drops.begin(), px.drops.begin() + n, w.backup.begin());
  w.epochEnd = std::max(0, epochEnd);
  w.analysisUnitMs = analysisUnitMs;
  w.amplitudes.assign(size_t(w.epochEnd) + kAmplitudeRoom, 0.0f);
  for (int32_t e = 0; e < w.epochEnd; ++e) w.amplitudes[size_t(e)] = ep.Get(e, 13);
}

// Whole epochs, rounded down: 1000 ms units give 1, 200 ms units give 7, and units above 1500 ms
// give 0.
int32_t DropSearchHalfWindow(int32_t analysisUnitMs) { return analysisUnitMs > 0 ? 1500 / analysisUnitMs : 0; }

bool AddDropBottom(DropWorkCopy& w, int32_t n) {
  if (w.count >= w.capacity || !InData(w, n)) return false;
  // The new drop goes behind those with an equal or smaller minimum, which keeps the table in
  // order of minEpoch. With minima 10, 20 and 20, a drop at 20 lands at index 3.
  int32_t at = 0;
  while (at < w.count && w.table[size_t(at)].minEpoch <= n) ++at;
  // Source and target overlap, so the tail is copied from its end; a forward copy would overwrite
  // records before they moved.
  std::copy_backward(w.table.begin() + at, w.table.begin() + w.count, w.table.begin() + w.count + 1);
  PulseDropEvent e = ClearedDrop();
  e.status = 1;
  e.minEpoch = n;
  e.minValue = A(w, n);
  w.table[size_t(at)] = e;
  ++w.count;
  w.modified = true;
  return true;
}

bool AddDropStart(DropWorkCopy& w, int32_t target, int32_t n) {
  if (!InTable(w, target) || !InData(w, n)) return false;
  PulseDropEvent& e = w.table[size_t(target)];
  if (!(n < e.minEpoch)) return false;
  e.startEpoch = n;
  e.startValue = A(w, n);
  // Status 2 needs both edges above epoch 0, because 0 stands for an edge that is not set. With an
  // end at 40, a start at 5 gives status 2, while a start at 0 is stored but gives 1.
  e.status = (n >= 1 && e.endEpoch > 0) ? 2 : 1;
  w.modified = true;
  return true;
}

bool AddDropEnd(DropWorkCopy& w, int32_t target, int32_t n) {
  if (!InTable(w, target) || !InData(w, n)) return false;
  PulseDropEvent& e = w.table[size_t(target)];
  // The end has to lie after the minimum, as AddDropStart needs the start before it; a drop's
  // edges can therefore be added in either order.
  if (!(e.minEpoch < n)) return false;
  e.endEpoch = n;
  e.endValue = A(w, n);
  e.status = (e.startEpoch > 0 && n >= 1) ? 2 : 1;
  w.modified = true;
  return true;
}

bool DeleteDrop(DropWorkCopy& w, int32_t r) {
  if (!InTable(w, r)) return false;
  std::copy(w.table.begin() + r + 1, w.table.begin() + w.count, w.table.begin() + r);
  // The last live slot is a leftover duplicate after the shift, or the deleted record itself, so
  // it is blanked as the count drops.
  w.table[size_t(--w.count)] = PulseDropEvent{};
  w.modified = true;
  return true;
}

bool SetDropExclusion(DropWorkCopy& w, int32_t r, uint16_t exclusion) {
  if (!InTable(w, r)) return false;
  w.table[size_t(r)].exclusion = exclusion;
  w.modified = true;
  return true;
}

bool MoveDropMinimum(DropWorkCopy& w, int32_t r, int32_t n) {
  if (!InTable(w, r)) return false;
  // The minimum stays strictly between its neighbours' minima, which preserves the table order:
  // with 10, 20 and 30, the middle one may move to 11 through 29. The first drop cannot reach
  // epoch 0.
  const int32_t lo = r > 0 ? w.table[size_t(r - 1)].minEpoch : 0;
  const int32_t hi = r + 1 < w.count ? w.table[size_t(r + 1)].minEpoch : w.epochEnd;
  if (!(lo < n && n < hi)) return false;
  PulseDropEvent& e = w.table[size_t(r)];
  e.minEpoch = n;
  // A record of status 0 moves without having its stored value refreshed.
  if (e.status != 0) e.minValue = A(w, n);
  w.modified = true;
  return true;
}

bool MoveDropStart(DropWorkCopy& w, int32_t r, int32_t n) {
  if (!InTable(w, r)) return false;
  PulseDropEvent& e = w.table[size_t(r)];
  const int32_t lo = r > 0 ? w.table[size_t(r - 1)].startEpoch : 0;
  if (!(lo < n && n < e.endEpoch)) return false;  // a drop without an end keeps its start
  e.startEpoch = n;
  if (e.status != 0) e.startValue = A(w, n);
  w.modified = true;
  return true;
}

bool MoveDropEnd(DropWorkCopy& w, int32_t r, int32_t n) {
  if (!InTable(w, r)) return false;
  PulseDropEvent& e = w.table[size_t(r)];
  int32_t hi = w.epochEnd;
  if (r + 1 < w.count) {
    // A next drop without a start bounds the end by its minimum instead.
    const PulseDropEvent& q = w.table[size_t(r + 1)];
    hi = q.startEpoch > 0 ? q.startEpoch : q.minEpoch;
  }
  // With a next drop that has no start and its minimum at 80, the end may move up to 79.
  if (!(e.startEpoch < n && n < hi)) return false;
  e.endEpoch = n;
  if (e.status != 0) e.endValue = A(w, n);
  w.modified = true;
  return true;
}

int32_t DropStartTarget(const std::vector<EditMarker>& markers, int32_t cursorX) {
  for (const EditMarker& m : markers)
    if (m.x[0] >= cursorX) return m.record;
  return -1;
}

int32_t DropEndTarget(const std::vector<EditMarker>& markers, int32_t cursorX) {
  // Finds the first start line at or right of the cursor and picks the record before it. With
  // starts at columns 100 and 200 for records 3 and 4, a cursor at 150 gives 3. Markers without a
  // start line are skipped, and a match on record 0 gives -1, which AddDropEnd refuses.
  for (const EditMarker& m : markers)
    if (m.x[1] > 0 && m.x[1] >= cursorX) return m.record - 1;
  return markers.empty() ? -1 : markers.back().record;
}

int32_t DropMenuRecord(const std::vector<EditMarker>& markers, int32_t x) { return DropStartTarget(markers, x); }

bool CommitDrops(DropWorkCopy& w, PulseExData& px) {
  if (!w.modified) return false;
  // A working capacity of 1200 leaves the trace with capacity 1300 and 1308 records allocated.
  px.dropCapacity = w.capacity + kCommitExtra;
  px.dropCount = w.count;
  px.drops.assign(size_t(px.dropCapacity) + kTableRoom, PulseDropEvent{});
  std::copy(w.table.begin(), w.table.begin() + w.count, px.drops.begin());
  px.tableExists = true;
  px.unsaved = true;
  w.modified = false;
  return true;
}

void TakeOverDrops(DropWorkCopy& w, PulseExData& px) {
  // The result has to be read before the trace's table is overwritten below. Limiting it to the
  // working capacity keeps count within what AddDropBottom expects.
  const int32_t n = std::clamp<int32_t>(px.dropCount, 0, std::min<int32_t>(int32_t(px.drops.size()), w.capacity));
  std::fill(w.table.begin(), w.table.end(), PulseDropEvent{});
  std::copy(px.drops.begin(), px.drops.begin() + n, w.table.begin());
  w.count = n;
  // Marks the detection result as a pending edit; otherwise CommitDrops would refuse it.
  w.modified = true;
  const size_t room = std::max(px.drops.size(), size_t(w.backupCount) + kTableRoom);
  px.drops.assign(room, PulseDropEvent{});
  std::copy(w.backup.begin(), w.backup.begin() + w.backupCount, px.drops.begin());
  px.dropCount = w.backupCount;
  px.unsaved = w.backupUnsaved;
}

namespace {

PulseSettingCombo Range(int id, int32_t PulseCondition::*field, int32_t from, int32_t to, int32_t step,
                        const char* format, double scale = 1.0) {
  PulseSettingCombo c;
  c.id = id;
  c.field = field;
  // Both ends are included and a negative step counts down. The step must not be 0, since v would
  // then never advance.
  for (int32_t v = from; step > 0 ? v <= to : v >= to; v += step) {
    char text[32];
    // The scaled branch passes a double and the other an integer, so the format must match: 2500
    // with scale 0.001 prints as 2.5 through a floating-point format.
    if (scale != 1.0) std::snprintf(text, sizeof text, format, v * scale);
    else std::snprintf(text, sizeof text, format, v);
    c.items.emplace_back(v, text);
  }
  return c;
}

}  // namespace

const std::vector<PulseSettingCombo>& PulseSettingCombos(int dialog) {
  // The lists are built on the first call and live until the program ends, so the returned
  // reference stays valid. Control ids repeat between dialogs, so an id identifies a combo only
  // together with its dialog.
  static const std::vector<PulseSettingCombo> detect = {
      Range(264, &PulseCondition::mAvgTime, 2500, 10000, 500, " %2.1f", 0.001),
      Range(265, &PulseCondition::baseTime, 10, 120, 5, " %3i"),
      Range(266, &PulseCondition::minDur, 5, 50, 1, " %3i"),
      Range(267, &PulseCondition::maxDur, 30, 600, 10, " %3i"),
      Range(268, &PulseCondition::setupDetectDiv, 2, 20, 1, " 1/%i"),
  };
  static const std::vector<PulseSettingCombo> resp = {
      Range(266, &PulseCondition::respRelTime1, 0, -300, -5, " %3i"),
      Range(267, &PulseCondition::respRelTime2, 60, -120, -5, " %3i"),
  };
  static const std::vector<PulseSettingCombo> arousal = {
      Range(268, &PulseCondition::arousalRelTime1, 20, -30, -1, " %3i"),
      Range(269, &PulseCondition::arousalRelTime2, 60, -30, -1, " %3i"),
  };
  return dialog == 0 ? detect : dialog == 1 ? resp : arousal;
}

int64_t EpochAtSecond(int64_t seconds, int32_t analysisUnitMs) {
  // Multiplying before dividing keeps units longer than a second exact: 30 seconds at 2000 ms are
  // 15 epochs.
  return analysisUnitMs > 0 ? seconds * 1000 / analysisUnitMs : 0;
}

EditScale PulseViewScale(const PulseViewInput& in) {
  EditScale sc;
  sc.inner = in.inner;
  sc.start = in.viewStartEpoch;
  sc.span = std::max<int64_t>(1, EpochAtSecond(in.viewSeconds, in.analysisUnitMs));
  return sc;
}

PulsePicture BuildPulsePicture(const PulseViewInput& in, const DropWorkCopy& w) {
  PulsePicture p;
  const EditScale sc = PulseViewScale(in);
  const EditRect& a = in.inner;
  const int64_t e0 = in.viewStartEpoch;
  const int64_t e1 = std::min<int64_t>(e0 + sc.span, w.epochEnd);

  // A negative start or a view past the data leaves the curve empty, but the drops below are still
  // tested.
  if (e0 >= 0 && e1 > e0) {
    double mn = w.amplitudes[size_t(e0)], mx = mn, sum = 0;
    for (int64_t j = e0; j < e1; ++j) {
      const double v = w.amplitudes[size_t(j)];
      mn = std::min(mn, v), mx = std::max(mx, v), sum += v;
    }
    const double mean = sum / double(e1 - e0);
    // Equal amplitudes all lie on the middle line.
    const double denom = mx > mn ? (mx - mn) * 1.5 : 1.0;
    const double mag = double(in.magNum ? in.magNum : 1) / double(in.magDen ? in.magDen : 1);
    const int32_t mid = (a.top + a.bottom) / 2;
    for (int64_t j = e0; j < e1; ++j) {
      const double dy = std::trunc((w.amplitudes[size_t(j)] - mean) * mag * a.Height() / denom);
      const int32_t y = int32_t(std::clamp<double>(mid - dy, a.top + 1, a.bottom - 1));
      p.curve.push_back({sc.XOf(j), y});
    }
  }

  for (int32_t k = 0; k < w.count && size_t(k) < w.table.size(); ++k) {
    if (int(p.markers.size()) >= kEditMaxMarkers) break;
    const PulseDropEvent& e = w.table[size_t(k)];
    // The minimum alone decides whether a drop shows, and one exactly on the first epoch of the
    // view is left out.
    if (!(e0 < e.minEpoch && e.minEpoch < e1)) continue;
    const bool grey = e.exclusion != 0 || e.stage == 0 || e.stage == 1 || e.stage == 7;
    const EditPen minPen = grey ? EditPen::Grey2 : (e.status >= 2 ? EditPen::Solid2 : EditPen::Dotted1);
    const EditPen edgePen = grey ? EditPen::Grey1 : minPen;
    EditMarker m;
    m.record = k;
    m.x[0] = sc.XOf(e.minEpoch);
    p.lines.push_back({m.x[0], 0, minPen});
    // An edge outside the view keeps column 0 in the marker, and DropEndTarget skips such a start.
    if (e.startEpoch > 0 && e.startEpoch > e0) {
      m.x[1] = sc.XOf(e.startEpoch);
      p.lines.push_back({m.x[1], 1, edgePen});
    }
    if (e.endEpoch > 0 && e.endEpoch < e1) {
      m.x[2] = sc.XOf(e.endEpoch);
      p.lines.push_back({m.x[2], 2, edgePen});
    }
    p.markers.push_back(m);
  }
  return p;
}

}  // namespace vexa
