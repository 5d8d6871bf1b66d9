/*
 * Holds the constant table that describes each analysis type and answers lookups in it. A type
 * code is also the index of its row, so finding a type is one bounds check and one comparison,
 * without a search. The row order is checked and the menu order derived from the rows at compile
 * time, so nothing has to be initialised before the first call. The accessors hand out views and
 * pointers into this static data, which stay valid for the whole program and need no release.
 */
#include "engine/tables/analysis_types.h"

#include <algorithm>
#include <array>

#include "engine/analysis/type_steps.h"

namespace vexa {

namespace {

using D = TypeDefaults;
using C = CalibrationRule;

// The channel's own calibration (amplitude, spectral and demodulated values).
constexpr C kChannel{.channel = true};

// The four CDM types differ only in their trend item, 16 + table, so table 0..3 gives items
// 16..19; CDM3 passes 2 and gets 18. The one scale is set for that same item. Fields not named
// keep their struct defaults, so the signal type stays and the second scale is unused. The int8_t
// cast is needed because braces do not allow a narrowing conversion of item.
constexpr D CdmDefaults(int table) {
  const int item = 16 + table;
  return D{.apply = true, .trendItem = item, .ampModeOff = true, .relativeOff = true,
           .scales = {{.item = int8_t(item), .min = 0, .max = 250}}};
}

// All four CDM types share these functions, and no parameter tells a step which of the four it
// runs for.
constexpr TypeSteps CdmSteps() {
  return {.prepare = steps::CdmPrepare, .start = steps::CdmStart, .page = steps::CdmPage,
          .demodulate = steps::CdmDemodulate};
}

// A field left out of a row takes its default from AnalysisTypeRow, and bandFilter and envelope
// default to true, so a type without them must say so, as Freq. does. Amp. shows the keep rule for
// trend items: item 8 or 30 stays when the type is chosen, while item 9 becomes 0. A new row goes
// at the index equal to its type code and needs a menuPosition of its own, with the positions
// running from 0 without gaps.
constexpr AnalysisTypeRow kRows[] = {
    {.type = kTypeOff, .tableName = "OFF", .menuText = " OFF ", .menuPosition = 0, .title = "", .bandFilter = false},
    {.type = kTypeAmp, .tableName = "Amp.", .menuText = " Amp. ", .menuPosition = 1, .title = "AMP",
     .rejection = true, .rejectionChoice = true, .ampMode = true, .calibration = kChannel,
     .defaults = {.apply = true, .lff = 100, .hff = 6000, .trendItem = 0, .keepItemsBelow = 9, .keepItemAlso = 30},
     .steps = {.page = steps::AmpPage}},
    {.type = kTypeFreq, .tableName = "Freq.", .menuText = " Freq. ", .menuPosition = 2, .title = "FREQ",
     .rejection = true, .rejectionChoice = true, .bandFilter = false, .envelope = false, .calibration = kChannel,
     .defaults = {.apply = true, .trendItem = 9, .ampModeOff = true},
     .steps = {.prepare = steps::FreqPrepare, .page = steps::FreqPage}},
    {.type = kTypeHr, .tableName = "HR", .menuText = " HR ", .menuPosition = 7, .title = "HR", .rejection = true,
     .rejectionChoice = true, .ampMode = true,
     .calibration = {.unit = "bpm", .calPhys = 10, .calRaw = 1000},
     .defaults = {.apply = true, .lff = 400, .hff = 3000, .trendItem = 1, .signalType = 7, .rejLevels = true,
                  .rejLevelMin = 300, .rejLevelMax = 1800,
                  .scales = {{.item = 0, .min = 20, .max = 120}, {.item = 1, .min = 20, .max = 120}}},
     .steps = {.prepare = steps::HrPrepare, .page = steps::HrPage, .finish = steps::HrFinish, .loaded = steps::HrLoaded}},
    {.type = kTypePulse, .tableName = "Pulse", .menuText = " Pulse ", .menuPosition = 9, .title = "Pulse",
     .ampMode = true, .calibration = {.unit = ""},
     .defaults = {.apply = true, .trendItem = 5, .signalType = 13, .rejModeOff = true},
     .steps = {.prepare = steps::PulsePrepare, .page = steps::PulsePage}},
    {.type = kTypeResp, .tableName = "Resp", .menuText = " Resp ", .menuPosition = 11, .title = "Resp",
     .calibration = {.unit = "bpm", .rate = 5},
     .defaults = {.apply = true, .hff = 100, .trendItem = 12, .signalType = 8, .rejModeOff = true, .ampModeOff = true},
     .steps = {.prepare = steps::RespPrepare, .page = steps::RespPage}},
    {.type = kTypeHrCdm, .tableName = "HR(CDM)", .menuText = " HR(CDM) ", .menuPosition = 8, .title = "HR(CDM)",
     .rejection = true, .calibration = {.unit = "ms", .calPhys = 100, .calRaw = 1000, .rate = 10},
     .defaults = {.apply = true, .lff = 400, .hff = 3000, .trendItem = 14, .signalType = 7, .rejLevels = true,
                  .rejLevelMin = 300, .rejLevelMax = 1800, .ampModeOff = true,
                  .scales = {{.item = 14, .min = 0, .max = 250}, {.item = 15, .min = 0, .max = 20}}},
     .steps = {.prepare = steps::HrCdmPrepare, .start = steps::HrCdmStart, .page = steps::HrCdmPage,
               .demodulate = steps::HrCdmDemodulate}},
    {.type = kTypeCdm1, .tableName = "CDM1", .menuText = " CDM1 ", .menuPosition = 3, .title = "CDM1",
     .rejection = true, .calibration = kChannel, .defaults = CdmDefaults(0), .steps = CdmSteps()},
    {.type = kTypeCdm2, .tableName = "CDM2", .menuText = " CDM2 ", .menuPosition = 4, .title = "CDM2",
     .rejection = true, .calibration = kChannel, .defaults = CdmDefaults(1), .steps = CdmSteps()},
    {.type = kTypeCdm3, .tableName = "CDM3", .menuText = " CDM3 ", .menuPosition = 5, .title = "CDM3",
     .rejection = true, .calibration = kChannel, .defaults = CdmDefaults(2), .steps = CdmSteps()},
    {.type = kTypeCdm4, .tableName = "CDM4", .menuText = " CDM4 ", .menuPosition = 6, .title = "CDM4",
     .rejection = true, .calibration = kChannel, .defaults = CdmDefaults(3), .steps = CdmSteps()},
    {.type = kTypeRespEx, .tableName = "RespEx", .menuText = " RespEx ", .menuPosition = 12, .title = "RespEx",
     .calibration = {.unit = "bpm"},
     .defaults = {.apply = true, .hff = 80, .trendItem = 12, .signalType = 8, .rejModeOff = true, .ampModeOff = true},
     .steps = {.prepare = steps::RespExPrepare, .page = steps::RespExPage, .finish = steps::RespExFinish}},
    {.type = kTypePulseEx, .tableName = "PulseEx", .menuText = " PulseEx ", .menuPosition = 10, .title = "PulseEx",
     .calibration = {.unit = ""},
     .defaults = {.apply = true, .trendItem = 5, .signalType = 13, .rejModeOff = true, .ampModeOff = true},
     .steps = {.prepare = steps::PulseExPrepare, .page = steps::PulsePage, .finish = steps::PulseExFinish,
               .loaded = steps::PulseExLoaded}},
};

// Compares each row's type with its index, which also rules out duplicate and skipped codes.
constexpr bool RowsInTypeOrder() {
  for (size_t i = 0; i < std::size(kRows); ++i)
    if (kRows[i].type != i) return false;
  return true;
}
// AnalysisTypeIn looks only at the row whose index is the code. If rows 5 and 6 were swapped, both
// types would be reported as having no row; this stops the build instead.
static_assert(RowsInTypeOrder(), "one row per type, in type order");

// Inverts the table from type -> position to position -> type: HR is type 3 at position 7, so
// order[7] = 3. Positions must be distinct, because a second row at the same place would replace
// the first and leave another entry at its initial 0, the code of OFF.
constexpr std::array<uint16_t, std::size(kRows)> MenuOrder() {
  std::array<uint16_t, std::size(kRows)> order{};
  for (const AnalysisTypeRow& r : kRows) order[size_t(r.menuPosition)] = r.type;
  return order;
}
// Being constexpr, the order is worked out by the compiler, so a menuPosition outside the array is
// a build error and not a stray write.
constexpr std::array<uint16_t, std::size(kRows)> kMenuOrder = MenuOrder();

}  // namespace

std::span<const AnalysisTypeRow> AnalysisTypeRows() { return kRows; }

const AnalysisTypeRow* AnalysisTypeOf(uint16_t type) { return AnalysisTypeIn(kRows, type); }

// The size test comes first, so a code beyond the table never indexes it; with 13 rows, type 13
// gives null. The type comparison matters for rows supplied by a caller, which the compile-time
// check does not cover: a row out of place gives null, not another type's row. The result points
// into rows and lives only as long as their storage.
const AnalysisTypeRow* AnalysisTypeIn(std::span<const AnalysisTypeRow> rows, uint16_t type) {
  return type < rows.size() && rows[type].type == type ? &rows[type] : nullptr;
}

// Entry i is the type code shown at menu place i, so a chosen place must be translated through
// this list before it is used as a type.
std::span<const uint16_t> AnalysisTypeMenuOrder() { return kMenuOrder; }

}  // namespace vexa
