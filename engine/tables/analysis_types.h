#pragma once
// The analysis types of a trace (condition AnalyType), one row each: the names the condition
// table and its type menu show, the default title, and the rules the run control and the table
// decide by. A new type is one row here (plus its detector pass and its type defaults).
#include <cstdint>
#include <span>
#include "engine/model/analysis_type.h"

namespace vexa {

struct AnalysisTypeRow {
  uint16_t type = 0;
  const char* tableName = "";   // condition table "Type" column
  const char* menuText = "";    // entry of the type menu
  int8_t menuPosition = 0;      // place in the type menu (0 first)
  const char* title = "";       // title a trace gets when the type is chosen
  bool detector = false;        // set up by the detector pass (prepareDetector)
  bool channelCalibration = false;  // values in the channel's own calibration (else fixed units)
  bool rejection = false;       // the rejection mode applies
};

// All rows, in type order.
std::span<const AnalysisTypeRow> AnalysisTypeRows();
// The row of a type; null for a code without one.
const AnalysisTypeRow* AnalysisTypeOf(uint16_t type);
// The types in the order of the type menu.
std::span<const uint16_t> AnalysisTypeMenuOrder();

}  // namespace vexa
