#pragma once
// The analysis types of a trace (condition AnalyType), one row each: the names the condition
// table and its type menu show, the default title, the conditions a trace takes with the type,
// its calibration at set-up and the steps a run calls for a trace of the type. A new type is one
// row here plus the step functions it names (engine/analysis/type_steps.h).
#include <cstdint>
#include <span>
#include "engine/model/analysis_type.h"

namespace vexa {

struct PluginState;
struct PageWork;
struct RunEnv;

// How a bound trace of the type is calibrated at set-up. With `channel` the trace keeps the
// channel's calibration and takes the channel's offsets again with every page; otherwise its
// offsets are 0 and the fields below replace the channel's values where they are set.
struct CalibrationRule {
  bool channel = false;
  const char* unit = nullptr;  // null: the channel's unit
  int32_t calPhys = 0;         // with calRaw: fixed units; 0: the channel's
  int32_t calRaw = 0;
  int32_t rate = 0;            // analysis rate; 0: the channel's (a prepare step may set its own)
};

// What a trace's conditions become when the type is chosen in the condition table or by a host.
struct TypeDefaults {
  bool apply = false;          // false: only the type changes (OFF)
  int32_t lff = 0, hff = 0;    // band filter, 0.01 Hz
  int32_t trendItem = 0;
  int32_t keepItemsBelow = 0;  // > 0: an item below this, or keepItemAlso, stays instead of trendItem
  int32_t keepItemAlso = -1;
  int32_t signalType = -1;     // -1: kept
  bool rejLevels = false;      // rejection levels set to rejLevelMin, rejLevelMax
  int32_t rejLevelMin = 0, rejLevelMax = 0;
  bool rejModeOff = false, ampModeOff = false, relativeOff = false;
  struct Scale {
    int8_t item = -1;  // -1: none
    int32_t min = 0, max = 0;
  } scales[2] = {};
};

// The steps of a run for one trace of the type; a null step does nothing.
struct TypeSteps {
  // PrepareRun, per trace bound to a channel, after the calibration rule: the type's own set-up.
  void (*prepare)(PluginState& s, int trace) = nullptr;
  // Run start, after the trend store is laid out: buffers for the whole run.
  void (*start)(PluginState& s, int trace) = nullptr;
  // Every page the trace's channel delivered: the page's epochs.
  void (*page)(PluginState& s, int trace, const PageWork& w, const RunEnv& env) = nullptr;
  // End of the run by the stop command, after the sleep-stage import: the whole-recording passes.
  void (*finish)(PluginState& s, int trace, const RunEnv& env) = nullptr;
  // Command 1002 after the end of the run: the whole-recording demodulation.
  void (*demodulate)(PluginState& s, int trace) = nullptr;
  // After a trend file was loaded: the series the file does not hold (the moving averages).
  void (*loaded)(PluginState& s, int trace) = nullptr;
};

struct AnalysisTypeRow {
  uint16_t type = 0;
  const char* tableName = "";   // condition table "Type" column
  const char* menuText = "";    // entry of the type menu
  int8_t menuPosition = 0;      // place in the type menu (0 first)
  const char* title = "";       // title a trace gets when the type is chosen
  bool rejection = false;       // the rejection mode applies
  bool rejectionChoice = false; // the condition table lets the rejection mode be chosen (else it stays off)
  bool ampMode = false;         // the amplitude mode applies
  bool bandFilter = true;       // the band filter (LFF, HFF) applies
  bool envelope = true;         // the page's envelope is computed for the trace
  CalibrationRule calibration;
  TypeDefaults defaults;
  TypeSteps steps;
};

// All rows, in type order.
std::span<const AnalysisTypeRow> AnalysisTypeRows();
// The row of a type; null for a code without one.
const AnalysisTypeRow* AnalysisTypeOf(uint16_t type);
// The row of a type in `rows` (a run may be given other rows than the table's); null without one.
const AnalysisTypeRow* AnalysisTypeIn(std::span<const AnalysisTypeRow> rows, uint16_t type);
// The types in the order of the type menu.
std::span<const uint16_t> AnalysisTypeMenuOrder();

}  // namespace vexa
