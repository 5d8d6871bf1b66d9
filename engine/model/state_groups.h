#pragma once
// Groups of the plug-in state whose fields come with the settings and analysis code.
#include <cstdint>
#include <vector>

namespace vexa {

// Trend store (epoch-major 128-byte records); filled by the analysis.
struct TrendStoreData {
  std::vector<uint8_t> bytes;  // empty = no store
};

// Heart-rate-variability settings (section CDMINFO).
struct HrvSettings {
  uint16_t hrCdmDivTrendSw = 0;
};

// Respiration and pulse editor view settings.
struct EditorSettings {
  int32_t respEditMagNum = 0, respEditMagDen = 0, respEditStartSeconds = 0, respEditViewSeconds = 0;
  int32_t pulseEditMagNum = 0, pulseEditMagDen = 0, pulseEditStartSeconds = 0, pulseEditViewSeconds = 0;
};

// HRCOND, NPVCOND, RESPCOND and PULSECOND blocks.
struct DetectorConditions {
  int32_t reserved = 0;
};

// Event trace settings and areas.
struct EventTraceSettings {
  uint16_t eveTraceGraphSw = 0;
  int32_t eventListCount = 0;
  int32_t eventTraceCount = 0;
  void* eventTraceDialog = nullptr;
  int32_t eveCount[20] = {};
  int32_t eveArea[20] = {};
  int32_t eveDelay[20] = {};
};

// Save and print switches.
struct SaveSettings {
  uint16_t saveEpwFileSw = 0;
  uint16_t saveRawFileSw = 0;
  uint16_t saveCsvFileSw = 0;
  uint16_t previewPrint = 0;
};

}  // namespace vexa
