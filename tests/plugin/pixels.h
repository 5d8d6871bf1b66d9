#pragma once
// Pictures in plug-in tests: a top-down 32-bit DIB in a memory DC, filled from a window's screen
// pixels, read as COLORREF and saved as a BMP beside the test program.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace vexatest {

struct Dib {
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  HGDIOBJ old = nullptr;
  uint32_t* bits = nullptr;
  int w = 0, h = 0;

  Dib(int width, int height, COLORREF fill = RGB(0x12, 0x34, 0x56)) : w(width), h(height) {
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    dc = CreateCompatibleDC(nullptr);
    void* p = nullptr;
    bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint32_t*>(p);
    old = SelectObject(dc, bmp);
    const uint32_t px = (GetRValue(fill) << 16) | (GetGValue(fill) << 8) | GetBValue(fill);
    for (int i = 0; bits && i < w * h; ++i) bits[i] = px;
  }
  ~Dib() {
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  Dib(const Dib&) = delete;
  Dib& operator=(const Dib&) = delete;

  // COLORREF (0x00BBGGRR) of a pixel.
  uint32_t At(int x, int y) const {
    GdiFlush();
    const uint32_t px = bits[size_t(y) * w + x];
    return ((px & 0xFF) << 16) | (px & 0xFF00) | ((px >> 16) & 0xFF);
  }

  // Copies what the window shows on the screen (the window must be visible).
  void FromWindow(HWND window) {
    HDC src = GetDC(window);
    BitBlt(dc, 0, 0, w, h, src, 0, 0, SRCCOPY);
    ReleaseDC(window, src);
    GdiFlush();
  }

  bool SaveBmp(const std::string& path) const {
    GdiFlush();
    const int stride = w * 4;
    BITMAPFILEHEADER fh = {};
    BITMAPINFOHEADER ih = {};
    ih.biSize = sizeof ih;
    ih.biWidth = w;
    ih.biHeight = -h;
    ih.biPlanes = 1;
    ih.biBitCount = 32;
    ih.biCompression = BI_RGB;
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof ih;
    fh.bfSize = fh.bfOffBits + DWORD(stride) * h;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(&fh, sizeof fh, 1, f) == 1 && std::fwrite(&ih, sizeof ih, 1, f) == 1 &&
              std::fwrite(bits, size_t(stride) * h, 1, f) == 1;
    return std::fclose(f) == 0 && ok;
  }
};

// The folder of the test program, with a trailing backslash.
inline std::string ExeFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s = path;
  const size_t slash = s.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : s.substr(0, slash + 1);
}

}  // namespace vexatest
