/*
 * Connects the host to the plug-in DLL and offers two helpers for driving its window, a timed
 * message pump and a screenshot writer. Load has to succeed before Create, since the window class
 * is expected to come from the loaded DLL. Messages then go to the window that Create stored.
 */
#include "plugin_link.h"
#include <cstdio>

namespace vexahost {

bool PluginLink::Load(const std::string& dllPath, std::string& error) {
  module_ = LoadLibraryA(dllPath.c_str());
  if (!module_) {
    error = "cannot load " + dllPath + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  using VersionFn = WORD(WINAPI*)();
  // The version function is looked up by name at run time, so a DLL without it is turned down with
  // a reason instead of being called.
  auto version = reinterpret_cast<VersionFn>(reinterpret_cast<void*>(GetProcAddress(module_, "KOptionGetVersion")));
  if (!version) {
    error = dllPath + " has no KOptionGetVersion";
    return false;
  }
  if (version() != 100) {
    error = "unsupported plug-in interface version " + std::to_string(version());
    return false;
  }
  return true;
}

HWND PluginLink::Create(HWND parent, int controlId, const RECT& r) {
  window_ = CreateWindowExA(0, "KVIEWVEXALOGX", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, r.left, r.top,
                            r.right - r.left, r.bottom - r.top, parent, reinterpret_cast<HMENU>(INT_PTR(controlId)),
                            GetModuleHandleA(nullptr), nullptr);
  return window_;
}

std::string PluginLink::MessageText() const {
  // The zeroed buffer yields an empty string when the window writes nothing into it.
  char buf[256] = {};
  Send(vexa::PM_GETMESSAGETEXT, 0, reinterpret_cast<LPARAM>(buf));
  return buf;
}

PluginLink::~PluginLink() {
  // The window goes first: its messages may run code in the DLL, which must still be mapped.
  if (window_ && IsWindow(window_)) DestroyWindow(window_);
  if (module_) FreeLibrary(module_);
}

void PumpFor(DWORD ms) {
  DWORD t0 = GetTickCount();
  MSG m;
  // Unsigned subtraction keeps the elapsed time right even when the tick count wraps to 0.
  while (GetTickCount() - t0 < ms) {
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    Sleep(5);
  }
}

bool SaveWindowBitmap(HWND w, const std::string& path) {
  RECT r;
  GetWindowRect(w, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  if (width <= 0 || height <= 0) return false;
  HDC src = GetWindowDC(w);
  HDC mem = CreateCompatibleDC(src);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, width, height, src, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  // Rows of a BMP are padded to 4 bytes: width 5 needs 15 bytes and takes 16.
  const int stride = ((width * 3) + 3) & ~3;
  const DWORD imageBytes = DWORD(stride) * DWORD(height);
  BITMAPFILEHEADER fh = {};
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  fh.bfSize = fh.bfOffBits + imageBytes;
  bool ok = false;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    ok = std::fwrite(&fh, sizeof fh, 1, f) == 1 && std::fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, f) == 1 &&
         std::fwrite(bits, 1, imageBytes, f) == imageBytes;
    // Closing flushes buffered data, so a late write error shows up here.
    ok = (std::fclose(f) == 0) && ok;
  }
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(w, src);
  return ok;
}

}  // namespace vexahost
