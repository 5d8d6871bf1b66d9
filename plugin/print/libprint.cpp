// The printing module: printer choice, page objects, position keys, free layout items, print
// jobs and the printer setup.
#include "print/libprint.h"

#include <commdlg.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "controls/winaux.h"
#include "engine/view/report_layout.h"
#include "frame/frame.h"

namespace vexa {

// Chooses a printer, describes its page in device units and draws or prints onto it. PrinterInUse
// and the device mode from Print Setup or the settings file lead to a printer DC; MakePage turns
// that DC into a PrintPage with size, margins and fonts, either at printer scale or reduced for a
// preview bitmap. Callers read the page through PrintPageValue and give it back with
// PrintReleasePage. A print job is a hidden window that owns its DC and page until it is closed.
// The settings path and the Print Setup choice are module-wide, so PrintSettingsFolder has to come
// before calls that rely on the settings file.
struct PrintPage {
  int32_t width = 0, height = 0;
  // Already reduced by the unprintable border and in the same units as width and height, so they
  // count from the edge of the printable area, not of the paper.
  int32_t margins[4] = {};  // left, top, right, bottom
  int32_t orientation = 1;
  int32_t dpi = 0;
  HFONT fonts[4] = {};  // indexes 0, 1, 5, 6
  HBITMAP bitmap = nullptr;
  // The page keeps its own copy of the path, so a later PrintSettingsFolder does not change where
  // its free items are read from.
  std::string iniPath;
};

namespace {

// Slot k of this table, of kFontPoints and of PrintPage::fonts belong together: font index 5 is
// slot 2 and has 7 points. A change to one needs the same change in the others and in the loops
// that run to 4.
constexpr int kFontIndex[4] = {0, 1, 5, 6};
constexpr int kFontPoints[4] = {16, 10, 7, 6};
constexpr const char* kJobClass = "KVEXALOGXPRINTJOB";

std::string g_iniPath;
std::string g_lastPrinter;
// The printer chosen in Print Setup: device name and its device mode.
std::string g_setupDevice;
// Belongs to g_setupDevice and counts only while that name is set. It may be empty then, which
// means the printer's default mode.
std::vector<BYTE> g_setupMode;

// A missing file path, section or key gives an empty string, so callers cannot tell a missing key
// from an empty one. Values longer than 511 characters are cut.
std::string ReadIni(const std::string& ini, const char* section, const char* key) {
  char buf[512] = {};
  if (!ini.empty()) GetPrivateProfileStringA(section, key, "", buf, sizeof buf, ini.c_str());
  return buf;
}

// Margins in device units inside the printable area, from millimetres measured at the paper edge.
void ReadMargins(PrintPage& p, HDC printer, double scale) {
  // The section depends on the orientation, so MakePage must have set p.orientation and p.iniPath
  // before. Fewer than four numbers in the key discard all of them in favour of 15 mm on each
  // side.
  const std::string text = ReadIni(p.iniPath, ReportCondSection(p.orientation), "Margins");
  std::vector<int32_t> mm = ParseLayoutNumbers(text, 4);
  if (mm.size() < 4) mm = {15, 15, 15, 15};
  const int dpiX = GetDeviceCaps(printer, LOGPIXELSX), dpiY = GetDeviceCaps(printer, LOGPIXELSY);
  const int offX = GetDeviceCaps(printer, PHYSICALOFFSETX), offY = GetDeviceCaps(printer, PHYSICALOFFSETY);
  const int physW = GetDeviceCaps(printer, PHYSICALWIDTH), physH = GetDeviceCaps(printer, PHYSICALHEIGHT);
  const int resW = GetDeviceCaps(printer, HORZRES), resH = GetDeviceCaps(printer, VERTRES);
  const int unprintable[4] = {offX, offY, std::max(0, physW - resW - offX), std::max(0, physH - resH - offY)};
  for (int k = 0; k < 4; ++k) {
    const int dpi = k % 2 == 0 ? dpiX : dpiY;
    // Even k are left and right and use the horizontal resolution, odd k are top and bottom. With
    // 15 mm at 600 dpi, 15 * 600 / 25.4 is 354.3; an unprintable border of 100 leaves 254.3,
    // stored as 254 at scale 1 and as 63 at scale 0.25. A margin smaller than the border becomes
    // 0.
    const double dev = std::max(0, mm[size_t(k)]) * dpi / 25.4 - unprintable[k];
    p.margins[k] = int32_t(std::max(0.0, dev) * scale);
  }
}

// A page object of the printer's page, scaled by `scale` (1 for the printer itself).
PrintPage* MakePage(HDC printer, const char* iniPath, double scale) {
  if (!printer) return nullptr;
  auto* p = new (std::nothrow) PrintPage();
  if (!p) return nullptr;
  // A null path means the module's settings file; print jobs rely on this.
  p->iniPath = iniPath ? iniPath : g_iniPath;
  const int resW = GetDeviceCaps(printer, HORZRES), resH = GetDeviceCaps(printer, VERTRES);
  const int dpi = GetDeviceCaps(printer, LOGPIXELSY);
  if (resW <= 0 || resH <= 0 || dpi <= 0) {
    delete p;
    return nullptr;
  }
  p->width = int32_t(resW * scale);
  p->height = int32_t(resH * scale);
  // Taken from the printable size rather than the device mode. A square page counts as portrait.
  p->orientation = p->height >= p->width ? 1 : 2;
  p->dpi = std::max(1, int32_t(dpi * scale));
  ReadMargins(*p, printer, scale);
  for (int k = 0; k < 4; ++k) {
    // The negative height asks for the character height without internal leading, the usual
    // meaning of a point size. MulDiv rounds: 10 points at 600 dpi give 83 units. Using the scaled
    // dpi keeps text in proportion to the page in a reduced preview.
    p->fonts[k] = CreateFontA(-MulDiv(kFontPoints[k], p->dpi, 72), 0, 0, 0, k == 0 ? FW_BOLD : FW_NORMAL, FALSE,
                              FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                              DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, WinAuxJapaneseFace());
  }
  return p;
}

// ---- print job window

struct Job {
  HDC dc = nullptr;
  PrintPage* page = nullptr;
};

LRESULT CALLBACK JobProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  try {
    Job* job = reinterpret_cast<Job*>(GetWindowLongPtrA(w, GWLP_USERDATA));
    switch (msg) {
      case kPrintJobPage: return job ? reinterpret_cast<LRESULT>(job->page) : 0;
      case WM_CLOSE: DestroyWindow(w); return 0;
      case WM_DESTROY:
        // The job is null when PrintStartJob destroys the window after a failed start, and that
        // function then frees everything itself. For a started job the document is ended before
        // its DC is deleted, and the fonts go last.
        if (job) {
          EndDoc(job->dc);
          DeleteDC(job->dc);
          PrintReleasePage(job->page);
          delete job;
          SetWindowLongPtrA(w, GWLP_USERDATA, 0);
        }
        return 0;
      default: return DefWindowProcA(w, msg, wp, lp);
    }
  } catch (...) {
    return 0;
  }
}

bool RegisterJobClass() {
  WNDCLASSA wc = {};
  // The class stays registered after the first job, and registering it a second time would fail,
  // so an existing class counts as success.
  if (GetClassInfoA(g_module, kJobClass, &wc)) return true;
  wc.lpfnWndProc = JobProc;
  wc.hInstance = g_module;
  wc.lpszClassName = kJobClass;
  return RegisterClassA(&wc) != 0;
}

// ---- free layout items

void DrawBitmapFile(HDC dc, const std::string& path, const RECT& r) {
  HBITMAP bmp = static_cast<HBITMAP>(
      LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  if (!bmp) return;
  DIBSECTION ds = {};
  if (GetObjectA(bmp, sizeof ds, &ds) == sizeof ds && ds.dsBm.bmBits) {
    BITMAPINFO bi = {};
    bi.bmiHeader = ds.dsBmih;
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    // BITMAPINFO has room for a single colour entry, and images of 8 bits or fewer need a colour
    // table. They are left out, as are files that cannot be loaded.
    if (bi.bmiHeader.biBitCount > 8) {
      StretchDIBits(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, 0, 0, ds.dsBm.bmWidth, ds.dsBm.bmHeight,
                    ds.dsBm.bmBits, &bi, DIB_RGB_COLORS, SRCCOPY);
    }
  }
  DeleteObject(bmp);
}

}  // namespace

void PrintSettingsFolder(const char* iniPath) { g_iniPath = iniPath ? iniPath : ""; }

std::string PrintPrinterName() { return g_lastPrinter; }

namespace {

// The printer's own device mode with the orientation of key Orientation of section PRINTER
// (1 portrait, 2 landscape); empty when the key is not set or the printer has no device mode.
std::vector<BYTE> SettingsMode(const std::string& name) {
  const int orientation = int(GetPrivateProfileIntA("PRINTER", "Orientation", 0, g_iniPath.c_str()));
  if (g_iniPath.empty() || (orientation != DMORIENT_PORTRAIT && orientation != DMORIENT_LANDSCAPE)) return {};
  HANDLE h = nullptr;
  if (!OpenPrinterA(const_cast<char*>(name.c_str()), &h, nullptr)) return {};
  std::vector<BYTE> mode;
  // The first call, without a buffer, asks for the size, because a driver appends private data
  // after DEVMODEA. The second fills the buffer, and the orientation is then changed in that
  // complete mode so that the driver's other settings are kept.
  const LONG size = DocumentPropertiesA(nullptr, h, const_cast<char*>(name.c_str()), nullptr, nullptr, 0);
  if (size >= LONG(sizeof(DEVMODEA))) {
    mode.resize(size_t(size));
    auto* dm = reinterpret_cast<DEVMODEA*>(mode.data());
    if (DocumentPropertiesA(nullptr, h, const_cast<char*>(name.c_str()), dm, nullptr, DM_OUT_BUFFER) == IDOK) {
      dm->dmOrientation = short(orientation);
      dm->dmFields |= DM_ORIENTATION;
    } else {
      mode.clear();
    }
  }
  ClosePrinter(h);
  return mode;
}

std::string PrinterInUse();

}  // namespace

HDC PrintGetPrinterDC(HWND) {
  const std::string name = PrinterInUse();
  g_lastPrinter = name;
  if (name.empty()) return nullptr;
  // Once a printer was chosen in Print Setup, its mode is used even if empty, and the Orientation
  // key no longer counts. The DC belongs to the caller until it is handed to PrintStartJob.
  const std::vector<BYTE> mode = g_setupDevice.empty() ? SettingsMode(name) : g_setupMode;
  return CreateDCA("WINSPOOL", name.c_str(), nullptr,
                   mode.empty() ? nullptr : reinterpret_cast<const DEVMODEA*>(mode.data()));
}

PrintPage* PrintCreatePreviewPage(HWND, HDC printer, int, const char* iniPath, int, int) {
  if (!printer) return nullptr;
  const int dpi = GetDeviceCaps(printer, LOGPIXELSY);
  // Pages are only ever reduced: a printer at or below the preview resolution keeps scale 1. At
  // four times kPreviewDpi the scale is 0.25, and a width of 4800 becomes 1200.
  const double scale = dpi > kPreviewDpi ? double(kPreviewDpi) / dpi : 1.0;
  PrintPage* p = MakePage(printer, iniPath, scale);
  if (!p) return nullptr;
  HDC screen = GetDC(nullptr);
  p->bitmap = CreateCompatibleBitmap(screen, p->width, p->height);
  ReleaseDC(nullptr, screen);
  if (!p->bitmap) {
    PrintReleasePage(p);
    return nullptr;
  }
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, p->bitmap);
  const RECT all{0, 0, p->width, p->height};
  FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // A bitmap can be selected into one DC at a time, so it is taken out again before the DC is
  // deleted. Otherwise the caller could not select it into its own DC.
  SelectObject(mem, old);
  DeleteDC(mem);
  return p;
}

PrintPage* PrintCreateMetafilePage(HWND, HDC printer, int, const char* iniPath, int, int) {
  return MakePage(printer, iniPath, 1.0);
}

intptr_t PrintPageValue(const PrintPage* p, int code, int index) {
  if (!p) return 0;
  switch (code) {
    case 6: {
      for (int k = 0; k < 4; ++k)
        if (kFontIndex[k] == index) return reinterpret_cast<intptr_t>(p->fonts[k]);
      // An index outside kFontIndex falls back to the 10 point font, so a wrong font number in a
      // layout still prints. The handle stays owned by the page and must not be deleted by the
      // caller.
      return reinterpret_cast<intptr_t>(p->fonts[1]);
    }
    case 12: return p->width;
    case 13: return p->height;
    case 14: return p->orientation;
    case 24: case 25: case 26: case 27: return p->margins[code - 24];
    default: return 0;
  }
}

HBITMAP PrintPageBitmap(PrintPage* p) { return p ? p->bitmap : nullptr; }

int PrintReadPosition(const char* iniPath, const char* section, const char* key, const RECT& page, int32_t* out) {
  const std::vector<int32_t> v = ParseLayoutNumbers(ReadIni(iniPath ? iniPath : "", section, key), 4);
  // Without any number out is left as it was, and the result 0 tells the caller to keep its own
  // position. With one to three numbers LayoutToPage is told how many there are.
  if (!v.empty() && out) LayoutToPage({page.left, page.top, page.right, page.bottom}, v.data(), v.size(), out);
  return int(v.size());
}

void PrintDrawFreeItems(PrintPage* p, HDC dc, const char* folder, const char* section, const RECT& pr) {
  if (!p || !dc || !section) return;
  const ReportRect page{pr.left, pr.top, pr.right, pr.bottom};
  // Pen, brush, font and text settings are changed below and all come back with RestoreDC. This
  // also takes the page's fonts out of the DC, which they must be before PrintReleasePage deletes
  // them.
  const int saved = SaveDC(dc);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  for (size_t kind = 0; kind < kFreeItemKeys.size(); ++kind) {
    for (int n = 1; n <= kMaxFreeItems; ++n) {
      const std::string key = std::string(kFreeItemKeys[kind]) + std::to_string(n);
      const std::string value = ReadIni(p->iniPath, section, key.c_str());
      // Numbers may have gaps: a missing or unreadable item is skipped and the search goes on to
      // kMaxFreeItems. Drawing follows the order of kFreeItemKeys, so later kinds cover earlier
      // ones where they overlap.
      if (value.empty()) continue;
      const auto item = ParseFreeItem(FreeItemKind(kind), value);
      if (!item) continue;
      int32_t at[4] = {};
      LayoutToPage(page, item->pos.data(), 4, at);
      switch (item->kind) {
        case FreeItemKind::kText:
          SelectObject(dc, reinterpret_cast<HFONT>(PrintPageValue(p, 6, item->font)));
          TextOutA(dc, at[0], at[1], item->text.data(), int(item->text.size()));
          break;
        case FreeItemKind::kLine:
          MoveToEx(dc, at[0], at[1], nullptr);
          LineTo(dc, at[2], at[3]);
          break;
        case FreeItemKind::kBox: Rectangle(dc, at[0], at[1], at[2], at[3]); break;
        case FreeItemKind::kBitmap: {
          std::string path = folder ? folder : "";
          if (!path.empty() && path.back() != '\\') path += '\\';
          DrawBitmapFile(dc, path + item->text, RECT{at[0], at[1], at[2], at[3]});
          break;
        }
      }
    }
  }
  RestoreDC(dc, saved);
}

// Takes over the printer DC in both outcomes: on success the returned window owns it, on failure
// it is deleted here. The caller must not use DeleteDC on it afterwards, and ends the job by
// sending WM_CLOSE to the window.
HWND PrintStartJob(HWND owner, HDC printer, int id) {
  if (!printer) return nullptr;
  PrintPage* page = MakePage(printer, nullptr, 1.0);
  Job* job = page ? new (std::nothrow) Job{printer, page} : nullptr;
  HWND w = job && RegisterJobClass()
               ? CreateWindowExA(0, kJobClass, "", WS_POPUP, 0, 0, 0, 0, owner, nullptr, g_module, nullptr)
               : nullptr;
  DOCINFOA di = {};
  di.cbSize = sizeof di;
  di.lpszDocName = "Vexalog report";
  if (w && StartDocA(printer, &di) > 0) {
    // The job is attached only after StartDocA succeeded, so that destroying the window on the
    // failure path does not end a document or free the job a second time.
    SetWindowLongPtrA(w, GWLP_ID, id);
    SetWindowLongPtrA(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(job));
    return w;
  }
  // The clean-up calls may overwrite the last error, so the cause of the failure is saved first
  // and restored for the caller.
  const DWORD error = GetLastError();
  if (w) DestroyWindow(w);
  delete job;
  PrintReleasePage(page);
  DeleteDC(printer);
  SetLastError(error);
  return nullptr;
}

namespace {

// The printer in use: the Print Setup choice, else the settings file's, else the default.
std::string PrinterInUse() {
  if (!g_setupDevice.empty()) return g_setupDevice;
  std::string name = ReadIni(g_iniPath, "PRINTER", "Name");
  if (name.empty()) {
    char def[256] = {};
    DWORD size = sizeof def;
    if (GetDefaultPrinterA(def, &size)) name = def;
  }
  return name;
}

HGLOBAL GlobalCopy(const void* data, size_t size) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  if (void* m = h ? GlobalLock(h) : nullptr) {
    std::memcpy(m, data, size);
    GlobalUnlock(h);
  }
  return h;
}

// DEVNAMES of a printer on the spooler: driver "winspool", the device, no output.
HGLOBAL DevNamesOf(const std::string& device) {
  const std::string driver = "winspool";
  // The 3 extra bytes are the terminators of driver, device and the empty output name. For a
  // device name of 5 characters the offsets are 8, 17 and 23 in a block of 24 bytes, and the zero
  // fill supplies all three terminators.
  std::vector<BYTE> b(sizeof(DEVNAMES) + driver.size() + device.size() + 3, 0);
  auto* dn = reinterpret_cast<DEVNAMES*>(b.data());
  dn->wDriverOffset = WORD(sizeof(DEVNAMES));
  dn->wDeviceOffset = WORD(dn->wDriverOffset + driver.size() + 1);
  dn->wOutputOffset = WORD(dn->wDeviceOffset + device.size() + 1);
  std::memcpy(b.data() + dn->wDriverOffset, driver.c_str(), driver.size());
  std::memcpy(b.data() + dn->wDeviceOffset, device.c_str(), device.size());
  return GlobalCopy(b.data(), b.size());
}

}  // namespace

void PrintSetup(HWND owner) {
  const std::string device = PrinterInUse();
  const std::vector<BYTE> mode = g_setupDevice.empty() ? SettingsMode(device) : g_setupMode;
  PRINTDLGA pd = {};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = owner;
  pd.Flags = PD_PRINTSETUP;
  // The dialog starts at the printer and paper in use.
  if (!device.empty()) pd.hDevNames = DevNamesOf(device);
  if (!mode.empty()) pd.hDevMode = GlobalCopy(mode.data(), mode.size());
  if (PrintDlgA(&pd)) {
    if (auto* names = pd.hDevNames ? static_cast<DEVNAMES*>(GlobalLock(pd.hDevNames)) : nullptr) {
      g_setupDevice = reinterpret_cast<const char*>(names) + names->wDeviceOffset;
      GlobalUnlock(pd.hDevNames);
    }
    // Cleared even if the dialog returns no mode, so that a mode of the previous printer is never
    // paired with the new name. After Cancel neither variable is touched and the earlier choice
    // stays.
    g_setupMode.clear();
    if (auto* m = pd.hDevMode ? static_cast<DEVMODEA*>(GlobalLock(pd.hDevMode)) : nullptr) {
      const BYTE* b = reinterpret_cast<const BYTE*>(m);
      // The driver's private bytes follow the public structure, so both sizes are copied; the
      // public part alone would lose driver settings.
      g_setupMode.assign(b, b + m->dmSize + m->dmDriverExtra);
      GlobalUnlock(pd.hDevMode);
    }
  }
  // The dialog may have replaced the handles passed in, so whatever pd holds now is freed, after
  // OK and Cancel alike. This is safe because names and mode were copied out above.
  if (pd.hDevMode) GlobalFree(pd.hDevMode);
  if (pd.hDevNames) GlobalFree(pd.hDevNames);
}

void PrintReleasePage(PrintPage* p) {
  if (!p) return;
  for (HFONT f : p->fonts)
    if (f) DeleteObject(f);
  if (p->bitmap) DeleteObject(p->bitmap);
  delete p;
}

}  // namespace vexa
