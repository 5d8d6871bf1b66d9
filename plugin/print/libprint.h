#pragma once
// The printing module: printer device contexts, page objects, page values, position keys, free
// layout items, print jobs and the printer setup. The report (report.h) asks only for what is
// declared here; each operation names the number it has in the host's printing interface.
//
// Printer. The printer is the one chosen in Print Setup in this process; before any choice, the
// printer named by key Name of section PRINTER in the settings file (a lab that prints to one
// particular printer sets it); without that key, the system's default printer. A named printer
// that cannot be opened is not replaced by another one: the report says which name failed.
// Key Orientation of section PRINTER (1 portrait, 2 landscape) sets the paper orientation of
// that printer until Print Setup chooses otherwise.
//
// Page objects describe one page of one target in that target's device units: the printer page
// (print job, metafile copy) or a preview bitmap of the same page at kPreviewDpi. Page values
// (PrintPageValue):
//   12, 13  page width and height (the printable area of the printer page)
//   14      orientation: 1 portrait (height >= width), 2 landscape
//   24..27  left, top, right and bottom margins inside the printable area; key Margins of the
//           orientation's section PRINTCOND0 / PRINTCOND1 gives them in millimetres from the
//           paper edge as "left,top,right,bottom" (default 15 on every side), the part of a
//           margin the printer cannot print on is already outside the printable area
//   6       with index n a font, owned by the page object: 0 title (16 pt bold), 1 header items
//           (10 pt), 5 trends up to 8 traces (7 pt), 6 trends above 8 traces (6 pt); other
//           indexes give font 1
// Position keys and free layout sections: syntax and units in engine/view/report_layout.h.
#include <windows.h>

#include <cstdint>
#include <string>

namespace vexa {

struct PrintPage;

constexpr int kPreviewDpi = 120;

// 99: the settings file, handed over once when the settings folder arrives.
void PrintSettingsFolder(const char* iniPath);

// 10: a device context of the printer, nullptr when none can be opened.
HDC PrintGetPrinterDC(HWND window);
// The printer name the last PrintGetPrinterDC tried ("" for the system default when there is
// none), for messages that tell the user which printer is missing.
std::string PrintPrinterName();

// 23: preview page object of the printer's page (its bitmap comes from PrintPageBitmap);
// 8: page object for a metafile copy drawn with the printer DC as reference. nullptr on failure.
// The unused arguments are kept as the interface passes them.
PrintPage* PrintCreatePreviewPage(HWND window, HDC printer, int, const char* iniPath, int, int);
PrintPage* PrintCreateMetafilePage(HWND window, HDC printer, int, const char* iniPath, int, int);

// 6: a page value (codes above); 0 for an unknown code or no page object.
intptr_t PrintPageValue(const PrintPage* page, int code, int index);

// 20: the preview bitmap (white, page width x height, compatible with the display), owned by
// the page object; nullptr for other page objects.
HBITMAP PrintPageBitmap(PrintPage* page);

// 15: reads a position key of a section of the settings file into page coordinates of the page
// rectangle: a point (x, y) or a rectangle (left, top, right, bottom) in out[0..3]. Returns the
// number of values found (0 to 4).
int PrintReadPosition(const char* iniPath, const char* section, const char* key, const RECT& page, int32_t* out);

// 13: draws the free layout items of the section into dc (the page object's target), images
// taken from folder. The DC is passed because one page object serves more than one DC.
void PrintDrawFreeItems(PrintPage* page, HDC dc, const char* folder, const char* section, const RECT& page_rect);

// 3: starts a print job (one document) on the printer DC, which the job takes over in every case
// (it is deleted when the job ends or could not start). Returns the job window, nullptr when the
// document could not be started (GetLastError tells why). Message kPrintJobPage (0, 0) to the job window
// returns its page object (PrintPage*); WM_CLOSE ends the document and the job. `id` becomes
// the job window's id.
HWND PrintStartJob(HWND owner, HDC printer, int id);

// 2: the printer setup dialog; the choice is kept for the next printer DCs of this process.
void PrintSetup(HWND owner);

// 5: releases a page object (its fonts and bitmap).
void PrintReleasePage(PrintPage* page);

}  // namespace vexa
