#pragma once
// Scroll, selection and popup-menu state of the two table controls (the channel table of the
// setup panel and the trace condition table of the set-up dialog). Both live in the plug-in
// state so that they survive the dialog and the panel's redraws.
#include <cstdint>

namespace vexa {

constexpr int kCondColumns = 13;
constexpr int kCondMenuItems = 81;     // popup items 2800..2880 of the condition table
constexpr int kChTableMenuItems = 33;  // popup items 2800..2832 of the channel table

// What both tables share: rows of one height below a header row, a scroll position and a
// selection of rows within one column.
struct GridViewState {
  int32_t rowHeight = 18;   // text height + 6
  int32_t visibleRows = 1;  // trace rows below the header
  int32_t firstRow = 0;     // trace index shown in the first row
  int32_t selColumn = 0;    // selected column, 0 = none
  int32_t selStart = 0, selEnd = 0;  // 1-based trace numbers
  int32_t anchorRow = 0;
  uint16_t dragging = 0;
};

struct ChannelTableView : GridViewState {
  int32_t menuValues[kChTableMenuItems] = {};  // host channel index of each open menu item
  int32_t menuCount = 0;
};

struct CondTableView : GridViewState {
  int32_t columnUnit = 8;  // average character width of the font
  // Least width of each column in pixels: its widest text at the table's font with padding and
  // grid line (0 = not measured; the columns then have their nominal widths only).
  int32_t minWidth[kCondColumns] = {};
  int32_t menuColumn = 0;  // column of the open popup menu
  int32_t menuValues[kCondMenuItems] = {};
  int32_t menuCount = 0;
  int32_t editColumn = 0, editRow = 0;  // cell of the open in-place edit (row 1-based), 0 = none
};

}  // namespace vexa
