#pragma once
// What the user does in a trend window, as plain data: the cursor line under the mouse (press,
// move, release with the click timing rule), the popup menu with its submenus and value tables,
// the menu commands with the notifications they post, and the trend correction over the
// measurement selection. The Win32 side turns the results into capture, cursors, posted
// notifications, menus, the clipboard and repaints.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/tables/codes.h"
#include "engine/view/trend_render.h"
#include "engine/view/trend_view.h"

namespace vexa {

struct PluginState;

// A press shorter than this does not move the cursor on release.
constexpr uint32_t kTrendClickMs = 180;

// Geometry of the window's picture on screen, from its plot rectangle and margins.
TrendGeometry ScreenGeometry(const TrendView& v);

// Time under x, or nullopt when nothing is analysed or x is outside [xL, xR].
std::optional<int32_t> TrendTimeAtX(const PluginState& s, const TrendView& v, const TrendGeometry& g, int32_t x);
// Whether (x, y) lies on the cursor line: 3 pixels either side, from yT to the bottom margin.
bool HitsCursorLine(const TrendView& v, const TrendGeometry& g, int32_t x, int32_t y);

enum class TrendMouseCursor : uint8_t { kKeep, kArrow, kSizeWE };

// What a mouse message asks of the window after the state change.
struct TrendMouseResult {
  bool redrawCursor = false;  // restore the old column and draw the line at cursorSeconds
  bool capture = false;
  bool release = false;
  TrendMouseCursor cursor = TrendMouseCursor::kKeep;
  uint16_t notice = 0;  // 0: none
};

TrendMouseResult TrendButtonDown(TrendView& v, const PluginState& s, int32_t x, int32_t y, uint32_t tick);
TrendMouseResult TrendMouseMove(TrendView& v, const PluginState& s, int32_t x, int32_t y);
TrendMouseResult TrendButtonUp(TrendView& v, const PluginState& s, int32_t x, int32_t y, uint32_t tick);

// One entry of the popup menu.
struct TrendMenuEntry {
  enum Kind : uint8_t { kCommand, kSeparator, kSubmenu } kind = kCommand;
  int id = 0;
  std::string text;
  bool checked = false;
  bool grayed = false;
  std::vector<TrendMenuEntry> children;  // kSubmenu
};

struct TrendMenu {
  std::vector<TrendMenuEntry> entries;
  std::vector<int32_t> maxValues;  // command 3000 + i
  std::vector<int32_t> minValues;  // command 3200 + i
};

// View-time command ids 2500..2532 and feature-epoch ids 2900..2914 with their seconds.
struct TrendTimeChoice {
  int id;
  int32_t seconds;
  const char* label;  // nullptr: no menu entry
};
const std::vector<TrendTimeChoice>& ViewTimeChoices();
const std::vector<TrendTimeChoice>& FeatureEpochChoices();

// The popup menu of the window as it stands (n = shown item, a = the trace's analysis type).
// Opening it keeps its value tables in the view (maxScaleChoices, minScaleChoices).
TrendMenu BuildTrendMenu(const PluginState& s, const TrendView& v, int trace);
void KeepMenuTables(TrendView& v, const TrendMenu& m);

enum class TrendCopy : uint8_t { kNone, kImage, kText, kFeatureText };

struct TrendCommandResult {
  bool handled = false;
  std::vector<uint16_t> notices;  // posted in this order
  bool fullRefresh = false;
  bool beep = false;
  TrendCopy copy = TrendCopy::kNone;
};

// Carries out popup command `id` (scale commands take the view's tables of the last menu).
TrendCommandResult ApplyTrendCommand(PluginState& s, TrendView& v, int trace, int id);

// Trend correction of one slot over the trace's measurement selection: the epochs from the
// selection start up to (not including) its end epoch become a straight line from the start
// value to the end value; epochs at or past the store's capacity are left alone. Returns the
// number of epochs rewritten.
int32_t CorrectTrendSlot(PluginState& s, int trace, int slot);

}  // namespace vexa
