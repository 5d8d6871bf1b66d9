#include "engine/tables/analysis_types.h"

#include <algorithm>
#include <array>

namespace vexa {

namespace {

constexpr AnalysisTypeRow kRows[] = {
    {kTypeOff, "OFF", " OFF ", 0, "", false, false, false},
    {kTypeAmp, "Amp.", " Amp. ", 1, "AMP", false, true, true},
    {kTypeFreq, "Freq.", " Freq. ", 2, "FREQ", false, true, true},
    {kTypeHr, "HR", " HR ", 7, "HR", true, false, true},
    {kTypePulse, "Pulse", " Pulse ", 9, "Pulse", true, false, false},
    {kTypeResp, "Resp", " Resp ", 11, "Resp", true, false, false},
    {kTypeHrCdm, "HR(CDM)", " HR(CDM) ", 8, "HR(CDM)", true, false, true},
    {kTypeCdm1, "CDM1", " CDM1 ", 3, "CDM1", true, true, true},
    {kTypeCdm2, "CDM2", " CDM2 ", 4, "CDM2", true, true, true},
    {kTypeCdm3, "CDM3", " CDM3 ", 5, "CDM3", true, true, true},
    {kTypeCdm4, "CDM4", " CDM4 ", 6, "CDM4", true, true, true},
    {kTypeRespEx, "RespEx", " RespEx ", 12, "RespEx", true, false, false},
    {kTypePulseEx, "PulseEx", " PulseEx ", 10, "PulseEx", true, false, false},
};

constexpr bool RowsInTypeOrder() {
  for (size_t i = 0; i < std::size(kRows); ++i)
    if (kRows[i].type != i) return false;
  return true;
}
static_assert(RowsInTypeOrder(), "one row per type, in type order");

constexpr std::array<uint16_t, std::size(kRows)> MenuOrder() {
  std::array<uint16_t, std::size(kRows)> order{};
  for (const AnalysisTypeRow& r : kRows) order[size_t(r.menuPosition)] = r.type;
  return order;
}
constexpr std::array<uint16_t, std::size(kRows)> kMenuOrder = MenuOrder();

}  // namespace

std::span<const AnalysisTypeRow> AnalysisTypeRows() { return kRows; }

const AnalysisTypeRow* AnalysisTypeOf(uint16_t type) { return type < std::size(kRows) ? &kRows[type] : nullptr; }

std::span<const uint16_t> AnalysisTypeMenuOrder() { return kMenuOrder; }

}  // namespace vexa
