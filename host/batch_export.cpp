#include "batch_export.h"
#include <commdlg.h>
#include <dlgs.h>
#include <cstring>
#include "engine/protocol/texts.h"
#include "engine/tables/codes.h"

namespace vexahost {

namespace {

constexpr int kSaveButton = 1026;
constexpr int kTrendSwitch = 1201;  // a check box only the text output choice has
constexpr UINT kStepMs = 100;
constexpr int kGiveUpSteps = 300;   // 30 s without the dialogs reaching their end

// What the timer has done so far; one export at a time runs on the thread.
struct Driver {
  std::string path;
  bool choicePressed = false;
  HWND fileDialog = nullptr;  // the save dialog already filled in
  bool overwriteAnswered = false;
  int steps = 0;
  bool gaveUp = false;
};
Driver* g_driver = nullptr;

BOOL CALLBACK CollectDialogs(HWND h, LPARAM lp) {
  char cls[32] = {};
  GetClassNameA(h, cls, sizeof cls);
  if (std::strcmp(cls, "#32770") == 0 && IsWindowVisible(h)) {
    auto* found = reinterpret_cast<HWND*>(lp);
    for (int i = 0; i < 8; ++i)
      if (!found[i]) {
        found[i] = h;
        break;
      }
  }
  return TRUE;
}

void Click(HWND dlg, int id) {
  HWND b = GetDlgItem(dlg, id);
  if (b) PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(b));
}

// One look at the thread's dialogs: answer the topmost one that is waiting for us.
void Step(Driver& d) {
  HWND found[8] = {};
  EnumThreadWindows(GetCurrentThreadId(), CollectDialogs, reinterpret_cast<LPARAM>(found));
  if (++d.steps > kGiveUpSteps) {
    // Unwind whatever is still open so that the host does not hang in a modal loop.
    d.gaveUp = true;
    for (HWND h : found)
      if (h) Click(h, IDCANCEL);
    return;
  }
  for (HWND h : found) {
    if (!h) continue;
    if (GetDlgItem(h, IDYES) && !GetDlgItem(h, cmb13) && !GetDlgItem(h, edt1)) {
      // The overwrite prompt: replace the files of an earlier export.
      Click(h, IDYES);
      d.overwriteAnswered = true;
      return;
    }
  }
  for (HWND h : found) {
    if (!h) continue;
    if (GetDlgItem(h, kTrendSwitch)) {
      Click(h, IDOK);
      d.choicePressed = true;
      return;
    }
    HWND name = GetDlgItem(h, cmb13);
    if (!name) name = GetDlgItem(h, edt1);
    if (name && h != d.fileDialog) {
      SetWindowTextA(name, d.path.c_str());
      Click(h, IDOK);
      d.fileDialog = h;
      return;
    }
  }
}

void CALLBACK StepTimer(HWND, UINT, UINT_PTR, DWORD) {
  if (g_driver) Step(*g_driver);
}

std::string PluginText(HWND plugin) {
  char buf[256] = {};
  SendMessageA(plugin, vexa::PM_GETMESSAGETEXT, 0, reinterpret_cast<LPARAM>(buf));
  return buf;
}

}  // namespace

std::string CsvChoicePath(const std::string& outFolder, const std::string& recordingPath) {
  std::string folder = outFolder;
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  std::string name = recordingPath.substr(recordingPath.find_last_of("\\/:") + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  std::string path = folder + "\\" + name + ".CSV";
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

bool ExportCsv(HWND plugin, const std::string& outFolder, const std::string& recordingPath, std::string& error) {
  HWND button = GetDlgItem(plugin, kSaveButton);
  if (!button) {
    error = "the plug-in has no Save button";
    return false;
  }
  if (!IsWindowEnabled(button)) {
    error = "the Save button is disabled";
    return false;
  }
  if (g_driver) {
    error = "an export is already running";
    return false;
  }
  Driver d;
  d.path = CsvChoicePath(outFolder, recordingPath);
  g_driver = &d;
  const UINT_PTR timer = SetTimer(nullptr, 0, kStepMs, StepTimer);
  // The plug-in's Save command runs its modal dialogs inside this call; the timer answers them.
  SendMessageA(button, BM_CLICK, 0, 0);
  KillTimer(nullptr, timer);
  g_driver = nullptr;
  if (d.gaveUp) {
    error = "the Save dialogs did not finish";
    return false;
  }
  if (!d.choicePressed) {
    error = "the text output choice did not appear";
    return false;
  }
  if (!d.fileDialog) {
    error = "the save-file dialog did not appear";
    return false;
  }
  const std::string text = PluginText(plugin);
  if (text != vexa::TextById(vexa::kTextCsvSaved)) {
    error = "the plug-in did not report the CSV files as saved (" + d.path + ")";
    return false;
  }
  return true;
}

}  // namespace vexahost
