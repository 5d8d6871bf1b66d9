#pragma once
// The setup panel at the right edge of the plug-in window and its channel table: the unit
// text, the detector polarities and the table of trace titles and channel labels in which the
// user assigns host channels to traces. Rows, scrolling and drag selection work as in the
// condition table (cond_table.h); the view state is PluginState::chTableView.
#include <cstdint>
#include <string>
#include <vector>
#include "engine/model/plugin_state.h"
#include "engine/view/cond_table.h"

namespace vexa {

// Channel table columns as hit testing numbers them.
enum ChColumn : int { kChColNo = 0, kChColTitle = 1, kChColLabel = 2 };
constexpr int kChColumns = 3;
constexpr int kChMenuFirstId = 2800;    // popup items 2800..2832
constexpr int32_t kChNumberWidth = 30;  // the CH column: 29 pixels and a grid line
constexpr uint32_t kChMissingInk = 0x0000FF;  // text of a label no host channel carries

// --- panel ---------------------------------------------------------------------------------

// "解析単位 %2.1fsec" of the analysis unit, followed by "(DC)" when the host has DC data and
// the DC trend is on (code page 932 bytes).
std::string PanelUnitText(const PluginState& s);
// The detector polarity multiplier a check box stands for: -1 checked, 1 not.
inline int32_t PolarityFromCheck(bool checked) { return checked ? -1 : 1; }
inline bool PolarityChecked(int32_t analyPol) { return analyPol < 0; }

// --- channel table -------------------------------------------------------------------------

const char* ChColumnHeader(int column);
// Horizontal span of a column in a table `width` pixels wide: CH, then Title and Label halves.
CellSpan ChColumnSpan(int column, int32_t width);
std::string ChCellText(const PluginState& s, int trace, int column);
// Background of a trace cell: header colour for CH, 0xE9F2FF for the Title and for OFF
// traces, yellow when selected, white otherwise.
uint32_t ChCellColour(const PluginState& s, const ChannelTableView& v, int trace, int column);
// Text colour: red for the label of a trace whose label no host channel of its signal type
// carries, black otherwise.
uint32_t ChTextColour(const PluginState& s, int trace, int column);

// Column 1 (Title) or 2 (Label) and the 1-based trace row of a point; nothing outside the cells.
CondHit ChHitTest(const ChannelTableView& v, int traceCount, int32_t width, int32_t height, int32_t x, int32_t y);

// Left button down: starts a drag selection on a Label cell while no run is active (true:
// capture the mouse). Mouse moves and the button release use CondMouseMove / CondLeftUp.
bool ChLeftDown(GridViewState& v, uint16_t analysisState, const CondHit& hit);
// Right button up: selects a Label cell outside the selection; true when the menu opens
// (no run active and a selection exists).
bool ChRightUp(ChannelTableView& v, uint16_t analysisState, const CondHit& hit);

// The labels of the host channels whose signal type is the anchor row's, in index order, at
// most kChTableMenuItems; each value is the channel index, the row's current label checked.
std::vector<CondMenuEntry> ChLabelMenu(const PluginState& s, int anchorRow);
void ChRememberMenu(ChannelTableView& v, const std::vector<CondMenuEntry>& menu);
// Gives every selected trace the label of the chosen host channel; true when anything was
// assigned (the table then notifies its owner).
bool ChApplyMenuChoice(PluginState& s, const ChannelTableView& v, int itemIndex);

}  // namespace vexa
