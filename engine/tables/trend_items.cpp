/*
 * Holds the trend items as a constant table and answers three questions from it: which row belongs
 * to an item number, what value an item has in one epoch record, and which slot its series reads.
 * Callers find a row by number, then pass it back with a record and the trace's sub-selections,
 * and the row's rule decides how slots become a value. The lookup indexes the table directly, so
 * row order is checked at compile time. Everything is read-only with no state between calls, so no
 * call has to precede another beyond obtaining the row.
 */
#include "engine/tables/trend_items.h"

#include <cmath>

namespace vexa {

namespace {

using A = TrendAxis;
using R = ItemValueRule;
using C = ItemCsv;
using S = ScaleMenu;
using X = ItemMenuExtra;
using K = ItemCorrection;

// Item menus of the condition table: Amp and HR (and OFF), Pulse and PulseEx, Resp and RespEx.
constexpr uint32_t kAmpHr = TypeBit(kTypeAmp) | TypeBit(kTypeHr);
// TypeBit shifts 1u by the type number, so each type named here must be below 32; in a constant
// expression a larger shift does not compile.
constexpr uint32_t kPulses = TypeBit(kTypePulse) | TypeBit(kTypePulseEx);
// Both respiration types share the condition table's Rate and Amp entries, but the trend window's
// own Amp entry in row 13 is narrower and names kTypeResp alone.
constexpr uint32_t kResps = TypeBit(kTypeResp) | TypeBit(kTypeRespEx);

// A single-slot item shown relative to the reference when the switch is on.
constexpr TrendItemRow SlotItem(TrendItemRow r, int slot) {
  // The row arrives by value and these five fields are overwritten, so setting any of them in a
  // row's initializer has no effect. Everything else passes through, including textSlot, which
  // each row must set itself and which may differ: item 5 takes its value from slot 10, while its
  // text copy shows slot 12 less slot 11.
  r.rule = R::kSlot;
  // Slot numbers are stored in int8_t with -1 meaning unset. The highest slot passed in is 30,
  // while a number above 127 would turn negative here and look unset.
  r.a = int8_t(slot);
  // This is only a flag for the code that displays the value; TrendItemValue returns the plain
  // slot value whether or not it is set.
  r.relative = true;
  // The series slot equals the value slot unless the row also names a seriesTypeSlot, which is
  // left alone here and wins for its one analysis type.
  r.seriesSlot = int8_t(slot);
  // Selection statistics have no per-type override, so for item 0 on an HR trace they average slot
  // 8 while the series reads slot 13.
  r.selectionSlot = int8_t(slot);
  return r;
}

// Designated initializers must follow the declaration order of TrendItemRow, and a field left out
// takes its default there, for example axis kRange and readout "%5.2f". Rows outside SlotItem have
// series slot -1 and are not relative unless they say so, as P-P does. P-P also computes its value
// as slot 12 less slot 11 but points its series and statistics at slot 10. A band item's textHead
// is itself a printf format, hence the doubled percent sign in the Contain row.
constexpr TrendItemRow kRows[] = {
    SlotItem({.item = 0, .tableName = "Mean", .menuText = " Mean", .menuTypes = kAmpHr | kPulses, .label = "[Mean] ",
              .textLabel = "[Mean] ", .textHead = "Value", .textUnit = true, .textSlot = kAmpMean,
              .trendMenuText = " Mean", .trendMenuTypes = kAmpHr, .scaleMenu = S::kAmplitude, .featureGroup = 0,
              .axis = A::kSymmetric, .seriesType = kTypeHr, .seriesTypeSlot = kHrAverage, .csv = C::kSlot,
              .csvName = "Mean"},
             kAmpMean),
    SlotItem({.item = 1, .tableName = "Abs Mean", .menuText = "Abs Mean", .menuTypes = kAmpHr | kPulses,
              .label = "[Abs Mean] ", .textLabel = "[Abs Mean] ", .textHead = "Value", .textUnit = true,
              .textSlot = kAmpAbsMean, .trendMenuText = " Abs Mean", .trendMenuTypes = kAmpHr,
              .scaleMenu = S::kAmplitude, .minScaleMenu = true, .featureGroup = 1, .logA = true, .csv = C::kSlot,
              .csvName = "Abs Mean"},
             kAmpAbsMean),
    {.item = 2, .tableName = "P-P", .menuText = " P-P", .menuTypes = kAmpHr | kPulses, .label = "[P-P] ",
     .textLabel = "[P-P] ", .textHead = "Value", .textUnit = true, .textSlot = kAmpMax, .textLessSlot = kAmpMin,
     .trendMenuText = " P-P", .trendMenuTypes = kAmpHr, .scaleMenu = S::kAmplitude, .featureGroup = 2, .logA = true,
     .rule = R::kDifference, .a = kAmpMax, .b = kAmpMin, .relative = true, .seriesSlot = kAmpPP,
     .selectionSlot = kAmpPP, .csv = C::kSlot, .csvName = "(P-P)"},
    SlotItem({.item = 3, .tableName = "Min", .menuText = " Min", .menuTypes = kAmpHr | kPulses, .label = "[Min] ",
              .textLabel = "[Min] ", .textHead = "Value", .textUnit = true, .textSlot = kAmpMin,
              .trendMenuText = " Min", .trendMenuTypes = kAmpHr, .scaleMenu = S::kAmplitude, .featureGroup = 3,
              .axis = A::kSymmetric, .csv = C::kSlot, .csvName = "Min"},
             kAmpMin),
    SlotItem({.item = 4, .tableName = "Max", .menuText = " Max", .menuTypes = kAmpHr | kPulses, .label = "[Max] ",
              .textLabel = "[Max] ", .textHead = "Value", .textUnit = true, .textSlot = kAmpMax,
              .trendMenuText = " Max", .trendMenuTypes = kAmpHr, .scaleMenu = S::kAmplitude, .featureGroup = 4,
              .axis = A::kSymmetric, .csv = C::kSlot, .csvName = "Max"},
             kAmpMax),
    SlotItem({.item = 5, .tableName = "Amp", .menuText = " Amp ", .menuTypes = kPulses, .separatorBefore = true,
              .label = "[Pulse Amp] ", .textLabel = "[Pulse Amp] ", .textHead = "Value", .textUnit = true,
              .textSlot = kPulseTop, .textLessSlot = kPulseBase, .trendMenuText = " Amp", .trendMenuTypes = kPulses,
              .scaleMenu = S::kDetector, .menuExtra = X::kPulseDetect, .csv = C::kPulseTriple},
             kPulseAmp),
    SlotItem({.item = 6, .tableName = "Base", .menuText = " Base", .menuTypes = kPulses, .label = "[Pulse Base] ",
              .textLabel = "[Pulse Base] ", .textHead = "Value", .textUnit = true, .textSlot = kPulseBase,
              .trendMenuText = " Base", .trendMenuTypes = kPulses, .scaleMenu = S::kDetector, .axis = A::kSymmetric,
              .csv = C::kPulseTriple},
             kPulseBase),
    SlotItem({.item = 7, .tableName = "Top", .menuText = " Top", .menuTypes = kPulses, .label = "[Pulse Top] ",
              .textLabel = "[Pulse Top] ", .textHead = "Value", .textUnit = true, .textSlot = kPulseTop,
              .trendMenuText = " Top", .trendMenuTypes = kPulses, .scaleMenu = S::kDetector, .axis = A::kSymmetric,
              .csv = C::kPulseTriple},
             kPulseTop),
    // Offered by no menu; a stored condition may still select it. Its selection statistics
    // average slot 9 and its text copy shows slot 9.
    {.item = 8, .tableName = "NPV", .label = "[Pulse NPV] ", .textLabel = "[Pulse NPV] ", .textHead = "Value",
     .textUnit = true, .textSlot = 9, .scaleMenu = S::kNpv, .axis = A::kNone, .a = kPulseAmp, .readout = "%2.3f",
     .selectionSlot = 9},
    {.item = 9, .tableName = "Power", .menuText = " Power", .menuTypes = TypeBit(kTypeFreq), .label = "[Power] ",
     .textLabel = "[Power] ", .textHead = "%s Power(^2)", .textFormat = {"%6.1f", ">%6.1f", "%4.2f"},
     .trendMenuText = " Power", .trendMenuTypes = TypeBit(kTypeFreq), .scaleMenu = S::kPower,
     .menuExtra = X::kSqrtPower, .logP = true, .rule = R::kBandRoot, .sub = ItemSub::kFreqBand, .csv = C::kFreqPower},
    {.item = 10, .tableName = "Contain", .menuText = " Contain", .menuTypes = TypeBit(kTypeFreq),
     .label = "[Power Contain] ", .textLabel = "[Power Contain] ", .textHead = "%s Power Contain(%%)",
     .textFormat = {"%3.2f", ">%3.2f", "%3.2f"}, .trendMenuText = " Contain", .trendMenuTypes = TypeBit(kTypeFreq),
     .scaleMenu = S::kContain, .rule = R::kBandShare, .b = kFreqTotal, .sub = ItemSub::kFreqBand, .readout = "%4.2f",
     .csv = C::kFreqContain},
    {.item = 11, .tableName = "Freq Para", .menuText = " Freq Para", .menuTypes = TypeBit(kTypeFreq),
     .label = "[Freq Parameter] ", .textLabel = "[Freq Parameter] ", .textHead = "Mean Freq(Hz)",
     .textHead2 = "Edge Freq(Hz)", .textFormat = {"%3.2f", ">%3.2f", "%3.2f"}, .trendMenuText = " Freq Para",
     .trendMenuTypes = TypeBit(kTypeFreq), .scaleMenu = S::kFreqPara, .rule = R::kChoice, .a = kFreqMean,
     .b = kFreqEdge, .sub = ItemSub::kMeanEdge, .readout = "%3.2fHz", .csv = C::kMeanEdge},
    SlotItem({.item = 12, .tableName = "Rate", .menuText = " Rate", .menuTypes = kResps, .label = "[Resp Rate] ",
              .textLabel = "[Resp Rate] ", .textHead = "Rate", .textUnit = true, .textSlot = kRespRate,
              .textFormat = {"%3.2f", ">%3.2f", nullptr}, .trendMenuText = " Rate", .trendMenuTypes = kResps,
              .scaleMenu = S::kRespRate, .correction = K::kRespRate, .correctionTypes = TypeBit(kTypeResp),
              .readout = "%4.2f", .csv = C::kResp},
             kRespRate),
    // RespEx writes no slot 24: its Amp reads 0.
    SlotItem({.item = 13, .tableName = "Amp", .menuText = " Amp", .menuTypes = kResps, .label = "[Resp Amp] ",
              .textLabel = "[Resp Amp] ", .textHead = "Amp", .textUnit = true, .textSlot = kRespAmp,
              .textFormat = {"%5.1f", ">%5.1f", nullptr}, .trendMenuText = " Amp",
              .trendMenuTypes = TypeBit(kTypeResp), .scaleMenu = S::kDetector, .csv = C::kResp},
             kRespAmp),
    {.item = 14, .tableName = "LF,HF", .menuText = "LF,HF", .menuTypes = TypeBit(kTypeHrCdm), .label = "[LF,HF] ",
     .textLabel = "[HR LF,HF] ", .textHead = "LF", .textHead2 = "HF", .textFormat = {"%4.2f", ">%4.2f", "%3.2f"},
     .trendMenuText = " LF,HF", .trendMenuTypes = TypeBit(kTypeHrCdm), .scaleMenu = S::kLfHf, .correction = K::kLfHf,
     .correctionTypes = TypeBit(kTypeHrCdm), .rule = R::kChoice, .a = kHrCdmLf, .b = kHrCdmHf, .sub = ItemSub::kLfHf,
     .csv = C::kLfHf},
    {.item = 15, .tableName = "LF/HF", .menuText = "LF/HF", .menuTypes = TypeBit(kTypeHrCdm), .label = "[LF/HF] ",
     .textLabel = "[HR LF/HF] ", .textHead = "LF/HF", .textSlot = kHrCdmLfHf,
     .textFormat = {"%3.3f", ">%3.3f", "%3.2f"}, .trendMenuText = " LF/HF", .trendMenuTypes = TypeBit(kTypeHrCdm),
     .scaleMenu = S::kLfHfRatio, .correction = K::kLfHfRatio, .correctionTypes = TypeBit(kTypeHrCdm), .a = kHrCdmLfHf,
     .readout = "%2.3f", .csv = C::kLfHfRatio},
    {.item = 16, .tableName = "CDM1", .menuText = "CDM1", .menuTypes = TypeBit(kTypeCdm1), .label = "[CDM1] ",
     .textLabel = "[CDM1] ", .textHead = "CDM(%s)", .textFormat = {"%6.2f", ">%6.2f", "%4.2f"}, .scaleMenu = S::kCdm,
     .rule = R::kBand, .sub = ItemSub::kCdmBand, .cdmTable = 0, .csv = C::kCdmBands},
    {.item = 17, .tableName = "CDM2", .menuText = "CDM2", .menuTypes = TypeBit(kTypeCdm2), .label = "[CDM2] ",
     .textLabel = "[CDM2] ", .textHead = "CDM(%s)", .textFormat = {"%6.2f", ">%6.2f", "%4.2f"}, .scaleMenu = S::kCdm,
     .rule = R::kBand, .sub = ItemSub::kCdmBand, .cdmTable = 1, .csv = C::kCdmBands},
    {.item = 18, .tableName = "CDM3", .menuText = "CDM3", .menuTypes = TypeBit(kTypeCdm3), .label = "[CDM3] ",
     .textLabel = "[CDM3] ", .textHead = "CDM(%s)", .textFormat = {"%6.2f", ">%6.2f", "%4.2f"}, .scaleMenu = S::kCdm,
     .rule = R::kBand, .sub = ItemSub::kCdmBand, .cdmTable = 2, .csv = C::kCdmBands},
    {.item = 19, .tableName = "CDM4", .menuText = "CDM4", .menuTypes = TypeBit(kTypeCdm4), .label = "[CDM4] ",
     .textLabel = "[CDM4] ", .textHead = "CDM(%s)", .textFormat = {"%6.2f", ">%6.2f", "%4.2f"}, .scaleMenu = S::kCdm,
     .rule = R::kBand, .sub = ItemSub::kCdmBand, .cdmTable = 3, .csv = C::kCdmBands},
    SlotItem({.item = 20, .tableName = "Speed", .menuText = " Speed", .menuTypes = TypeBit(kTypeRespEx),
              .label = "[Resp Speed] ", .textLabel = "[Resp Speed] ", .textHead = "Speed", .textSlot = kRespExSpeed,
              .textFormat = {"%5.2f", ">%5.2f", nullptr}, .trendMenuText = " Speed",
              .trendMenuTypes = TypeBit(kTypeRespEx), .trendMenuLate = true, .scaleMenu = S::kDetector,
              .csv = C::kResp},
             kRespExSpeed),
    SlotItem({.item = 21, .tableName = "Speed-Up", .menuText = " Speed-Up", .menuTypes = TypeBit(kTypeRespEx),
              .label = "[Resp Speed-Up] ", .textLabel = "[Resp Speed-Up] ", .textHead = "Speed",
              .textSlot = kRespExSpeedUp, .textFormat = {"%5.2f", ">%5.2f", nullptr}, .trendMenuText = " Speed-Up",
              .trendMenuTypes = TypeBit(kTypeRespEx), .trendMenuLate = true, .scaleMenu = S::kDetector,
              .csv = C::kResp},
             kRespExSpeedUp),
    SlotItem({.item = 22, .tableName = "Speed-Dn", .menuText = " Speed-Dn", .menuTypes = TypeBit(kTypeRespEx),
              .label = "[Resp Speed-Dn] ", .textLabel = "[Resp Speed-Dn] ", .textHead = "Speed",
              .textSlot = kRespExSpeedDown, .textFormat = {"%5.2f", ">%5.2f", nullptr}, .trendMenuText = " Speed-Dn",
              .trendMenuTypes = TypeBit(kTypeRespEx), .trendMenuLate = true, .scaleMenu = S::kDetector,
              .csv = C::kResp},
             kRespExSpeedDown),
    SlotItem({.item = 23, .tableName = "Up-Time", .menuText = " Up-Time", .menuTypes = TypeBit(kTypeRespEx),
              .label = "[Resp Up-Time] ", .textLabel = "[Resp Up-Time] ", .textHead = "Time(sec)",
              .textSlot = kRespExUpTime, .textFormat = {"%5.2f", ">%5.2f", nullptr}, .trendMenuText = " Up-TIme",
              .trendMenuTypes = TypeBit(kTypeRespEx), .trendMenuLate = true, .scaleMenu = S::kBreathTime,
              .axis = A::kThousandths, .csv = C::kResp},
             kRespExUpTime),
    SlotItem({.item = 24, .tableName = "Dn-Time", .menuText = " Dn-Time", .menuTypes = TypeBit(kTypeRespEx),
              .label = "[Resp Dn-Time] ", .textLabel = "[Resp Dn-Time] ", .textHead = "Time(sec)",
              .textSlot = kRespExDownTime, .textFormat = {"%5.2f", ">%5.2f", nullptr}, .trendMenuText = " Dn-Time",
              .trendMenuTypes = TypeBit(kTypeRespEx), .trendMenuLate = true, .scaleMenu = S::kBreathTime,
              .axis = A::kThousandths, .csv = C::kResp},
             kRespExDownTime),
    SlotItem({.item = 25, .tableName = "I/E Ratio", .menuText = " I/E Ratio", .menuTypes = TypeBit(kTypeRespEx),
              .label = "[Resp I/E Ratio] ", .textLabel = "[Resp I/E Ratio] ", .textHead = "Ratio",
              .textSlot = kRespExIeRatio, .textFormat = {"%4.3f", ">%5.2f", nullptr}, .trendMenuText = " I/E Ratio",
              .trendMenuTypes = TypeBit(kTypeRespEx), .trendMenuLate = true, .scaleMenu = S::kIeRatio,
              .axis = A::kThousandths, .readout = "%2.3f", .csv = C::kResp},
             kRespExIeRatio),
    // Items 26..29 are chosen in the trend window's own menu of RespEx traces.
    SlotItem({.item = 26, .label = "[Resp Up-Amp] ", .textLabel = "[Resp Up-Amp] ", .textHead = "Amp",
              .textUnit = true, .textSlot = kRespExUpAmp, .textFormat = {"%5.1f", ">%5.1f", nullptr},
              .trendMenuText = " Up-Amp", .trendMenuTypes = TypeBit(kTypeRespEx), .scaleMenu = S::kDetector,
              .csv = C::kResp},
             kRespExUpAmp),
    SlotItem({.item = 27, .label = "[Resp Dn-Amp] ", .textLabel = "[Resp Dn-Amp] ", .textHead = "Amp",
              .textUnit = true, .textSlot = kRespExDownAmp, .textFormat = {"%5.1f", ">%5.1f", nullptr},
              .trendMenuText = " Dn-Amp", .trendMenuTypes = TypeBit(kTypeRespEx), .scaleMenu = S::kDetector,
              .csv = C::kResp},
             kRespExDownAmp),
    SlotItem({.item = 28, .label = "[Resp Top-Amp] ", .textLabel = "[Resp Top-Amp] ", .textHead = "Amp",
              .textUnit = true, .textSlot = kRespExTopAmp, .textFormat = {"%5.1f", ">%5.1f", nullptr},
              .trendMenuText = " Top-Amp", .trendMenuTypes = TypeBit(kTypeRespEx), .scaleMenu = S::kDetector,
              .axis = A::kSymmetric, .csv = C::kResp},
             kRespExTopAmp),
    SlotItem({.item = 29, .label = "[Resp Bottom-Amp] ", .textLabel = "[Resp Bottom-Amp] ", .textHead = "Amp",
              .textUnit = true, .textSlot = kRespExBottomAmp, .textFormat = {"%5.1f", ">%5.1f", nullptr},
              .trendMenuText = " Bottom-Amp", .trendMenuTypes = TypeBit(kTypeRespEx), .scaleMenu = S::kDetector,
              .axis = A::kSymmetric, .csv = C::kResp},
             kRespExBottomAmp),
    SlotItem({.item = 30, .tableName = "Envelope", .menuText = " Envelope", .menuTypes = kAmpHr,
              .label = "[Envelope] ", .textLabel = "[Envelop] ", .textHead = "Value", .textUnit = true,
              .textSlot = kAmpEnvelope, .trendMenuText = " Envelop", .trendMenuTypes = kAmpHr,
              .scaleMenu = S::kAmplitude, .featureGroup = 5, .logA = true, .csv = C::kSlot, .csvName = "Envelope"},
             kAmpEnvelope),
};

// Evaluated by the compiler, so the order check costs nothing at run time. It matters because
// TrendItemOf uses the item number as the index: without row 8, index 8 would hold item 9 and
// every later lookup would be one off.
constexpr bool RowsInItemOrder() {
  // Comparing each item with its own index catches gaps, swaps and duplicates in one pass. It does
  // not fix the number of rows, so a new item 31 can be appended without touching this check.
  for (size_t i = 0; i < std::size(kRows); ++i)
    if (kRows[i].item != int(i)) return false;
  return true;
}
// A misplaced row stops the build here instead of giving an item another item's label, slots and
// menus.
static_assert(RowsInItemOrder(), "one row per item, in item order");

}  // namespace

// The span refers to the static array itself, so it stays valid for the whole run and its length
// follows the rows. It includes item 8, which has no menu entry, so a caller building menus must
// test the type flags or the text.
std::span<const TrendItemRow> TrendItemRows() { return kRows; }

// The pointer refers into the static table and must not be freed. Callers have to test for null,
// since an item number from a stored condition may lie outside the table.
const TrendItemRow* TrendItemOf(int item) {
  // With 31 rows, item 30 yields the last row, while 31 and -1 both yield null.
  return item >= 0 && size_t(item) < std::size(kRows) ? &kRows[item] : nullptr;
}

// The result is absolute: the percentage of a reference is left to the caller, even for rows
// marked relative. The row should come from the table, because its item number indexes itemSelect,
// which must therefore reach at least index 30 when it is not null. An empty result means no value
// and must not be shown as 0.
std::optional<float> TrendItemValue(const TrendItemRow& row, const EpochRecord& r, const uint16_t* itemSelect) {
  auto slot = [&r](int k) { return r.Slot(k); };
  // A null array selects the first band, or slot a for a choice. The selection is unsigned before
  // it widens to int, so it cannot be negative and the cases below test only the upper end.
  const int pick = itemSelect ? itemSelect[row.item] : 0;
  // There is no default case, so compilers that warn about unhandled enumerators can point here
  // when a rule is added.
  switch (row.rule) {
    // The slot number is not checked, so a row with this rule must set a. As kSlot is also the
    // default rule, a row that names no rule, such as LF/HF, needs a as well.
    case R::kSlot: return slot(row.a);
    // For P-P a maximum of 40 and a minimum of -25 give 65. A NaN in either slot gives a NaN
    // result, not an empty one.
    case R::kDifference: return slot(row.a) - slot(row.b);
    case R::kBandRoot: {
      // Selections 0 to 7 map to slots 24 to 31; 8 would ask for slot 32, past the last band.
      if (pick >= kBandSlots) return std::nullopt;
      // Selection 2 reads slot 26, and a power of 144 there comes back as 12. A power of 0 passes
      // the next test and gives 0.
      const float p = slot(kFreqBand1 + pick);
      if (!(p >= 0.0f)) return std::nullopt;  // a negative or NaN power has no square root
      return std::sqrt(p);
    }
    case R::kBandShare:
      // Written as a negated comparison so that a NaN total is refused along with zero and
      // negative ones, which keeps the division below from running on them. The band's own power
      // is not tested.
      if (pick >= kBandSlots || !(slot(row.b) > 0.0f)) return std::nullopt;
      // A band power of 30 in a total of 120 gives 25, already in percent.
      return slot(kFreqBand1 + pick) * 100.0f / slot(row.b);
    // Serves the two-way items: Freq Para picks slot 17 or 18, and LF,HF picks slot 8 or 9.
    case R::kChoice:
      if (pick == 0) return slot(row.a);
      if (pick == 1) return slot(row.b);
      // A selection of 2 or more gives no value rather than falling back to slot a, so a bad
      // stored selection is not mistaken for the first choice.
      return std::nullopt;
    // The row's cdmTable is not consulted, so CDM1 to CDM4 all read slots 24 to 31 and the record
    // passed in decides whose bands they are.
    case R::kBand:
      if (pick >= kBandSlots) return std::nullopt;
      // Unlike kBandRoot, the slot is returned unchanged, so negative and NaN values reach the
      // caller.
      return slot(kFreqBand1 + pick);
  }
  // Every case above returns on all its paths, so this is reached only when rule holds a number
  // that is no enumerator.
  return std::nullopt;
}

// This can differ from the slot behind TrendItemValue, so the two are not interchangeable: Mean on
// an HR trace has its value in slot 8 but its series in slot 13. Band and two-way items give -1,
// which callers must test for before reading a slot.
int TrendItemSeriesSlot(const TrendItemRow& row, uint16_t analysisType) {
  // The slot is tested first because seriesType defaults to 0: without that test, an analysis type
  // numbered 0 would match rows that have no override and get -1 in place of their real series
  // slot.
  if (row.seriesTypeSlot >= 0 && analysisType == row.seriesType) return row.seriesTypeSlot;
  return row.seriesSlot;
}

}  // namespace vexa
