// One analysis run of a recording without a host window: the run the reference host drives through
// the plug-in (pages played into the run control, detectors, end-of-run passes, result files and
// exports), called directly on the engine. Used by the `vexalog` command and the Python module.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace vexa::session {

enum class OutputFormat { Native, Tidy, Both };

struct AnalyseOptions {
  std::string recording, hypnogram, settings;  // settings: a folder with KVEXALOGX.INI or the INI
  std::string traces = "demo";                 // the host's presets
  int pageSeconds = 30;
  std::string outDir;                          // where result files and exports go
  OutputFormat format = OutputFormat::Native;
  bool writeFiles = true;                      // false: only the tidy table is returned
};

struct TidyRow {
  int epoch;
  double startS;
  std::string clock, stage, trace, channel, quantity, unit;
  double value;
  bool rejected;
};

struct AnalyseResult {
  std::vector<TidyRow> tidy;
  std::vector<std::string> written;  // paths of the recording's files in the output folder, sorted
  int epochs = 0;
};

// status: the exit status of the command (2 bad arguments or files, 5 the run was refused,
// 6 the run stopped early, 7 an export failed, 8 the result files could not be saved).
struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
  Error(const std::string& message, int status);
  int status = 2;
};

// Throws Error with the reader's or the run's message.
AnalyseResult Analyse(const AnalyseOptions& options);

}  // namespace vexa::session
