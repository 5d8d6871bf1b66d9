// The event trace under Wine: the Event Trace button opens and closes the dialog, the list shows
// the host's marks, the auto set-up gives a type two windows, the result text goes to the
// clipboard and to a file, and the cut-out save writes the kinds ticked.
#include <gmock/gmock.h>
#include <windows.h>
#include <dlgs.h>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "engine/analysis/trend_store.h"
#include "engine/eventtrace/event_trace.h"
#include "engine/export/event_trace_files.h"
#include "engine/model/plugin_state.h"
#include "libavgctl.h"
#include "plugin_fixture.h"

using namespace vexatest;

namespace {

constexpr int kRate = 200, kPageSeconds = 10, kPages = 40;

// Steps for the modal dialogs that show up, one per dialog, in order.
constexpr const char* kModeless = "イベント切り出し設定..";
std::vector<std::function<void(HWND)>> g_steps;
size_t g_next = 0;
HWND g_last = nullptr;

void CALLBACK DriveTimer(HWND, UINT, UINT_PTR, DWORD) {
  HWND d = VisibleThreadDialog();
  if (!d || d == g_last) return;
  char title[128] = {};
  GetWindowTextA(d, title, sizeof title);
  if (std::strcmp(title, kModeless) == 0) return;  // the modeless dialog itself
  g_last = d;
  if (g_next < g_steps.size()) g_steps[g_next++](d);
  else PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
}

void Choose(HWND dlg, int id, int index) {
  HWND c = GetDlgItem(dlg, id);
  SendMessageA(c, CB_SETCURSEL, WPARAM(index), 0);
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(c));
}
void Press(HWND dlg, int id) { PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dlg, id))); }
std::string Text(HWND h) {
  char buf[256] = {};
  GetWindowTextA(h, buf, sizeof buf);
  return buf;
}
std::function<void(HWND)> FileName(const std::string& path) {
  return [path](HWND d) {
    HWND box = GetDlgItem(d, cmb13);
    if (!box) box = GetDlgItem(d, edt1);
    SetWindowTextA(box, path.c_str());
    Press(d, IDOK);
  };
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  for (size_t eol; (eol = text.find("\r\n", at)) != std::string::npos; at = eol + 2) out.push_back(text.substr(at, eol - at));
  return out;
}

class EventTraceDialogTest : public PluginFixture {
 protected:
  void SetUp() override {
    PluginFixture::SetUp();
    g_steps.clear();
    g_next = 0;
    g_last = nullptr;
    timer_ = SetTimer(nullptr, 0, 20, DriveTimer);
    watchdog_ = std::make_unique<ModalWatchdog>(ModalWatchdog::kLimitMs, kModeless);
  }
  void TearDown() override {
    KillTimer(nullptr, timer_);
    watchdog_.reset();
    if (plugin_) DestroyWindow(plugin_);
    if (data_) AvgDataDestroy(data_);
    PluginFixture::TearDown();
  }

  // One Amp trace (mean of slot 8) on an EEG channel, 1-s epochs; the channel's raw value is the
  // second of the recording, so an epoch's mean is its time.
  void Prepare(bool marks) {
    ASSERT_TRUE(WriteFileBytes(folder_ + "KVEXALOGX.INI",
                               "[BIOINFO]\r\nAnalyCh=1\r\nAnalyTime=1000\r\n"
                               "[ANALYCH1]\r\nAnalyType=1\r\nSignal=4\r\nLabel=\"EEG\"\r\nTitle=\"EEG\"\r\n"
                               "GraphType=0\r\nAmpMode=1\r\nFilterLFF=0\r\nFilterHFF=0\r\n"));
    ASSERT_TRUE(CreatePlugin());
    SetFolders();
    SetParam(6, 0, 1);
    SetParam(11, 0, kRate);
    SetParam(15, 0, kRate * kPageSeconds * kPages);
    SetParam(21, 0, kPageSeconds);
    SetParam(31, 0, 1);
    SetParam(32, 0, 1);
    SetParam(38, 0, 4);
    SetParam(39, 0, kRate);
    Send(1138, MAKEWPARAM(20, 0), reinterpret_cast<LPARAM>("EEG"));
    data_ = AvgDataCreate(kRate);
    if (marks) AvgDataAddMark(data_, 0x1100, 300 * kRate, "Arousal");
    Send(1129, 5, reinterpret_cast<LPARAM>(data_));
    rec_ = folder_ + "night.edf";
    Send(1131, 0, reinterpret_cast<LPARAM>(rec_.c_str()));
    Send(1179, MAKEWPARAM(0, 0x1100), reinterpret_cast<LPARAM>("Arousal"));
    Send(1179, MAKEWPARAM(1, 0x1102), reinterpret_cast<LPARAM>("Stimulus"));
  }

  void Run() {
    Send(WM_COMMAND, MAKEWPARAM(1021, BN_CLICKED), 0);
    Pump();
    std::vector<int16_t> eeg(kRate * kPageSeconds), none(eeg.size());
    for (int p = 0; p < kPages; ++p) {
      for (int i = 0; i < kRate * kPageSeconds; ++i) eeg[size_t(i)] = int16_t(p * kPageSeconds + i / kRate);
      Send(1176, MAKEWPARAM(0, kRate), reinterpret_cast<LPARAM>(eeg.data()));
      Send(1175, MAKEWPARAM(0, kRate), reinterpret_cast<LPARAM>(none.data()));
      Send(1174, 0, p * kRate * kPageSeconds);
    }
    Send(1158);
    Pump(150);
  }

  HWND Dialog() const { return static_cast<HWND>(State().eventTrace.eventTraceDialog); }
  void Command(HWND dlg, int id) {
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dlg, id)));
    Pump(30);
  }
  void Click(HWND dlg, int id) {
    SendMessageA(GetDlgItem(dlg, id), BM_CLICK, 0, 0);
    Pump(30);
  }
  // Saves a picture of a window as a BMP when VEXA_SHOT_DIR names a folder.
  void Shot(HWND w, const char* name) {
    char dir[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("VEXA_SHOT_DIR", dir, sizeof dir)) return;
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Pump(100);
    RECT r;
    GetWindowRect(w, &r);
    const int W = r.right - r.left, H = r.bottom - r.top;
    HDC src = GetWindowDC(w), mem = CreateCompatibleDC(src);
    HBITMAP bmp = CreateCompatibleBitmap(src, W, H);
    SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, W, H, src, 0, 0, SRCCOPY);
    BITMAPINFOHEADER bi = {sizeof bi, W, H, 1, 24, BI_RGB};
    std::vector<char> px(size_t((W * 3 + 3) & ~3) * size_t(H));
    GetDIBits(mem, bmp, 0, UINT(H), px.data(), reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS);
    BITMAPFILEHEADER fh = {0x4D42, DWORD(sizeof fh + sizeof bi + px.size()), 0, 0, DWORD(sizeof fh + sizeof bi)};
    std::string out(reinterpret_cast<char*>(&fh), sizeof fh);
    out.append(reinterpret_cast<char*>(&bi), sizeof bi);
    out.append(px.data(), px.size());
    WriteFileBytes(std::string(dir) + "\\" + name, out);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(w, src);
  }

  UINT_PTR timer_ = 0;
  std::unique_ptr<ModalWatchdog> watchdog_;
  void* data_ = nullptr;
  std::string rec_;
};

}  // namespace

TEST_F(EventTraceDialogTest, WindowsAfterTheHostsMarksTextClipboardAndFiles) {
  Prepare(true);
  Run();
  ASSERT_GT(State().analysedEpochEnd, 330);

  Send(WM_COMMAND, MAKEWPARAM(1027, BN_CLICKED), 0);
  Pump(30);
  HWND dlg = Dialog();
  ASSERT_TRUE(dlg && IsWindowVisible(dlg));
  EXPECT_EQ(IsDlgButtonChecked(plugin_, 1027), BST_CHECKED);
  ASSERT_EQ(SendDlgItemMessageA(dlg, 1140, 1136, 0, 0), 1) << "the list shows the host's mark";
  char text[64] = {};
  SendDlgItemMessageA(dlg, 1140, 1139, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "Arousal");
  EXPECT_EQ(Text(GetDlgItem(dlg, 1810)), "0");
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, 1811)));

  // Auto set-up: type 0 gets two 20-s windows from 10 s before the mark.
  std::string typeName;
  g_steps = {[&](HWND d) {
    Shot(d, "eventtrace_auto.bmp");
    typeName = Text(GetDlgItem(d, 1820));
    Choose(d, 1840, 2);  // " 2 "
    Choose(d, 1860, 8);  // "  20sec"
    Choose(d, 1880, 6);  // " -10sec"
    Press(d, IDOK);
  }};
  Command(dlg, 1813);
  EXPECT_EQ(typeName, "Arousal");
  EXPECT_EQ(State().eventTrace.eveCount[0], 2);
  EXPECT_EQ(Text(GetDlgItem(dlg, 1810)), "1");
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, 1812)));
  Shot(dlg, "eventtrace_dialog.bmp");
  ShowWindow(owner_, SW_SHOW);
  Shot(owner_, "eventtrace_trends.bmp");

  // Clipboard: the tabbed table with the worked rows.
  Command(dlg, 1812);
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE h = GetClipboardData(CF_TEXT);
  std::string clip = h ? static_cast<const char*>(GlobalLock(h)) : "";
  if (h) GlobalUnlock(h);
  CloseClipboard();
  const auto lines = Lines(clip);
  ASSERT_EQ(lines.size(), 6u) << clip;
  EXPECT_EQ(clip, vexa::BuildEventTraceText(State(), '\t'));
  EXPECT_THAT(lines[4], ::testing::StartsWith(" 1-1\t0:04:50\t20.0\t1\tArousal\t"));
  EXPECT_THAT(lines[5], ::testing::StartsWith(" 1-2\t0:05:10\t20.0\t2\tArousal\t"));
  // Window 1 is the mean of epochs 290..309 of the store, window 2 of 310..329.
  for (int w = 0; w < 2; ++w) {
    double sum = 0;
    for (int ep = 290 + 20 * w; ep < 310 + 20 * w; ++ep) sum += vexa::StoreRecord(State(), ep, 0)->Slot(8);
    EXPECT_NEAR(State().eventTrace.eventTraces[0].results[0][w].mean8_12_20[0], sum / 20, 1e-3) << w;
  }
  EXPECT_GT(State().eventTrace.eventTraces[0].results[0][1].mean8_12_20[0],
            State().eventTrace.eventTraces[0].results[0][0].mean8_12_20[0] + 1.0f);

  // Result text to a file: the comma table with its closing zero byte.
  const std::string csv = folder_ + "result.csv";
  g_steps = {FileName(csv)};
  g_next = 0;
  Command(dlg, 1811);
  EXPECT_EQ(ReadFileBytes(csv), vexa::BuildEventTraceText(State(), ',') + std::string(1, '\0'));

  // Cut-out save: only the CSV ticked writes only the CSV, beside the chosen name.
  Click(dlg, 270);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, 1814)));
  g_steps = {[&](HWND d) {
               Shot(d, "eventtrace_savekinds.bmp");
               if (IsDlgButtonChecked(d, 1804)) SendMessageA(GetDlgItem(d, 1804), BM_CLICK, 0, 0);
               if (IsDlgButtonChecked(d, 1807)) SendMessageA(GetDlgItem(d, 1807), BM_CLICK, 0, 0);
               if (!IsDlgButtonChecked(d, 1806)) SendMessageA(GetDlgItem(d, 1806), BM_CLICK, 0, 0);
               Press(d, IDOK);
             },
             FileName(folder_ + "A.B\\ONLY.RAW")};
  g_next = 0;
  CreateDirectoryA((folder_ + "A.B").c_str(), nullptr);
  Command(dlg, 1814);
  Pump(100);
  EXPECT_EQ(State().rawSavePath, folder_ + "A.B\\ONLY");
  EXPECT_TRUE(PathExists(folder_ + "A.B\\ONLY.CSV"));
  EXPECT_FALSE(PathExists(folder_ + "A.B\\ONLY.RAW"));
  EXPECT_FALSE(PathExists(folder_ + "A.B\\ONLY.EPW"));

  // All three kinds: the binary files read back as the computed windows.
  g_steps = {[](HWND d) {
               for (int id : {1804, 1807})
                 if (!IsDlgButtonChecked(d, id)) SendMessageA(GetDlgItem(d, id), BM_CLICK, 0, 0);
               Press(d, IDOK);
             },
             FileName(folder_ + "ALL.RAW")};
  g_next = 0;
  ClearNotes();
  Command(dlg, 1814);
  Pump(100);
  EXPECT_THAT(Codes(), ::testing::Contains(541u));
  vexa::EventTraceFile single, avg;
  ASSERT_TRUE(vexa::ReadEventTraceFile(folder_ + "ALL.RAW", single));
  ASSERT_TRUE(vexa::ReadEventTraceFile(folder_ + "ALL.EPW", avg));
  ASSERT_EQ(single.blocks.size(), 1u);
  const vexa::EventTraceEntry& e = State().eventTrace.eventTraces[0];
  for (int w = 0; w < 2; ++w) {
    EXPECT_EQ(single.blocks[0].values[w][0], vexa::ToWindowValues(e.results[0][w]));
    EXPECT_EQ(avg.blocks[0].values[w][0], vexa::ToWindowValues(e.results[0][w]));  // one occurrence
  }

  // The button closes the dialog again.
  Send(WM_COMMAND, MAKEWPARAM(1027, BN_CLICKED), 0);
  Pump(50);
  EXPECT_FALSE(IsWindow(dlg));
  EXPECT_EQ(Dialog(), nullptr);
  EXPECT_EQ(IsDlgButtonChecked(plugin_, 1027), BST_UNCHECKED);
  EXPECT_EQ(g_next, g_steps.size());
}

TEST_F(EventTraceDialogTest, NoMarksAndAnUnnamedType) {
  Prepare(false);
  Send(WM_COMMAND, MAKEWPARAM(1027, BN_CLICKED), 0);
  Pump(30);
  HWND dlg = Dialog();
  ASSERT_TRUE(dlg);
  EXPECT_EQ(SendDlgItemMessageA(dlg, 1140, 1136, 0, 0), 0);
  EXPECT_EQ(Text(GetDlgItem(dlg, 1810)), "0");
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, 1812)));
  // Nothing to save: a beep and no dialog.
  Click(dlg, 270);
  ASSERT_TRUE(IsWindowEnabled(GetDlgItem(dlg, 1814)));
  Command(dlg, 1814);
  EXPECT_EQ(g_last, nullptr);
  // Type 3 has no name from the host: its button has no label and still inserts that type.
  std::string label = "?";
  g_steps = {[&](HWND d) {
    Shot(d, "eventtrace_insert.bmp");
    label = Text(GetDlgItem(d, 1954));
    Press(d, 1954);
  }};
  ClearNotes();
  Command(dlg, 1942);
  EXPECT_EQ(label, "");
  EXPECT_THAT(SentCodes(), ::testing::Contains(180u));
  EXPECT_EQ(Send(1180, 0, 0), 0x1103);
  // Closing with the dialog's own button forgets it.
  Command(dlg, 1);
  Pump(30);
  EXPECT_EQ(Dialog(), nullptr);
  EXPECT_FALSE(IsWindow(dlg));
  // An open dialog goes with the plug-in window.
  Send(WM_COMMAND, MAKEWPARAM(1027, BN_CLICKED), 0);
  dlg = Dialog();
  ASSERT_TRUE(dlg);
  DestroyWindow(plugin_);
  plugin_ = nullptr;
  Pump(30);
  EXPECT_FALSE(IsWindow(dlg));
}
