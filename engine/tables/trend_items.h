#pragma once
// The trend items (the value a trace shows, `trendItem` 0..30) and the value slots of an epoch
// record, in one table. Every reader takes its facts from here: the value and its readout,
// the picture's label, axis and log flags, the condition table's and the trend window's menus
// (item choice, scale list, extra entries, corrections), the sub-selection and title suffix, the
// label of the trend window's text copy, the feature-line group, the slots the series and the
// selection statistics read, the CSV columns and the default scale.
// A new item is one row of kTrendItemRows (trend_items.cpp) plus, when its value is not a
// single slot, one case in TrendItemValue.
#include <cstdint>
#include <optional>
#include <span>
#include "engine/model/analysis_type.h"
#include "engine/model/epoch_record.h"

namespace vexa {

// ---- value slots of an EpochRecord (slot 0 is the rejection code), named per analysis type
enum AmpSlot : int { kAmpMean = 8, kAmpAbsMean = 9, kAmpPP = 10, kAmpMin = 11, kAmpMax = 12, kAmpEnvelope = 20 };
enum FreqSlot : int { kFreqStep = 16, kFreqMean = 17, kFreqEdge = 18, kFreqTotal = 19, kFreqBand1 = 24 };
enum HrSlot : int { kHrMean = 8, kHrAbsMean = 9, kHrRange = 10, kHrMin = 11, kHrMax = 12, kHrAverage = 13 };
enum PulseSlot : int {
  kPulseTopMinusBase = 8,
  kPulseAmp = 10,
  kPulseBase = 11,
  kPulseTop = 12,
  kPulseAmpAverage = 13,  // Pulse: Top - Base; PulseEx: moving average of kPulseAmp
  kPulseAmpBaseline = 14, // PulseEx: baseline of kPulseAmpAverage
};
enum RespSlot : int { kRespRate = 9, kRespMinRate = 11, kRespMaxRate = 12, kRespAmp = 24, kRespMinAmp = 25, kRespMaxAmp = 26 };
enum HrCdmSlot : int { kHrCdmLf = 8, kHrCdmHf = 9, kHrCdmLfHf = 10 };
enum CdmSlot : int { kCdmBand1 = 24 };
enum RespExSlot : int {
  kRespExBottomAmp = 8,
  kRespExRate = 9,
  kRespExTopAmp = 10,
  kRespExUpAmp = 11,
  kRespExDownAmp = 12,
  kRespExSpeed = 25,
  kRespExSpeedUp = 26,
  kRespExSpeedDown = 27,
  kRespExUpTime = 28,
  kRespExDownTime = 29,
  kRespExIeRatio = 30,
};
constexpr int kBandSlots = 8;  // bands 1..8 in slots 24..31

// ---- how an item's value is made from a record (TrendItemValue)
enum class ItemValueRule : uint8_t {
  kSlot,        // slot a
  kDifference,  // slot a - slot b
  kBandRoot,    // square root of band slot 24 + selection (no value for a negative power)
  kBandShare,   // band slot 24 + selection * 100 / slot b (no value when slot b <= 0)
  kChoice,      // selection 0: slot a, 1: slot b
  kBand,        // band slot 24 + selection
};

// The item's sub-selection (`itemSelect[item]`) and where it is chosen.
enum class ItemSub : uint8_t {
  kNone,
  kFreqBand,  // band 0..7 of the frequency bands; chosen in the readout's menu
  kMeanEdge,  // 0 mean, 1 edge frequency; chosen in the readout's menu
  kLfHf,      // 0 LF, 1 HF
  kCdmBand,   // band 0..7 of demodulation table cdmTable
};

// Value axes of the picture.
enum class TrendAxis : uint8_t { kSymmetric, kRange, kThousandths, kNone };

// The column group an item exports into the trend CSV.
enum class ItemCsv : uint8_t {
  kNone,
  kSlot,         // one column, csvName with "-R" when relative, value of the row
  kPulseTriple,  // Pulse Amp, Pulse Base, Pulse Top
  kFreqPower,    // one column per enabled band
  kFreqContain,
  kMeanEdge,     // [Mean], [Edge]
  kResp,         // the Resp columns (all eleven for RespEx)
  kLfHf,         // [LF], [HF]
  kLfHfRatio,    // [LF/HF]
  kCdmBands,     // one column per enabled band of the item's demodulation table
};

// The trend window's list of maximum values for the scale of an item.
enum class ScaleMenu : uint8_t {
  kNone,
  kAmplitude,   // Amp and HR values
  kNpv,
  kPower,       // two lists, by trendPowerMode
  kContain,
  kFreqPara,    // frequencies below a third of the base rate
  kRespRate,
  kLfHf,
  kLfHfRatio,
  kCdm,
  kBreathTime,  // thousandths, to 20
  kIeRatio,     // thousandths, to 5
  kDetector,    // pulse and respiration amplitudes and speeds
};

// Entries the trend window's menu adds for an item.
enum class ItemMenuExtra : uint8_t { kNone, kPulseDetect, kSqrtPower };

// The trend correction the trend window's menu offers for an item.
enum class ItemCorrection : uint8_t { kNone, kRespRate, kLfHf, kLfHfRatio };

// printf formats of a value in the trend window's text copy: plain, marked with ">", and
// relative to the reference (null: the value is never shown relative).
struct ItemTextFormat {
  const char* absolute = "%5.1f";
  const char* marked = ">%5.1f";
  const char* relative = "%4.2f";
};

constexpr uint32_t TypeBit(uint16_t type) { return 1u << type; }
// Whether a set of TypeBit flags holds the analysis type (any type value, also unknown ones).
constexpr bool HasType(uint32_t types, uint16_t type) { return type < 32 && (types & TypeBit(type)) != 0; }

struct TrendItemRow {
  int item = 0;
  const char* tableName = nullptr;  // condition table "Trend" column; null: the table shows "OFF"
  const char* menuText = nullptr;   // entry of the condition table's item menu
  uint32_t menuTypes = 0;           // analysis types whose item menu offers it (TypeBit)
  bool separatorBefore = false;     // a separator precedes it in the menu
  const char* label = " ";          // picture title, e.g. "[Mean] "
  const char* textLabel = " ";      // label of the trend window's text copy
  // Value columns of the text copy: band items one per enabled band (textHead a format of the
  // band name), kMeanEdge and kLfHf items slots a and b under textHead and textHead2, the others
  // slot textSlot less slot textLessSlot (when >= 0) under textHead, followed by the unit in
  // parentheses with textUnit.
  const char* textHead = nullptr;
  const char* textHead2 = nullptr;
  bool textUnit = false;
  int8_t textSlot = -1, textLessSlot = -1;
  ItemTextFormat textFormat;
  const char* trendMenuText = nullptr;  // entry of the trend window's "Trend Type" menu
  uint32_t trendMenuTypes = 0;      // analysis types whose trend window offers it (TypeBit)
  bool trendMenuLate = false;       // listed after the others of that menu
  ScaleMenu scaleMenu = ScaleMenu::kNone;
  bool minScaleMenu = false;        // the trend window also offers a minimum scale
  ItemMenuExtra menuExtra = ItemMenuExtra::kNone;
  ItemCorrection correction = ItemCorrection::kNone;
  uint32_t correctionTypes = 0;     // analysis types offered the correction (TypeBit)
  int8_t featureGroup = -1;         // feature-line group of Amp traces (FeatureGroup); -1: none
  TrendAxis axis = TrendAxis::kRange;
  bool logA = false;                // logarithmic with logScaleASw on amplitude traces
  bool logP = false;                // logarithmic with logScalePSw
  ItemValueRule rule = ItemValueRule::kSlot;
  int8_t a = -1, b = -1;            // slots of the rule
  ItemSub sub = ItemSub::kNone;
  int8_t cdmTable = 0;              // demodulation table of kCdmBand
  bool relative = false;            // shown as value * 100 / reference with the relative switch
  const char* readout = "%5.2f";    // printf format of the cursor readout (when not relative)
  int8_t seriesSlot = -1;           // slot the single series and the value at the cursor read; -1: own drawing
  uint16_t seriesType = 0;          // with seriesTypeSlot >= 0: that analysis type reads seriesTypeSlot
  int8_t seriesTypeSlot = -1;
  int8_t selectionSlot = -1;        // slot the selection statistics average; -1: none (or the bands)
  ItemCsv csv = ItemCsv::kNone;
  const char* csvName = nullptr;    // base name of a kSlot column
  int32_t defaultMin = 0, defaultMax = 100;  // scale of a condition file without Min/Max keys
};

// The table, one row per item in item order.
std::span<const TrendItemRow> TrendItemRows();
// The row of an item; null for an item without one (31 and above, negative).
const TrendItemRow* TrendItemOf(int item);

// The item's value in a record with the trace's sub-selections (null: all 0); nullopt for no
// value (selection out of range, no total power).
std::optional<float> TrendItemValue(const TrendItemRow& row, const EpochRecord& r, const uint16_t* itemSelect);

// Slot a series of the item reads for a trace of the type; -1 when it has no single slot.
int TrendItemSeriesSlot(const TrendItemRow& row, uint16_t analysisType);

}  // namespace vexa
