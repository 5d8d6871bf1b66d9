#pragma once
// What the three review-editor views (respiration waveform, pulse amplitude, score strip) share:
// the inner plot area, the mapping between pixel columns and sample or epoch positions, the hit
// test of the cursor and marker lines, the time labels of the grid and the context-menu tables.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace vexa {

// Pixels on each side of a line that still grab it.
constexpr int kEditHitTolerance = 3;
// A press shorter than this leaves the cursor where it was.
constexpr uint32_t kEditClickMs = 180;
// Most marker entries one paint records.
constexpr int kEditMaxMarkers = 400;

struct EditRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool operator==(const EditRect&) const = default;
};

// The plot rectangle less the four margins.
EditRect EditInnerArea(const EditRect& plot, int32_t left, int32_t right, int32_t top, int32_t bottom);

// Positions (samples or epochs) across the inner area: `start` at the left edge, `span` positions
// across its width.
struct EditScale {
  EditRect inner;
  int64_t start = 0;
  int64_t span = 1;
  // Pixel column of position p.
  int32_t XOf(int64_t p) const;
  // Position under pixel column x counted from `start`: trunc(span * (x - left) / (right - left + 1)),
  // -1 left or right of the inner area.
  int32_t OffsetAt(int32_t x) const;
  bool Inside(int32_t x) const { return x > inner.left && x < inner.right; }
};

// One drawn record: up to three line columns (0 = that line was not drawn) and its table index.
struct EditMarker {
  int32_t x[3] = {};
  int32_t record = -1;
};

struct EditHit {
  int mode = 0;     // 0 nothing, 1 cursor line, 2 + k line k of a marker
  int record = -1;  // table index of the marker hit
  bool operator==(const EditHit&) const = default;
};

// Hit test of column x against the cursor at cursorX (< 0: none) and the markers' `lines` line
// columns. Line-major order tests line 0 of every marker before line 1 (the respiration view);
// marker-major tests every line of a marker before the next marker (the pulse view).
EditHit EditHitTest(int32_t x, int32_t cursorX, const std::vector<EditMarker>& markers, int lines, bool lineMajor,
                    bool testCursor = true);

// One vertical line of the grid: its column, whether it is a strong (whole-minute or fifth-second)
// line, and its time label (empty: none).
struct EditGridLine {
  int32_t x = 0;
  bool strong = false;
  std::string label;
};
// Text of recording second s: "%i" with elapsed times, else the clock time of day of
// s + startSecondOfDay with the hours modulo 24.
std::string EditTimeText(int64_t s, bool elapsed, int32_t startSecondOfDay);
// Respiration view: a line every second (strong every fifth), labelled every second below 30 s
// of view, else every fifth second.
std::vector<EditGridLine> RespGridLines(const EditRect& inner, int32_t viewSeconds, int64_t firstSecond,
                                        bool elapsed, int32_t startSecondOfDay);
// Pulse view: a line every 10 s (strong at whole minutes), labelled every 30 s below 600 s of
// view, else every minute.
std::vector<EditGridLine> PulseGridLines(const EditRect& inner, int32_t viewSeconds, int64_t firstSecond,
                                         bool elapsed, int32_t startSecondOfDay);

// One entry of a context submenu.
struct EditMenuItem {
  int id = 0;
  const char* text = "";
  int32_t a = 0, b = 0;  // magnification pair, or the seconds of a display time
};
// Magnification submenu in menu order (shared by both editors).
const std::vector<EditMenuItem>& EditMagnificationMenu();
// Display-time submenus: the respiration editor (5 s to 300 s) and the pulse editor and score
// strip (1 to 60 minutes).
const std::vector<EditMenuItem>& RespViewTimeMenu();
const std::vector<EditMenuItem>& PulseViewTimeMenu();
// The entry with that id, or null.
const EditMenuItem* FindEditMenuItem(const std::vector<EditMenuItem>& menu, int id);

// Start of the Shift search: the index of the largest (or smallest) value in the window of
// `half` positions on each side of n, clipped to [0, end); the first one on ties. n itself when
// the extreme lies on the window's first or last position.
template <class T>
int32_t EditAutoSearch(const T* v, int64_t end, int32_t n, int32_t half, bool largest) {
  if (!v || end <= 0 || half <= 0) return n;
  const int64_t lo = std::max<int64_t>(0, int64_t(n) - half), hi = std::min<int64_t>(end - 1, int64_t(n) + half);
  if (lo >= hi) return n;
  int64_t best = lo;
  for (int64_t i = lo + 1; i <= hi; ++i)
    if (largest ? v[i] > v[best] : v[i] < v[best]) best = i;
  return (best > lo && best < hi) ? int32_t(best) : n;
}

}  // namespace vexa
