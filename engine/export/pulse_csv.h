#pragma once
// Pulse-wave drop exports of one PulseEx trace: the summary file ("-PLSREPORT%i.CSV", its
// identification header) and the event file ("-PLSEVENT%i.CSV", one row per drop with its time,
// stage, depth and associated respiration event and arousal).
#include <cstdint>
#include <string>
#include <vector>
#include "engine/results/record_codecs.h"

namespace vexa {

struct PluginState;

struct PulseCsvInput {
  bool exported = false;        // slotIndex >= 0 and type PulseEx
  bool tableExists = false;     // the drop table was built or loaded
  std::string trendFilePath;
  int32_t startDate[3] = {};
  int32_t startTime[3] = {};
  int32_t analysisUnitMs = 5000;
  uint16_t elapsedTimeMode = 0;
  int32_t stageEpochSeconds = 0;
  std::vector<PulseDropRecord> drops;  // the dropCount events in table order
};

PulseCsvInput PulseCsvInputFromState(const PluginState& s, int trace);

// Always 0; no file unless the trace is exported.
int WritePulseReportCsvFile(const PulseCsvInput& in, const std::string& path);
// 1 when at least one event row was written; no file unless the trace is exported and has a table.
// `written` (optional) tells whether the file was written completely, rows or not.
int WritePulseEventCsvFile(const PulseCsvInput& in, const std::string& path, bool* written = nullptr);

int WritePulseReportCsv(const PluginState& s, int trace, const std::string& path);
int WritePulseEventCsv(const PluginState& s, int trace, const std::string& path, bool* written = nullptr);

// Stage letters of the Stage column of the event file.
const char* PulseStageLetters(int code);

}  // namespace vexa
