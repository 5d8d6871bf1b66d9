#pragma once
// The host's side of the plug-in: loading the DLL, creating its window, notifications.
#include <windows.h>
#include <string>
#include <vector>
#include "engine/tables/codes.h"

namespace vexahost {

struct NotificationLog {
  std::vector<unsigned> codes;
};

class PluginLink {
 public:
  // Loads the DLL and checks its interface version; false with a reason on failure.
  bool Load(const std::string& dllPath, std::string& error);
  // Creates the plug-in window as a child of parent and sends owner and folders.
  HWND Create(HWND parent, int controlId, const RECT& r);
  HWND window() const { return window_; }
  LRESULT Send(UINT msg, WPARAM wp, LPARAM lp) const { return SendMessageA(window_, msg, wp, lp); }
  void SetParam(int code, int index, int value) const { Send(vexa::PM_SETPARAM, MAKEWPARAM(code, index), value); }
  std::string MessageText() const;
  ~PluginLink();

 private:
  HMODULE module_ = nullptr;
  HWND window_ = nullptr;
};

// Saves what a window shows (with its children) as a 24-bit BMP.
bool SaveWindowBitmap(HWND w, const std::string& path);
// Pumps messages for the given milliseconds.
void PumpFor(DWORD ms);

}  // namespace vexahost
