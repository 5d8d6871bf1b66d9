/*
 * Handles the mouse and the context menu of a trend window on plain state. The button and move
 * functions track a drag of the cursor line in TrendView and return what the window has to do:
 * capture, redraw, notify. BuildTrendMenu computes the entries and the numeric scale lists.
 * KeepMenuTables must store those lists in the view before ApplyTrendCommand runs, because a scale
 * command carries just a position in them. Commands change PluginState or TrendView and hand back
 * notices, refresh and copy requests.
 */
#include "engine/view/trend_interact.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/analysis/detector_passes.h"
#include "engine/analysis/trend_store.h"
#include "engine/model/plugin_state.h"
#include "engine/tables/trend_items.h"

namespace vexa {

namespace {

bool TraceOk(int trace) { return trace >= 0 && trace < kMaxTraces; }

// Any non-zero flag counts as on, so the result is 0 or 1 whatever was stored.
uint16_t Toggled(uint16_t flag) { return flag == 0 ? 1 : 0; }

// Band labels may fill their array without a terminator, so the length is bounded by the array
// size.
std::string BandName(const char* label, size_t size) { return std::string(label, strnlen(label, size)); }

TrendMenuEntry Command(int id, std::string text, bool checked = false, bool grayed = false) {
  TrendMenuEntry e;
  e.id = id;
  e.text = std::move(text);
  e.checked = checked;
  e.grayed = grayed;
  return e;
}

TrendMenuEntry Separator() {
  TrendMenuEntry e;
  e.kind = TrendMenuEntry::kSeparator;
  return e;
}

TrendMenuEntry Submenu(std::string text, std::vector<TrendMenuEntry> children) {
  TrendMenuEntry e;
  e.kind = TrendMenuEntry::kSubmenu;
  e.text = std::move(text);
  e.children = std::move(children);
  return e;
}

// Value list of a scale submenu: ranges (first, last, step) each with the label format of its
// values; `thousandths` labels value / 1000 with a floating-point format.
struct ScaleRange {
  int32_t first, last, step;
  const char* format;
  bool thousandths = false;
};

// Value and label are appended together, so one index names the same entry in both vectors. The
// last value is included if a step lands on it, and the step must be positive for the loop to end.
// The format has to suit the argument: a double for thousandths, where 1500 prints as 1.5, and an
// integer otherwise.
void AddRange(std::vector<int32_t>& values, std::vector<std::string>& labels, const ScaleRange& r,
              int32_t below = INT32_MAX) {
  for (int32_t x = r.first; x <= r.last; x += r.step) {
    if (!(x < below)) continue;
    char buf[32];
    if (r.thousandths) std::snprintf(buf, sizeof buf, r.format, x / 1000.0);
    else std::snprintf(buf, sizeof buf, r.format, x);
    values.push_back(x);
    labels.push_back(buf);
  }
}

// The maximum-scale list of item n.
void MaxScaleList(const PluginState& s, const TraceCondition& c, int n, std::vector<int32_t>& values,
                  std::vector<std::string>& labels) {
  using S = ScaleMenu;
  auto add = [&](std::initializer_list<ScaleRange> ranges) {
    for (const ScaleRange& r : ranges) AddRange(values, labels, r);
  };
  // Relative scaling replaces the item's own list by percentages, whatever the item is.
  if (c.relativeSw) {
    add({{10, 100, 10, " %4i%%"}, {150, 1000, 50, " %4i%%"}});
    return;
  }
  const char* f = " %4i ";
  const TrendItemRow* row = TrendItemOf(n);
  // An item without a table row is treated as kNone and leaves both lists empty.
  switch (row ? row->scaleMenu : S::kNone) {
    case S::kAmplitude:
      add({{1, 9, 1, f}, {10, 45, 5, f}, {50, 140, 10, f}, {150, 1000, 50, f}, {1500, 5000, 500, f}});
      break;
    case S::kNpv: add({{1, 10, 1, " %3i "}}); break;
    case S::kPower:
      // The power mode flag selects a lower set of values; kMenuSqrtPower toggles that same flag.
      if (s.cond.trendPowerMode) add({{10, 100, 10, f}, {150, 950, 50, f}, {1000, 5000, 500, f}});
      else add({{1000, 5000, 500, f}, {6000, 20000, 1000, f}, {30000, 200000, 10000, f}});
      break;
    case S::kContain: add({{10, 100, 10, f}}); break;
    case S::kFreqPara: {
      add({{2, 8, 2, f}, {10, 55, 5, f}});
      // Frequencies above a third of the base rate cannot be shown.
      const double limit = s.baseRate / 3.0;
      // Values up to 55 are offered at any base rate. Above that the limit decides: 200 Hz gives
      // 66.7, so 60 is added and 80 is not, while 128 Hz gives 42.7 and adds none.
      for (int32_t x = 60; x <= 400; x += 20) {
        if (!(x < limit)) continue;
        char buf[32];
        std::snprintf(buf, sizeof buf, f, x);
        values.push_back(x);
        labels.push_back(buf);
      }
      break;
    }
    case S::kRespRate: add({{5, 60, 5, " %2i "}}); break;
    case S::kLfHf: add({{10, 140, 10, f}, {150, 500, 50, f}}); break;
    case S::kLfHfRatio: add({{1, 19, 1, f}, {20, 50, 5, f}}); break;
    case S::kCdm:
      add({{2, 2, 1, f}, {5, 5, 1, f}, {10, 100, 10, f}, {150, 1000, 50, f}, {1500, 5000, 500, f}});
      break;
    case S::kBreathTime:
      add({{200, 1900, 100, " %2.1f ", true}, {2000, 20000, 500, " %2.1f ", true}});
      break;
    case S::kIeRatio: add({{100, 1900, 100, " %2.1f ", true}, {2000, 5000, 500, " %2.1f ", true}}); break;
    case S::kDetector:
      add({{10, 45, 5, f}, {50, 140, 10, f}, {150, 1000, 50, f}, {1500, 5000, 500, f},
           {10000, 50000, 5000, "%5i "}});
      break;
    case S::kNone: break;
  }
}

// The id is the base plus the position in the list, which is how ApplyTrendCommand finds the value
// again. If the current scale is not one of the listed values, no entry is checked.
TrendMenuEntry ScaleSubmenu(const char* title, int base, const std::vector<int32_t>& values,
                            const std::vector<std::string>& labels, int32_t current) {
  std::vector<TrendMenuEntry> items;
  for (size_t i = 0; i < values.size(); ++i) items.push_back(Command(base + int(i), labels[i], values[i] == current));
  return Submenu(title, std::move(items));
}

// The "Trend Type" entries of an analysis type's trend window (command kMenuTrendType + item):
// the items the table offers the type, those marked late after the others.
std::vector<const TrendItemRow*> TrendTypeRows(uint16_t a) {
  std::vector<const TrendItemRow*> out;
  // Two passes over the table put the late rows at the end while keeping the table order within
  // both groups.
  for (bool late : {false, true})
    for (const TrendItemRow& row : TrendItemRows())
      if (row.trendMenuText && row.trendMenuLate == late && HasType(row.trendMenuTypes, a)) out.push_back(&row);
  return out;
}

// Bands (enable, show, name) of the band table an analysis type's band entries act on.
struct BandRef {
  bool enable, show;
  std::string name;
};
// Disabled bands are kept in the result so that a position stays the band's index in the table.
// The menu code filters them out afterwards and builds its ids from that index.
std::vector<BandRef> FreqBandRefs(const PluginState& s) {
  std::vector<BandRef> out;
  for (const FreqBand& b : s.freqBands) out.push_back({b.enable != 0, b.show != 0, BandName(b.label, sizeof b.label)});
  return out;
}
std::vector<BandRef> CdmBandRefs(const PluginState& s, int table) {
  std::vector<BandRef> out;
  // A table number outside the array gives an empty list instead of an invalid access.
  if (table < 0 || table >= kCdmTables) return out;
  for (const CdmBand& b : s.cdmBands[table]) out.push_back({b.enable != 0, b.show != 0, BandName(b.label, sizeof b.label)});
  return out;
}

// The four codes are taken as consecutive, so callers subtract kTypeCdm1 to get the table index 0
// to 3.
bool CdmType(uint16_t a) { return a >= kTypeCdm1 && a <= kTypeCdm4; }

}  // namespace

// The mouse functions compute this anew on each call that needs it, so hit tests follow the
// current plot rectangle and panel count.
TrendGeometry ScreenGeometry(const TrendView& v) {
  const TrendRect& r = v.plotRect;
  TrendCanvas c{r.right - r.left, r.bottom - r.top, 0, v.charWidth, v.charHeight, TrendTarget::kScreen, r.left, r.top};
  return ComputeTrendGeometry(c, v.panelCount);
}

std::optional<int32_t> TrendTimeAtX(const PluginState& s, const TrendView& v, const TrendGeometry& g, int32_t x) {
  // There is no time before anything has been analysed or outside the plot. Both plot edges count
  // as inside, and the test on W prevents a division by zero.
  if (s.analysedEpochEnd == 0 || g.W <= 0 || x < g.xL || x > g.xR) return std::nullopt;
  // Rounds down to a whole second within the view before the start is added. With 600 seconds over
  // 800 pixels, an offset of 101 is 75.75 and becomes 75. The clamp below keeps the conversion to
  // int32_t within range.
  const double t = std::trunc(double(x - g.xL) * v.viewSeconds / g.W) + v.viewStartSeconds;
  return int32_t(std::clamp(t, double(INT32_MIN), double(INT32_MAX)));
}

bool HitsCursorLine(const TrendView& v, const TrendGeometry& g, int32_t x, int32_t y) {
  // The grip is six pixels wide: a cursor at 100 is hit from 97 to 102.
  return x >= v.cursorX - 3 && x < v.cursorX + 3 && y >= g.yT && y < g.plotRect.bottom - g.bottomMargin;
}

TrendMouseResult TrendButtonDown(TrendView& v, const PluginState& s, int32_t x, int32_t y, uint32_t tick) {
  TrendMouseResult r;
  // Stored for presses beside the cursor line too, because TrendButtonUp measures the holding time
  // of those.
  v.buttonDownTick = tick;
  if (!HitsCursorLine(v, ScreenGeometry(v), x, y)) {
    v.dragState = 0;
    return r;
  }
  // A second press during a drag captures and redraws again but does not repeat the start notice.
  const bool was = v.dragState == 1;
  v.dragState = 1;
  r.redrawCursor = true;
  r.capture = true;
  r.cursor = TrendMouseCursor::kSizeWE;
  if (!was) r.notice = TN_DRAGSTART;
  return r;
}

TrendMouseResult TrendMouseMove(TrendView& v, const PluginState& s, int32_t x, int32_t y) {
  TrendMouseResult r;
  const TrendGeometry g = ScreenGeometry(v);
  if (v.dragState != 1) {
    r.cursor = HitsCursorLine(v, g, x, y) ? TrendMouseCursor::kSizeWE : TrendMouseCursor::kArrow;
    return r;
  }
  // Outside the plot there is no time, so the cursor keeps its last position and the drag stays
  // active until the button is released.
  if (const std::optional<int32_t> t = TrendTimeAtX(s, v, g, x)) {
    v.cursorSeconds = *t;
    r.redrawCursor = true;
    r.notice = TN_DRAGMOVE;
  }
  return r;
}

TrendMouseResult TrendButtonUp(TrendView& v, const PluginState& s, int32_t x, int32_t y, uint32_t tick) {
  TrendMouseResult r;
  // Releasing a drag leaves the cursor where the last move put it. Without a drag, the release
  // moves the cursor when the button was held for at least kTrendClickMs. The unsigned difference
  // also holds when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32.
  if (v.dragState == 1) {
    r.release = true;
    r.redrawCursor = true;
    r.notice = TN_DRAGEND;
  } else if (tick - v.buttonDownTick >= kTrendClickMs) {
    if (const std::optional<int32_t> t = TrendTimeAtX(s, v, ScreenGeometry(v), x)) {
      v.cursorSeconds = *t;
      r.redrawCursor = true;
      r.notice = TN_CLICK;
    }
  }
  v.dragState = 0;
  r.cursor = TrendMouseCursor::kArrow;
  return r;
}

const std::vector<TrendTimeChoice>& ViewTimeChoices() {
  // The ids run without gaps because ApplyTrendCommand uses the offset from kMenuViewTime as the
  // index here. Entries without a label are left out of the menu but keep their places, so their
  // ids still select a view time.
  static const std::vector<TrendTimeChoice> k = {
      {2500, 60, "   1min"},     {2501, 120, "   2min"},    {2502, 180, "   3min"},    {2503, 240, "   4min"},
      {2504, 300, "   5min"},    {2505, 600, "  10min"},    {2506, 1200, "  20min"},   {2507, 1800, "  30min"},
      {2508, 2400, "  40min"},   {2509, 3000, "  50min"},   {2510, 3600, "  1hour"},   {2511, 7200, "  2hour"},
      {2512, 10800, "  3hour"},  {2513, 14400, "  4hour"},  {2514, 18000, "  5hour"},  {2515, 21600, "  6hour"},
      {2516, 25200, "  7hour"},  {2517, 28800, "  8hour"},  {2518, 32400, "  9hour"},  {2519, 36000, " 10hour"},
      {2520, 39600, " 11hour"},  {2521, 43200, " 12hour"},  {2522, 50400, " 14hour"},  {2523, 57600, " 16hour"},
      {2524, 64800, " 18hour"},  {2525, 86400, " 24hour"},  {2526, 129600, " 36hour"}, {2527, 172800, "  2Day"},
      {2528, 259200, "  3Day"},  {2529, 345600, "  4Day"},  {2530, 432000, nullptr},   {2531, 518400, nullptr},
      {2532, 604800, nullptr},
  };
  return k;
}

const std::vector<TrendTimeChoice>& FeatureEpochChoices() {
  // Position matters here as well: ApplyTrendCommand indexes this list by the offset from
  // kMenuFeatureEpoch, so a new entry must keep the ids consecutive.
  static const std::vector<TrendTimeChoice> k = {
      {2900, 30, "  0.5min"},  {2901, 60, "  1.0min"},   {2902, 90, "  1.5min"},   {2903, 120, "  2.0min"},
      {2904, 150, "  2.5min"}, {2905, 180, "  3.0min"},  {2906, 210, "  3.5min"},  {2907, 240, "  4.0min"},
      {2908, 270, "  4.5min"}, {2909, 300, "  5.0min"},  {2910, 600, " 10.0min"},  {2911, 900, " 15.0min"},
      {2912, 1200, " 20.0min"}, {2913, 1500, " 25.0min"}, {2914, 1800, " 30.0min"},
  };
  return k;
}

TrendMenu BuildTrendMenu(const PluginState& s, const TrendView& v, int trace) {
  TrendMenu m;
  if (!TraceOk(trace)) return m;
  const TraceCondition& c = s.traces[trace].cond;
  const int n = v.trendItem;
  const uint16_t a = c.analysisType;
  // An item without a row gets no value, band or extra entries, and its scale submenu stays empty
  // in absolute mode.
  const TrendItemRow* row = TrendItemOf(n);
  const ItemSub sub = row ? row->sub : ItemSub::kNone;
  auto& out = m.entries;

  // Demodulation band items have no Trend Type menu.
  if (sub != ItemSub::kCdmBand) {
    std::vector<TrendMenuEntry> items;
    for (const TrendItemRow* t : TrendTypeRows(a))
      items.push_back(Command(kMenuTrendType + t->item, t->trendMenuText, t->item == n));
    out.push_back(Submenu("Trend Type", std::move(items)));
  }
  {
    std::vector<TrendMenuEntry> items;
    for (const TrendTimeChoice& t : ViewTimeChoices())
      if (t.label) items.push_back(Command(t.id, t.label, t.seconds == v.viewSeconds));
    out.push_back(Submenu("View Time", std::move(items)));
  }
  out.push_back(Command(kMenuEventMark, "Show Event Mark", s.showEventSw != 0));
  out.push_back(Separator());

  std::vector<std::string> maxLabels, minLabels;
  MaxScaleList(s, c, n, m.maxValues, maxLabels);
  const bool inRange = n >= 0 && n < kTrendItems;
  // A relative trace has one maximum for all its items, whereas absolute maxima are held per item
  // in the view. An item number outside the array reads as 0.
  const int32_t maxNow = c.relativeSw ? c.maxRefScale : (inRange ? v.maxScale[n] : 0);
  if (row && row->minScaleMenu) {
    // In relative mode the minimum submenu still appears but is empty, and ApplyTrendCommand then
    // finds no value for a minimum id.
    if (!c.relativeSw) {
      const ScaleRange f[] = {{0, 45, 5, " %4i "}, {50, 190, 10, " %4i "}, {200, 1000, 50, " %4i "},
                              {1500, 5000, 500, " %4i "}};
      for (const ScaleRange& r : f) AddRange(m.minValues, minLabels, r);
    }
    out.push_back(ScaleSubmenu("View Min Scale", kMenuMinScale, m.minValues, minLabels, v.minScale[n]));
    out.push_back(ScaleSubmenu("View Max Scale", kMenuMaxScale, m.maxValues, maxLabels, maxNow));
  } else {
    out.push_back(ScaleSubmenu("View Scale", kMenuMaxScale, m.maxValues, maxLabels, maxNow));
  }

  const bool bandItem = sub == ItemSub::kFreqBand || sub == ItemSub::kCdmBand;
  std::vector<BandRef> bands;
  if (a == kTypeFreq) bands = FreqBandRefs(s);
  else if (CdmType(a)) bands = CdmBandRefs(s, a - kTypeCdm1);
  if (bandItem) {
    std::vector<TrendMenuEntry> items;
    // The id carries the band's table index, not its menu position: with bands 0 and 2 enabled,
    // the ids are kMenuShowBand + 0 and + 2.
    for (size_t i = 0; i < bands.size(); ++i)
      if (bands[i].enable) items.push_back(Command(kMenuShowBand + int(i), bands[i].name, bands[i].show));
    out.push_back(Submenu("Show Freq Band", std::move(items)));
  }
  if (sub != ItemSub::kNone) {
    std::vector<TrendMenuEntry> items;
    // The entry whose id equals this one is checked. If the selected band has been disabled it is
    // not listed, so nothing is checked.
    const int sel = kMenuValuePara + (inRange ? c.itemSelect[n] : 0);
    auto add = [&](int id, std::string text) { items.push_back(Command(id, std::move(text), id == sel)); };
    // The item's sub kind is tested before the analysis type, so a kFreqBand item lists the
    // frequency bands and the last branch takes the table belonging to the CDM type.
    if (sub == ItemSub::kFreqBand) {
      const std::vector<BandRef> fb = FreqBandRefs(s);
      for (size_t i = 0; i < fb.size(); ++i)
        if (fb[i].enable) add(kMenuValuePara + int(i), fb[i].name);
    } else if (sub == ItemSub::kMeanEdge) {
      add(2700, " Mean Freq");
      add(2701, " Edge Freq");
    } else if (sub == ItemSub::kLfHf) {
      add(2700, " LF ");
      add(2701, " HF ");
    } else if (CdmType(a)) {
      const std::vector<BandRef> cb = CdmBandRefs(s, a - kTypeCdm1);
      for (size_t i = 0; i < cb.size(); ++i)
        if (cb[i].enable) add(kMenuValuePara + int(i), cb[i].name);
    }
    out.push_back(Submenu("Select Value Para", std::move(items)));
  }
  const ItemMenuExtra extra = row ? row->menuExtra : ItemMenuExtra::kNone;
  if (extra == ItemMenuExtra::kPulseDetect) {
    out.push_back(Command(kMenuPulseSetup, "Setup Pulse Detection.."));
    out.push_back(Command(kMenuPulseMark, "Show Pulse Detect Mark", v.showPulseDetectMark != 0));
  }
  if (extra == ItemMenuExtra::kSqrtPower)
    out.push_back(Command(kMenuSqrtPower, "FFT Sqrt Power Scale", s.cond.trendPowerMode != 0));
  out.push_back(Command(kMenuTimeScale, "Time Scale (Clock)", s.timeScaleMode != 0));

  if (a == kTypeAmp) {
    out.push_back(Separator());
    // The flags are independent bits, so several feature lines can be checked at once; 0x81 checks
    // Original and SD.
    const uint16_t f = c.featureLineSw;
    out.push_back(Submenu("Feature Trend Type",
                          {Command(2880, "Original", f & 1), Command(2881, "Mean", f & 2), Command(2882, "Min", f & 4),
                           Command(2883, "Max", f & 8), Command(2887, "SD", f & 0x80)}));
    std::vector<TrendMenuEntry> items;
    const auto& epochs = FeatureEpochChoices();
    // A stored time that matches none of the epochs shows the first entry as checked. The stored
    // value itself is not changed here.
    const bool any = std::any_of(epochs.begin(), epochs.end(),
                                 [&](const TrendTimeChoice& t) { return t.seconds == c.featureLineTime; });
    for (size_t i = 0; i < epochs.size(); ++i)
      items.push_back(Command(epochs[i].id, epochs[i].label, any ? epochs[i].seconds == c.featureLineTime : i == 0));
    out.push_back(Submenu("Feature Trend Epoch", std::move(items)));
  }

  // Corrections work on the selected time range, so their entries are grey while there is no
  // selection.
  const bool grey = v.selectionPresent == 0;
  auto correction = [&](int id, const char* text) {
    out.push_back(Separator());
    out.push_back(Command(id, text, false, grey));
  };
  if (a == kTypeHr) correction(kMenuCorrectHr, "Correct HR Trend Data..");
  // The row's correction is offered just to the analysis types the row names for it. The HR entry
  // above depends on the analysis type alone.
  switch (row && HasType(row->correctionTypes, a) ? row->correction : ItemCorrection::kNone) {
    case ItemCorrection::kRespRate: correction(kMenuCorrectRespRate, "Correct Resp Rate Trend Data.."); break;
    case ItemCorrection::kLfHf:
      correction(kMenuCorrectLf, "Correct LF Trend Data..");
      correction(kMenuCorrectHf, "Correct HF Trend Data..");
      break;
    case ItemCorrection::kLfHfRatio: correction(kMenuCorrectLfHf, "Correct LF/HF Trend Data.."); break;
    case ItemCorrection::kNone: break;
  }

  out.push_back(Separator());
  out.push_back(Command(kMenuCopyImage, "Copy Trend Image"));
  out.push_back(Command(kMenuCopyText, "Copy Text Data"));
  if (a == kTypeAmp) out.push_back(Command(kMenuCopyFeatureText, "Copy Feature Text Data"));
  return m;
}

// The lists differ by item and mode, so the values the menu showed are kept with the view. An id
// chosen later then resolves to the value the user saw.
void KeepMenuTables(TrendView& v, const TrendMenu& m) {
  v.maxScaleChoices = m.maxValues;
  v.minScaleChoices = m.minValues;
}

// Replaces one slot over the selected epochs by a straight line between the values at its two
// ends. Returns the number of epochs covered, or 0 when the arguments, the selection or the store
// do not allow it.
int32_t CorrectTrendSlot(PluginState& s, int trace, int slot) {
  if (!TraceOk(trace) || slot < 1 || slot > 31 || s.cond.analysisUnitMs <= 0) return 0;
  const TraceRun& r = s.traces[trace].run;
  if (!(r.selStartSeconds < r.selEndSeconds)) return 0;
  const int32_t a = EpochOfSeconds(s, r.selStartSeconds);
  // A selection past the store ends at its last epoch: epochs at or past the capacity stay alone.
  const int32_t b = std::min(EpochOfSeconds(s, r.selEndSeconds), s.epochCapacity - 1);
  // The end epoch supplies a value but is not rewritten. With epochs 10 to 14 holding 2.0 and 6.0
  // at the ends, count is 4 and the step 1.0, so epochs 10 to 13 become 2, 3, 4 and 5.
  const int32_t count = b - a;
  // Both ends may fall into the same epoch; count is then 0 and the division for the step must not
  // be reached.
  if (a < 0 || count <= 0) return 0;
  EpochRecord* first = StoreRecord(s, a, trace);
  const EpochRecord* last = StoreRecord(s, b, trace);
  if (!first || !last) return 0;
  const float g = first->Slot(slot), h = last->Slot(slot);
  const float step = (h - g) / float(count);
  for (int32_t i = 0; i < count; ++i)
    if (EpochRecord* rec = StoreRecord(s, a + i, trace)) rec->Slot(slot) = g + step * float(i);
  // Reached just when the line has been applied; the refusals above return without marking the
  // results as modified.
  s.resultsModified = 1;
  return count;
}

// Runs the first branch whose id range matches and describes the follow-up work in the result. The
// notices keep the order in which they are posted. An invalid trace or an unknown id comes back
// with handled false.
TrendCommandResult ApplyTrendCommand(PluginState& s, TrendView& v, int trace, int id) {
  TrendCommandResult r;
  if (!TraceOk(trace)) return r;
  TraceCondition& c = s.traces[trace].cond;
  const int n = v.trendItem;
  const bool inRange = n >= 0 && n < kTrendItems;
  r.handled = true;
  auto post = [&](std::initializer_list<uint16_t> codes) { r.notices.insert(r.notices.end(), codes); };

  if (id >= kMenuViewTime && id <= kMenuViewTimeLast) {
    // The range test above keeps the index within ViewTimeChoices as long as kMenuViewTimeLast
    // matches the last entry of that list.
    v.viewSeconds = ViewTimeChoices()[size_t(id - kMenuViewTime)].seconds;
    post({TN_VIEWTIME});
    r.fullRefresh = true;
  } else if (id == kMenuCorrectHr) {
    // Slots 8 to 12 are corrected over the same selection, one call per slot. The smoothing has to
    // follow the whole loop, as it works on the corrected values.
    for (int slot = 8; slot <= 12; ++slot) CorrectTrendSlot(s, trace, slot);
    // The HR trend shows the moving average of the corrected values (as after a reload).
    if (c.analysisType == kTypeHr) SmoothDetectorTrend(s, trace);
    post({TN_CORRECTED});
    r.fullRefresh = true;
  } else if (id >= kMenuCorrectLf && id <= kMenuCorrectLfHf) {
    // The distance from kMenuCorrectLf selects the slot: the first id corrects slot 8 and the next
    // one slot 9.
    CorrectTrendSlot(s, trace, 8 + (id - kMenuCorrectLf));
    post({TN_CORRECTED});
    r.fullRefresh = true;
  } else if (id == kMenuCorrectRespRate) {
    CorrectTrendSlot(s, trace, 9);
    r.fullRefresh = true;
  } else if (id >= kMenuValuePara && id <= kMenuValuePara + 9) {
    // The offset is the band's table index for band items and the position of the choice for the
    // two-way items. It is the value BuildTrendMenu uses to set the check mark.
    if (inRange) c.itemSelect[n] = uint16_t(id - kMenuValuePara);
    post({TN_VALUEPARAM});
    r.fullRefresh = true;
  } else if (id == kMenuCopyImage) {
    r.copy = TrendCopy::kImage;
  } else if (id == kMenuCopyText) {
    r.copy = TrendCopy::kText;
  } else if (id == kMenuCopyFeatureText) {
    r.copy = TrendCopy::kFeatureText;
  } else if (id == kMenuTimeScale) {
    s.timeScaleMode = Toggled(s.timeScaleMode);
    post({TN_SCALESWITCH});
  } else if (id == kMenuSqrtPower) {
    s.cond.trendPowerMode = Toggled(s.cond.trendPowerMode);
    post({TN_SCALESWITCH});
  } else if (id == kMenuPulseSetup) {
    post({TN_PULSESETUP});
  } else if (id == kMenuPulseMark) {
    v.showPulseDetectMark = Toggled(v.showPulseDetectMark);
    r.fullRefresh = true;
  } else if (id == kMenuEventMark) {
    s.showEventSw = Toggled(s.showEventSw);
    post({TN_EVENTMARKS});
  } else if (id >= kMenuTrendType && id <= kMenuTrendTypeLast) {
    // The item is written to the view and to the trace condition, so the two must be changed
    // together to stay in agreement.
    v.trendItem = uint16_t(id - kMenuTrendType);
    c.trendItem = id - kMenuTrendType;
    post({TN_ITEMCHOSEN});
    r.fullRefresh = true;
  } else if (id >= kMenuShowBand && id < kMenuShowBand + 8) {
    const int b = id - kMenuShowBand;
    // The analysis type decides which table the band index refers to, the same choice
    // BuildTrendMenu makes when it lists the bands.
    if (c.analysisType == kTypeFreq) s.freqBands[b].show = Toggled(s.freqBands[b].show);
    else if (CdmType(c.analysisType)) {
      CdmBand& band = s.cdmBands[c.analysisType - kTypeCdm1][b];
      band.show = Toggled(band.show);
    }
    post({TN_BANDSHOW});
    r.fullRefresh = true;
  } else if (id == 2880 || id == 2881 || id == 2882 || id == 2883 || id == 2887) {
    // Indexed by the offset from kMenuFeatureType; the zeros fill the gap between 2883 and 2887,
    // which the condition above excludes. The XOR flips a single line: 0x01 with id 2881 becomes
    // 0x03, and choosing it again restores 0x01.
    static constexpr uint16_t kFlags[8] = {1, 2, 4, 8, 0, 0, 0, 0x80};
    c.featureLineSw = uint16_t(c.featureLineSw ^ kFlags[id - kMenuFeatureType]);
    s.resultsModified = 1;
    post({TN_FEATURETYPE});
    r.fullRefresh = true;
  } else if (id >= kMenuFeatureEpoch && id < kMenuFeatureEpoch + int(FeatureEpochChoices().size())) {
    c.featureLineTime = FeatureEpochChoices()[size_t(id - kMenuFeatureEpoch)].seconds;
    s.resultsModified = 1;
    post({TN_FEATUREEPOCH});
    r.fullRefresh = true;
  } else if (id >= kMenuMaxScale && id < kMenuMaxScale + 71) {
    const size_t i = size_t(id - kMenuMaxScale);
    // The id range is wider than the lists, the longest of which has 55 values. A position past
    // the stored list returns a fresh result, so handled is false and no notice is sent.
    if (i >= v.maxScaleChoices.size() || !inRange) return TrendCommandResult{};
    const int32_t value = v.maxScaleChoices[i];
    if (c.relativeSw) {
      c.maxRefScale = value;
    } else {
      // The maximum must stay above the minimum: with a minimum of 100, choosing 100 beeps and
      // keeps the old maximum.
      if (v.minScale[n] < value) v.maxScale[n] = value;
      else r.beep = true;
      // Copied from the view after a refusal too, so the trace condition ends up equal to what the
      // view uses.
      c.maxScale[n] = v.maxScale[n];
    }
    post({TN_SCALE, TN_VIEWTIME});
    r.fullRefresh = true;
  } else if (id >= kMenuMinScale && id < kMenuMinScale + 61) {
    const size_t i = size_t(id - kMenuMinScale);
    if (i >= v.minScaleChoices.size() || !inRange) return TrendCommandResult{};
    const int32_t value = v.minScaleChoices[i];
    // Relative traces have no selectable minimum, so both stored minima stay as they are.
    if (!c.relativeSw) {
      // Mirror of the maximum rule: a minimum equal to or above the current maximum is refused
      // with a beep, which keeps the scale range above zero.
      if (value < v.maxScale[n]) v.minScale[n] = value;
      else r.beep = true;
      c.minScale[n] = v.minScale[n];
    }
    post({TN_SCALE, TN_VIEWTIME});
    r.fullRefresh = true;
  } else {
    // Takes back the handled flag set before the chain, so the caller can tell that the id belongs
    // to none of these commands.
    r.handled = false;
  }
  return r;
}

}  // namespace vexa
