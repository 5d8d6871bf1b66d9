#pragma once
// A trend window's own record and the plain-data side of its message interface: parameter codes
// (messages 1126/1127), the refresh kinds (1134) as state changes, set cursor (1152), value at
// cursor (1158), and the two data sets a full refresh computes: the selection statistics of the
// trace and the feature trend of amplitude traces.
#include <cstdint>
#include <vector>
#include "engine/tables/codes.h"

namespace vexa {

struct PluginState;

// One feature epoch of an amplitude trace: time, accepted epochs, then mean, SD, minimum and
// maximum of Mean, Abs Mean, P-P, Min, Max and Envelope (the last group is never filled).
struct FeatureRecord {
  int32_t seconds = 0;
  int32_t count = 0;
  float group[6][4] = {};
};
static_assert(sizeof(FeatureRecord) == 104, "feature record is 104 bytes");

enum FeatureGroup { kFeatMean = 0, kFeatAbsMean, kFeatPP, kFeatMin, kFeatMax, kFeatEnvelope };
enum FeatureStat { kStatMean = 0, kStatSd, kStatMin, kStatMax };

struct TrendRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct TrendView {
  uint16_t paramsSet = 0;
  uint16_t auxWord = 0;
  uint16_t trendItem = 0;
  PluginState* stateHandle = nullptr;  // given by message 1125
  int32_t charWidth = 0;
  int32_t charHeight = 0;
  int32_t leftMargin = 0;
  int32_t rightMargin = 0;
  int32_t topMargin = 0;
  int32_t bottomMargin = 0;
  uint16_t valueDivisions = 4;
  int32_t auxLong = 1;
  int32_t panelCount = 1;
  int32_t viewSeconds = 600;
  int32_t viewStartSeconds = 0;
  int32_t extentSeconds = 0;
  int32_t minScale[32] = {};
  int32_t maxScale[32] = {100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,
                          100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100};
  TrendRect plotRect;
  void* dataBitmap = nullptr;        // GDI objects, owned and deleted by the window
  void* backgroundBitmap = nullptr;
  void* font = nullptr;
  uint32_t colours[16] = {0xE9F2FF, 0xFF0000, 0xFF00FF, 0x000000, 0x0000FF, 0x0000FF, 0x0000FF, 0xC00000,
                          0x0000FF, 0xFF0000, 0xFF00FF, 0x00FF00, 0xFF8040, 0x008080, 0xF0C8A0, 0x000000};
  uint16_t dragState = 0;
  uint16_t selectionPresent = 0;
  uint32_t buttonDownTick = 0;
  int32_t cursorSeconds = 0;
  int32_t cursorX = 0;
  int32_t featureCount = 0;
  std::vector<FeatureRecord> featureBuffer;  // empty = no buffer
  uint16_t showPulseDetectMark = 1;          // pulse drop marks on PulseEx traces (menu 2806)
  // Value tables of the scale submenus of the popup menu last built (commands 3000 + i, 3200 + i).
  std::vector<int32_t> maxScaleChoices;
  std::vector<int32_t> minScaleChoices;
};

// 1126: sets the field of `code` (index j for colours and scales). A code not in the table or an
// index out of range changes nothing and returns false; valueDivisions ignores 0 but the set
// still counts (paramsSet becomes 1).
bool SetTrendParam(TrendView& v, uint16_t code, uint16_t j, int32_t value);
// 1127: the field's value; 0 for a code not in the table or an index out of range.
int32_t GetTrendParam(const TrendView& v, uint16_t code, uint16_t j);

// What a refresh asks of the window besides the state changes.
struct TrendRefresh {
  bool dropData = false;        // delete the data picture
  bool dropBackground = false;  // delete the background picture
  bool invalidate = false;      // invalidate without erasing
  bool paintNow = false;        // repaint at once through a window DC
  bool operator==(const TrendRefresh&) const = default;
};

// 1134 and the internal refreshes. Kind 0 (full) resets the view start when the analysed length
// is shorter than the view, copies the trace's item, recomputes the margins and computes the
// selection statistics and the feature trend; 1 drops the data picture; 2 and 3 also repaint at
// once; 10 resets the view start like 0 and drops both pictures without invalidating. Any other
// kind does nothing. `trace` is the window's trace index.
TrendRefresh RefreshTrend(TrendView& v, int trace, int kind);

// 1152: raises the extent, moves the cursor and, with the scroll flag, scrolls the time window so
// that the cursor is inside; returns Refresh(0) when the window moved, else Refresh(1).
TrendRefresh SetTrendCursor(TrendView& v, int trace, int scrollFlag, int32_t seconds);

// 1153: the cursor time.
inline int32_t GetTrendCursor(const TrendView& v) { return v.cursorSeconds; }

// 1158: the shown value at the cursor, truncated toward zero; 0 when there is none.
int32_t TrendValueAtCursor(const TrendView& v, int trace);

// EpochRecord slot that a trend item's series reads for a trace of that analysis type; -1 for
// items without a single slot (Pulse NPV, Power, Contain, Freq Parameter, LF,HF, LF/HF, CDM).
int TrendItemSlot(int item, uint16_t analysisType);

// Parts of the full refresh, usable on their own.
void ComputeSelectionStatistics(TrendView& v, PluginState& s, int trace);
void ComputeFeatureTrend(TrendView& v, PluginState& s, int trace);

}  // namespace vexa
