/*
 * Turns a stretch of recording time into band rectangles, epoch lines, label centres and event
 * boxes for the window to draw. BuildScorePicture splits the inner area into three bands, then
 * walks the view second by second for epoch lines and stage labels. The two event lists go through
 * EventBoxes, which clips them to the view. No state is kept between calls.
 */
#include "engine/view/score_strip.h"

#include <algorithm>

namespace vexa {

const char* ScoreStageLabel(int code) {
  static const char* const kLabels[] = {"", "W", "R", "1", "2", "3", "4", "M", "1R", "AD"};
  return (code >= 1 && code <= 9) ? kLabels[code] : "";
}

int32_t ScoreEpochSeconds(int32_t stageEpochSeconds) { return stageEpochSeconds > 0 ? stageEpochSeconds : 30; }

namespace {

// Boxes of one event list over the view, in 0.1 s: B the left edge, V the view length.
template <class Fetch>
void EventBoxes(const ScoreStripInput& in, int32_t count, int32_t top, int32_t bottom, Fetch fetch,
                std::vector<EditRect>& out) {
  const EditRect& a = in.inner;
  const int64_t B = in.firstSecond * 10, V = int64_t(in.viewSeconds) * 10;
  if (V <= 0) return;
  for (int32_t j = 0; j < count; ++j) {
    int32_t start = 0, duration = 0, spare = 0;
    fetch(j, &start, &duration, &spare);
    // Doubling brings event times to 0.1 s, so a start of 50 with duration 25 gives 100 to 150,
    // which is second 10 to 15.
    const int64_t s = int64_t(start) * 2, e = (int64_t(start) + duration) * 2;
    if (s > B + V) break;  // events come in order of start
    // An event ending exactly at the left edge passes this test and yields a box of zero width
    // there.
    if (e < B) continue;
    const int32_t x0 = int32_t(a.left + a.Width() * std::max<int64_t>(s - B, 0) / V);
    const int32_t x1 = int32_t(a.left + a.Width() * std::min<int64_t>(V, e - B) / V);
    out.push_back({x0, top, x1, bottom});
  }
}

}  // namespace

ScorePicture BuildScorePicture(const ScoreStripInput& in) {
  ScorePicture p;
  const EditRect& a = in.inner;
  const int32_t t = a.Height();
  // For a height of 90 the bands start at 0, 30 and 60 and end at 28, 58 and 88, which leaves two
  // pixels between them.
  p.bands[0] = {a.left, a.top, a.right, a.top + t / 3 - 2};
  p.bands[1] = {a.left, a.top + t / 3, a.right, a.top + 2 * t / 3 - 2};
  p.bands[2] = {a.left, a.top + 2 * t / 3, a.right, a.top + t - 2};
  if (in.viewSeconds <= 0) return p;
  const int32_t E = ScoreEpochSeconds(in.stageEpochSeconds);
  auto xOf = [&](int64_t i) { return int32_t(a.left + int64_t(a.Width()) * i / in.viewSeconds); };
  const bool stages = in.hypnogram && in.stages && !in.stages->stages.empty();
  for (int32_t i = 0; i < in.viewSeconds; ++i) {
    const int64_t second = in.firstSecond + i;
    // Epochs are aligned to recording time, not to the view: with firstSecond 45 and E 30 the
    // first line falls at i = 15. An epoch already running at the left edge gets no label.
    if (second % E != 0) continue;
    if (i > 0) p.epochLines.push_back(xOf(i));
    if (!stages) continue;
    const char* label = ScoreStageLabel(in.stages->At(second));
    if (!*label) continue;
    p.stageLabels.push_back({label, (xOf(i) + xOf(i + E)) / 2, (p.bands[0].top + p.bands[0].bottom) / 2});
  }
  if (RespEventSource* src = in.events) {
    EventBoxes(in, src->Count(0), a.top + t / 3 + 1, a.top + 2 * t / 3 - 3,
               [src](int32_t j, int32_t* s, int32_t* d, int32_t* x) { return src->RespEvent(j, s, d, x); },
               p.respBoxes);
    EventBoxes(in, src->Count(1), a.top + 2 * t / 3 + 1, a.top + t - 3,
               [src](int32_t j, int32_t* s, int32_t* d, int32_t* x) { return src->ArousalEvent(j, s, d, x); },
               p.arousalBoxes);
  }
  return p;
}

}  // namespace vexa
