#pragma once
// The trace condition table: one row per trend trace with its analysis type, title, channel,
// sampling, trend item, filters, rejection and amplitude mode. Everything the grid shows and
// does is computed here from the state; the window only draws and forwards input.
#include <cstdint>
#include <string>
#include <vector>
#include "engine/model/plugin_state.h"

namespace vexa {

// Columns as hit testing and menus number them; 0 is the "CH" column (trace number).
enum CondColumn : int {
  kColTraceNo = 0,
  kColType = 1,
  kColTitle = 2,
  kColSignal = 3,
  kColLabel = 4,
  kColSample = 5,
  kColItem = 6,
  kColLff = 7,
  kColHff = 8,
  kColRejMode = 9,
  kColRejMin = 10,
  kColRejMax = 11,
  kColAmp = 12,
};

constexpr int kCondMenuFirstId = 2800;
constexpr int kCondTitleEditLimit = 30;
constexpr int kCondLevelEditLimit = 8;

// Colours as 0x00BBGGRR.
constexpr uint32_t kCondHeaderColour = 0xF0C8A0;
constexpr uint32_t kCondActiveColour = 0xFFFFFF;
constexpr uint32_t kCondInactiveColour = 0xE9F2FF;
constexpr uint32_t kCondSelectedColour = 0x00FFFF;
constexpr uint32_t kCondGridColour = 0x000000;

const char* CondColumnHeader(int column);
const char* TableTypeName(uint16_t type);
const char* TrendItemName(int32_t item);

// --- cells ---------------------------------------------------------------------------------

// Whether a cell applies to its trace (cells that do not are drawn in the inactive colour).
bool CondCellApplies(const TraceCondition& c, int column);
// Text of the cell of trace index `trace`.
std::string CondCellText(const PluginState& s, int trace, int column);
// Background of a trace cell.
uint32_t CondCellColour(const PluginState& s, const CondTableView& v, int trace, int column);
// True when the label cell is drawn red: the type is not OFF and no host channel has the
// trace's signal type and label.
bool CondLabelMissing(const PluginState& s, int trace);
// Filters of OFF and Freq traces do not apply and are cleared when the rows are drawn.
void ClearUnusedFilters(TraceCondition& c);

// --- layout --------------------------------------------------------------------------------

struct CellSpan {
  int32_t from = 0, to = 0;
};
// Horizontal span of a column in a table `width` pixels wide.
// Horizontal span of a column in a table `width` pixels wide. The CH, Type and Title columns
// are 3, 8 and 20 font units wide, the ten others share the rest equally; a column whose
// measured least width (minWidth) is larger gets that width first, and the space left over
// is shared equally. When even the least widths do not fit they shrink in proportion.
CellSpan CondColumnSpan(const CondTableView& v, int column, int32_t width);
// Texts a column shows: its header, the fixed words and numbers of its menus and the cells of
// the traces in use (not the titles, which the user types). The window measures them to fill
// minWidth.
std::vector<std::string> CondColumnSamples(const PluginState& s, int column);
// Pixels around a cell's text: two each side and the grid line.
constexpr int32_t kCondCellPadding = 5;
// Vertical span of visible row j (0-based below the header) in a table `height` pixels high.
CellSpan CondRowSpan(const GridViewState& v, int j, int32_t height);
// Bottom of the last trace row drawn (the header when no trace row is visible); below it the
// table shows its background.
int32_t CondRowsBottom(const GridViewState& v, int traceCount, int32_t height);
// Rows and scroll range after a size or font change (inner height without the frame).
void CondTableResize(GridViewState& v, int32_t height, int traceCount);
int32_t CondScrollMax(const GridViewState& v, int traceCount);

struct CondHit {
  int column = 0;  // 1..12, 0 = nothing
  int row = 0;     // 1-based trace number, 0 = nothing
  bool Hit() const { return column > 0 && row > 0; }
};
// Row of a point: 1-based trace number, 0 outside the trace rows.
int CondRowAt(const GridViewState& v, int traceCount, int32_t height, int32_t y);
CondHit CondHitTest(const CondTableView& v, int traceCount, int32_t width, int32_t height, int32_t x, int32_t y);

// Whether row (1-based) of a column is selected; selecting one cell makes its row the anchor.
bool GridSelected(const GridViewState& v, int row, int column);
void GridSelectCell(GridViewState& v, int column, int row);

// --- scrolling and mouse -------------------------------------------------------------------

enum class CondScroll { LineUp, LineDown, PageUp, PageDown, Track, Position };
// Returns true when the rows moved (repaint).
bool CondTableScroll(GridViewState& v, int traceCount, CondScroll what, int32_t position);

// Left button down: starts a selection (returns true: capture the mouse) unless a run is
// active and the column is not the trend item's.
bool CondLeftDown(GridViewState& v, uint16_t analysisState, const CondHit& hit);
// Mouse move while selecting: extends the selection within the same column.
bool CondMouseMove(GridViewState& v, const CondHit& hit);
// Left button up: ends the selection; true when it had been selecting.
bool CondLeftUp(GridViewState& v);
// Double click: selects the cell; true when it opens the in-place edit (title and levels).
bool CondDoubleClick(CondTableView& v, const CondHit& hit);
// Right button up: selects the cell unless it lies in the selection; true when a popup menu
// opens for the selected column.
bool CondRightUp(CondTableView& v, uint16_t analysisState, const CondHit& hit);

// --- menus ---------------------------------------------------------------------------------

struct CondMenuEntry {
  std::string text;
  int32_t value = 0;
  bool separator = false;  // a separator line, no item
  bool checked = false;    // the row's current value
};
// The popup menu of a column for the right-clicked row (1-based); empty for columns without one.
// The item holding the row's current value is checked.
std::vector<CondMenuEntry> CondColumnMenu(const PluginState& s, int column, int row);
// Fills the menu value map of the view from a menu's items (separators take no id).
void CondRememberMenu(CondTableView& v, int column, const std::vector<CondMenuEntry>& menu);

// The trace's channelLabel becomes the label of host channel `channel` (ignored outside 0..63).
void AssignChannelLabel(const PluginState& s, TraceCondition& c, int32_t channel);

// Applies menu item `itemIndex` (0-based among the items, separators excluded) of the open
// menu to the selected rows. Returns the notification code to send (10, 12, 13, 14) or 0.
int CondApplyMenuChoice(PluginState& s, const CondTableView& v, int itemIndex);

// --- in-place edit -------------------------------------------------------------------------

int CondEditLimit(int column);
std::string CondEditText(const TraceCondition& c, int column);
// Stores the edited text into the trace's field (column 2, 10 or 11).
void CondCommitEdit(TraceCondition& c, int column, const std::string& text);

}  // namespace vexa
