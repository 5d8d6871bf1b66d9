// Trend windows as a reviewer works with them, through the host protocol and the mouse: the
// end-of-run and demodulation results drawn at once after the host's stop, gone after Trend
// Clear; the cursor moved by a click with the readouts; the popup menu's View Time; the pulse
// drop marks; clipboard text, picture and metafile; a correction that survives a reopen; value
// labels kept out of the plot. Pictures are read from the screen and saved beside the program.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "engine/analysis/trend_store.h"
#include "engine/export/trend_csv.h"
#include "engine/model/plugin_state.h"
#include "engine/view/trend_interact.h"
#include "engine/view/trend_view.h"
#include "pixels.h"
#include "plugin_fixture.h"

using namespace vexatest;

namespace {

constexpr int kRate = 100, kPageSeconds = 10;

std::function<void(HWND)> g_onMenu;

void CALLBACK MenuTimer(HWND, UINT, UINT_PTR id, DWORD) {
  HWND menu = FindWindowA("#32768", nullptr);
  if (!menu || !IsWindowVisible(menu)) return;
  KillTimer(nullptr, id);
  auto f = std::move(g_onMenu);
  g_onMenu = nullptr;
  if (f) f(menu);
}

// Whether the popup menu (or one of its submenus) holds command `id`, and its check mark.
bool MenuHas(HMENU m, UINT id, bool* checked) {
  for (int i = 0; m && i < GetMenuItemCount(m); ++i) {
    if (HMENU sub = GetSubMenu(m, i)) {
      if (MenuHas(sub, id, checked)) return true;
    } else if (GetMenuItemID(m, i) == id) {
      if (checked) *checked = (GetMenuState(m, UINT(i), MF_BYPOSITION) & MF_CHECKED) != 0;
      return true;
    }
  }
  return false;
}

// Beat times of an ECG whose RR interval swings at 0.1 Hz and 0.25 Hz around 1 s.
std::vector<int> BeatSamples(int seconds) {
  std::vector<int> out;
  for (double t = 0.5; t < seconds;) {
    out.push_back(int(std::lround(t * kRate)));
    t += 1.0 + 0.08 * std::sin(2 * M_PI * 0.1 * t) + 0.05 * std::sin(2 * M_PI * 0.25 * t);
  }
  return out;
}

class TrendWindowTest : public PluginFixture {
 protected:
  // Channels: 0 respiration (signal 8), 1 pulse wave (13), 2 ECG (7), 3 EEG (4).
  void Ready(const std::string& traces, int pages, int width = 900, int height = 600) {
    pages_ = pages;
    const std::string ini = "[INITIAL]\r\nTrendUpdate=1000\r\nTimeScaleMode=0\r\n" + traces;
    ASSERT_TRUE(WriteFileBytes(folder_ + "KVEXALOGX.INI", ini));
    ASSERT_TRUE(CreatePlugin(true, width, height));
    SetFolders();
    SetParam(6, 0, 4);
    SetParam(11, 0, kRate);
    SetParam(15, 0, kRate * kPageSeconds * pages);
    SetParam(21, 0, kPageSeconds);
    const int types[4] = {8, 13, 7, 4};
    const char* labels[4] = {"Resp", "Pleth", "ECG", "EEG"};
    for (int c = 0; c < 4; ++c) {
      SetParam(31, c, 1000);
      SetParam(32, c, 1000);
      SetParam(38, c, types[c]);
      SetParam(39, c, kRate);
      Send(1138, MAKEWPARAM(20, c), reinterpret_cast<LPARAM>(labels[c]));
    }
    beats_ = BeatSamples(kPageSeconds * pages);
    Open();
    ShowWindow(owner_, SW_SHOWNA);
  }

  void Open() {
    rec_ = folder_ + "night.edf";
    Send(1131, 0, reinterpret_cast<LPARAM>(rec_.c_str()));
  }

  // Plays the whole recording: every page after the next-page request, then the host's stop.
  void PlayRun() {
    ClearNotes();
    Send(WM_COMMAND, MAKEWPARAM(1021, BN_CLICKED), 0);
    Pump();
    ASSERT_THAT(PostedCodes(), ::testing::Contains(511u)) << "the run did not start";
    const int n = kRate * kPageSeconds;
    std::vector<int16_t> resp(n), pleth(n), ecg(n), eeg(n), marks(n);
    for (int p = 0; p < pages_; ++p) {
      for (int i = 0; i < n; ++i) {
        const int t = p * n + i;
        const double sec = double(t) / kRate;
        resp[i] = int16_t(std::lround(500 * std::sin(2 * M_PI * 0.25 * sec)));
        // The pulse amplitude falls to a third for 20 s from 150 s on: one drop.
        const double amp = sec >= 150 && sec < 170 ? 250 : 800;
        pleth[i] = int16_t(std::lround(amp * std::sin(2 * M_PI * 1.0 * sec)));
        ecg[i] = 0;
        eeg[i] = int16_t(std::lround((100 + 60 * std::sin(2 * M_PI * sec / 120)) * std::sin(2 * M_PI * 10 * sec)));
      }
      for (int b : beats_)
        for (int k = 0; k < 3; ++k)
          if (b + k >= p * n && b + k < (p + 1) * n) ecg[b + k - p * n] = 1500;
      Send(1176, MAKEWPARAM(0, kRate), reinterpret_cast<LPARAM>(resp.data()));
      Send(1176, MAKEWPARAM(1, kRate), reinterpret_cast<LPARAM>(pleth.data()));
      Send(1176, MAKEWPARAM(2, kRate), reinterpret_cast<LPARAM>(ecg.data()));
      Send(1176, MAKEWPARAM(3, kRate), reinterpret_cast<LPARAM>(eeg.data()));
      Send(1175, MAKEWPARAM(0, kRate), reinterpret_cast<LPARAM>(marks.data()));
      ClearNotes();
      Send(1174, 0, p * n);
      if (p + 1 < pages_) {
        for (int k = 0; k < 100 && PostedCodes().empty(); ++k) Pump(10);
        ASSERT_THAT(PostedCodes(), ::testing::Contains(502u)) << "no next-page request after page " << p;
      }
    }
    Send(1158);
    Pump(50);  // the posted demodulation command and the notifications
  }

  HWND Trend(int i) const { return GetDlgItem(plugin_, 1100 + i); }
  vexa::TrendView& View(int i) const { return *reinterpret_cast<vexa::TrendView*>(GetWindowLongPtrA(Trend(i), 0)); }
  vexa::TrendGeometry Geometry(int i) const { return vexa::ScreenGeometry(View(i)); }

  std::string Readout(int i) const {
    char text[64] = {};
    GetWindowTextA(GetDlgItem(plugin_, 1200 + i), text, sizeof text);
    return text;
  }

  // What trend window i shows now, saved as <name>.bmp beside the test program.
  std::unique_ptr<Dib> Picture(int i, const char* name = nullptr) {
    Pump();
    UpdateWindow(Trend(i));
    RECT r;
    GetClientRect(Trend(i), &r);
    auto d = std::make_unique<Dib>(r.right, r.bottom);
    d->FromWindow(Trend(i));
    if (name) d->SaveBmp(ExeFolder() + name + ".bmp");
    return d;
  }

  // Rows of the inner plot holding a pixel of colour c, and the rightmost column holding one.
  struct Seen {
    std::set<int> rows;
    int right = -1;
    int count = 0;
  };
  Seen ColourInPlot(const Dib& d, int i, uint32_t c) const {
    const vexa::TrendGeometry g = Geometry(i);
    Seen s;
    for (int y = g.yT + 1; y < g.yB; ++y)
      for (int x = g.xL + 1; x < g.xR; ++x)
        if (d.At(x, y) == c) {
          s.rows.insert(y);
          s.right = std::max(s.right, x);
          ++s.count;
        }
    return s;
  }

  // Runs `command` on the plug-in window and answers the confirmation dialog with OK.
  void ConfirmWithOk(int command) {
    DialogScript script;
    script.steps.push_back([](HWND dlg) { SendMessageA(GetDlgItem(dlg, IDOK), BM_CLICK, 0, 0); });
    script.Start(20);
    Send(WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
    script.Stop();
    Pump(20);
  }

  // Right-clicks trend i, checks that the popup menu offers `id` (and its check mark), then
  // chooses it.
  bool ChooseFromMenu(int i, int id, bool* checked = nullptr) {
    bool found = false;
    g_onMenu = [&](HWND menu) {
      HMENU m = reinterpret_cast<HMENU>(SendMessageA(menu, 0x01E1 /* MN_GETHMENU */, 0, 0));
      found = MenuHas(m, UINT(id), checked);
      EndMenu();
      if (found) PostMessageA(Trend(i), WM_COMMAND, MAKEWPARAM(id, 0), 0);
    };
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, MenuTimer);
    ModalWatchdog watchdog;
    SendMessageA(Trend(i), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(100, 50));
    KillTimer(nullptr, timer);
    Pump(20);
    return found;
  }

  void Click(int i, int x, int y, DWORD held) {
    SendMessageA(Trend(i), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    Sleep(held);
    SendMessageA(Trend(i), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    Pump(20);
  }

  int pages_ = 0;
  std::vector<int> beats_;
  std::string rec_;
};

constexpr uint32_t kBlue = 0xFF0000, kRed = 0x0000FF;

TEST_F(TrendWindowTest, HostStopDrawsTheEndOfRunResultsAndTrendClearRemovesThem) {
  Ready("[BIOINFO]\r\nAnalyCh=2\r\nAnalyTime=5000\r\nTrendViewTime=300\r\n"
        "[ANALYCH1]\r\nAnalyType=11\r\nSignal=8\r\nLabel=\"Resp\"\r\nGraphType=12\r\n"
        "[ANALYCH2]\r\nAnalyType=6\r\nSignal=7\r\nLabel=\"ECG\"\r\nGraphType=14\r\nFilterLFF=400\r\nFilterHFF=3000\r\n",
        30);
  PlayRun();
  const auto resp = Picture(0, "trend_after_stop_respex");
  const auto cdm = Picture(1, "trend_after_stop_hrcdm");
  // RespEx rates come from the end-of-run breath pass: about 15 breaths a minute, well off the
  // baseline; HR(CDM) LF comes from the demodulation pass and varies from epoch to epoch.
  const Seen rate = ColourInPlot(*resp, 0, kBlue);
  EXPECT_GT(rate.count, 100) << "no Resp Rate series";
  EXPECT_LT(*rate.rows.rbegin(), Geometry(0).yB - 5) << "the Resp Rate series lies on the baseline";
  const Seen lf = ColourInPlot(*cdm, 1, kRed);
  EXPECT_GE(lf.rows.size(), 4u) << "the LF series is flat: the demodulated values were not drawn";
  EXPECT_NE(Readout(0), "00") << "the readouts were not refreshed after the run";
  EXPECT_NE(Readout(0), "---");

  ConfirmWithOk(1024);
  EXPECT_EQ(State().analysedEpochEnd, 0);
  EXPECT_EQ(ColourInPlot(*Picture(0, "trend_after_clear_respex"), 0, kBlue).count, 0) << "old trend still shown";
  EXPECT_EQ(ColourInPlot(*Picture(1), 1, kRed).count, 0);
}

TEST_F(TrendWindowTest, ClickMovesTheCursorLineAndTheReadoutsAndViewTimeChangesTheExtent) {
  Ready("[BIOINFO]\r\nAnalyCh=1\r\nAnalyTime=5000\r\nTrendViewTime=3600\r\n"
        "[ANALYCH1]\r\nAnalyType=1\r\nSignal=4\r\nLabel=\"EEG\"\r\nGraphType=1\r\n",
        12);
  PlayRun();
  const vexa::TrendGeometry g = Geometry(0);
  const Seen wide = ColourInPlot(*Picture(0, "trend_view_3600"), 0, kBlue);
  ASSERT_GT(wide.count, 0);
  EXPECT_NEAR(wide.right, g.xL + 115 * g.W / 3600, 3) << "120 s of an hour view";

  bool checked = false;
  ASSERT_TRUE(ChooseFromMenu(0, 2510, &checked)) << "no View Time entry \"  1hour\"";
  EXPECT_TRUE(checked);
  ASSERT_TRUE(ChooseFromMenu(0, 2501, &checked)) << "no View Time entry \"   2min\"";
  EXPECT_FALSE(checked);
  EXPECT_EQ(State().cond.trendViewSeconds, 120) << "the owner did not take the new view time";
  const Seen narrow = ColourInPlot(*Picture(0, "trend_view_120"), 0, kBlue);
  EXPECT_GT(narrow.right, g.xL + 110 * g.W / 120) << "the 120-s view does not span the plot";

  // A click of 200 ms at 60 s moves the line and the readout; a 100-ms tap does nothing.
  const std::string before = Readout(0);
  const int x = g.xL + 60 * g.W / 120 + 1;
  Click(0, g.xL + 20 * g.W / 120, 60, 100);
  EXPECT_EQ(SendMessageA(Trend(0), 1153, 0, 0), State().cursorSeconds);
  Click(0, x, 60, 200);
  EXPECT_EQ(SendMessageA(Trend(0), 1153, 0, 0), 60);
  EXPECT_EQ(State().cursorSeconds, 60) << "notification 13 did not reach the owner";
  const auto d = Picture(0, "trend_cursor_60s");
  const int line = g.xL + 60 * g.W / 120;
  int red = 0;
  for (int y = g.yT + 2; y < g.yB - 1; ++y) red += d->At(line, y) == kRed;
  EXPECT_GT(red, g.yB - g.yT - 6) << "no cursor line at 60 s";
  EXPECT_EQ(Readout(0), vexa::ShowCursorValues(State(), 60)[0]);
  EXPECT_NE(Readout(0), before);
}

TEST_F(TrendWindowTest, PulseDropMarkIsDrawnAtTheDetectedDropAndTheMenuHidesIt) {
  Ready("[BIOINFO]\r\nAnalyCh=1\r\nAnalyTime=500\r\nTrendViewTime=300\r\n"
        "[ANALYCH1]\r\nAnalyType=12\r\nSignal=13\r\nLabel=\"Pleth\"\r\nGraphType=5\r\n",
        30);
  PlayRun();
  const vexa::PulseExData& px = State().traces[0].det.pulseEx;
  const vexa::PulseDropEvent* drop = nullptr;
  for (int k = 0; k < px.dropCount && k < int(px.drops.size()); ++k)
    if (px.drops[size_t(k)].status != 0 && px.drops[size_t(k)].minEpoch > 0) drop = &px.drops[size_t(k)];
  ASSERT_NE(drop, nullptr) << "no drop detected in the amplitude fall at 150 s";
  EXPECT_NEAR(drop->minEpoch * 0.5, 160, 15);
  const vexa::TrendGeometry g = Geometry(0);
  const int x = vexa::EpochToX(g, View(0), 500, drop->minEpoch);
  const int ch = View(0).charHeight;
  const uint32_t colour = drop->stage == 0 || drop->stage == 1 || drop->stage == 7 ? 0x808080 : kRed;
  auto markPixels = [&](const Dib& d) {
    int n = 0;
    for (int y = g.yT + ch / 2; y < g.yB - ch / 2; ++y) n += d.At(x, y) == colour;
    return n;
  };
  EXPECT_GT(markPixels(*Picture(0, "trend_pulse_drop")), (g.yB - g.yT - ch) / 4) << "no drop mark at x " << x;
  bool checked = false;
  ASSERT_TRUE(ChooseFromMenu(0, 2806, &checked));
  EXPECT_TRUE(checked) << "the marks are shown by default";
  EXPECT_EQ(markPixels(*Picture(0)), 0) << "Show Pulse Detect Mark off still draws the mark";
}

TEST_F(TrendWindowTest, CopiesTextPictureAndMetafileOfTheTrend) {
  Ready("[BIOINFO]\r\nAnalyCh=1\r\nAnalyTime=5000\r\nTrendViewTime=120\r\n"
        "[ANALYCH1]\r\nAnalyType=1\r\nSignal=4\r\nLabel=\"EEG\"\r\nGraphType=2\r\n",
        18);
  PlayRun();
  // Trend text against the CSV export of the same epochs (the view holds epochs 1 to 25).
  ASSERT_TRUE(ChooseFromMenu(0, 2801));
  ASSERT_TRUE(OpenClipboard(nullptr));
  std::string clip;
  if (HANDLE h = GetClipboardData(CF_TEXT)) {
    clip = static_cast<const char*>(GlobalLock(h));
    GlobalUnlock(h);
  }
  CloseClipboard();
  const std::string csvPath = folder_ + "check.csv";
  ASSERT_EQ(vexa::WriteTrendCsv(State(), csvPath), 1);
  std::vector<std::vector<std::string>> csvRows, textRows;
  auto split = [](const std::string& text, char sep, int skip, std::vector<std::vector<std::string>>& rows) {
    std::istringstream in(text);
    std::string line;
    for (int n = 0; std::getline(in, line); ++n) {
      if (n < skip || line.size() < 2) continue;
      std::vector<std::string> f;
      std::string cell;
      std::istringstream ls(line);
      while (std::getline(ls, cell, sep)) f.push_back(cell);
      rows.push_back(f);
    }
  };
  split(clip, '\t', 4, textRows);
  split(ReadFileBytes(csvPath), ',', 5, csvRows);
  ASSERT_EQ(textRows.size(), 25u) << clip;
  ASSERT_GE(csvRows.size(), textRows.size());
  for (size_t r = 0; r < textRows.size(); ++r) {
    ASSERT_GE(textRows[r].size(), 4u);
    ASSERT_GE(csvRows[r].size(), 5u);
    EXPECT_EQ(textRows[r][0], csvRows[r][0]);  // epoch
    EXPECT_EQ(textRows[r][1], csvRows[r][2]);  // time of day
    EXPECT_EQ(textRows[r][2], csvRows[r][3]);  // rejection
    EXPECT_NEAR(std::stod(textRows[r][3]), std::stod(csvRows[r][4]), 0.051) << "epoch " << r + 1;
  }

  // Copy Trend Image: an enhanced metafile within the window; played back it is the screen
  // picture (the cursor line is black in a metafile, so its column is left out).
  ASSERT_TRUE(ChooseFromMenu(0, 2800));
  ASSERT_TRUE(OpenClipboard(nullptr));
  HENHMETAFILE copied = CopyEnhMetaFileA(static_cast<HENHMETAFILE>(GetClipboardData(CF_ENHMETAFILE)), nullptr);
  CloseClipboard();
  ASSERT_TRUE(copied) << "no picture on the clipboard";
  RECT client;
  GetClientRect(Trend(0), &client);
  ENHMETAHEADER head = {};
  GetEnhMetaFileHeader(copied, sizeof head, &head);
  EXPECT_GE(head.rclBounds.left, 0);
  EXPECT_GE(head.rclBounds.top, 0);
  // Text cells of the time labels may reach a pixel or two past the client's bottom edge.
  EXPECT_LE(head.rclBounds.right, client.right);
  EXPECT_LE(head.rclBounds.bottom, client.bottom + 2);
  EXPECT_GT(head.rclBounds.right - head.rclBounds.left, client.right * 9 / 10);
  EXPECT_GT(head.rclBounds.bottom - head.rclBounds.top, client.bottom * 8 / 10);
  DeleteEnhMetaFile(copied);

  const auto screen = Picture(0, "trend_screen");
  HENHMETAFILE meta = reinterpret_cast<HENHMETAFILE>(SendMessageA(Trend(0), 1164, MAKEWPARAM(1, 0), 0));
  ASSERT_TRUE(meta);
  GetEnhMetaFileHeader(meta, sizeof head, &head);
  Dib played(client.right, client.bottom, RGB(255, 255, 255));
  // Played into the frame's own size on the reference device: client coordinates again, give
  // or take the rounding of the frame's hundredths of a millimetre.
  auto px = [](LONG hundredthsMm, LONG pixels, LONG mm) { return LONG(std::lround(double(hundredthsMm) * pixels / (mm * 100.0))); };
  const RECT at{px(head.rclFrame.left, head.szlDevice.cx, head.szlMillimeters.cx),
                px(head.rclFrame.top, head.szlDevice.cy, head.szlMillimeters.cy),
                px(head.rclFrame.right, head.szlDevice.cx, head.szlMillimeters.cx) + 1,
                px(head.rclFrame.bottom, head.szlDevice.cy, head.szlMillimeters.cy) + 1};
  PlayEnhMetaFile(played.dc, meta, &at);
  DeleteEnhMetaFile(meta);
  played.SaveBmp(ExeFolder() + "trend_metafile.bmp");
  const vexa::TrendGeometry g = Geometry(0);
  int differ = 0, total = 0;
  for (int y = g.yT; y <= g.yB; ++y)
    for (int x = g.xL; x <= g.xR; ++x) {
      if (std::abs(x - View(0).cursorX) <= 1) continue;
      ++total;
      bool matched = false;  // the same colour within a pixel
      for (int dy = -1; dy <= 1 && !matched; ++dy)
        for (int dx = -1; dx <= 1 && !matched; ++dx) matched = screen->At(x, y) == played.At(x + dx, y + dy);
      differ += !matched;
    }
  EXPECT_LT(differ, total / 100) << differ << " of " << total << " plot pixels differ";
  EXPECT_EQ(SendMessageA(Trend(0), 1164, MAKEWPARAM(2, 0), 0), 0) << "an unknown kind gives no metafile";
}

TEST_F(TrendWindowTest, CorrectionOverADraggedSelectionChangesThoseEpochsAndSurvivesAReopen) {
  Ready("[BIOINFO]\r\nAnalyCh=1\r\nAnalyTime=5000\r\nTrendViewTime=120\r\n"
        "[ANALYCH1]\r\nAnalyType=3\r\nSignal=7\r\nLabel=\"ECG\"\r\nGraphType=0\r\nFilterLFF=400\r\nFilterHFF=3000\r\n",
        12);
  PlayRun();
  const vexa::TrendGeometry g = Geometry(0);
  auto xAt = [&](int seconds) { return g.xL + seconds * g.W / 120; };
  Click(0, xAt(10) + 1, 60, 200);
  ASSERT_EQ(State().cursorSeconds, 10);
  // The owner handles each posted notification before the next mouse message, as a message
  // loop delivers them (posted messages come before input).
  SendMessageA(Trend(0), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(View(0).cursorX, 60));
  Pump();
  SendMessageA(Trend(0), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(xAt(30) + 1, 60));
  Pump();
  SendMessageA(Trend(0), WM_LBUTTONUP, 0, MAKELPARAM(xAt(30) + 1, 60));
  Pump(20);
  ASSERT_EQ(State().traces[0].run.selStartSeconds, 10);
  ASSERT_EQ(State().traces[0].run.selEndSeconds, 30);
  Picture(0, "trend_selection");

  const int32_t epochs = State().analysedEpochEnd;
  std::vector<vexa::EpochRecord> before;
  for (int e = 0; e < epochs; ++e) before.push_back(*vexa::StoreRecord(State(), e, 0));
  ASSERT_TRUE(ChooseFromMenu(0, 2600));
  // Slot 13, the shown HR, is the moving average of the corrected values: it is compared with
  // itself after the reopen, which smooths the loaded values again.
  auto expectCorrected = [&](const char* when) {
    for (int e = 0; e < epochs; ++e) {
      const vexa::EpochRecord& r = *vexa::StoreRecord(State(), e, 0);
      for (int slot = 1; slot <= 31; ++slot) {
        if (slot == 13) continue;
        float want = before[size_t(e)].Slot(slot);
        if (slot >= 8 && slot <= 12 && e > 2 && e < 6) {
          const float a = before[2].Slot(slot), b = before[6].Slot(slot);
          want = a + (b - a) / 4 * float(e - 2);
        }
        EXPECT_FLOAT_EQ(r.Slot(slot), want) << when << ": epoch " << e << " slot " << slot;
      }
    }
  };
  expectCorrected("after the correction");
  bool changed = false, shown = false;
  std::vector<float> smoothed;
  for (int e = 0; e < epochs; ++e) {
    const vexa::EpochRecord& r = *vexa::StoreRecord(State(), e, 0);
    if (e > 2 && e < 6) changed |= r.Slot(9) != before[size_t(e)].Slot(9);
    shown |= r.Slot(13) != before[size_t(e)].Slot(13);
    smoothed.push_back(r.Slot(13));
  }
  EXPECT_TRUE(changed) << "the selected epochs kept their values";
  EXPECT_TRUE(shown) << "the shown HR trend did not follow the correction";

  Send(1132);
  Open();
  ASSERT_EQ(State().recordingOpen, 2) << "the trend file was not read back";
  expectCorrected("after close and reopen");
  for (int e = 0; e < epochs; ++e)
    EXPECT_FLOAT_EQ(vexa::StoreRecord(State(), e, 0)->Slot(13), smoothed[size_t(e)]) << "epoch " << e;
}

TEST_F(TrendWindowTest, ValueLabelsStayLeftOfThePlot) {
  Ready("[BIOINFO]\r\nAnalyCh=2\r\nAnalyTime=5000\r\n"
        "[ANALYCH1]\r\nAnalyType=1\r\nSignal=4\r\nLabel=\"EEG\"\r\nGraphType=3\r\nMax4=150\r\n"
        "[ANALYCH2]\r\nAnalyType=1\r\nSignal=4\r\nLabel=\"EEG\"\r\nGraphType=3\r\nRelScaleSw=1\r\n",
        2);
  for (int i = 0; i < 2; ++i) {
    const auto d = Picture(i, i == 0 ? "trend_labels_150" : "trend_labels_relative");
    const vexa::TrendGeometry g = Geometry(i);
    const uint32_t plot = View(i).colours[0];
    int inside = 0, left = 0;
    for (int y = g.yT - g.charHeight / 2; y <= g.yB + g.charHeight / 2; ++y) {
      for (int x = g.xL + 1; x < g.xL + 4 * g.charWidth; ++x) {
        if (y <= g.yT || y >= g.yB) continue;
        const uint32_t c = d->At(x, y);
        inside += c != plot && c != 0xE0E0E0;
      }
      for (int x = g.plotRect.left; x < g.xL; ++x) left += d->At(x, y) != 0xFFFFFF;
    }
    EXPECT_EQ(inside, 0) << "label pixels inside the plot of trend " << i;
    EXPECT_GT(left, 20) << "no labels left of the plot of trend " << i;
  }
}

}  // namespace
