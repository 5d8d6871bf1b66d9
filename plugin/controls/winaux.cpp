/*
 * Window helpers as free functions, with little state kept between calls: the font cache and the
 * chosen Japanese face, both function-local statics built on first use. Every dialog placement
 * ends in PlaceCentred, so modal dialogs, the wait box and direct callers share one rule for
 * staying inside the work area. A modal dialog runs through RunTemplateDialog and
 * TemplateDialogProc, which places it on WM_INITDIALOG and ends it on a button click. The wait box
 * is created, placed, shown and painted within ShowWaitBox and then lives until WM_CLOSE.
 */
#include "controls/winaux.h"

#include <commdlg.h>
#include <cstring>

#include "engine/model/capacities.h"

namespace vexa {

namespace {

// Pixel heights of the cached fonts (negative LOGFONT heights: character height).
struct FontSize {
  int index;
  int height;
};
// The index is a key, not an array position: index 14 sits at position 2 and gives height 11.
// Position 0 must stay the common font, because WinAuxFont falls back to it.
constexpr FontSize kFontSizes[] = {{0, 12}, {1, 16}, {14, 11}, {13, 10}};
constexpr int kFontCount = sizeof(kFontSizes) / sizeof(kFontSizes[0]);

int CALLBACK FaceFound(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  // Zero ends the enumeration; one hit is enough.
  return 0;
}

bool FaceInstalled(const char* face) {
  HDC dc = GetDC(nullptr);
  if (!dc) return false;
  LOGFONTA lf = {};
  // DEFAULT_CHARSET makes the enumeration report the named face in whatever character set it has,
  // so the test is on the name alone.
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpynA(lf.lfFaceName, face, LF_FACESIZE);
  bool found = false;
  EnumFontFamiliesExA(dc, &lf, FaceFound, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, dc);
  return found;
}

// A face that can show Japanese text; an empty face lets the font mapper choose one for
// the Shift-JIS character set.
const char* JapaneseFace() {
  // In order of preference: the first installed face wins.
  static const char* const kFaces[] = {"MS UI Gothic", "IPAPGothic", "IPAGothic", "MS Gothic"};
  for (const char* f : kFaces)
    if (FaceInstalled(f)) return f;
  return "";
}

struct FontCache {
  HFONT fonts[kFontCount] = {};
  FontCache() {
    const char* face = JapaneseFace();
    for (int i = 0; i < kFontCount; ++i) {
      fonts[i] = CreateFontA(-kFontSizes[i].height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                             SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
      // A stock font stands in when creation fails, so an entry is not left null by a failed
      // CreateFontA.
      if (!fonts[i]) fonts[i] = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    }
  }
};

RECT WorkAreaOf(HWND w) {
  // The full primary screen is the fallback when the monitor cannot be queried.
  RECT r = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  HMONITOR mon = MonitorFromWindow(w, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO mi = {};
  mi.cbSize = sizeof mi;
  if (mon && GetMonitorInfoA(mon, &mi)) r = mi.rcWork;
  return r;
}

// Moves the window so that its centre is at (cx, cy), then pulls it back inside area
// (the top-left corner wins when the window is larger than the area).
void PlaceCentred(HWND w, int cx, int cy, const RECT& area) {
  RECT wr;
  if (!GetWindowRect(w, &wr)) return;
  const int ww = wr.right - wr.left, wh = wr.bottom - wr.top;
  // Example: a 400 x 300 window centred at (1900, 500) in an area of 1920 x 1040 starts at x =
  // 1700, y = 350. Its right edge would be 2100, so x becomes 1520.
  int x = cx - ww / 2, y = cy - wh / 2;
  if (x + ww > area.right) x = area.right - ww;
  if (y + wh > area.bottom) y = area.bottom - wh;
  if (x < area.left) x = area.left;
  if (y < area.top) y = area.top;
  SetWindowPos(w, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Placed over the window the caller named, which may be a child window (the system makes
// its top-level ancestor the owner).
INT_PTR OnTemplateInit(HWND dlg, LPARAM owner) {
  HWND over = reinterpret_cast<HWND>(owner);
  PlaceOverParent(dlg, over ? over : GetWindow(dlg, GW_OWNER));
  return TRUE;
}

INT_PTR OnTemplateCommand(HWND dlg, WPARAM wParam) {
  // Enter and Escape reach a dialog as IDOK and IDCANCEL with this same notification code, so they
  // end it like a click. Other notifications, such as focus changes, must not close it.
  if (HIWORD(wParam) != BN_CLICKED) return FALSE;
  EndDialog(dlg, LOWORD(wParam));
  return TRUE;
}

INT_PTR CALLBACK TemplateDialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  try {
    switch (msg) {
      case WM_INITDIALOG: return OnTemplateInit(dlg, lParam);
      case WM_COMMAND: return OnTemplateCommand(dlg, wParam);
      case WM_CLOSE: EndDialog(dlg, IDCANCEL); return TRUE;
      default: return FALSE;
    }
  } catch (...) {
    // An exception must not travel through the system's call frames; FALSE reports the message as
    // not handled.
    return FALSE;
  }
}

INT_PTR CALLBACK WaitBoxProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
  try {
    switch (msg) {
      case WM_INITDIALOG: return FALSE;  // no control takes the focus
      // The system uses the low four bits of wParam itself, so they are masked off before the
      // comparison. A nonzero result marks the command as handled, and no WM_CLOSE follows from
      // it.
      case WM_SYSCOMMAND: return (wParam & 0xFFF0) == SC_CLOSE;  // only the caller closes it
      // A modeless dialog is ended with DestroyWindow; EndDialog is for modal ones.
      case WM_CLOSE: DestroyWindow(dlg); return TRUE;
      default: return FALSE;
    }
  } catch (...) {
    return FALSE;
  }
}

}  // namespace

HFONT WinAuxFont(int index) {
  static const FontCache cache;  // created on first use, never freed
  for (int i = 0; i < kFontCount; ++i)
    if (kFontSizes[i].index == index) return cache.fonts[i];
  return cache.fonts[0];
}

const char* WinAuxJapaneseFace() {
  static const char* const face = JapaneseFace();
  return face;
}

void CentreDialog(HWND dialog) {
  if (!IsWindow(dialog)) return;
  const RECT area = WorkAreaOf(dialog);
  PlaceCentred(dialog, (area.left + area.right) / 2, (area.top + area.bottom) / 2, area);
}

void PlaceOverParent(HWND dialog, HWND parent) {
  if (!IsWindow(dialog)) return;
  RECT pr;
  if (!parent || !IsWindow(parent) || !GetWindowRect(parent, &pr)) {
    CentreDialog(dialog);
    return;
  }
  const RECT area = WorkAreaOf(parent);
  PlaceCentred(dialog, (pr.left + pr.right) / 2, (pr.top + pr.bottom) / 2, area);
}

int RunTemplateDialog(HWND owner, HINSTANCE instance, int templateId) {
  const INT_PTR r = DialogBoxParamA(instance, MAKEINTRESOURCEA(templateId), owner,
                                    TemplateDialogProc, reinterpret_cast<LPARAM>(owner));
  return static_cast<int>(r);
}

HWND ShowWaitBox(HWND owner, HINSTANCE instance, int templateId) {
  HWND box = CreateDialogParamA(instance, MAKEINTRESOURCEA(templateId), owner, WaitBoxProc, 0);
  if (!box) return nullptr;
  PlaceOverParent(box, owner);
  ShowWindow(box, SW_SHOWNA);
  // The child controls are included, otherwise the message text could stay unpainted while the
  // caller is busy.
  RedrawWindow(box, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  return box;
}

bool AskSavePath(HWND owner, const char* remembered, const char* title, const char* filter, const char* ext,
                 DWORD flags, std::string& chosen) {
  char file[kPathBytes] = {};
  char folder[kPathBytes] = {};
  // Limited to one byte less than the buffer, so the zero-filled file array keeps its terminator
  // after the copy.
  const size_t len = strnlen(remembered, kPathBytes - 1);
  flags |= OFN_HIDEREADONLY | OFN_EXPLORER;
  if (len >= 7) {
    std::memcpy(file, remembered, len);
    if (const char* slash = std::strrchr(file, '\\')) std::memcpy(folder, file, size_t(slash - file) + 1);
    flags |= OFN_PATHMUSTEXIST;
  }
  OPENFILENAMEA ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrInitialDir = folder[0] ? folder : nullptr;
  ofn.lpstrTitle = title;
  ofn.lpstrDefExt = ext;
  ofn.Flags = flags;
  // Zero also comes back when the dialog itself fails, for example on a path too long for the
  // buffer; chosen is then left unchanged.
  if (!GetSaveFileNameA(&ofn)) return false;
  file[sizeof file - 1] = 0;
  chosen = file;
  return true;
}

HGLOBAL GlobalText(const std::string& text) {
  // The clipboard needs a movable block. The zero fill supplies the terminator, since only size()
  // bytes are copied below.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 1);
  if (!h) return nullptr;
  if (void* p = GlobalLock(h)) {
    std::memcpy(p, text.data(), text.size());
    GlobalUnlock(h);
    return h;
  }
  GlobalFree(h);
  return nullptr;
}

void PutOnClipboard(HWND owner, UINT format, HANDLE data) {
  if (!data) return;
  auto release = [&] {
    if (format == CF_ENHMETAFILE) DeleteEnhMetaFile(static_cast<HENHMETAFILE>(data));
    else GlobalFree(data);
  };
  if (!OpenClipboard(owner)) {
    release();
    return;
  }
  // Must come before SetClipboardData: it discards the old contents and makes the window that
  // opened the clipboard its owner.
  EmptyClipboard();
  // After a successful call the system owns the data, so it is released only on failure.
  if (!SetClipboardData(format, data)) release();
  CloseClipboard();
}

void DiagnosticLine(const char* text) {
  char line[512];
  const char* t = text ? text : "";
  // A limit of 510 copies at most 509 characters and a zero, which leaves room for the newline;
  // longer text is cut.
  lstrcpynA(line, t, sizeof line - 2);
  std::strcat(line, "\n");
  OutputDebugStringA(line);
}

}  // namespace vexa
