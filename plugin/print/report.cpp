// The Report command: the preview dialog, the report page drawing, printing and the metafile
// copy to the clipboard.
#include "print/report.h"

#include <cstdio>
#include <optional>
#include <string>

#include "controls/winaux.h"
#include "controls_res.h"
#include "engine/tables/codes.h"
#include "engine/view/report_layout.h"
#include "frame/frame.h"
#include "frame/main_window.h"
#include "print/libprint.h"
#include "print_res.h"

namespace vexa {

namespace {

constexpr int kHelpTopicPreview = 10015;
constexpr int kPrintJobId = 900;
constexpr const char* kAlertTitle = "Alart Message...";

void Alert(const std::string& text) { MessageBoxA(GetFocus(), text.c_str(), kAlertTitle, MB_OK); }

// Call this right after a failed PrintGetPrinterDC: the name read here is the one that call tried.
// An empty name means there was no system default either, and selects the first text.
void AlertNoPrinter() {
  const std::string name = PrintPrinterName();
  if (name.empty()) {
    Alert("No printer is available.\r\nInstall a printer (or name one with key Name of section PRINTER in "
          "KVEXALOGX.INI) and press Report again.");
  } else {
    Alert("The printer \"" + name + "\" cannot be opened.\r\nCheck that it is installed and switched on, or "
          "choose another printer, and press Report again.");
  }
}

// Reads one text of the settings file. A missing key or a null or empty path gives "", and a
// longer text is cut to kReportLabelBytes - 1 bytes.
std::string ReadString(const char* ini, const char* section, const char* key) {
  char buf[kReportLabelBytes] = {};
  if (ini && *ini) GetPrivateProfileStringA(section, key, "", buf, sizeof buf, ini);
  return buf;
}

void Text(HDC dc, const int32_t* at, const std::string& text) {
  if (!text.empty()) TextOutA(dc, at[0], at[1], text.data(), int(text.size()));
}

// The font stays the property of the page object: callers select it and must not delete it.
HFONT PageFont(const PrintPage* page, int index) { return reinterpret_cast<HFONT>(PrintPageValue(page, 6, index)); }

// ---- preview dialog

struct Preview {
  PluginState* state = nullptr;
  // Receives the Report command again after Print Setup.
  HWND plugin = nullptr;
  // Borrowed from ShowReportPreview, which releases it once the dialog has ended.
  PrintPage* page = nullptr;
};

// Null until OnPreviewInit has stored the pointer, so messages that arrive before WM_INITDIALOG
// find no preview.
Preview* PreviewOf(HWND dlg) { return reinterpret_cast<Preview*>(GetWindowLongPtrA(dlg, DWLP_USER)); }

// The lower edge of the Print button in client coordinates, the input from which both layouts of
// the page static are computed. Mapping two points converts the whole rectangle from the screen to
// the dialog.
int ButtonBottom(HWND dlg) {
  RECT r{};
  GetWindowRect(GetDlgItem(dlg, IDC_PREVIEW_PRINT), &r);
  MapWindowPoints(HWND_DESKTOP, dlg, reinterpret_cast<POINT*>(&r), 2);
  return r.bottom;
}

void PlacePageStatic(HWND dlg, bool atStart) {
  RECT c;
  GetClientRect(dlg, &c);
  const ReportRect r = atStart ? PreviewStaticAtStart(c.right, c.bottom, ButtonBottom(dlg))
                               : PreviewStaticOnSize(c.right, c.bottom, ButtonBottom(dlg));
  MoveWindow(GetDlgItem(dlg, IDC_PREVIEW_PAGE), r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  // The page image is painted by the dialog and scaled to the static, so a moved static needs the
  // whole dialog redrawn.
  InvalidateRect(dlg, nullptr, TRUE);
}

// Here origin is a position held in a size: width is x and height is y. Without it the window
// keeps its place.
void SizeWindow(HWND dlg, PreviewSize size, const PreviewSize* origin) {
  const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (origin ? 0 : SWP_NOMOVE);
  SetWindowPos(dlg, nullptr, origin ? origin->width : 0, origin ? origin->height : 0, size.width, size.height, flags);
}

// Draws the report once into the page object's bitmap; later paints only scale that bitmap, so the
// trend windows are not asked to draw again for each WM_PAINT.
void RenderPreview(HWND dlg, Preview& p) {
  HBITMAP bmp = PrintPageBitmap(p.page);
  if (!bmp) return;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  if (!mem) return;
  HGDIOBJ old = SelectObject(mem, bmp);
  DrawReportPage(mem, p.page, *p.state, ReportPageRectOf(p.page));
  // A bitmap can be selected into one DC at a time, so it has to leave this one before
  // OnPreviewPaint can use it.
  SelectObject(mem, old);
  DeleteDC(mem);
}

BOOL OnPreviewInit(HWND dlg, Preview* p) {
  // Stored first because SizeWindow below sends WM_SIZE into PreviewProc, which ignores messages
  // while the pointer is null.
  SetWindowLongPtrA(dlg, DWLP_USER, reinterpret_cast<LONG_PTR>(p));
  HWND wait = ShowWaitBox(dlg, g_module, IDD_WAIT_PREVIEW);
  const bool portrait = PrintPageValue(p->page, 14, 0) == 1;
  const int ws = GetSystemMetrics(SM_CXSCREEN), hs = GetSystemMetrics(SM_CYSCREEN);
  SizeWindow(dlg, PreviewFirstSize(portrait, hs), nullptr);
  RenderPreview(dlg, *p);
  if (wait) PostMessageA(wait, WM_CLOSE, 0, 0);
  // The resize above has already placed the static by the WM_SIZE rule; this replaces that with
  // the start layout. The final resize below goes through WM_SIZE again if it changes the size.
  PlacePageStatic(dlg, true);
  RECT wr;
  GetWindowRect(dlg, &wr);
  // The final size is computed from the size the window really got, which can differ from the one
  // requested.
  const PreviewSize final =
      PreviewFinalSize(portrait, {int32_t(wr.right - wr.left), int32_t(wr.bottom - wr.top)}, ws, hs);
  const PreviewSize origin = PreviewCentredOrigin(final, ws, hs);
  SizeWindow(dlg, final, &origin);
  CentreDialog(dlg);
  return TRUE;
}

void OnPreviewPaint(HWND dlg, Preview& p) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(dlg, &ps);
  HBITMAP bmp = PrintPageBitmap(p.page);
  HWND frame = GetDlgItem(dlg, IDC_PREVIEW_PAGE);
  if (bmp && frame) {
    RECT r;
    GetWindowRect(frame, &r);
    MapWindowPoints(HWND_DESKTOP, dlg, reinterpret_cast<POINT*>(&r), 2);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bmp);
    // HALFTONE averages pixels, which keeps thin lines visible when the page is shrunk. Windows
    // requires the brush origin to be set again after this mode is chosen. The target is one pixel
    // smaller on each side than the static: from 10 to 210 it starts at 11 and is 198 wide.
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    // Inside the static's frame line.
    StretchBlt(dc, r.left + 1, r.top + 1, r.right - r.left - 2, r.bottom - r.top - 2, mem, 0, 0,
               int(PrintPageValue(p.page, 12, 0)), int(PrintPageValue(p.page, 13, 0)), SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
  }
  EndPaint(dlg, &ps);
}

// Prints one page. The DC is never deleted here, because the job takes it over even when it cannot
// start. Once the job window exists, every way out must post WM_CLOSE to it, or the document and
// its DC stay open.
void PrintReport(HWND dlg, PluginState& s) {
  HDC dc = PrintGetPrinterDC(dlg);
  if (!dc) {
    AlertNoPrinter();
    return;
  }
  HWND job = PrintStartJob(dlg, dc, kPrintJobId);  // the job owns the DC from here
  if (!job) {
    char text[96];
    std::snprintf(text, sizeof text, "StartDoc Error = %i", int(GetLastError()));
    Alert(text);
    return;
  }
  // Sent, not posted, because the page object is the return value. It belongs to the job and is
  // not released here.
  auto* page = reinterpret_cast<PrintPage*>(SendMessageA(job, kPrintJobPage, 0, 0));
  if (!page) {
    PostMessageA(job, WM_CLOSE, 0, 0);
    return;
  }
  char text[96];
  if (StartPage(dc) <= 0) {
    std::snprintf(text, sizeof text, "StartPage Error = %i", int(GetLastError()));
    Alert(text);
    PostMessageA(job, WM_CLOSE, 0, 0);
    return;
  }
  DrawReportPage(dc, page, s, ReportPageRectOf(page));
  // A failed EndPage is reported but needs no exit of its own, since closing the job is the next
  // step anyway.
  if (EndPage(dc) <= 0) {
    std::snprintf(text, sizeof text, "EndPage Error = %i", int(GetLastError()));
    Alert(text);
  }
  PostMessageA(job, WM_CLOSE, 0, 0);
}

// The page as an enhanced metafile on the clipboard, made with a printer DC and page object of
// its own; the metafile's frame is the whole printable page.
void CopyReportMetafile(HWND dlg, PluginState& s) {
  HDC printer = PrintGetPrinterDC(dlg);
  if (!printer) {
    AlertNoPrinter();
    return;
  }
  PrintPage* page = PrintCreateMetafilePage(dlg, printer, 0, s.iniPath, 0, 0);
  HENHMETAFILE emf = nullptr;
  if (page) {
    // The frame is given in hundredths of a millimetre while the device reports millimetres: a
    // printable area of 200 x 287 mm gives 20000 x 28700.
    const RECT frame{0, 0, GetDeviceCaps(printer, HORZSIZE) * 100, GetDeviceCaps(printer, VERTSIZE) * 100};
    if (HDC mdc = CreateEnhMetaFileA(printer, nullptr, &frame, "Vexalog\0Report\0\0")) {
      DrawReportPage(mdc, page, s, ReportPageRectOf(page));
      emf = CloseEnhMetaFile(mdc);
    }
    // The page goes before the printer DC it was created with. CloseEnhMetaFile has already
    // detached the finished metafile from both.
    PrintReleasePage(page);
  }
  DeleteDC(printer);
  PutOnClipboard(dlg, CF_ENHMETAFILE, emf);
}

// The high bit of GetKeyState means the key is down; the low bit is only the toggle state.
bool ShiftOrCtrl() { return (GetKeyState(VK_SHIFT) & 0x8000) || (GetKeyState(VK_CONTROL) & 0x8000); }

BOOL OnPreviewCommand(HWND dlg, Preview& p, int id) {
  switch (id) {
    case IDC_PREVIEW_PRINT:
      if (ShiftOrCtrl()) CopyReportMetafile(dlg, *p.state);
      else PrintReport(dlg, *p.state);
      return TRUE;
    case IDC_PREVIEW_SETUP:
      PrintSetup(dlg);
      // Posted so that the command runs after this handler has ended the dialog. The new report
      // then gets a fresh printer DC and page object with the chosen setup; a sent message would
      // be handled while this preview is still open.
      PostMessageA(p.plugin, WM_COMMAND, MAKEWPARAM(kIdReport, BN_CLICKED), 0);
      EndDialog(dlg, IDC_PREVIEW_SETUP);
      return TRUE;
    case IDC_PREVIEW_HELP: ShowHelp(p.plugin, *p.state, kHelpTopicPreview); return TRUE;
    case IDCANCEL: EndDialog(dlg, IDCANCEL); return TRUE;
    default: return FALSE;
  }
}

// Exceptions are stopped here because they must not pass through the Windows code that calls this
// procedure.
INT_PTR CALLBACK PreviewProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  try {
    if (msg == WM_INITDIALOG) return OnPreviewInit(dlg, reinterpret_cast<Preview*>(lp));
    Preview* p = PreviewOf(dlg);
    if (!p) return FALSE;
    switch (msg) {
      case WM_SIZE: PlacePageStatic(dlg, false); return TRUE;
      case WM_PAINT: OnPreviewPaint(dlg, *p); return TRUE;
      case WM_COMMAND: return OnPreviewCommand(dlg, *p, LOWORD(wp));
      case WM_CLOSE: EndDialog(dlg, IDCANCEL); return TRUE;
      default: return FALSE;
    }
  } catch (...) {
    return FALSE;
  }
}

}  // namespace

// A page of 1000 x 1400 units with margins of 50 on every side gives (50, 50, 950, 1350).
RECT ReportPageRectOf(const PrintPage* page) {
  const ReportRect r = ReportPageRect(int32_t(PrintPageValue(page, 12, 0)), int32_t(PrintPageValue(page, 13, 0)),
                                      int32_t(PrintPageValue(page, 24, 0)), int32_t(PrintPageValue(page, 25, 0)),
                                      int32_t(PrintPageValue(page, 26, 0)), int32_t(PrintPageValue(page, 27, 0)));
  return RECT{r.left, r.top, r.right, r.bottom};
}

void DrawReportPage(HDC dc, PrintPage* page, PluginState& s, const RECT& pageRect) {
  if (!dc || !page) return;
  const int orientation = int(PrintPageValue(page, 14, 0));
  const char* section = ReportCondSection(orientation);
  // Saving the DC lets the RestoreDC at the end put back colours, alignment and font together. It
  // also takes the page object's fonts out of the DC, so they can be deleted with the page object
  // later.
  const int saved = SaveDC(dc);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  SetTextAlign(dc, TA_LEFT | TA_TOP);

  int32_t at[4] = {};
  SelectObject(dc, PageFont(page, 0));
  // The title needs a point, so fewer than two values leave it out.
  if (PrintReadPosition(s.iniPath, section, kReportTitlePosKey, pageRect, at) >= 2)
    Text(dc, at, ReadString(s.iniPath, section, kReportTitleKey));

  SelectObject(dc, PageFont(page, 1));
  for (const ReportItemRow& row : kReportItems) {
    // The number of coordinates found goes into ReportItemText, which decides with it whether
    // there is a text to draw; without one the row is skipped.
    const int n = PrintReadPosition(s.iniPath, section, row.positionKey, pageRect, at);
    const auto text = ReportItemText(ReadString(s.iniPath, section, row.labelKey), ReportItemValue(s, row), n);
    if (text) Text(dc, at, *text);
  }

  PrintDrawFreeItems(page, dc, s.hostFolder1, ReportFreeSection(orientation), pageRect);

  const int traces = s.traceCount();
  SelectObject(dc, PageFont(page, ReportTrendFontIndex(traces)));
  // The trend area needs all four edges; with fewer, the page is drawn without trends.
  if (PrintReadPosition(s.iniPath, section, kReportTrendPosKey, pageRect, at) >= 4) {
    const auto rects = ReportTrendRects({at[0], at[1], at[2], at[3]}, traces);
    HWND plugin = static_cast<HWND>(s.pluginWindow);
    for (size_t i = 0; i < rects.size(); ++i) {
      RECT r{rects[i].left, rects[i].top, rects[i].right, rects[i].bottom};
      // The rectangle is a local of this loop, so the trend window must have finished with it when
      // the call returns.
      SendTrend(plugin, int(i), TM_DRAWINTO, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(&r));
    }
  }
  RestoreDC(dc, saved);
}

void ShowReportPreview(HWND w, PluginState& s) {
  HDC printer = PrintGetPrinterDC(w);
  if (!printer) {
    AlertNoPrinter();
    return;
  }
  PrintPage* page = PrintCreatePreviewPage(w, printer, 0, s.iniPath, 0, 0);
  if (!page) {
    DeleteDC(printer);
    Alert("The print preview cannot be made (not enough memory for the page).");
    return;
  }
  // The state holds the DC and page only while the dialog runs; both are cleared below, after
  // their release.
  s.printerDc = printer;
  s.previewPage = page;
  // A local is enough, because the modal dialog returns before it goes out of scope.
  Preview p{&s, w, page};
  const bool portrait = PrintPageValue(page, 14, 0) == 1;
  DialogBoxParamA(g_module, portrait ? "PRINTPREVIEW" : "PRINTPREVIEWH", w, PreviewProc,
                  reinterpret_cast<LPARAM>(&p));
  PrintReleasePage(page);
  DeleteDC(printer);
  s.printerDc = nullptr;
  s.previewPage = nullptr;
}

}  // namespace vexa
