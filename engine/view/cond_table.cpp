// Trace condition table: cell texts and colours, layout and hit testing, selection, popup
// menus and the in-place edit, all on plain state.
#include "engine/view/cond_table.h"
#include "engine/tables/analysis_types.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "engine/model/analysis_type.h"
#include "engine/protocol/signal_types.h"
#include "engine/settings/settings.h"
#include "engine/tables/trend_items.h"

namespace vexa {

namespace {

// Lead byte ranges of Shift-JIS. The argument must be unsigned: a negative char would fall outside
// both ranges.
bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Copies at most `limit` bytes of text into a field, never splitting a double-byte character.
template <size_t N>
void StoreText(char (&dst)[N], const std::string& text, size_t limit) {
  // One byte of the field is held back for the terminating zero, whatever limit the caller passes.
  limit = std::min(limit, N - 1);
  size_t n = 0;
  while (n < text.size()) {
    const size_t step = IsLeadByte(static_cast<unsigned char>(text[n])) ? 2 : 1;
    // Stops before a character that does not fit whole: at 29 bytes with a limit of 30, a
    // double-byte character would need 31 and is dropped. A lead byte that ends the text without
    // its second byte is dropped too.
    if (n + step > limit || n + step > text.size()) break;
    n += step;
  }
  // Clearing the whole field first supplies the terminator and removes the tail of a longer
  // earlier text.
  std::memset(dst, 0, N);
  std::memcpy(dst, text.data(), n);
}

// The format must consume exactly one double; output beyond 47 characters is cut off.
std::string Format(const char* fmt, double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

// A code without a row counts as a type without rejection, the opposite default to BandFilterType.
bool RejectionType(uint16_t t) {
  const AnalysisTypeRow* row = AnalysisTypeOf(t);
  return row && row->rejection;
}

// A code without a row keeps the band filter and the rejection levels.
bool BandFilterType(uint16_t t) {
  const AnalysisTypeRow* row = AnalysisTypeOf(t);
  return !row || row->bandFilter;
}

bool AmpModeType(uint16_t t) {
  const AnalysisTypeRow* row = AnalysisTypeOf(t);
  return row && row->ampMode;
}

void SelectCell(GridViewState& v, const CondHit& hit) { GridSelectCell(v, hit.column, hit.row); }

// The field a menu column edits, for the check mark on the row's current value.
int32_t CurrentValue(const TraceCondition& c, int column) {
  // Columns without a case give -1. The label column is among them, because its menu values are
  // channel indexes and CondColumnMenu compares the text instead.
  switch (column) {
    case kColType: return c.analysisType;
    case kColSignal: return c.signalType;
    case kColSample: return c.sampleMode;
    case kColItem: return c.trendItem;
    case kColLff: return c.lff;
    case kColHff: return c.hff;
    case kColRejMode: return c.rejMode;
    case kColAmp: return c.ampMode;
    default: return -1;
  }
}

// Decimal value of an edited level: 0 for text that is not a finite number; the result is
// kept inside the field's range.
int32_t LevelTenths(const std::string& text) {
  char* end = nullptr;
  const double d = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || !std::isfinite(d)) return 0;
  // Further decimals are cut towards zero, not rounded: 12.38 becomes 123 and -0.58 becomes -5.
  const double t = std::trunc(d * 10.0);
  // The bounds are tested while the value is still a double, because converting an out-of-range
  // double to int32_t is undefined. An infinity produced by the multiplication ends here as well.
  if (t >= 2147483647.0) return 2147483647;
  if (t <= -2147483648.0) return -2147483647 - 1;
  return int32_t(t);
}


// The item menu of a type: the rows that name it, in item order; OFF and unknown types get the
// menu of Amp.
std::vector<CondMenuEntry> ItemMenu(uint16_t type) {
  if (type == kTypeOff || type > kTypePulseEx) type = kTypeAmp;
  std::vector<CondMenuEntry> m;
  for (const TrendItemRow& row : TrendItemRows()) {
    if (!(row.menuTypes & TypeBit(type))) continue;
    // The separator is added only after its row has passed the type test, so a skipped row leaves
    // no stray line in the menu.
    if (row.separatorBefore) m.push_back({"", 0, true});
    m.push_back({row.menuText, row.item});
  }
  return m;
}

// Values are hundredths of a Hz, the unit of the lff field, so 5 stands for 0.05 Hz.
std::vector<CondMenuEntry> LffMenu() {
  std::vector<CondMenuEntry> m = {{"  OFF ", 0},    {" 0.01Hz ", 1}, {" 0.03Hz ", 3}, {" 0.05Hz ", 5},
                                  {"  0.1Hz ", 10}, {"  0.3Hz ", 30}, {"  0.5Hz ", 50}};
  // Steps of 0.5 Hz from 1.0 to 9.5 Hz, then of 1 Hz from 10 to 30 Hz.
  for (int v = 100; v <= 950; v += 50) m.push_back({Format(" %2.1fHz ", v * 0.01), v});
  for (int v = 1000; v <= 3000; v += 100) m.push_back({Format(" %2.1fHz ", v * 0.01), v});
  return m;
}

std::vector<CondMenuEntry> HffMenu() {
  std::vector<CondMenuEntry> m = {{"  OFF ", 0},  {" 0.1Hz ", 10}, {" 0.2Hz ", 20},
                                  {" 0.3Hz ", 30}, {" 0.5Hz ", 50}, {" 0.8Hz ", 80}};
  auto add = [&m](int v) {
    char buf[24];
    // Whole-number division loses nothing here, because the loops below pass only multiples of
    // 100.
    std::snprintf(buf, sizeof buf, " %3iHz ", v / 100);
    m.push_back({buf, v});
  };
  // The step widens with the frequency: 1 Hz up to 19, 5 Hz from 20 to 45, 10 Hz from 50 to 190
  // and 50 Hz from 200 to 1000. With the six fixed entries this makes 63 items, and items beyond
  // kCondMenuItems could not be chosen, as CondRememberMenu does not store them.
  for (int v = 100; v < 2000; v += 100) add(v);
  for (int v = 2000; v < 5000; v += 500) add(v);
  for (int v = 5000; v < 20000; v += 1000) add(v);
  for (int v = 20000; v <= 100000; v += 5000) add(v);
  return m;
}

}  // namespace

const char* CondColumnHeader(int column) {
  static const char* const kHeaders[kCondColumns] = {"CH",  "Type", "Title",   "Signal",  "Label",
                                                     "Trend", "Type", "LFF",   "HFF",     "RejMode",
                                                     "Rej(Min)", "Rej(Max)", "Amp."};
  return column >= 0 && column < kCondColumns ? kHeaders[column] : "";
}

const char* TableTypeName(uint16_t type) {
  const AnalysisTypeRow* row = AnalysisTypeOf(type);
  return row ? row->tableName : "OFF";
}

// OFF stands in both for an item without a row and for a row that has no table name.
const char* TrendItemName(int32_t item) {
  const TrendItemRow* row = TrendItemOf(item);
  return row && row->tableName ? row->tableName : "OFF";
}

bool CondCellApplies(const TraceCondition& c, int column) {
  const uint16_t t = c.analysisType;
  switch (column) {
    case kColLff:
    case kColHff: return BandFilterType(t);
    case kColRejMode: return RejectionType(t);
    // The lower level is used only in mode 1, while the next column serves two modes: the upper
    // level in mode 1 and the P-P limit in mode 2.
    case kColRejMin: return RejectionType(t) && c.rejMode == 1;
    case kColRejMax:
      return (RejectionType(t) || !AnalysisTypeOf(t)) && (c.rejMode == 1 || c.rejMode == 2);
    case kColAmp: return AmpModeType(t);
    default: return true;
  }
}

// Changes the stored condition, not just its display. A code without a row keeps its filters,
// because BandFilterType answers true for it.
void ClearUnusedFilters(TraceCondition& c) {
  if (!BandFilterType(c.analysisType)) c.lff = c.hff = 0;
}

std::string CondCellText(const PluginState& s, int trace, int column) {
  // The trace index is checked before it is used to reach the condition below.
  if (trace < 0 || trace >= kMaxTraces) return "";
  const TraceCondition& c = s.traces[trace].cond;
  const bool applies = CondCellApplies(c, column);
  switch (column) {
    case kColTraceNo: return std::to_string(trace + 1);
    case kColType: return TableTypeName(c.analysisType);
    // The length is bounded by the field size, so a title that fills the array without a
    // terminator is not read past its end.
    case kColTitle: return std::string(c.title, strnlen(c.title, sizeof c.title));
    case kColSignal: {
      const char* n = SignalTypeName(c.signalType);
      return n ? n : "";
    }
    case kColLabel: return std::string(c.channelLabel, strnlen(c.channelLabel, sizeof c.channelLabel));
    case kColSample: return c.sampleMode ? "Thin" : "Mean";
    case kColItem: return TrendItemName(c.trendItem);
    // Stored in hundredths of a Hz: 5 shows as 0.05, and zero means the filter is off.
    case kColLff: return applies && c.lff ? Format("%3.2f", c.lff * 0.01) : "OFF";
    case kColHff: return applies && c.hff ? Format("%3.1f", c.hff * 0.01) : "OFF";
    case kColRejMode:
      if (!applies) return "OFF";
      return c.rejMode == 1 ? "Level" : c.rejMode == 2 ? "P-P" : "OFF";
    // Levels are stored in tenths, so 125 shows as 12.5, padded to five characters.
    case kColRejMin: return applies ? Format("%5.1f", c.rejLevelMin * 0.1) : "";
    case kColRejMax:
      if (!applies) return "";
      // The cell applies only in modes 1 and 2, so any mode other than 1 means P-P at this point.
      return Format("%5.1f", (c.rejMode == 1 ? c.rejLevelMax : c.rejPP) * 0.1);
    case kColAmp:
      if (!applies) return "";
      return c.ampMode == 1 ? "Top" : c.ampMode == 2 ? "Bottom" : "OFF";
    default: return "";
  }
}

// The order of the tests sets the priority: the trace number column keeps the header colour, and a
// selected cell shows as selected even when it does not apply. Outside that first column, trace
// must be a valid index, as it is not checked here.
uint32_t CondCellColour(const PluginState& s, const CondTableView& v, int trace, int column) {
  if (column == kColTraceNo) return kCondHeaderColour;
  // Selection rows count from 1 while trace counts from 0.
  if (GridSelected(v, trace + 1, column)) return kCondSelectedColour;
  const TraceCondition& c = s.traces[trace].cond;
  if (c.analysisType == kTypeOff || !CondCellApplies(c, column)) return kCondInactiveColour;
  return kCondActiveColour;
}

bool CondLabelMissing(const PluginState& s, int trace) {
  const TraceCondition& c = s.traces[trace].cond;
  if (c.analysisType == kTypeOff) return false;
  // The clamp keeps the loop inside the channel array when the stored count is out of range.
  const int n = std::clamp(s.channelCount, 0, kMaxChannels);
  for (int i = 0; i < n; ++i) {
    const ChannelSlot& ch = s.channels[i];
    // Both signal type and label must match on the same channel; an equal label on a channel of
    // another type does not count.
    if (ch.signalType == c.signalType && strncmp(ch.label, c.channelLabel, sizeof ch.label) == 0) return false;
  }
  return true;
}

CellSpan CondColumnSpan(const CondTableView& v, int column, int32_t width) {
  if (column < kColTraceNo || column > kColAmp) return {};
  const int32_t u = v.columnUnit;
  const int32_t nominal[3] = {3 * u, 8 * u, 20 * u};
  int32_t x = 0;
  for (int c = kColTraceNo; c <= kColTitle; ++c) {
    // The first three columns take the larger of nominal and least width, and do not shrink when
    // the table is narrow. The loop must run through the columns to the left to sum up x.
    const int32_t w = std::max(nominal[c], v.minWidth[c]);
    if (c == column) return {x, x + w};
    x += w;
  }
  // The ten columns right of the Title column.
  const int32_t rest = std::max(0, width - x);
  // need adds up the least widths of all ten columns, before only those left of the requested one.
  // They are 64-bit, so the products below are computed in 64 bits.
  int64_t need = 0, before = 0;
  for (int c = kColSignal; c <= kColAmp; ++c) {
    const int32_t m = std::max(0, v.minWidth[c]);
    if (c < column) before += m;
    need += m;
  }
  const int k = column - kColSignal;
  const int64_t mine = std::max(0, v.minWidth[column]);
  if (need > rest) {  // shrink every least width in proportion
    // Both edges are scaled from running sums, so one column's right edge is the next one's left
    // edge. With rest 100, need 200, before 40 and mine 20, the span is 20 to 30 after x. need is
    // above zero here, so the division is defined.
    return {x + int32_t(rest * before / need), x + int32_t(rest * (before + mine) / need)};
  }
  const int64_t extra = rest - need;
  // Cumulative shares spread the rounding over the columns. With 103 spare pixels and no least
  // widths, the first column covers 0 to 10, the fourth 30 to 41, and the last ends at exactly
  // 103.
  return {x + int32_t(before + extra * k / 10), x + int32_t(before + mine + extra * (k + 1) / 10)};
}

std::vector<std::string> CondColumnSamples(const PluginState& s, int column) {
  std::vector<std::string> out = {CondColumnHeader(column)};
  // Menu values are formatted the way the cells show them, since the menu's own texts carry
  // padding and a unit that would make the column too wide.
  auto addMenu = [&](const std::vector<CondMenuEntry>& m, const char* fmt, double scale) {
    for (const CondMenuEntry& e : m)
      if (!e.separator) out.push_back(fmt ? Format(fmt, e.value * scale) : e.text);
  };
  switch (column) {
    case kColTraceNo: out.push_back(std::to_string(kMaxTraces)); break;
    case kColType:
      for (uint16_t t = kTypeOff; t <= kTypePulseEx; ++t) out.push_back(TableTypeName(t));
      break;
    case kColTitle: return out;  // typed by the user; the column keeps its nominal width
    case kColSignal:
      for (int code = kSignalTypeMin; code <= kSignalTypeMax; ++code)
        if (const char* n = SignalTypeName(code)) out.push_back(n);
      break;
    case kColLabel: {
      const int n = std::clamp(s.channelCount, 0, kMaxChannels);
      for (int i = 0; i < n; ++i)
        out.push_back(std::string(s.channels[i].label, strnlen(s.channels[i].label, sizeof s.channels[i].label)));
      break;
    }
    case kColSample: out.insert(out.end(), {"Mean", "Thin"}); break;
    case kColItem:
      // A number without a row merely adds another OFF, which does no harm to a width measurement.
      for (int i = 0; i <= 25; ++i) out.push_back(TrendItemName(i));
      out.push_back(TrendItemName(30));
      break;
    case kColLff: addMenu(LffMenu(), "%3.2f", 0.01); break;
    case kColHff: addMenu(HffMenu(), "%3.1f", 0.01); break;
    case kColRejMode: out.insert(out.end(), {"Level", "P-P", "OFF"}); break;
    case kColAmp: out.insert(out.end(), {"Top", "Bottom", "OFF"}); break;
    default: break;
  }
  // At least one trace is sampled even when the count is zero. The two level columns have no fixed
  // words, so apart from the header their samples come only from these cells.
  const int tc = std::clamp(int(s.traceCount()), 1, kMaxTraces);
  for (int t = 0; t < tc; ++t) out.push_back(CondCellText(s, t, column));
  return out;
}

// Each edge is computed from the full body height, so rows meet without gaps and the last one ends
// at the bottom. With height 215, a header of 20 and 9 rows, the first row is 20 to 41 and the
// last ends at 215.
CellSpan CondRowSpan(const GridViewState& v, int j, int32_t height) {
  const int32_t header = v.rowHeight;
  const int32_t rows = std::max(1, v.visibleRows);
  const int32_t body = std::max(0, height - header);
  return {header + j * body / rows, header + (j + 1) * body / rows};
}

int32_t CondRowsBottom(const GridViewState& v, int traceCount, int32_t height) {
  // A firstRow beyond the last trace makes the difference negative, which the clamp turns into no
  // rows.
  const int shown = std::clamp(traceCount - v.firstRow, 0, std::max(1, v.visibleRows));
  return shown == 0 ? v.rowHeight : CondRowSpan(v, shown - 1, height).to;
}

void CondTableResize(GridViewState& v, int32_t height, int traceCount) {
  // Must come first, because the next step divides by the row height.
  v.rowHeight = std::max(1, v.rowHeight);
  // The header takes the first row; the trace rows fill the rest.
  v.visibleRows = std::max(1, height / v.rowHeight - 1);
  // CondScrollMax reads visibleRows, so it can only be asked after the new row count is stored.
  // With 10 traces and 8 visible rows the limit is 2, and a firstRow of 5 is pulled back to 2.
  const int32_t top = CondScrollMax(v, traceCount);
  if (top == 0) v.firstRow = 0;
  else v.firstRow = std::clamp(v.firstRow, 0, top);
}

int32_t CondScrollMax(const GridViewState& v, int traceCount) {
  return v.visibleRows < traceCount ? traceCount - v.visibleRows : 0;
}

int CondRowAt(const GridViewState& v, int traceCount, int32_t height, int32_t y) {
  for (int j = 0; j < v.visibleRows; ++j) {
    const CellSpan sp = CondRowSpan(v, j, height);
    if (y >= sp.from && y < sp.to) {
      // Turns the visible row into a trace number: the top row with firstRow 4 is trace 5. Blank
      // rows below the last trace give 0.
      const int row = j + v.firstRow + 1;
      return row <= traceCount ? row : 0;
    }
  }
  return 0;
}

CondHit CondHitTest(const CondTableView& v, int traceCount, int32_t width, int32_t height, int32_t x, int32_t y) {
  CondHit h;
  if (x < 0 || y < 0 || x >= width || y >= height) return h;
  // Starts at the Type column, so a click on a trace number hits nothing.
  for (int c = kColType; c <= kColAmp; ++c) {
    const CellSpan sp = CondColumnSpan(v, c, width);
    if (x >= sp.from && x < sp.to) {
      h.column = c;
      break;
    }
  }
  h.row = CondRowAt(v, traceCount, height, y);
  // A point that matches only a column or only a row is reset, so callers never see half a hit.
  if (!h.Hit()) h = CondHit{};
  return h;
}

bool CondTableScroll(GridViewState& v, int traceCount, CondScroll what, int32_t position) {
  const int32_t top = CondScrollMax(v, traceCount);
  const int32_t before = v.firstRow;
  switch (what) {
    // Page commands move by a single row, the same as line commands.
    case CondScroll::LineUp:
    case CondScroll::PageUp: v.firstRow = std::max(0, v.firstRow - 1); break;
    case CondScroll::LineDown:
    case CondScroll::PageDown: v.firstRow = std::min(top, v.firstRow + 1); break;
    case CondScroll::Track: return false;
    // Unlike the step commands, a jump drops the selection and reports true even if the first row
    // stays the same, since the highlight may need repainting.
    case CondScroll::Position:
      v.firstRow = std::clamp(position, 0, top);
      v.selStart = v.selEnd = 0;
      return true;
  }
  return v.firstRow != before;
}

bool CondLeftDown(GridViewState& v, uint16_t analysisState, const CondHit& hit) {
  if (!hit.Hit()) return false;
  // While analysisState is nonzero only the trend item column can be selected with the left
  // button.
  if (analysisState != 0 && hit.column != kColItem) return false;
  v.dragging = 1;
  SelectCell(v, hit);
  return true;
}

bool CondMouseMove(GridViewState& v, const CondHit& hit) {
  if (!v.dragging || !hit.Hit() || hit.column != v.selColumn) return false;
  // Restarts from the anchor on each move, so the selection can shrink again or turn round.
  // Dragging from row 5 up to row 3 stores 5 and 3, and CondLeftUp puts them in ascending order.
  v.selStart = v.anchorRow;
  v.selEnd = hit.row;
  return true;
}

bool CondLeftUp(GridViewState& v) {
  if (!v.dragging) return false;
  if (v.selStart > v.selEnd) std::swap(v.selStart, v.selEnd);
  v.dragging = 0;
  return true;
}

bool CondDoubleClick(CondTableView& v, const CondHit& hit) {
  if (!hit.Hit()) return false;
  // The cell is selected even when its column has no in-place edit and the result is false.
  SelectCell(v, hit);
  return hit.column == kColTitle || hit.column == kColRejMin || hit.column == kColRejMax;
}

bool CondRightUp(CondTableView& v, uint16_t analysisState, const CondHit& hit) {
  if (!hit.Hit()) return false;
  const int lo = std::min(v.selStart, v.selEnd), hi = std::max(v.selStart, v.selEnd);
  // A click inside the selection keeps it, so the menu can act on several rows: with rows 2 to 5
  // selected, row 4 keeps them all, while row 6 selects only itself.
  if (hit.column != v.selColumn || hit.row < lo || hit.row > hi) SelectCell(v, hit);
  if (v.selColumn < kColType || v.selColumn > kColAmp || v.selStart <= 0) return false;
  // Tested after the selection step, so a right click can still move the selection when no menu is
  // allowed.
  if (analysisState != 0 && v.selColumn != kColItem) return false;
  return true;
}

bool GridSelected(const GridViewState& v, int row, int column) {
  // Expects selStart not above selEnd. A selStart of 0 means no selection, which is how
  // CondTableScroll clears it.
  return v.selColumn == column && column > 0 && row >= v.selStart && row <= v.selEnd && v.selStart > 0;
}

// Also sets the anchor, from which CondMouseMove extends and whose analysis type
// CondApplyMenuChoice compares with the other rows.
void GridSelectCell(GridViewState& v, int column, int row) {
  v.selColumn = column;
  v.selStart = v.selEnd = row;
  v.anchorRow = row;
}

std::vector<CondMenuEntry> CondColumnMenu(const PluginState& s, int column, int row) {
  std::vector<CondMenuEntry> m;
  if (row < 1 || row > kMaxTraces) return m;
  const TraceCondition& c = s.traces[row - 1].cond;
  switch (column) {
    case kColType:
      // The looked-up row is used without a null test, so each code in the menu order must have a
      // row in the type table.
      for (uint16_t type : AnalysisTypeMenuOrder()) m.push_back({AnalysisTypeOf(type)->menuText, type});
      break;
    case kColSignal:
      // Signal code 1 is left out of the menu, as are codes without a name.
      for (int code = kSignalTypeMin; code <= kSignalTypeMax; ++code)
        if (code != 1)
          if (const char* n = SignalTypeName(code)) m.push_back({n, code});
      break;
    case kColLabel: {
      const int n = std::clamp(s.channelCount, 0, kMaxChannels);
      // Offers only channels of the trace's own signal type. The entry's value is the channel
      // index, which AssignChannelLabel later uses to fetch the label.
      for (int i = 0; i < n && int(m.size()) < kCondMenuItems; ++i)
        if (s.channels[i].signalType == c.signalType)
          m.push_back({std::string(s.channels[i].label, strnlen(s.channels[i].label, sizeof s.channels[i].label)), i});
      break;
    }
    case kColSample: m = {{" Mean ", 0}, {" Thin ", 1}}; break;
    case kColItem: m = ItemMenu(c.analysisType); break;
    case kColLff: m = LffMenu(); break;
    case kColHff: m = HffMenu(); break;
    case kColRejMode: m = {{"  OFF  ", 0}, {" Level ", 1}, {"  P-P  ", 2}}; break;
    case kColAmp: m = {{"  OFF  ", 0}, {"  Top  ", 1}, {" Bottom", 2}}; break;
    default: break;
  }
  const std::string label(c.channelLabel, strnlen(c.channelLabel, sizeof c.channelLabel));
  for (CondMenuEntry& e : m) {
    if (e.separator) continue;
    // Labels are compared by text because the condition stores the label and not the channel it
    // came from. Channels of the same type that share a label are all checked.
    e.checked = column == kColLabel ? e.text == label : e.value == CurrentValue(c, column);
  }
  return m;
}

void CondRememberMenu(CondTableView& v, int column, const std::vector<CondMenuEntry>& menu) {
  v.menuColumn = column;
  v.menuCount = 0;
  // Skipping separators keeps the map aligned with the item index in CondApplyMenuChoice: if the
  // third entry is a separator, the fourth entry gets index 2.
  for (const CondMenuEntry& e : menu)
    if (!e.separator && v.menuCount < kCondMenuItems) v.menuValues[v.menuCount++] = e.value;
}

void AssignChannelLabel(const PluginState& s, TraceCondition& c, int32_t channel) {
  if (channel < 0 || channel >= kMaxChannels) return;
  // Copies as many bytes as the destination holds, so the channel's label field must be at least
  // that large. The last byte is then forced to zero in case the source filled it.
  std::memcpy(c.channelLabel, s.channels[channel].label, sizeof c.channelLabel);
  c.channelLabel[sizeof c.channelLabel - 1] = 0;
}

int CondApplyMenuChoice(PluginState& s, const CondTableView& v, int itemIndex) {
  // Relies on CondRememberMenu having run for the open menu; an index outside that map changes
  // nothing.
  if (itemIndex < 0 || itemIndex >= v.menuCount) return 0;
  const int32_t value = v.menuValues[itemIndex];
  const int tc = std::clamp(int(s.traceCount()), 1, kMaxTraces);
  // Accepts either selection order and cuts it to the traces in use: rows 6 to 12 with 8 traces
  // become 6 to 8.
  const int lo = std::max(1, std::min(v.selStart, v.selEnd)), hi = std::min(tc, std::max(v.selStart, v.selEnd));
  if (v.selStart <= 0 || lo > hi) return 0;
  const int anchor = std::clamp(v.anchorRow, 1, tc);
  // The item menu is built for one analysis type, so in a mixed selection only rows of the
  // anchor's type take a new item or sampling mode.
  const uint16_t anchorType = s.traces[anchor - 1].cond.analysisType;
  // Stays 0 for filter, rejection and amplitude changes, so those are applied without a
  // notification.
  int code = 0;
  for (int r = lo; r <= hi; ++r) {
    TraceCondition& c = s.traces[r - 1].cond;
    switch (v.menuColumn) {
      case kColType:
        ApplyTypeDefaults(c, uint16_t(value));
        code = 10;
        break;
      case kColSignal:
        c.signalType = value;
        code = 12;
        break;
      case kColLabel:
        AssignChannelLabel(s, c, value);
        code = 13;
        break;
      case kColSample:
        if (c.analysisType == anchorType) c.sampleMode = uint16_t(value);
        // Set even for a row that was skipped because its type differs.
        code = 14;
        break;
      case kColItem:
        if (c.analysisType == anchorType) c.trendItem = value;
        code = 14;
        break;
      case kColLff: c.lff = value; break;
      case kColHff: c.hff = value; break;
      case kColRejMode:
        // Stores the item's position, which equals its value because that menu lists 0, 1 and 2 in
        // order and has no separators. A type that offers no choice of rejection is forced back to
        // 0.
        c.rejMode = AnalysisTypeOf(c.analysisType) && AnalysisTypeOf(c.analysisType)->rejectionChoice
                        ? uint16_t(itemIndex)
                        : 0;
        break;
      case kColAmp:
        // Rows whose type has no amplitude mode keep their stored value.
        if (AmpModeType(c.analysisType)) c.ampMode = uint16_t(itemIndex);
        break;
      default: break;
    }
  }
  return code;
}

int CondEditLimit(int column) { return column == kColTitle ? kCondTitleEditLimit : kCondLevelEditLimit; }

// Gives the text the in-place edit starts with, empty when the field is not in use. The level
// formats may pad with leading spaces, which strtod skips when CondCommitEdit reads the text back.
std::string CondEditText(const TraceCondition& c, int column) {
  switch (column) {
    case kColTitle:
      if (c.analysisType == kTypeOff) return "";
      return std::string(c.title, strnlen(c.title, sizeof c.title));
    case kColRejMin:
      if (c.analysisType != kTypeOff && c.rejMode == 1) return Format("%5.1f", c.rejLevelMin * 0.1);
      return "";
    case kColRejMax:
      // The mode decides which field the column shows, and CondCommitEdit makes the same choice
      // when storing.
      if (c.rejMode == 1) return Format("%5.1f", c.rejLevelMax * 0.1);
      if (c.rejMode == 2) return Format("%5.1f", c.rejPP * 0.1);
      return "";
    default: return "";
  }
}

// Level text that is not a number is stored as 0 rather than refused, so clearing the edit sets
// the level to zero. With type OFF or a mode that does not use the level, the text is dropped.
void CondCommitEdit(TraceCondition& c, int column, const std::string& text) {
  switch (column) {
    case kColTitle: StoreText(c.title, text, kCondTitleEditLimit); break;
    case kColRejMin:
      if (c.analysisType != kTypeOff && c.rejMode == 1) c.rejLevelMin = LevelTenths(text);
      break;
    case kColRejMax:
      if (c.analysisType == kTypeOff) break;
      // Only the field of the current mode changes, so the other limit survives a switch between
      // Level and P-P.
      if (c.rejMode == 1) c.rejLevelMax = LevelTenths(text);
      else if (c.rejMode == 2) c.rejPP = LevelTenths(text);
      break;
    default: break;
  }
}

}  // namespace vexa
