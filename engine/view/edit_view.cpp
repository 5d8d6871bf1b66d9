/*
 * Converts between pixel columns and recording positions, decides which line a mouse press grabs,
 * and builds the grid lines and menu tables of the editor views. EditInnerArea supplies the
 * rectangle that EditScale and the grid functions divide up. Columns recorded while drawing are
 * passed back to EditHitTest as markers, where a column of 0 means no line. The functions keep no
 * state between calls apart from the constant menu tables.
 */
#include "engine/view/edit_view.h"

#include <cstdio>
#include <cstdlib>

namespace vexa {

EditRect EditInnerArea(const EditRect& plot, int32_t left, int32_t right, int32_t top, int32_t bottom) {
  EditRect r{plot.left + left, plot.top + top, plot.right - right, plot.bottom - bottom};
  // Margins wider than the plot collapse the area to zero size at its left or top edge, so Width()
  // and Height() don't turn negative.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

int32_t EditScale::XOf(int64_t p) const {
  const int64_t span1 = span > 0 ? span : 1;
  // The product is formed in 64 bits before dividing. With left 10, width 200 and span 400,
  // position start + 100 lands on column 60. Positions outside the span give columns outside the
  // area, so callers can test them with Inside.
  return int32_t(inner.left + (p - start) * inner.Width() / span1);
}

int32_t EditScale::OffsetAt(int32_t x) const {
  if (x < inner.left || x > inner.right) return -1;
  // Both edge columns count, hence the + 1; it also keeps the divisor at 1 for a zero-width area.
  // With left 0, right 99 and span 1000, column 99 gives 990, so for a positive span the result
  // stays below span.
  return int32_t(span * (x - inner.left) / (inner.right - inner.left + 1));
}

EditHit EditHitTest(int32_t x, int32_t cursorX, const std::vector<EditMarker>& markers, int lines, bool lineMajor,
                    bool testCursor) {
  auto near = [x](int32_t lx) { return lx > 0 && std::abs(lx - x) <= kEditHitTolerance; };
  // The cursor is tested before the markers, so it wins where the two overlap.
  if (testCursor && cursorX >= 0 && std::abs(cursorX - x) <= kEditHitTolerance) return {1, -1};
  // Limits the index to the three entries of EditMarker::x.
  lines = std::clamp(lines, 0, 3);
  if (lineMajor) {
    for (int k = 0; k < lines; ++k)
      for (const EditMarker& m : markers)
        if (near(m.x[k])) return {2 + k, m.record};
  } else {
    for (const EditMarker& m : markers)
      for (int k = 0; k < lines; ++k)
        if (near(m.x[k])) return {2 + k, m.record};
  }
  return {};
}

std::string EditTimeText(int64_t s, bool elapsed, int32_t startSecondOfDay) {
  char buf[40];
  if (elapsed) {
    std::snprintf(buf, sizeof buf, "%i", int(s));
  } else {
    const int64_t t = s + startSecondOfDay;
    // Wraps past midnight: s = 3725 with a start of 82800 gives t = 86525 and the text "0:02:05".
    std::snprintf(buf, sizeof buf, "%i:%02i:%02i", int((t / 3600) % 24), int((t / 60) % 60), int(t % 60));
  }
  return buf;
}

std::vector<EditGridLine> RespGridLines(const EditRect& inner, int32_t viewSeconds, int64_t firstSecond,
                                        bool elapsed, int32_t startSecondOfDay) {
  std::vector<EditGridLine> out;
  if (viewSeconds <= 0) return out;
  // Starts at 1 and stops short of viewSeconds, so no line falls on the left or right border.
  for (int32_t i = 1; i < viewSeconds; ++i) {
    EditGridLine g;
    g.x = int32_t(inner.left + int64_t(inner.Width()) * i / viewSeconds);
    // Counted from the left edge of the view, not from the clock, so strong lines fall on round
    // times only when firstSecond does.
    g.strong = i % 5 == 0;
    if (viewSeconds < 30 || i % 5 == 0) g.label = EditTimeText(firstSecond + i, elapsed, startSecondOfDay);
    out.push_back(std::move(g));
  }
  return out;
}

std::vector<EditGridLine> PulseGridLines(const EditRect& inner, int32_t viewSeconds, int64_t firstSecond,
                                         bool elapsed, int32_t startSecondOfDay) {
  std::vector<EditGridLine> out;
  if (viewSeconds <= 0) return out;
  const int32_t every = viewSeconds < 600 ? 30 : 60;
  for (int32_t k = 1; 10 * k < viewSeconds; ++k) {
    EditGridLine g;
    // Multiplying before dividing keeps rounding errors from adding up across the view.
    g.x = int32_t(inner.left + int64_t(k) * 10 * inner.Width() / viewSeconds);
    g.strong = (10 * k) % 60 == 0;
    if ((10 * k) % every == 0) g.label = EditTimeText(firstSecond + 10 * k, elapsed, startSecondOfDay);
    out.push_back(std::move(g));
  }
  return out;
}

const std::vector<EditMenuItem>& EditMagnificationMenu() {
  // Built once on the first call and kept, so pointers from FindEditMenuItem into it stay valid.
  // The ids don't follow menu order: they rise from 2100 at 1/1 up to 2110 at 10/1, then continue
  // downwards from 2111 at 2/3.
  static const std::vector<EditMenuItem> menu = {
      {2110, " 10/1 ", 10, 1}, {2109, "  9/1 ", 9, 1},  {2108, "  8/1 ", 8, 1},   {2107, "  7/1 ", 7, 1},
      {2106, "  6/1 ", 6, 1},  {2105, "  5/1 ", 5, 1},  {2104, "  4/1 ", 4, 1},   {2103, "  3/1 ", 3, 1},
      {2102, "  2/1 ", 2, 1},  {2101, "  3/2 ", 3, 2},  {2100, "  1/1 ", 1, 1},   {2111, "  2/3 ", 2, 3},
      {2112, "  1/2 ", 1, 2},  {2113, "  1/3 ", 1, 3},  {2114, "  1/4 ", 1, 4},   {2115, "  1/5 ", 1, 5},
      {2116, "  1/6 ", 1, 6},  {2117, "  1/7 ", 1, 7},  {2118, "  1/8 ", 1, 8},   {2119, "  1/9 ", 1, 9},
      {2120, "  1/10", 1, 10}, {2121, "  1/15", 1, 15}, {2122, "  1/20", 1, 20},  {2123, "  1/30", 1, 30},
  };
  return menu;
}

const std::vector<EditMenuItem>& RespViewTimeMenu() {
  static const std::vector<EditMenuItem> menu = {
      {2140, "  5sec ", 5},   {2141, " 10sec ", 10},  {2142, " 15sec ", 15},  {2143, " 20sec ", 20},
      {2144, " 25sec ", 25},  {2145, " 30sec ", 30},  {2146, " 40sec ", 40},  {2147, " 50sec ", 50},
      {2148, " 60sec ", 60},  {2149, " 90sec ", 90},  {2150, "120sec ", 120}, {2151, "180sec ", 180},
      {2152, "240sec ", 240}, {2153, "300sec ", 300},
  };
  return menu;
}

const std::vector<EditMenuItem>& PulseViewTimeMenu() {
  // These ids overlap those of the respiration table: 2140 means 60 seconds here and 5 there, so
  // an id must be looked up in the menu that offered it.
  static const std::vector<EditMenuItem> menu = {
      {2140, "  1min ", 60},   {2141, "  2min ", 120},  {2142, "  3min ", 180},  {2143, "  4min ", 240},
      {2144, "  5min ", 300},  {2145, " 10min ", 600},  {2146, " 15min ", 900},  {2147, " 20min ", 1200},
      {2148, " 25min ", 1500}, {2149, " 30min ", 1800}, {2150, " 40min ", 2400}, {2151, " 50min ", 3000},
      {2152, " 60min ", 3600},
  };
  return menu;
}

const EditMenuItem* FindEditMenuItem(const std::vector<EditMenuItem>& menu, int id) {
  for (const EditMenuItem& m : menu)
    if (m.id == id) return &m;
  return nullptr;
}

}  // namespace vexa
