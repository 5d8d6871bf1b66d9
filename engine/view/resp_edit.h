#pragma once
// Respiration editor model: the working copy of one RespEx trace's breath table with its edit
// operations and commit, and the picture of one view (waveform polyline, top and onset lines and
// the marker list the hit test uses). The window only draws what these functions computed.
#include <cstdint>
#include <vector>

#include "engine/analysis/resp.h"
#include "engine/view/edit_view.h"

namespace vexa {

// Working copy of a breath table. Edits reach the trace only through CommitBreaths.
struct BreathWorkCopy {
  std::vector<BreathRecord> table;  // capacity + 16 records, zero beyond count
  int32_t count = 0;
  int32_t capacity = 0;  // max(breathCount, 1200) at binding
  bool modified = false;
};

// Copies the trace's breathCount records into a fresh working copy.
void BindBreaths(BreathWorkCopy& w, const RespExData& rx);

// Edit operations; n is a sample index, r a working-table index. Each returns whether it was
// accepted (a refused one leaves the table as it was).
// A top at n, inserted in topIndex order as a breath without onset (not valid).
bool AddBreathTop(BreathWorkCopy& w, const RespExData& rx, int32_t n);
// The onset of breath r at n (before its top); makes it a valid breath.
bool AddBreathOnset(BreathWorkCopy& w, const RespExData& rx, int32_t r, int32_t n);
bool DeleteBreath(BreathWorkCopy& w, int32_t r);
// kind 1 excludes the breath from every measure but the rate, kind 0 includes it again.
bool SetBreathKind(BreathWorkCopy& w, int32_t r, uint16_t kind);
// Drags: the top stays between its neighbours' tops, the onset between the previous onset and its
// own top.
bool MoveBreathTop(BreathWorkCopy& w, const RespExData& rx, int32_t r, int32_t n);
bool MoveBreathOnset(BreathWorkCopy& w, const RespExData& rx, int32_t r, int32_t n);

// Replaces the trace's breath table by the working copy when it was modified (capacity + 100
// records, unsaved set). Returns whether the trace changed.
bool CommitBreaths(BreathWorkCopy& w, RespExData& rx);

// How a marker line is drawn.
enum class EditPen : uint8_t { Solid2, Dashed1, Dotted1, Grey2, Grey1 };

struct EditLine {
  int32_t x = 0;
  int kind = 0;  // respiration: 0 top, 1 onset; pulse: 0 minimum, 1 start, 2 end
  EditPen pen = EditPen::Solid2;
};

struct EditPoint {
  int32_t x = 0, y = 0;
};

// The waveform and markers of one respiration view.
struct RespPicture {
  std::vector<EditPoint> curve;
  int32_t shownMean = 0, shownRange = 0;
  std::vector<EditLine> lines;
  std::vector<EditMarker> markers;  // x[0] top, x[1] onset (0 or -1: none)
};

struct RespViewInput {
  EditRect inner;
  int64_t viewStartSample = 0;
  int32_t viewSeconds = 60;
  int32_t rate = 0;
  int32_t magNum = 1, magDen = 1;
};
// The scale of the view: viewSeconds * rate samples across the inner area.
EditScale RespViewScale(const RespViewInput& in);
RespPicture BuildRespPicture(const RespViewInput& in, const RespExData& rx, const BreathWorkCopy& w);

}  // namespace vexa
