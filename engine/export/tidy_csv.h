#pragma once
// Tidy export for data tools: one row per epoch and trace value, values in physical units.
#include <string>
#include <vector>
#include "engine/session/session.h"

namespace vexa {

struct PluginState;

// Rows of the analysed epochs of every exported trace of the state, in epoch, trace, column order.
std::vector<session::TidyRow> TidyRows(const PluginState& s);
// Writes the rows as CSV (UTF-8, a heading line, LF line ends, nothing after the last line);
// false when the file could not be written.
bool WriteTidyCsv(const std::vector<session::TidyRow>& rows, const std::string& path);

}  // namespace vexa
