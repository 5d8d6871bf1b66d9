// vexahost: the reference host. It loads KVEXALOGX.DLL, creates the plug-in window inside its
// own frame and drives it through the host protocol.
//   vexahost.exe [--settings DIR] [--data DIR] [--snapshot FILE.bmp]
#include <windows.h>
#include <cstdio>
#include <string>
#include "plugin_link.h"

using namespace vexahost;

namespace {

constexpr int kPluginId = 100;
PluginLink g_plugin;
HWND g_status = nullptr;

LRESULT CALLBACK FrameProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      if (LOWORD(wp) == kPluginId) {
        const unsigned code = HIWORD(wp);
        if ((code == 541 || code == 542) && g_status) SetWindowTextA(g_status, g_plugin.MessageText().c_str());
        return 0;
      }
      break;
    case WM_SIZE:
      if (g_plugin.window()) MoveWindow(g_plugin.window(), 0, 0, LOWORD(lp), HIWORD(lp) - 20, TRUE);
      if (g_status) MoveWindow(g_status, 0, HIWORD(lp) - 20, LOWORD(lp), 20, TRUE);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

std::string Arg(int argc, char** argv, const char* name, const char* def = "") {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == name) return argv[i + 1];
  return def;
}

std::string WithBackslash(std::string s) {
  if (!s.empty() && s.back() != '\\' && s.back() != '/') s += '\\';
  return s;
}

std::string ExeFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p = path;
  return p.substr(0, p.find_last_of("\\/") + 1);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string settings = WithBackslash(Arg(argc, argv, "--settings", (ExeFolder() + "settings").c_str()));
  std::string data = Arg(argc, argv, "--data", (ExeFolder() + "data").c_str());
  while (!data.empty() && (data.back() == '\\' || data.back() == '/')) data.pop_back();
  const std::string snapshot = Arg(argc, argv, "--snapshot");
  CreateDirectoryA(settings.c_str(), nullptr);
  CreateDirectoryA(data.c_str(), nullptr);

  std::string error;
  if (!g_plugin.Load(ExeFolder() + "KVEXALOGX.DLL", error)) {
    std::fprintf(stderr, "vexahost: %s\n", error.c_str());
    return 2;
  }
  WNDCLASSA wc = {};
  wc.lpfnWndProc = FrameProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = "VexaHostFrame";
  RegisterClassA(&wc);
  HWND frame = CreateWindowExA(0, wc.lpszClassName, "Vexalog host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0,
                               1024, 720, nullptr, nullptr, wc.hInstance, nullptr);
  RECT rc;
  GetClientRect(frame, &rc);
  rc.bottom -= 20;
  if (!g_plugin.Create(frame, kPluginId, rc)) {
    std::fprintf(stderr, "vexahost: cannot create the plug-in window\n");
    return 3;
  }
  g_status = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_LEFT, 0, rc.bottom, rc.right, 20, frame,
                             nullptr, wc.hInstance, nullptr);
  g_plugin.Send(1124, reinterpret_cast<WPARAM>(frame), kPluginId);
  g_plugin.Send(1126, 0, reinterpret_cast<LPARAM>(settings.c_str()));
  g_plugin.Send(1126, 1, reinterpret_cast<LPARAM>(settings.c_str()));
  g_plugin.Send(1126, 2, reinterpret_cast<LPARAM>(data.c_str()));
  ShowWindow(frame, SW_SHOW);
  UpdateWindow(frame);
  SendMessageA(frame, WM_SIZE, 0, MAKELPARAM(rc.right, rc.bottom + 20));

  if (!snapshot.empty()) {
    PumpFor(300);
    RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpFor(200);
    const bool ok = SaveWindowBitmap(g_plugin.window(), snapshot);
    std::printf("vexahost: %s %s\n", ok ? "saved" : "could not save", snapshot.c_str());
    DestroyWindow(frame);
    return ok ? 0 : 4;
  }
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return 0;
}
