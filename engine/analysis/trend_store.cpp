/*
 * Sizes, allocates and addresses the block of epoch records, and turns single records into the
 * numbers and texts a trace shows. AllocateTrendStore sets epochCapacity along with the block;
 * StoreRecord then checks an epoch and trace against both before handing out a pointer. The
 * time-based readers convert seconds to an epoch, fetch the record that way and let the trend
 * item's table row pick the value, so a missing store, an OFF trace or an unknown item ends as a
 * placeholder or 0. ShowTraceTitles needs only the trace conditions and band labels and works
 * without a store.
 */
#include "engine/analysis/trend_store.h"
#include "engine/tables/trend_items.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/model/plugin_state.h"
#include "engine/results/store_access.h"

namespace vexa {

namespace {

// Largest block the store may take; beyond it the allocation is treated as failed. A 32-bit
// process finds no larger block reliably; a day at 1-s epochs with 16 traces takes 177 MB.
constexpr uint64_t kMaxStoreBytes = uint64_t(1) << 28;

std::string Format(const char* fmt, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

}  // namespace

TrendStore StoreView(PluginState& s) {
  TrendStore v;
  // The count comes from the byte size, spare space included, so it does not tell how many epochs
  // may be addressed; epochCapacity does.
  v.count = s.trendStore.bytes.size() / sizeof(EpochRecord);
  if (v.count) v.records = reinterpret_cast<EpochRecord*>(s.trendStore.bytes.data());
  return v;
}

int32_t StoreEpochs(int32_t recordSamples, int32_t baseRate, int32_t pageSeconds, int32_t analysisUnitMs) {
  if (baseRate <= 0 || analysisUnitMs <= 0) return -1;
  const int64_t seconds = int64_t(recordSamples / baseRate) + 1 + pageSeconds;
  if (seconds <= 0) return -1;
  // Example: 720000 samples at 200 Hz with 30-s pages and a 30000 ms unit give 3600 + 1 + 30 =
  // 3631 s and 3631000 / 30000 = 121 epochs. The cap below leaves room to add the spare epochs and
  // one more within int32_t.
  const int64_t e = seconds * 1000 / analysisUnitMs;
  return e > INT32_MAX - kSpareEpochs - 1 ? INT32_MAX - kSpareEpochs - 1 : int32_t(e);
}

void AllocateTrendStore(PluginState& s) {
  StoreFree(s.trendStore);
  s.eventMarks.clear();
  s.eventMarks.shrink_to_fit();
  s.analysedSeconds = 0;
  s.analysedEpochEnd = 0;
  s.resultsPresent = 0;
  s.eventMarkCount = 0;

  const int32_t e = StoreEpochs(s.recordSamples, s.baseRate, s.pageSeconds, s.cond.analysisUnitMs);
  // For e = -1 the capacity becomes 0, so StoreRecord rejects every epoch after the early return.
  s.epochCapacity = e + 1;
  if (e < 0) return;  // no usable time axis: no store (the event-mark buffer neither)
  const uint64_t bytes =
      uint64_t(s.traceCount()) * uint64_t(int64_t(e) + kSpareEpochs + 1) * sizeof(EpochRecord) + kStoreSpareBytes;
  // When the block is refused or cannot be allocated, epochCapacity stays set; readers then get
  // null from StoreRecord's size check. The SIZE_MAX test keeps the cast to size_t from truncating
  // in a 32-bit process.
  if (s.traceCount() > 0 && bytes <= kMaxStoreBytes && bytes <= SIZE_MAX) {
    try {
      StoreAllocate(s.trendStore, size_t(bytes), s.traceCount());
    } catch (const std::bad_alloc&) {
      StoreFree(s.trendStore);
    }
  }
  try {
    s.eventMarks.assign(kMaxEventMarks, EventMark{});
  } catch (const std::bad_alloc&) {
    s.eventMarks.clear();
  }
}

void ResetResults(PluginState& s) {
  s.analysedEpochEnd = 0;
  s.analysedSeconds = 0;
  s.cursorSeconds = 0;
  s.resultsPresent = 0;
  for (TrendTrace& t : s.traces) {
    t.run.selStartSeconds = 0;
    t.run.selEndSeconds = 0;
  }
}

EpochRecord* StoreRecord(PluginState& s, int32_t e, int t) {
  // Casting const away is valid because s came in as non-const.
  return const_cast<EpochRecord*>(StoreRecord(static_cast<const PluginState&>(s), e, t));
}

const EpochRecord* StoreRecord(const PluginState& s, int32_t e, int t) {
  // The block's own stride places the record, whatever traceCount has become since.
  const int32_t stride = StoreStride(s.trendStore, s.traceCount());
  // A trace at or past the stride would land in the next epoch's records, so traces added after
  // the allocation get null instead.
  if (e < 0 || e >= s.epochCapacity || t < 0 || t >= s.traceCount() || t >= stride) return nullptr;
  // Epoch 10 of trace 3 with stride 16 is record 163.
  const uint64_t index = uint64_t(e) * uint64_t(stride) + uint64_t(t);
  if (index >= s.trendStore.bytes.size() / sizeof(EpochRecord)) return nullptr;
  return reinterpret_cast<const EpochRecord*>(s.trendStore.bytes.data()) + index;
}

int32_t EpochOfSeconds(const PluginState& s, int32_t seconds) {
  if (s.cond.analysisUnitMs <= 0) return -1;
  // With a 30000 ms unit, 95 s falls in epoch 3. The product is formed in 64 bits because seconds
  // * 1000 passes int32_t beyond 2147483 s.
  return int32_t(int64_t(seconds) * 1000 / s.cond.analysisUnitMs);
}

std::optional<float> ItemValue(const EpochRecord& r, int item, const uint16_t* sel) {
  const TrendItemRow* row = TrendItemOf(item);
  if (!row) return std::nullopt;
  return TrendItemValue(*row, r, sel);
}

bool ItemIgnoresRelative(int item) {
  const TrendItemRow* row = TrendItemOf(item);
  return row && !row->relative;
}

std::array<std::string, 16> ShowCursorValues(const PluginState& s, int32_t seconds) {
  std::array<std::string, 16> out;
  out.fill("---");
  const int32_t e = EpochOfSeconds(s, seconds);
  if (!s.recordingOpen || e < 0 || e >= s.epochCapacity) return out;
  for (int t = 0; t < s.traceCount() && t < kMaxTraces; ++t) {
    const TraceCondition& c = s.traces[t].cond;
    if (c.analysisType == kTypeOff) continue;
    const EpochRecord* r = StoreRecord(s, e, t);
    if (!r) continue;
    const TrendItemRow* row = TrendItemOf(c.trendItem);
    if (!row) continue;
    const std::optional<float> v = TrendItemValue(*row, *r, c.itemSelect);
    if (!v) continue;
    const double x = *v;
    if (row->relative && c.relativeSw) {
      // The reference is held times 100: referenceX100 = 5000 means 50, so a value of 40 reads
      // "80.00".
      const double ref = c.referenceX100 * 0.01;
      if (ref != 0.0) out[t] = Format("%4.2f", x * 100.0 / ref);  // no reference: no relative value
    } else {
      out[t] = Format(row->readout, x);
    }
  }
  return out;
}

float TrendValueAt(const PluginState& s, int32_t seconds, int trace) {
  const int32_t e = EpochOfSeconds(s, seconds);
  if (!s.recordingOpen || e < 0 || e >= s.epochCapacity || trace < 0 || trace >= kMaxTraces) return 0.0f;
  const TraceCondition& c = s.traces[trace].cond;
  if (c.analysisType == kTypeOff) return 0.0f;
  const EpochRecord* r = StoreRecord(s, e, trace);
  if (!r) return 0.0f;
  return ItemValue(*r, c.trendItem, c.itemSelect).value_or(0.0f);
}

std::array<std::string, 16> ShowTraceTitles(const PluginState& s) {
  std::array<std::string, 16> out;
  out.fill(" -- ");
  for (int t = 0; t < s.traceCount() && t < kMaxTraces; ++t) {
    const TraceCondition& c = s.traces[t].cond;
    if (c.analysisType == kTypeOff) continue;
    // The length is bounded by the array, so a title that fills it without a terminator is not
    // read past its end.
    std::string title(c.title, strnlen(c.title, sizeof c.title));
    const TrendItemRow* row = TrendItemOf(c.trendItem);
    // The selections are indexed by item number. A pick outside the cases below adds no suffix and
    // the plain title stands.
    const int pick = row ? c.itemSelect[row->item] : 0;
    auto band = [&title](const char* name) { title += "[" + std::string(name, strnlen(name, 32)) + "]"; };
    switch (row ? row->sub : ItemSub::kNone) {
      case ItemSub::kFreqBand:
        if (pick < kBandSlots) band(BandLabel(s.freqBands[pick]));
        break;
      case ItemSub::kMeanEdge:
        if (pick == 0) title += "[Mean]";
        else if (pick == 1) title += "[Edge]";
        break;
      case ItemSub::kLfHf:
        if (pick == 0) title += "[LF]";
        else if (pick == 1) title += "[HF]";
        break;
      case ItemSub::kCdmBand:
        if (pick < kBandSlots) band(s.cdmBands[row->cdmTable][pick].label);
        break;
      case ItemSub::kNone: break;
    }
    out[t] = title;
  }
  return out;
}

}  // namespace vexa
