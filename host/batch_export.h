#pragma once
// Batch export: presses the plug-in's Save button and answers its dialogs (text output choice,
// save-file dialog, overwrite prompt) from a thread timer, as a user would.
#include <windows.h>
#include <string>

namespace vexahost {

// Saves the CSV files of the open recording as outFolder\<recording name>.CSV (the plug-in
// derives <name>-TREND.CSV and the pulse files from it). recordingPath names the recording; its
// file name without extension is the name. True when the plug-in reported the files as saved;
// otherwise false with a reason.
bool ExportCsv(HWND plugin, const std::string& outFolder, const std::string& recordingPath, std::string& error);

// outFolder\<name>.CSV with "/" turned into "\" (the name typed into the save dialog).
std::string CsvChoicePath(const std::string& outFolder, const std::string& recordingPath);

}  // namespace vexahost
