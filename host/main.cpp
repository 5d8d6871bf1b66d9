// vexahost: the reference host. It loads KVEXALOGX.DLL, creates the plug-in window inside its own
// frame and plays EDF/EDF+ recordings into it through the host protocol.
//
//   vexahost.exe [RECORDING] [--traces P]         interactive window (File and Analysis menus); a
//                                                 first start with a recording uses the demo traces;
//                                                 --start starts the analysis at once
//   vexahost.exe --batch RECORDING [--hypnogram F] [--settings DIR] [--data DIR]
//                [--page-seconds N] [--traces demo|hr|eeg|full] [--channel TYPE=LABEL]... [--out DIR] [--no-run]
//   vexahost.exe --snapshot FILE.bmp [--settings DIR] [--data DIR]   picture of the idle window
//
// Batch mode opens the recording, starts the analysis with the plug-in's own Analysis button,
// plays every page, stops, saves a picture of the window (out\window.bmp), closes the recording
// (the plug-in writes its result files beside it) and exits: 0 done, 2 bad arguments or files,
// 3 plug-in not usable, 5 the run was refused (the plug-in's text is printed), 6 the plug-in stopped
// asking for pages, 7 the CSV export failed, 8 the plug-in could not save the result files (its text
// is printed: the earlier set of files stays, or the set's journal is left and the next open
// completes the new set). Before the picture the CSV files are exported through
// the plug-in's Save command as out\<name>.CSV. With --no-run the recording is only opened (its
// saved results are read back by the plug-in) and exported. --channel ECG=V5 (a signal type name
// and a label, "*" and "?" allowed) makes the preset's traces of that type analyse that channel.
#include <windows.h>
#include <commdlg.h>
#include <cstdio>
#include "engine/protocol/texts.h"
#include <memory>
#include <string>
#include <vector>
#include "batch_export.h"
#include "player.h"
#include "plugin_link.h"
#include "recording.h"

using namespace vexahost;

namespace {

constexpr int kPluginId = 100;
constexpr int kMenuOpen = 40001, kMenuStart = 40002, kMenuExit = 40003;
constexpr DWORD kWatchdogMs = 60000;

PluginLink g_plugin;
HWND g_frame = nullptr;
HWND g_status = nullptr;
std::unique_ptr<Recording> g_rec;
std::unique_ptr<Player> g_player;
bool g_refused = false;
bool g_saveFailed = false;  // the plug-in reported that its result files could not be saved
std::string g_saveText;     // with the text it reported
bool g_noRun = false;
bool g_start = false;
std::string g_lastText;

// Plug-in texts are code page 932; the console of a script wants UTF-8.
std::string ForConsole(const std::string& text) {
  int n = MultiByteToWideChar(932, 0, text.c_str(), -1, nullptr, 0);
  if (n <= 0) return text;
  std::wstring wide(size_t(n), L'\0');
  MultiByteToWideChar(932, 0, text.c_str(), -1, wide.data(), n);
  int m = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (m <= 0) return text;
  std::string out(size_t(m), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, out.data(), m, nullptr, nullptr);
  out.resize(size_t(m - 1));
  return out;
}

void SetStatus(const std::string& text) {
  if (g_status) SetWindowTextA(g_status, text.c_str());
}

void OnPluginNotification(unsigned code) {
  if (code == vexa::kNoticeStatus || code == vexa::kNoticeRefused) {
    g_lastText = g_plugin.MessageText();
    SetStatus(g_lastText);
    if (code == vexa::kNoticeRefused && vexa::IsResultSaveFailureText(g_lastText.c_str())) {
      g_saveFailed = true;
      g_saveText = g_lastText;
    } else if (code == vexa::kNoticeRefused && g_player && !g_player->playing()) g_refused = true;
    return;
  }
  if (g_player) g_player->OnNotification(code);
}

void StartOrStop() {
  if (g_player) g_player->Rewind();
  HWND button = GetDlgItem(g_plugin.window(), vexa::kIdAnalysis);
  if (button) SendMessageA(button, BM_CLICK, 0, 0);
  else SendMessageA(g_plugin.window(), WM_COMMAND, MAKEWPARAM(vexa::kIdAnalysis, BN_CLICKED), 0);
}

bool LoadRecording(const std::string& path, const std::string& hypnogram, int pageSeconds) {
  auto rec = std::make_unique<Recording>();
  std::string error;
  if (!rec->Open(path, error) || (!hypnogram.empty() && !rec->LoadHypnogram(hypnogram, error))) {
    std::fprintf(stderr, "vexahost: %s: %s\n", path.c_str(), error.c_str());
    SetStatus(error);
    return false;
  }
  for (const std::string& w : rec->warnings()) std::fprintf(stderr, "vexahost: %s: warning: %s\n", path.c_str(), w.c_str());
  for (const std::string& w : rec->leftOut()) std::fprintf(stderr, "vexahost: %s: warning: %s\n", path.c_str(), w.c_str());
  if (g_player) g_player->Close();
  g_player.reset();
  g_rec = std::move(rec);
  g_player = std::make_unique<Player>(g_plugin, *g_rec);
  g_player->onStatus = SetStatus;
  g_player->Describe(pageSeconds);
  g_player->Open(path);
  return true;
}

void OpenFromMenu() {
  char file[MAX_PATH] = "";
  OPENFILENAMEA ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = g_frame;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrFilter = "EDF recordings (*.edf)\0*.edf;*.EDF\0All files\0*.*\0";
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  if (GetOpenFileNameA(&ofn)) LoadRecording(file, "", 30);
}

LRESULT CALLBACK FrameProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      if (LOWORD(wp) == kPluginId && lp == reinterpret_cast<LPARAM>(g_plugin.window())) {
        OnPluginNotification(HIWORD(wp));
        return 0;
      }
      if (LOWORD(wp) == kMenuOpen) OpenFromMenu();
      else if (LOWORD(wp) == kMenuStart) StartOrStop();
      else if (LOWORD(wp) == kMenuExit) DestroyWindow(w);
      return 0;
    case WM_SIZE:
      if (g_plugin.window()) MoveWindow(g_plugin.window(), 0, 0, LOWORD(lp), HIWORD(lp) - 20, TRUE);
      if (g_status) MoveWindow(g_status, 0, HIWORD(lp) - 20, LOWORD(lp), 20, TRUE);
      return 0;
    case WM_CLOSE:
      DestroyWindow(w);
      return 0;
    case WM_DESTROY:
      if (g_player) g_player->Close();
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

std::string Arg(int argc, char** argv, const char* name, const std::string& def = "") {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == name) return argv[i + 1];
  return def;
}

std::string WithBackslash(std::string s) {
  if (!s.empty() && s.back() != '\\' && s.back() != '/') s += '\\';
  return s;
}

std::string WithoutBackslash(std::string s) {
  while (!s.empty() && (s.back() == '\\' || s.back() == '/')) s.pop_back();
  return s;
}

std::string ExeFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p = path;
  return p.substr(0, p.find_last_of("\\/") + 1);
}

bool CreateFrame(bool visibleMenu) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = FrameProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = "VexaHostFrame";
  RegisterClassA(&wc);
  HMENU menu = nullptr;
  if (visibleMenu) {
    menu = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, kMenuOpen, "&Open recording...");
    AppendMenuA(file, MF_STRING, kMenuExit, "E&xit");
    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    AppendMenuA(menu, MF_STRING, kMenuStart, "&Analysis start/stop");
  }
  g_frame = CreateWindowExA(0, wc.lpszClassName, "Vexalog host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 1024,
                            740, nullptr, menu, wc.hInstance, nullptr);
  if (!g_frame) return false;
  RECT rc;
  GetClientRect(g_frame, &rc);
  rc.bottom -= 20;
  if (!g_plugin.Create(g_frame, kPluginId, rc)) return false;
  g_status = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_LEFT, 0, rc.bottom, rc.right, 20, g_frame,
                             nullptr, wc.hInstance, nullptr);
  return true;
}

void SetUpPlugin(const std::string& settings, const std::string& data) {
  g_plugin.Send(vexa::PM_SETOWNER, reinterpret_cast<WPARAM>(g_frame), kPluginId);
  g_plugin.Send(vexa::PM_SETFOLDER, vexa::kFolderSettings, reinterpret_cast<LPARAM>(settings.c_str()));
  g_plugin.Send(vexa::PM_SETFOLDER, vexa::kFolderHost, reinterpret_cast<LPARAM>(settings.c_str()));
  g_plugin.Send(vexa::PM_SETFOLDER, vexa::kFolderData, reinterpret_cast<LPARAM>(data.c_str()));
  ShowWindow(g_frame, SW_SHOW);
  UpdateWindow(g_frame);
  RECT rc;
  GetClientRect(g_frame, &rc);
  SendMessageA(g_frame, WM_SIZE, 0, MAKELPARAM(rc.right, rc.bottom));
}

bool Snapshot(const std::string& path) {
  PumpFor(200);
  RedrawWindow(g_frame, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  PumpFor(200);
  const bool ok = SaveWindowBitmap(g_plugin.window(), path);
  std::printf("vexahost: %s %s\n", ok ? "picture saved to" : "could not save a picture to", path.c_str());
  return ok;
}

bool Export(const std::string& out, const std::string& path) {
  std::string error;
  if (!ExportCsv(g_plugin.window(), out, path, error)) {
    std::fprintf(stderr, "vexahost: CSV export failed: %s\n", error.c_str());
    return false;
  }
  std::printf("vexahost: CSV saved as %s\n", CsvChoicePath(out, path).c_str());
  return true;
}

// Exit status after the recording was closed: 8 when the plug-in could not save its result files.
int SaveStatus() {
  if (!g_saveFailed) return 0;
  std::fprintf(stderr, "vexahost: %s\n", ForConsole(g_saveText).c_str());
  return 8;
}

int RunBatch(const std::string& path, const std::string& hypnogram, int pageSeconds, const std::string& out) {
  if (!LoadRecording(path, hypnogram, pageSeconds)) return 2;
  if (g_noRun) {
    PumpFor(200);
    std::printf("vexahost: %s opened without a run\n", path.c_str());
    if (!Export(out, path)) return 7;
    g_player->Close();
    return SaveStatus();
  }
  std::printf("vexahost: %s: %zu channels, %lld s, base rate %d Hz, %lld pages of %d s\n", path.c_str(),
              g_rec->channels().size(), static_cast<long long>(g_rec->seconds()), g_rec->baseRate(),
              static_cast<long long>(g_player->pageCount()), g_player->pageSeconds());
  // What each channel's calibration became: a unit with a prefix added shows beside the file's.
  for (size_t i = 0; i < g_rec->channels().size(); ++i) {
    const HostChannel& c = g_rec->channels()[i];
    std::string unit = "unit \"" + c.unit + "\"";
    if (c.unit != c.fileUnit) unit += " (file \"" + c.fileUnit + "\")";
    std::printf("vexahost: channel %zu \"%s\": %d Hz, %s, %ld tenths per %ld counts\n", i + 1, c.label.c_str(),
                c.rate, unit.c_str(), long(c.calPhys), long(c.calRaw));
  }
  for (const auto& [from, to] : g_rec->gaps())
    std::printf("vexahost: no samples from %.3f s to %.3f s (a gap of %.3f s)\n", from, to, to - from);
  StartOrStop();
  DWORD last = GetTickCount();
  int lastPages = -1;
  MSG m;
  while (!g_player->finished() && !g_refused) {
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    if (g_player->pagesPlayed() != lastPages) {
      lastPages = g_player->pagesPlayed();
      last = GetTickCount();
    } else if (GetTickCount() - last > kWatchdogMs) {
      std::fprintf(stderr, "vexahost: the plug-in stopped asking for pages after %d pages\n", lastPages);
      return 6;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  if (g_refused) {
    std::printf("vexahost: the run was refused: %s\n", ForConsole(g_lastText).c_str());
    return 5;
  }
  PumpFor(100);
  std::printf("vexahost: played %d pages; plug-in: %s\n", g_player->pagesPlayed(), ForConsole(g_lastText).c_str());
  if (!Export(out, path)) return 7;
  // The cursor in the middle of the recording, as a reviewer would leave it, for the picture.
  g_plugin.Send(vexa::PM_SETCURSORTIME, 0, LPARAM(g_rec->seconds() / 2));
  Snapshot(out + "window.bmp");
  g_player->Close();
  return SaveStatus();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string settings = WithBackslash(Arg(argc, argv, "--settings", ExeFolder() + "settings"));
  const std::string data = WithoutBackslash(Arg(argc, argv, "--data", ExeFolder() + "data"));
  const std::string batch = Arg(argc, argv, "--batch");
  const std::string snapshot = Arg(argc, argv, "--snapshot");
  const std::string out = WithBackslash(Arg(argc, argv, "--out", ExeFolder()));
  const std::string hypnogram = Arg(argc, argv, "--hypnogram");
  const std::string preset = Arg(argc, argv, "--traces");
  const int pageSeconds = std::atoi(Arg(argc, argv, "--page-seconds", "30").c_str());
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--no-run") g_noRun = true;
    else if (std::string(argv[i]) == "--start") g_start = true;
  if (pageSeconds <= 0 || pageSeconds > 3600) {
    std::fprintf(stderr, "vexahost: --page-seconds must be 1 to 3600\n");
    return 2;
  }
  CreateDirectoryA(WithoutBackslash(settings).c_str(), nullptr);
  CreateDirectoryA(data.c_str(), nullptr);
  CreateDirectoryA(WithoutBackslash(out).c_str(), nullptr);

  // The recording of an interactive start: the first argument that is neither an option nor an
  // option's value.
  std::string initial;
  for (int i = 1; i < argc && initial.empty(); ++i) {
    const std::string a = argv[i];
    if (a[0] == '-') {
      if (a != "--no-run" && a != "--start") ++i;  // every other option takes a value
      continue;
    }
    initial = a;
  }
  // Traces: the preset asked for; an interactive start with a recording and no settings file yet
  // gets the demo traces, so that a first analysis shows something.
  std::string traces = preset;
  if (traces.empty() && batch.empty() && !initial.empty() &&
      GetFileAttributesA((settings + "KVEXALOGX.INI").c_str()) == INVALID_FILE_ATTRIBUTES)
    traces = "demo";
  const std::string presetFor = batch.empty() ? initial : batch;
  std::vector<ChannelChoice> choices;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) != "--channel") continue;
    ChannelChoice c;
    if (!ParseChannelChoice(argv[++i], c)) {
      std::fprintf(stderr, "vexahost: --channel wants TYPE=LABEL with a signal type name (ECG=V5, Resp=Airflow*)\n");
      return 2;
    }
    choices.push_back(c);
  }
  if (!traces.empty() && !presetFor.empty()) {
    Recording probe;
    std::string error;
    std::vector<std::string> report;
    if (!probe.Open(presetFor, error) || !WriteTracePreset(settings, traces, probe, choices, report, error)) {
      std::fprintf(stderr, "vexahost: %s\n", error.c_str());
      return 2;
    }
    for (const std::string& line : report) std::printf("vexahost: %s\n", line.c_str());
  }

  std::string error;
  if (!g_plugin.Load(ExeFolder() + "KVEXALOGX.DLL", error)) {
    std::fprintf(stderr, "vexahost: %s\n", error.c_str());
    return 3;
  }
  if (!CreateFrame(batch.empty() && snapshot.empty())) {
    std::fprintf(stderr, "vexahost: cannot create the plug-in window\n");
    return 3;
  }
  SetUpPlugin(settings, data);

  int status = 0;
  if (!batch.empty()) {
    status = RunBatch(batch, hypnogram, pageSeconds, out);
  } else if (!snapshot.empty()) {
    status = Snapshot(snapshot) ? 0 : 4;
  } else {
    if (!initial.empty() && LoadRecording(initial, hypnogram, pageSeconds) && g_start) StartOrStop();
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    return 0;
  }
  DestroyWindow(g_frame);
  return status;
}
