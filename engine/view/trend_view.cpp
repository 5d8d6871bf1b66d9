/*
 * Keeps the state of one trend view: its numbered parameters, its cursor and scroll position, and
 * the numbers derived from the analysis store for the selection and the feature lines. A full
 * refresh, kind 0, takes the item from the trace's condition, then recomputes the selection means
 * and the feature records; the other kinds only tell the caller what to drop or repaint. Moving
 * the cursor ends in such a refresh, a full one only when the view had to scroll. Selection means
 * are written into the shared plug-in state, feature records into the view itself.
 */
#include "engine/view/trend_view.h"
#include "engine/settings/condition_ranges.h"

#include <algorithm>
#include <cmath>

#include "engine/analysis/trend_store.h"
#include "engine/model/plugin_state.h"
#include "engine/tables/trend_items.h"

namespace vexa {

// Returns false for an unknown code or an index beyond the array, leaving the view untouched. An
// accepted code with an unusable value, such as 0 divisions, keeps the old value but still returns
// true and sets paramsSet.
bool SetTrendParam(TrendView& v, uint16_t code, uint16_t j, int32_t value) {
  switch (code) {
    // Stores no value of its own; it only reaches the paramsSet assignment below.
    case kTrendParamsSet: break;
    case kTrendAuxWord: v.auxWord = uint16_t(value); break;
    case kTrendAuxLong: v.auxLong = value; break;
    case kTrendPanelCount: v.panelCount = value; break;
    case kTrendViewSeconds:
      // Longer than the longest view of the menus draws nothing more, only costs time.
      if (value > 0) v.viewSeconds = std::min(value, kMaxTrendViewSeconds);
      break;
    case kTrendViewStart: v.viewStartSeconds = value; break;
    case kTrendItemCode: v.trendItem = uint16_t(value); break;
    case kTrendValueDivisions:
      if (value != 0) v.valueDivisions = uint16_t(value);
      break;
    case kTrendColour:
      if (j >= 16) return false;
      v.colours[j] = uint32_t(value);
      break;
    case kTrendExtent: v.extentSeconds = value; break;
    case kTrendMinScale:
      if (j >= 32) return false;
      v.minScale[j] = value;
      break;
    case kTrendMaxScale:
      if (j >= 32) return false;
      v.maxScale[j] = value;
      break;
    default: return false;
  }
  v.paramsSet = 1;
  return true;
}

// An unknown code or an index out of range reads as 0, which a caller cannot tell from a stored 0.
int32_t GetTrendParam(const TrendView& v, uint16_t code, uint16_t j) {
  switch (code) {
    case kTrendParamsSet: return v.paramsSet;
    case kTrendAuxWord: return v.auxWord;
    case kTrendAuxLong: return v.auxLong;
    case kTrendPanelCount: return v.panelCount;
    case kTrendViewSeconds: return v.viewSeconds;
    case kTrendViewStart: return v.viewStartSeconds;
    case kTrendItemCode: return v.trendItem;
    case kTrendValueDivisions: return v.valueDivisions;
    case kTrendColour: return j < 16 ? int32_t(v.colours[j]) : 0;
    case kTrendExtent: return v.extentSeconds;
    case kTrendMinScale: return j < 32 ? v.minScale[j] : 0;
    case kTrendMaxScale: return j < 32 ? v.maxScale[j] : 0;
    default: return 0;
  }
}

namespace {

bool TraceOk(int trace) { return trace >= 0 && trace < kMaxTraces; }

// When the analysed part is shorter than the view, everything fits from the start: with 200 s
// analysed and a 300 s view, the start goes back to 0.
void ResetViewStartIfShort(TrendView& v) {
  if (v.stateHandle && v.stateHandle->analysedSeconds < v.viewSeconds) v.viewStartSeconds = 0;
}

// Slot averaged by the selection statistics for single-slot items; -1 otherwise.
int SelectionSlot(int item) {
  const TrendItemRow* row = TrendItemOf(item);
  return row ? row->selectionSlot : -1;
}

}  // namespace

int TrendItemSlot(int item, uint16_t analysisType) {
  const TrendItemRow* row = TrendItemOf(item);
  return row ? TrendItemSeriesSlot(*row, analysisType) : -1;
}

// Clears the old results before the checks on the selection, so an empty or reversed selection
// leaves zero means rather than stale ones. Rejected epochs are included here, unlike in
// ComputeFeatureTrend.
void ComputeSelectionStatistics(TrendView& v, PluginState& s, int trace) {
  v.selectionPresent = 0;
  if (!TraceOk(trace)) return;
  TraceRun& r = s.traces[trace].run;
  r.selMean = 0;
  r.selMean2 = 0;
  std::fill(std::begin(r.selBandMean), std::end(r.selBandMean), 0.0f);
  if (!(r.selStartSeconds < r.selEndSeconds)) return;
  v.selectionPresent = 1;
  const int32_t a = EpochOfSeconds(s, r.selStartSeconds);
  const int32_t b = EpochOfSeconds(s, r.selEndSeconds);
  if (a < 0 || b < a) return;
  // Both end epochs belong to the selection: epochs 4 to 6 give a divisor of 3.
  const double count = double(b) - a + 1;
  const int item = v.trendItem;
  const int slot = SelectionSlot(item);
  double sum = 0, sum2 = 0, bands[8] = {};
  // Epochs outside the store read as zero records (they add nothing but count in the divisor).
  for (int32_t e = a; e <= b; ++e) {
    const EpochRecord* rec = StoreRecord(s, e, trace);
    if (!rec) continue;
    if (slot > 0) {
      sum += rec->Slot(slot);
    } else if (item == 9) {
      for (int k = 0; k < kBandSlots; ++k) bands[k] += rec->Slot(kFreqBand1 + k);
    } else if (item == 10) {
      const float total = rec->Slot(kFreqTotal);
      // Avoids dividing by a zero total. The epoch still counts in the divisor, so it pulls the
      // percentages down. With a total of 50, a band value of 10 adds 20 percent.
      if (!(total > 0.0f)) continue;
      for (int k = 0; k < kBandSlots; ++k)
        if (BandEnabled(s.freqBands[k])) bands[k] += double(rec->Slot(kFreqBand1 + k)) * 100.0 / total;
    } else if (item == 11) {
      sum += rec->Slot(kFreqMean);
      sum2 += rec->Slot(kFreqEdge);
    }
  }
  r.selMean = float(sum / count);
  r.selMean2 = float(sum2 / count);
  for (int k = 0; k < 8; ++k) r.selBandMean[k] = float(bands[k] / count);
}

// Splits the recording into windows of featureLineTime seconds and stores mean, deviation, minimum
// and maximum of five amplitude slots for each. The buffer is released when too small and
// allocated again only for amplitude analysis.
void ComputeFeatureTrend(TrendView& v, PluginState& s, int trace) {
  if (!TraceOk(trace) || !s.resultsPresent || !s.recordingOpen || s.traceCount() == 0 || s.baseRate == 0) return;
  TraceCondition& c = s.traces[trace].cond;
  const int32_t length = s.recordSamples / s.baseRate;
  // The default is written back into the trace's condition, so it outlasts this call; a zero step
  // would also divide by zero below.
  if (c.featureLineTime <= 0) c.featureLineTime = 300;  // also guards against a negative epoch
  const int32_t step = c.featureLineTime;
  // One more than the whole windows, to hold a partial last one: 3700 s at 300 s gives 13 records.
  // At exactly 3600 s it is also 13, but the loop fills 12 and the last stays zeroed.
  const int32_t n = length / step + 1;
  if (v.featureCount < n) {
    v.featureBuffer.clear();
    v.featureBuffer.shrink_to_fit();
    v.featureCount = 0;
  }
  if (c.analysisType != kTypeAmp) return;
  if (v.featureBuffer.empty()) {
    if (n <= 0) return;
    v.featureBuffer.assign(size_t(n), FeatureRecord{});
    v.featureCount = n;
  }
  if (s.trendStore.bytes.empty() || s.analysedEpochEnd <= 0 || s.cond.analysisUnitMs <= 0) return;
  // A buffer larger than needed is reused, so records past the last window must not keep earlier
  // values.
  std::fill(v.featureBuffer.begin(), v.featureBuffer.end(), FeatureRecord{});

  // Epochs per window, multiplied in 64 bits before dividing: 300 s with 5000 ms epochs gives 60.
  const int32_t m = int32_t(int64_t(step) * 1000 / s.cond.analysisUnitMs);
  static constexpr int kSlots[5] = {kAmpMean, kAmpAbsMean, kAmpPP, kAmpMin, kAmpMax};
  static constexpr float kMaxStart[5] = {-1000000.0f, 0.0f, 0.0f, -1000000.0f, -1000000.0f};
  size_t index = 0;
  for (int64_t t0 = 0; t0 < length && index < v.featureBuffer.size(); t0 += step, ++index) {
    FeatureRecord& f = v.featureBuffer[index];
    f.seconds = int32_t(t0);
    const int64_t e0 = t0 * 1000 / s.cond.analysisUnitMs;
    if (!(e0 + m < s.epochCapacity)) continue;  // beyond the store: the record keeps only its time
    for (int g = 0; g < 5; ++g) {
      int32_t count = 0;
      double sum = 0;
      // With no usable epoch in the window, these starting values are stored as minimum and
      // maximum while mean and deviation are 0; readers need the count to recognise that case.
      float lo = 1000000.0f, hi = kMaxStart[g];
      for (int64_t e = e0; e < e0 + m; ++e) {
        const EpochRecord* rec = StoreRecord(s, int32_t(e), trace);
        if (!rec || rec->rejection != 0) continue;
        const float x = rec->Slot(kSlots[g]);
        ++count;
        sum += x;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
      double mean = 0, sd = 0;
      if (count > 0) {
        mean = sum / count;
        double dev = 0;
        // The second pass must skip the same epochs as the first, since it divides by the same
        // count. Dividing by count, not count - 1, makes values 2 and 4 give a deviation of 1.
        for (int64_t e = e0; e < e0 + m; ++e) {
          const EpochRecord* rec = StoreRecord(s, int32_t(e), trace);
          if (!rec || rec->rejection != 0) continue;
          const double d = rec->Slot(kSlots[g]) - mean;
          dev += d * d;
        }
        const double var = dev / count;
        sd = var > 0 ? std::sqrt(var) : 0.0;
      }
      f.group[g][kStatMean] = float(mean);
      f.group[g][kStatSd] = float(sd);
      f.group[g][kStatMin] = lo;
      f.group[g][kStatMax] = hi;
      if (g == kFeatMean) f.count = count;
    }
  }
}

// Changes the view only for kinds 0 and 10; the returned flags leave dropping caches and painting
// to the caller. An unknown kind returns default flags.
TrendRefresh RefreshTrend(TrendView& v, int trace, int kind) {
  TrendRefresh out;
  switch (kind) {
    case 0: {
      ResetViewStartIfShort(v);
      // Must come before the selection statistics, which choose their slot by v.trendItem.
      if (v.stateHandle && TraceOk(trace)) v.trendItem = uint16_t(v.stateHandle->traces[trace].cond.trendItem);
      v.leftMargin = 5 * v.charWidth;
      v.rightMargin = v.charWidth / 2;
      v.bottomMargin = v.charHeight;
      // Multiplies first to keep the third of a line in integer arithmetic: a height of 12 gives
      // 16.
      v.topMargin = 4 * v.charHeight / 3;
      out.dropData = out.dropBackground = true;
      if (v.stateHandle) {
        ComputeSelectionStatistics(v, *v.stateHandle, trace);
        ComputeFeatureTrend(v, *v.stateHandle, trace);
      }
      out.invalidate = true;
      break;
    }
    case 1:
      out.dropData = true;
      out.invalidate = true;
      break;
    case 2:
    case 3:
      out.dropData = true;
      out.paintNow = true;
      break;
    case 10:
      ResetViewStartIfShort(v);
      out.dropData = out.dropBackground = true;
      break;
    default:
      break;
  }
  return out;
}

// The extent only grows here, so moving the cursor back never shortens it.
TrendRefresh SetTrendCursor(TrendView& v, int trace, int scrollFlag, int32_t t) {
  if (v.extentSeconds < t) v.extentSeconds = t;
  v.cursorSeconds = t;
  const int32_t before = v.viewStartSeconds;
  if (scrollFlag != 0) {
    if (t < v.viewStartSeconds) v.viewStartSeconds = t;
    else if (int64_t(t) >= int64_t(v.viewStartSeconds) + v.viewSeconds) v.viewStartSeconds = t - v.viewSeconds;
  }
  return RefreshTrend(v, trace, v.viewStartSeconds != before ? 0 : 1);
}

// Returns 0 both for a real zero and whenever no value can be read, for example with the cursor
// past the analysed epochs.
int32_t TrendValueAtCursor(const TrendView& v, int trace) {
  const PluginState* s = v.stateHandle;
  if (!s || !TraceOk(trace) || s->analysedEpochEnd < 1 || s->trendStore.bytes.empty()) return 0;
  const int32_t e = EpochOfSeconds(*s, v.cursorSeconds);
  if (e < 0 || e >= s->analysedEpochEnd) return 0;
  const EpochRecord* rec = StoreRecord(*s, e, trace);
  const int slot = TrendItemSlot(v.trendItem, s->traces[trace].cond.analysisType);
  if (!rec || slot < 0) return 0;
  const float x = rec->Slot(slot);
  // The limit is the largest float below 2^31; converting a NaN or a value beyond the int32_t
  // range would be undefined behaviour.
  if (!std::isfinite(x) || std::fabs(x) >= 2147483520.0f) return 0;
  return int32_t(x);  // truncates toward zero
}

}  // namespace vexa
