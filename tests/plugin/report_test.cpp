// The Report command under Wine with a PostScript printer whose port is a file: the preview
// dialog's size, the printed page converted to a picture by ghostscript and probed (title at its
// position, trend rectangles of the 3- and 9-trace layouts with their trend lines), the preview
// against the printed page, the header texts with masking, the metafile copy on the clipboard,
// and the message when the printer is missing.
#include <gmock/gmock.h>
#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/view/report_layout.h"
#include "plugin_fixture.h"

using namespace vexatest;

namespace {

constexpr int kRate = 100, kPageSeconds = 10, kPages = 6;
constexpr int kPngDpi = 100;
constexpr int kMarginMm = 15;

// ---- pictures

struct Rgb {
  uint8_t r, g, b;
};

struct Picture {
  int w = 0, h = 0;
  std::vector<Rgb> px;
  const Rgb& At(int x, int y) const { return px[size_t(y) * w + x]; }
};

bool IsInk(const Rgb& c) { return c.r < 128 && c.g < 128 && c.b < 128; }
bool IsSeries(const Rgb& c) { return c.b > 170 && c.r < 110 && c.g < 110; }  // colours[1], pure blue
bool IsPlotFill(const Rgb& c) { return c.r > 240 && c.b > 200 && c.b < 246 && c.g > 225; }  // colours[0]

// Binary PPM (P6, maxval 255) as ghostscript's ppmraw writes it.
Picture ReadPpm(const std::string& bytes) {
  Picture p;
  size_t pos = 0;
  auto token = [&]() {
    while (pos < bytes.size()) {
      if (bytes[pos] == '#') {
        while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
      } else if (std::isspace(static_cast<unsigned char>(bytes[pos]))) {
        ++pos;
      } else {
        break;
      }
    }
    size_t start = pos;
    while (pos < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[pos]))) ++pos;
    return bytes.substr(start, pos - start);
  };
  if (token() != "P6") return p;
  const int w = std::atoi(token().c_str()), h = std::atoi(token().c_str());
  if (std::atoi(token().c_str()) != 255) return p;
  ++pos;
  if (w <= 0 || h <= 0 || bytes.size() < pos + size_t(w) * h * 3) return p;
  p.w = w;
  p.h = h;
  p.px.resize(size_t(w) * h);
  std::memcpy(p.px.data(), bytes.data() + pos, p.px.size() * 3);
  return p;
}

// The pixels of a DC region (BitBlt into a 32-bit DIB).
Picture Capture(HDC src, int x, int y, int w, int h) {
  Picture p;
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC mem = CreateCompatibleDC(src);
  HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bmp) return p;
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, h, src, x, y, SRCCOPY);
  GdiFlush();
  p.w = w;
  p.h = h;
  p.px.resize(size_t(w) * h);
  const auto* q = static_cast<const uint8_t*>(bits);
  for (size_t i = 0; i < p.px.size(); ++i) p.px[i] = Rgb{q[4 * i + 2], q[4 * i + 1], q[4 * i]};
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  return p;
}

void SavePpm(const Picture& p, const std::string& path) {
  std::string out = "P6\n" + std::to_string(p.w) + " " + std::to_string(p.h) + "\n255\n";
  out.append(reinterpret_cast<const char*>(p.px.data()), p.px.size() * 3);
  WriteFileBytes(path, out);
}

struct Box {
  int l, t, r, b;
};

int Count(const Picture& p, const Box& box, bool (*pred)(const Rgb&)) {
  int n = 0;
  for (int y = std::max(0, box.t); y < std::min(p.h, box.b); ++y)
    for (int x = std::max(0, box.l); x < std::min(p.w, box.r); ++x) n += pred(p.At(x, y));
  return n;
}

// Bounding box of the pixels that match inside a search box; l > r when there are none.
Box Bounds(const Picture& p, const Box& box, bool (*pred)(const Rgb&)) {
  Box out{box.r, box.b, box.l, box.t};
  for (int y = std::max(0, box.t); y < std::min(p.h, box.b); ++y)
    for (int x = std::max(0, box.l); x < std::min(p.w, box.r); ++x)
      if (pred(p.At(x, y))) {
        out.l = std::min(out.l, x);
        out.t = std::min(out.t, y);
        out.r = std::max(out.r, x);
        out.b = std::max(out.b, y);
      }
  return out;
}

// Darkness (0..1) of a grid of cells over a region of the picture.
std::vector<double> Cells(const Picture& p, const Box& region, int cols, int rows) {
  std::vector<double> out(size_t(cols) * rows, 0.0);
  for (int cy = 0; cy < rows; ++cy)
    for (int cx = 0; cx < cols; ++cx) {
      const Box c{region.l + (region.r - region.l) * cx / cols, region.t + (region.b - region.t) * cy / rows,
                  region.l + (region.r - region.l) * (cx + 1) / cols, region.t + (region.b - region.t) * (cy + 1) / rows};
      double sum = 0;
      int n = 0;
      for (int y = c.t; y < c.b; ++y)
        for (int x = c.l; x < c.r; ++x, ++n) {
          const Rgb& v = p.At(x, y);
          sum += 1.0 - (v.r + v.g + v.b) / (3.0 * 255);
        }
      out[size_t(cy) * cols + cx] = n ? sum / n : 0;
    }
  return out;
}

// ---- Wine paths and the file-port printer

std::string UnixPath(const std::string& windowsPath) {
  using Fn = char*(CDECL*)(LPCWSTR);
  auto fn = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (!fn) return {};
  wchar_t wide[MAX_PATH] = {};
  MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide, MAX_PATH);
  char* unix = fn(wide);
  if (!unix) return {};
  std::string out = unix;
  HeapFree(GetProcessHeap(), 0, unix);
  return out;
}

// A PostScript printer on Wine's driver whose port is a file of the test folder (removed again
// at the end, so that parallel tests never share one). Every such printer installs the same
// driver data file, which a print job holds open: tests in parallel processes take turns through
// a named mutex for the printer's whole life, or a job's StartDoc fails with a sharing violation.
class FilePrinter {
 public:
  explicit FilePrinter(const std::string& folder) : turn_(CreateMutexA(nullptr, FALSE, "VexaReportTestPrinter")) {
    if (turn_) WaitForSingleObject(turn_, 240000);
    name_ = "VexaReport" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount());
    output_ = folder + "page.ps";
    const std::string ppd = folder + "generic.ppd";
    HMODULE spool = LoadLibraryExA("winspool.drv", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HRSRC res = spool ? FindResourceA(spool, MAKEINTRESOURCEA(1), "PPDFILE") : nullptr;
    if (!res) return;
    const char* text = static_cast<const char*>(LockResource(LoadResource(spool, res)));
    DWORD size = SizeofResource(spool, res);
    if (const void* z = std::memchr(text, 0, size)) size = DWORD(static_cast<const char*>(z) - text);
    WriteFileBytes(ppd, std::string(text, size));
    char drv[] = "Wine PostScript Driver", env[] = "Windows NT x86", path[] = "wineps.drv", raw[] = "RAW";
    DRIVER_INFO_3A di = {};
    di.cVersion = 3;
    di.pName = drv;
    di.pEnvironment = env;
    di.pDriverPath = path;
    di.pDataFile = const_cast<char*>(ppd.c_str());
    di.pConfigFile = path;
    di.pDefaultDataType = raw;
    AddPrinterDriverExA(nullptr, 3, reinterpret_cast<BYTE*>(&di), APD_COPY_NEW_FILES | APD_COPY_FROM_DIRECTORY);
    const std::string port = UnixPath(output_);
    PRINTER_INFO_2A pi = {};
    char proc[] = "WinPrint";
    pi.pPrinterName = const_cast<char*>(name_.c_str());
    pi.pPortName = const_cast<char*>(port.c_str());
    pi.pDriverName = drv;
    pi.pPrintProcessor = proc;
    pi.pDatatype = raw;
    pi.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    HANDLE h = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&pi));
    if (!h) return;
    ok_ = true;
    ClosePrinter(h);
  }
  ~FilePrinter() {
    HANDLE h = nullptr;
    if (ok_ && OpenPrinterA(const_cast<char*>(name_.c_str()), &h, nullptr)) {
      DeletePrinter(h);
      ClosePrinter(h);
    }
    if (turn_) {
      ReleaseMutex(turn_);
      CloseHandle(turn_);
    }
  }
  FilePrinter(const FilePrinter&) = delete;
  FilePrinter& operator=(const FilePrinter&) = delete;
  bool ok() const { return ok_; }
  const std::string& name() const { return name_; }
  const std::string& output() const { return output_; }

 private:
  HANDLE turn_;
  std::string name_, output_;
  bool ok_ = false;
};

// Starts a unix program (Wine runs it beside the test).
bool RunUnix(const std::string& command) {
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  std::string cmd = command;
  if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

// ---- dialogs

std::string TextOf(HWND h) {
  char buf[512] = {};
  if (h) GetWindowTextA(h, buf, sizeof buf);
  return buf;
}

void Post(HWND dlg, int id) { PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dlg, id))); }

// Holds a key down in the thread's keyboard state for its lifetime.
class KeyDown {
 public:
  explicit KeyDown(int vk) {
    GetKeyboardState(saved_);
    BYTE keys[256];
    std::memcpy(keys, saved_, sizeof keys);
    keys[vk] = 0x80;
    SetKeyboardState(keys);
  }
  ~KeyDown() { SetKeyboardState(saved_); }

 private:
  BYTE saved_[256];
};

// Texts of the text records of an enhanced metafile (code page 932).
int CALLBACK CollectText(HDC, HANDLETABLE*, const ENHMETARECORD* rec, int, LPARAM lp) {
  auto* out = reinterpret_cast<std::vector<std::string>*>(lp);
  if (rec->iType == EMR_EXTTEXTOUTW || rec->iType == EMR_EXTTEXTOUTA) {
    const auto* t = reinterpret_cast<const EMREXTTEXTOUTW*>(rec);
    const char* base = reinterpret_cast<const char*>(rec);
    const int n = int(t->emrtext.nChars);
    if (rec->iType == EMR_EXTTEXTOUTW) {
      const auto* w = reinterpret_cast<const wchar_t*>(base + t->emrtext.offString);
      char buf[1024] = {};
      WideCharToMultiByte(932, 0, w, n, buf, sizeof buf - 1, nullptr, nullptr);
      out->push_back(buf);
    } else {
      out->push_back(std::string(base + t->emrtext.offString, size_t(n)));
    }
  }
  return 1;
}

}  // namespace

class ReportTest : public PluginFixture {
 protected:
  // Settings: n Amp traces (P-P) of one channel, a 60-s view, the printer and a portrait and a
  // landscape layout with the same keys.
  std::string Settings(int traces, const std::string& printer, const std::string& extra, const std::string& paper) {
    std::string ini = "[BIOINFO]\r\nAnalyCh=" + std::to_string(traces) + "\r\nAnalyTime=5000\r\nTrendViewTime=60\r\n";
    for (int i = 1; i <= traces; ++i)
      ini += "[ANALYCH" + std::to_string(i) + "]\r\nAnalyType=1\r\nSignal=4\r\nLabel=\"EEG C3\"\r\nGraphType=2\r\n";
    ini += "[PRINTER]\r\nName=" + printer + "\r\n" + paper;
    for (const char* section : {"PRINTCOND0", "PRINTCOND1"}) {
      ini += std::string("[") + section + "]\r\nMargins=15,15,15,15\r\nReportTitle=SLEEP REPORT\r\nPrgNamePos=100,20\r\n"
             "Name1Pos=100,70\r\nName1Item=Name:\r\nIDPos=600,70\r\nIDItem=ID\r\nDatePos=600,100\r\n"
             "DateItem=Date:\r\nReadDoctorPos=100,100\r\nReadDoctorItem=Reader:\r\nTrendPos=0,150,1000,1000\r\n" +
             extra;
    }
    return ini;
  }

  void Ready(int traces, const std::string& printer, const std::string& extra = "", const std::string& paper = "",
             const std::string& more = "") {
    ASSERT_TRUE(WriteFileBytes(folder_ + "KVEXALOGX.INI", Settings(traces, printer, extra, paper) + more));
    ASSERT_TRUE(CreatePlugin(true, 800, 600));
    SetFolders();
    SetParam(6, 0, 1);
    SetParam(11, 0, kRate);
    SetParam(15, 0, kRate * kPageSeconds * kPages);
    SetParam(21, 0, kPageSeconds);
    SetParam(31, 0, 1000);
    SetParam(32, 0, 1000);
    SetParam(38, 0, 4);
    SetParam(39, 0, kRate);
    SetParam(17, 0, 2026);
    SetParam(17, 1, 3);
    SetParam(17, 2, 7);
    Send(1138, MAKEWPARAM(20, 0), reinterpret_cast<LPARAM>("EEG C3"));
    Send(1138, MAKEWPARAM(10, 13), reinterpret_cast<LPARAM>("Abe"));
    Send(1138, MAKEWPARAM(10, 11), reinterpret_cast<LPARAM>("ID-42"));
    Send(1138, MAKEWPARAM(10, 107), reinterpret_cast<LPARAM>("Dr Kato"));
    const std::string rec = folder_ + "data\\rec.eeg";
    WriteFileBytes(rec, "x");
    Send(1131, 0, reinterpret_cast<LPARAM>(rec.c_str()));
    Pump();
  }

  // A 10-Hz sine whose amplitude grows page by page, so that every trend has a rising line.
  void PlayRun() {
    ClearNotes();
    Send(WM_COMMAND, MAKEWPARAM(1021, BN_CLICKED), 0);
    Pump();
    ASSERT_THAT(PostedCodes(), ::testing::Contains(511u)) << "the run did not start";
    std::vector<int16_t> eeg(kRate * kPageSeconds), marks(kRate * kPageSeconds, 0);
    for (int p = 0; p < kPages; ++p) {
      for (int i = 0; i < kRate * kPageSeconds; ++i) {
        const int t = p * kRate * kPageSeconds + i;
        eeg[size_t(i)] = int16_t(std::lround((10 + t / (3 * kRate)) * std::sin(2 * M_PI * 10.0 * t / kRate)));
      }
      Send(1176, MAKEWPARAM(0, kRate), reinterpret_cast<LPARAM>(eeg.data()));
      Send(1175, MAKEWPARAM(0, kRate), reinterpret_cast<LPARAM>(marks.data()));
      ClearNotes();
      Send(1174, 0, p * kRate * kPageSeconds);
      if (p + 1 < kPages) {
        for (int k = 0; k < 200 && PostedCodes().empty(); ++k) Pump(10);
        ASSERT_THAT(PostedCodes(), ::testing::Contains(502u)) << "no next-page request after page " << p;
      }
    }
    Send(1158);
    Pump();
  }

  // Runs the Report command with the timer answering the dialogs in order.
  void Report(std::vector<std::function<void(HWND)>> steps) {
    script_.steps = std::move(steps);
    script_.Start();
    Send(WM_COMMAND, MAKEWPARAM(1025, BN_CLICKED), 0);
    script_.Stop();
    EXPECT_EQ(script_.next, script_.steps.size()) << "not every expected dialog appeared";
    EXPECT_THAT(script_.unexpected, ::testing::IsEmpty());
  }

  DialogScript script_;

  // The preview dialog's window rectangle and the page as the preview shows it.
  struct PreviewSeen {
    RECT window{};
    Picture page;
    Picture dialog;
    std::string title;
  };
  std::function<void(HWND)> Look(PreviewSeen& seen) {
    return [&seen](HWND dlg) {
      seen.title = TextOf(dlg);
      GetWindowRect(dlg, &seen.window);
      UpdateWindow(dlg);
      RECT r;
      GetWindowRect(GetDlgItem(dlg, 2501), &r);
      MapWindowPoints(HWND_DESKTOP, dlg, reinterpret_cast<POINT*>(&r), 2);
      HDC dc = GetDC(dlg);
      seen.page = Capture(dc, r.left + 1, r.top + 1, r.right - r.left - 2, r.bottom - r.top - 2);
      ReleaseDC(dlg, dc);
      HDC wdc = GetWindowDC(dlg);
      seen.dialog = Capture(wdc, 0, 0, seen.window.right - seen.window.left, seen.window.bottom - seen.window.top);
      ReleaseDC(dlg, wdc);
    };
  }

  // Prints from the preview and converts the page to a picture at kPngDpi.
  Picture PrintedPage(const FilePrinter& printer, PreviewSeen* seen = nullptr) {
    PreviewSeen local;
    auto look = Look(seen ? *seen : local);
    Report({[&](HWND dlg) {
      look(dlg);
      Post(dlg, 2500);
      Post(dlg, IDCANCEL);
    }});
    std::string ps;
    for (int k = 0; k < 300; ++k) {
      Pump(10);
      ps = ReadFileBytes(printer.output());
      if (ps.find("%%EOF") != std::string::npos) break;
    }
    EXPECT_NE(ps.find("%%EOF"), std::string::npos) << "no complete page in " << printer.output();
    const std::string ppm = folder_ + "page.ppm";
    const std::string cmd = "/usr/bin/gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r" + std::to_string(kPngDpi) +
                            " -sOutputFile=" + UnixPath(ppm) + " " + UnixPath(printer.output());
    EXPECT_TRUE(RunUnix(cmd)) << cmd;
    // Wine does not wait for a unix program to end: wait for the whole picture.
    Picture p;
    for (int k = 0; k < 300 && !p.w; ++k) {
      p = ReadPpm(ReadFileBytes(ppm));
      if (!p.w) Sleep(50);
    }
    // Kept beside the test program for a look.
    if (p.w) SavePpm(p, "report_page_" + std::to_string(s_traces) + ".ppm");
    return p;
  }

  // The page rectangle of the picture: the margins in millimetres from the paper edges.
  Box PageBox(const Picture& p) const {
    const int m = int(std::lround(kMarginMm * kPngDpi / 25.4));
    return Box{m, m, p.w - m, p.h - m};
  }
  // Thousandths of the page rectangle to picture pixels.
  static int X(const Box& page, int permille) { return page.l + (page.r - page.l) * permille / 1000; }
  static int Y(const Box& page, int permille) { return page.t + (page.b - page.t) * permille / 1000; }

  void ExpectTrendLayout(const Picture& p, int traces) {
    const Box page = PageBox(p);
    const vexa::ReportRect area{X(page, 0), Y(page, 150), X(page, 1000), Y(page, 1000)};
    const auto rects = vexa::ReportTrendRects(area, traces);
    const int mm2 = 2 * kPngDpi * 10 / 254;
    for (int i = 0; i < traces; ++i) {
      const Box b{rects[i].left + mm2, rects[i].top + mm2, rects[i].right - mm2, rects[i].bottom - mm2};
      const int area = (b.r - b.l) * (b.b - b.t);
      EXPECT_GT(Count(p, b, IsPlotFill), area / 3) << "plot of trace " << i << " of " << traces;
      EXPECT_GT(Count(p, b, IsSeries), 10) << "trend line of trace " << i << " of " << traces;
    }
    // The cells the layout leaves empty: the fourth row of 1-4 traces, the right half of the last
    // row of an odd count above 8.
    std::vector<Box> empty;
    const int h = area.bottom - area.top;
    if (traces <= 4) {
      for (int i = traces; i < 4; ++i) empty.push_back({area.left, area.top + h * i / 4 + mm2, area.right, area.top + h * (i + 1) / 4 - mm2});
    } else if (traces > 8 && traces % 2 == 1) {
      const auto& last = rects.back();
      empty.push_back({last.right + mm2 + 2, last.top + mm2, area.right, last.bottom - mm2});
    }
    for (const Box& b : empty) {
      EXPECT_EQ(Count(p, b, IsPlotFill), 0) << "an empty cell holds a plot";
      EXPECT_EQ(Count(p, b, IsSeries), 0) << "an empty cell holds a line";
    }
    // Nothing of the trends above the trend area.
    EXPECT_EQ(Count(p, {area.left, Y(page, 110), area.right, area.top - 2}, IsPlotFill), 0);
  }

  static int s_traces;
};

int ReportTest::s_traces = 0;

TEST_F(ReportTest, ThreeTracesPrintTitleAndFourRowLayoutAndThePreviewMatchesThePage) {
  // The screen as the preview saw it: read before printing, which can leave Wine's metrics at 0.
  const int ws = GetSystemMetrics(SM_CXSCREEN), hs = GetSystemMetrics(SM_CYSCREEN);
  FilePrinter printer(folder_);
  ASSERT_TRUE(printer.ok()) << "no file-port printer could be added";
  s_traces = 3;
  Ready(3, printer.name());
  PlayRun();
  PreviewSeen seen;
  const Picture page = PrintedPage(printer, &seen);
  ASSERT_GT(page.w, 0) << "ghostscript gave no picture";
  EXPECT_EQ(seen.title, "Print Preview");

  // Portrait preview: 19/20 of the screen height, proportions of the first size, centred.
  const auto size = vexa::PreviewFinalSize(true, vexa::PreviewFirstSize(true, hs), ws, hs);
  EXPECT_EQ(seen.window.right - seen.window.left, size.width);
  EXPECT_EQ(seen.window.bottom - seen.window.top, size.height);
  EXPECT_EQ(seen.window.left, (ws - size.width) / 2);
  EXPECT_EQ(seen.window.top, (hs - size.height) / 2);

  // The title's ink starts at its position (the font's leading sits above the glyphs).
  const Box pg = PageBox(page);
  const int x = X(pg, 100), y = Y(pg, 20), mm = kPngDpi * 10 / 254;
  const Box title = Bounds(page, {x - 10 * mm, y - 10 * mm, x + 120 * mm, y + 12 * mm}, IsInk);
  ASSERT_LE(title.l, title.r) << "no title";
  EXPECT_NEAR(title.l, x, 2 * mm);
  EXPECT_GE(title.t, y);
  EXPECT_LE(title.t, y + 3 * mm);
  EXPECT_GT(title.r - title.l, 30 * mm) << "a 12-letter title in 16 points";

  ExpectTrendLayout(page, 3);

  // The preview shows the same page: the printable area of the paper, scaled.
  ASSERT_GT(seen.page.w, 100);
  SavePpm(seen.dialog, "report_preview_3.ppm");
  HDC dc = CreateDCA("WINSPOOL", printer.name().c_str(), nullptr, nullptr);
  ASSERT_TRUE(dc);
  const double k = double(kPngDpi) / GetDeviceCaps(dc, LOGPIXELSX);
  const Box printable{int(GetDeviceCaps(dc, PHYSICALOFFSETX) * k), int(GetDeviceCaps(dc, PHYSICALOFFSETY) * k),
                      int((GetDeviceCaps(dc, PHYSICALOFFSETX) + GetDeviceCaps(dc, HORZRES)) * k),
                      int((GetDeviceCaps(dc, PHYSICALOFFSETY) + GetDeviceCaps(dc, VERTRES)) * k)};
  DeleteDC(dc);
  const auto a = Cells(page, printable, 24, 32);
  const auto b = Cells(seen.page, {0, 0, seen.page.w, seen.page.h}, 24, 32);
  double diff = 0, worst = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    diff += std::fabs(a[i] - b[i]);
    worst = std::max(worst, std::fabs(a[i] - b[i]));
  }
  EXPECT_LT(diff / a.size(), 0.02) << "mean darkness difference of the cells";
  EXPECT_LT(worst, 0.25) << "largest cell difference";
}

TEST_F(ReportTest, NineTracesPrintInTwoColumnsOfFiveRows) {
  FilePrinter printer(folder_);
  ASSERT_TRUE(printer.ok()) << "no file-port printer could be added";
  s_traces = 9;
  Ready(9, printer.name());
  PlayRun();
  const Picture page = PrintedPage(printer);
  ASSERT_GT(page.w, 0) << "ghostscript gave no picture";
  ExpectTrendLayout(page, 9);
}

TEST_F(ReportTest, MetafileCopyHoldsTheHeaderTextsWithMaskingFreeItemsAndTheTrends) {
  FilePrinter printer(folder_);
  ASSERT_TRUE(printer.ok());
  // Free items: a text, a box, and a bitmap outside the host folder that must not be read.
  Ready(3, printer.name(), "", "",
        "[PRINTFREE0]\r\nText1=700,20,1,Ward 3, night\r\nBox1=0,0,1000,130\r\nBitmap1=0,0,10,10,..\\x.bmp\r\n"
        "[PRINTFREE1]\r\nText1=700,20,1,landscape only\r\n");
  PlayRun();
  auto copy = [&](int key) -> HENHMETAFILE {
    Report({[key](HWND dlg) {
      {
        KeyDown held(key);
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(2500, BN_CLICKED), 0);
      }
      Post(dlg, IDCANCEL);
    }});
    if (!OpenClipboard(owner_)) return nullptr;
    HENHMETAFILE emf = static_cast<HENHMETAFILE>(GetClipboardData(CF_ENHMETAFILE));
    HENHMETAFILE mine = emf ? CopyEnhMetaFileA(emf, nullptr) : nullptr;
    CloseClipboard();
    return mine;
  };
  auto texts = [](HENHMETAFILE emf) {
    std::vector<std::string> out;
    EnumEnhMetaFile(nullptr, emf, CollectText, &out, nullptr);
    return out;
  };
  auto records = [](HENHMETAFILE emf, DWORD type) {
    std::vector<BYTE> bytes(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, UINT(bytes.size()), bytes.data());
    int n = 0;
    for (size_t at = 0; at + 8 <= bytes.size();) {
      const auto* rec = reinterpret_cast<const ENHMETARECORD*>(bytes.data() + at);
      n += rec->iType == type;
      if (rec->nSize < 8) break;
      at += rec->nSize;
    }
    return n;
  };

  HENHMETAFILE plain = copy(VK_CONTROL);
  ASSERT_TRUE(plain) << "no enhanced metafile on the clipboard";
  const auto t1 = texts(plain);
  EXPECT_THAT(t1, ::testing::Contains("SLEEP REPORT"));
  EXPECT_THAT(t1, ::testing::Contains("Name: Abe"));
  EXPECT_THAT(t1, ::testing::Contains("Reader: Dr Kato"));
  EXPECT_THAT(t1, ::testing::Contains("Date: 2026/03/07"));
  for (const std::string& t : t1) EXPECT_EQ(t.find("ID-42"), std::string::npos) << "a two-character label prints";
  EXPECT_THAT(t1, ::testing::Contains("Ward 3, night"));
  EXPECT_THAT(t1, ::testing::Not(::testing::Contains("landscape only")));
  EXPECT_EQ(records(plain, EMR_RECTANGLE), 1) << "the free box";
  EXPECT_EQ(records(plain, EMR_STRETCHDIBITS), 0) << "a bitmap outside the host folder was drawn";

  // Playback shows the three trends in their rows of the page.
  ENHMETAHEADER head = {};
  GetEnhMetaFileHeader(plain, sizeof head, &head);
  const int w = 600, h = int(600.0 * head.rclFrame.bottom / std::max(1L, head.rclFrame.right));
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(mem, bmp);
  RECT all{0, 0, w, h};
  FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  PlayEnhMetaFile(mem, plain, &all);
  const Picture played = Capture(mem, 0, 0, w, h);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  SavePpm(played, "report_metafile.ppm");
  const int series = Count(played, {0, 0, w, h}, IsSeries);
  EXPECT_GT(series, 30) << "no trend lines in the played metafile";
  EXPECT_EQ(Count(played, {0, 0, w, h * 12 / 100}, IsSeries), 0) << "trend lines above the trend area";
  DeleteEnhMetaFile(plain);

  // With hideNames the names are masked byte for byte; other fields stay (Shift copies too).
  SetParam(18, 0, 1);
  HENHMETAFILE masked = copy(VK_SHIFT);
  ASSERT_TRUE(masked);
  const auto t2 = texts(masked);
  EXPECT_THAT(t2, ::testing::Contains("Name: ***"));
  EXPECT_THAT(t2, ::testing::Contains("Reader: *******"));
  EXPECT_THAT(t2, ::testing::Contains("Date: 2026/03/07"));
  DeleteEnhMetaFile(masked);
}

TEST_F(ReportTest, LandscapePageUsesTheLandscapePreview) {
  FilePrinter printer(folder_);
  ASSERT_TRUE(printer.ok()) << "no landscape file-port printer could be added";
  Ready(2, printer.name(), "", "Orientation=2\r\n");
  PreviewSeen seen;
  auto look = Look(seen);
  Report({[&](HWND dlg) {
    look(dlg);
    Post(dlg, IDCANCEL);
  }});
  const int ws = GetSystemMetrics(SM_CXSCREEN), hs = GetSystemMetrics(SM_CYSCREEN);
  const auto size = vexa::PreviewFinalSize(false, vexa::PreviewFirstSize(false, hs), ws, hs);
  EXPECT_EQ(seen.window.right - seen.window.left, size.width);
  EXPECT_EQ(seen.window.bottom - seen.window.top, size.height);
  EXPECT_GT(seen.page.w, seen.page.h);
}

TEST_F(ReportTest, MissingPrinterShowsAMessageAndNoPreview) {
  Ready(2, "VexaNoSuchPrinter");
  std::string caption, text;
  Report({[&](HWND box) {
    caption = TextOf(box);
    text = TextOf(GetDlgItem(box, 0xFFFF));
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  }});
  EXPECT_EQ(caption, "Alart Message...");
  EXPECT_NE(text.find("VexaNoSuchPrinter"), std::string::npos) << text;
  EXPECT_TRUE(IsWindow(plugin_));
}

TEST_F(ReportTest, PrintSetupClosesThePreviewAndOpensANewOne) {
  FilePrinter printer(folder_);
  ASSERT_TRUE(printer.ok());
  Ready(2, printer.name());
  int previews = 0;
  std::string setupPrinter;
  script_.steps = {
      [&](HWND dlg) {
        ++previews;
        Post(dlg, 2502);
      },
      [&](HWND setup) {
        // The setup dialog starts at the printer in use.
        char name[256] = {};
        if (!GetDlgItemTextA(setup, 0x0470 /* cmb1 */, name, sizeof name))
          GetDlgItemTextA(setup, 0x0473 /* cmb4 */, name, sizeof name);
        setupPrinter = name;
        Post(setup, IDOK);
      },
      [&](HWND dlg) {
        ++previews;
        Post(dlg, IDCANCEL);
      },
  };
  script_.Start();
  Send(WM_COMMAND, MAKEWPARAM(1025, BN_CLICKED), 0);
  for (int k = 0; k < 200 && script_.next < script_.steps.size(); ++k) Pump(10);  // the posted Report command
  Pump(50);
  script_.Stop();
  EXPECT_EQ(previews, 2);
  EXPECT_EQ(setupPrinter, printer.name());
  EXPECT_THAT(script_.unexpected, ::testing::IsEmpty());
}
