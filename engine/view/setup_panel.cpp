// Setup panel texts and the channel table on plain state.
#include "engine/view/setup_panel.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include "engine/model/analysis_type.h"

namespace vexa {

// The unit is stored in milliseconds, so 2500 is shown as 2.5.
std::string PanelUnitText(const PluginState& s) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "解析単位 %2.1fsec", s.cond.analysisUnitMs * 0.001);
  std::string text = buf;
  if (s.dcAvailable && s.cond.dcTrendSw) text += "(DC)";
  return text;
}

const char* ChColumnHeader(int column) {
  switch (column) {
    case kChColNo: return "CH";
    case kChColTitle: return "Title";
    case kChColLabel: return "Label";
    default: return "";
  }
}

// Integer halving gives an odd pixel to Label: width 131 leaves a rest of 101, so Title is 30 to
// 80 and Label 80 to 131. Below the CH width the rest is 0 and both spans are empty.
CellSpan ChColumnSpan(int column, int32_t width) {
  const int32_t rest = std::max(0, width - kChNumberWidth);
  switch (column) {
    case kChColNo: return {0, kChNumberWidth};
    case kChColTitle: return {kChNumberWidth, kChNumberWidth + rest / 2};
    case kChColLabel: return {kChNumberWidth + rest / 2, kChNumberWidth + rest};
    default: return {};
  }
}

std::string ChCellText(const PluginState& s, int trace, int column) {
  if (trace < 0 || trace >= kMaxTraces) return "";
  const TraceCondition& c = s.traces[trace].cond;
  switch (column) {
    case kChColNo: return std::to_string(trace + 1);
    // strnlen stops at the end of the array, so a title that fills it without a terminator is not
    // read past it.
    case kChColTitle: return std::string(c.title, strnlen(c.title, sizeof c.title));
    case kChColLabel: return std::string(c.channelLabel, strnlen(c.channelLabel, sizeof c.channelLabel));
    default: return "";
  }
}

// The order of the tests sets the priority: selection beats the OFF colour, and a Title cell
// ignores both. The trace index is not checked here and must be valid, while GridSelected takes
// the 1-based row.
uint32_t ChCellColour(const PluginState& s, const ChannelTableView& v, int trace, int column) {
  if (column == kChColNo) return kCondHeaderColour;
  if (column == kChColTitle) return kCondInactiveColour;
  if (GridSelected(v, trace + 1, column)) return kCondSelectedColour;
  return s.traces[trace].cond.analysisType == kTypeOff ? kCondInactiveColour : kCondActiveColour;
}

uint32_t ChTextColour(const PluginState& s, int trace, int column) {
  return column == kChColLabel && CondLabelMissing(s, trace) ? kChMissingInk : 0;
}

CondHit ChHitTest(const ChannelTableView& v, int traceCount, int32_t width, int32_t height, int32_t x, int32_t y) {
  CondHit h;
  if (x < 0 || y < 0 || x >= width || y >= height) return h;
  // The loop starts at Title, so a point in the CH column sets no column. The return below
  // replaces an incomplete hit by an empty one.
  for (int c = kChColTitle; c <= kChColLabel; ++c) {
    const CellSpan sp = ChColumnSpan(c, width);
    if (x >= sp.from && x < sp.to) h.column = c;
  }
  h.row = CondRowAt(v, traceCount, height, y);
  return h.Hit() ? h : CondHit{};
}

bool ChLeftDown(GridViewState& v, uint16_t analysisState, const CondHit& hit) {
  if (!hit.Hit() || hit.column != kChColLabel || analysisState != 0) return false;
  v.dragging = 1;
  GridSelectCell(v, hit.column, hit.row);
  return true;
}

bool ChRightUp(ChannelTableView& v, uint16_t analysisState, const CondHit& hit) {
  if (!hit.Hit() || hit.column != kChColLabel) return false;
  // A drag may run upwards, so the ends are sorted first. With selStart 5 and selEnd 2, a right
  // click on row 3 keeps rows 2 to 5 selected for the menu.
  const int lo = std::min(v.selStart, v.selEnd), hi = std::max(v.selStart, v.selEnd);
  if (analysisState != 0) return false;  // during a run nothing is selected or offered
  if (v.selColumn != kChColLabel || hit.row < lo || hit.row > hi) GridSelectCell(v, hit.column, hit.row);
  return v.selColumn == kChColLabel && v.selStart > 0;
}

std::vector<CondMenuEntry> ChLabelMenu(const PluginState& s, int anchorRow) {
  std::vector<CondMenuEntry> m = CondColumnMenu(s, kColLabel, anchorRow);
  if (m.size() > size_t(kChTableMenuItems)) m.resize(kChTableMenuItems);
  return m;
}

void ChRememberMenu(ChannelTableView& v, const std::vector<CondMenuEntry>& menu) {
  // Separators take no place in menuValues, so the item index passed to ChApplyMenuChoice counts
  // selectable entries. Resetting the count first puts values of an earlier, longer menu out of
  // reach.
  v.menuCount = 0;
  for (const CondMenuEntry& e : menu)
    if (!e.separator && v.menuCount < kChTableMenuItems) v.menuValues[v.menuCount++] = e.value;
}

bool ChApplyMenuChoice(PluginState& s, const ChannelTableView& v, int itemIndex) {
  if (itemIndex < 0 || itemIndex >= v.menuCount || v.selStart <= 0 || v.selColumn != kChColLabel) return false;
  const int tc = std::clamp(int(s.traceCount()), 1, kMaxTraces);
  // Rows beyond the trace count are cut off: with 4 traces, selection 3 to 6 becomes 3 to 4.
  // Selection 5 to 6 gives lo 5 and hi 4, so nothing is assigned and the result is false.
  const int lo = std::max(1, std::min(v.selStart, v.selEnd)), hi = std::min(tc, std::max(v.selStart, v.selEnd));
  for (int r = lo; r <= hi; ++r) AssignChannelLabel(s, s.traces[r - 1].cond, v.menuValues[itemIndex]);
  return lo <= hi;
}

}  // namespace vexa
