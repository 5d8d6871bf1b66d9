#pragma once
// The Save command of the main window: the choice of text outputs, the CSV file dialog and the
// trend and pulse CSV files written from the chosen name.
#include <windows.h>
#include "engine/model/plugin_state.h"

namespace vexa {

// Results of ChooseTextOutputs.
constexpr int kTextOutputsSave = 1;
constexpr int kTextOutputsCancel = 2;

// Modal dialog PULSETXOUTSETUP over w: the pulse report, pulse event and trend switches.
// Save stores the three switches and returns 1; Cancel and closing return 2 and change nothing.
int ChooseTextOutputs(HWND w, PluginState& s);

// Command 1026: choice of outputs, file dialog, the selected files, status text 13 with 541 on
// success or 14 with 542 on failure (no message when the trend file could not be created).
void SaveCsvFiles(HWND w, PluginState& s);

// The same with the module of the dialog template, the placement of the dialog and the
// notification to the host given by the caller (the plug-in passes its own).
struct SaveCommandHooks {
  HINSTANCE templates = nullptr;
  void (*place)(HWND dialog, HWND parent) = nullptr;
  void (*notify)(HWND w, uint16_t code, bool post) = nullptr;
};
int RunTextOutputsDialog(const SaveCommandHooks& hooks, HWND w, PluginState& s);
void RunSaveCommand(const SaveCommandHooks& hooks, HWND w, PluginState& s);

}  // namespace vexa
