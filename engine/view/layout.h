#pragma once
// Geometry and menu contents of the plug-in's main window, computed from plain numbers so that
// the window side only applies them: the trend rows with their readout columns, the scroll bar,
// the setup panel at the right edge and the command button row.
#include <array>
#include <cstdint>
#include <string>
#include <vector>
#include "engine/model/capacities.h"
#include "engine/tables/codes.h"

namespace vexa {

struct PluginState;

// A child rectangle: position and size in client pixels.
struct LayoutRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const LayoutRect&) const = default;
};

struct MainLayoutInput {
  int clientWidth = 0;   // W
  int clientHeight = 0;  // Hc
  int lineHeight = 0;    // H: text height of the common font + 2
  int panelWidth = -1;   // current width of the setup panel; negative = no panel
  int traceCount = 1;    // limited to 1..16
};

// The five controls of one trend row (trace i): title static 1150 + i, value static 1200 + i,
// reference static 1350 + i, relative switch 1300 + i and trend window 1100 + i.
struct TrendRowLayout {
  bool visible = false;  // rows at or above the trace count are hidden (rectangles then unused)
  LayoutRect title, value, reference, relButton, trend;
};

// Button row order: Setup, Analysis, Pulse, Resp, Trend Clear, Event Trace, Report, Save.
inline constexpr std::array<int, 8> kButtonRowIds = {kIdSetup, kIdAnalysis, kIdPulse,   kIdResp,
                                                    kIdClear, kIdEventTrace, kIdReport, kIdSave};

struct MainLayout {
  int lineHeight = 0;    // H
  int buttonHeight = 0;  // B = 3H / 2
  int trendArea = 0;     // A: client width left of the panel
  int readoutWidth = 0;  // L: readout column width + 1
  int trendWidth = 0;    // R: trend width in one-column mode
  int rowsHeight = 0;    // P: height shared by the trend rows
  bool hasPanel = false;
  LayoutRect panel;      // setup panel 1010 (only when hasPanel)
  LayoutRect scrollBar;  // 1012
  std::array<TrendRowLayout, kMaxTraces> rows;
  std::array<LayoutRect, 8> buttons;  // in the order of kButtonRowIds
};

// The main window layout. One column for up to 8 traces, two columns (even traces left, odd
// right) for 9 or more. All divisions are integer divisions; widths and heights that a very
// small client would make negative are given as 0.
MainLayout ComputeMainLayout(const MainLayoutInput& in);

// Font index of the trend windows for a trace count: 0 below 5 traces, 14 for 5..8, 13 for 9+.
int TrendFontIndex(int traceCount);

// Text of a reference readout: referenceX100 / 100 as " %4.2f ".
std::string ReferenceText(int32_t referenceX100);

// The item selection menu of a value readout.
struct ItemMenuEntry {
  int id = 0;  // 1400 + sub-selection
  std::string text;
  bool checked = false;
};
struct ItemMenu {
  bool offered = false;  // false: the trend item has no sub-selection (the click only beeps)
  std::vector<ItemMenuEntry> entries;
};
// Band power and power share (items 9, 10): the enabled frequency bands by label; frequency
// parameter (item 11): "Mean Freq." and "Edge Freq."; the entry equal to the item's
// sub-selection is checked. Other items, and traces outside 0..15, offer no menu.
ItemMenu BuildItemMenu(const PluginState& s, int trace);

}  // namespace vexa
