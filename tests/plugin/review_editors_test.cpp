// The review editors under Wine: a ten-minute night played through the host protocol, then the
// Resp and Pulse buttons. Edits, reruns, cancel and confirm reach (or do not reach) the breath and
// drop tables, the result files and the trends; pictures of both editors are saved.
#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "companions/libhypno/libhypno.h"
#include "companions/librespa/librespa.h"
#include "engine/analysis/trend_store.h"
#include "engine/model/plugin_state.h"
#include "engine/results/table_files.h"
#include "plugin_fixture.h"

using namespace vexatest;

namespace {

constexpr int kRate = 100, kPageSeconds = 10, kPages = 60;
constexpr const char *kResp = "呼吸検出修正", *kPulse = "脈波低下検出修正", *kDetect = "脈波の自動検出..";
constexpr COLORREF kRed = RGB(255, 0, 0), kCyan = RGB(0, 255, 255), kGreen = RGB(0, 255, 0);

// Steps of a modal session, run from a thread timer. A step waits for its window: a modal
// dialog is shown only when its loop first finds the queue empty, so a tick may come while the
// dialog is still hidden, or while an inner dialog or menu holds the loop. A step that waits too
// long, or that fails fatally, fails the test and ends the open dialogs one per tick.
struct Step {
  const char* title;  // the dialog the step acts on
  std::function<void(HWND)> act;
};
std::vector<Step> g_steps;
size_t g_next = 0;
DWORD g_since = 0;
bool g_abort = false;
constexpr DWORD kStepWaitMs = ModalWatchdog::kLimitMs;

HWND DialogTitled(const char* title);
void CALLBACK StepTimer(HWND, UINT, UINT_PTR, DWORD) {
  if (g_abort) {
    EndOneModal();
    return;
  }
  const char* waitingFor = g_next < g_steps.size() ? g_steps[g_next].title : "the dialogs to close";
  HWND target = g_next < g_steps.size() ? DialogTitled(waitingFor) : nullptr;
  if (target && IsWindowEnabled(target) && !VisiblePopupMenu()) {
    const Step step = g_steps[g_next++];
    step.act(target);
    g_since = GetTickCount();
    if (::testing::Test::HasFatalFailure()) g_abort = true;
  } else if (GetTickCount() - g_since > kStepWaitMs) {
    ADD_FAILURE() << "step " << g_next + 1 << " of " << g_steps.size() << " waited " << kStepWaitMs
                  << " ms for " << waitingFor;
    g_abort = true;
  }
}

struct FindTitle {
  const char* title;
  HWND found;
};
BOOL CALLBACK FindByTitle(HWND h, LPARAM lp) {
  auto* f = reinterpret_cast<FindTitle*>(lp);
  char text[128] = {};
  GetWindowTextA(h, text, sizeof text);
  if (IsWindowVisible(h) && std::string(text) == f->title) {
    f->found = h;
    return FALSE;
  }
  return TRUE;
}
HWND DialogTitled(const char* title) {
  FindTitle f{title, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), FindByTitle, reinterpret_cast<LPARAM>(&f));
  return f.found;
}

// Columns of the view whose pixel at row y has the colour.
std::vector<int> ColumnsOf(HWND view, COLORREF colour, int y) {
  UpdateWindow(view);
  RECT rc;
  GetClientRect(view, &rc);
  HDC dc = GetDC(view);
  std::vector<int> xs;
  int last = -2;
  for (int x = 0; x < rc.right; ++x) {
    if (GetPixel(dc, x, y) != colour) continue;
    if (last + 1 < x) xs.push_back(x);
    last = x;
  }
  ReleaseDC(view, dc);
  return xs;
}

bool SavePicture(HWND w, const std::string& path) {
  RECT r;
  GetWindowRect(w, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  // The window's own surface holds what its children drew last (the screen may lag behind).
  HDC screen = GetWindowDC(w);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, width, height, screen, 0, 0, SRCCOPY);
  GdiFlush();
  const DWORD stride = DWORD((width * 3 + 3) & ~3), size = stride * DWORD(height);
  BITMAPFILEHEADER fh = {0x4D42, DWORD(sizeof fh + sizeof bi.bmiHeader + size), 0, 0,
                         DWORD(sizeof fh + sizeof bi.bmiHeader)};
  std::string bytes(reinterpret_cast<const char*>(&fh), sizeof fh);
  bytes.append(reinterpret_cast<const char*>(&bi.bmiHeader), sizeof bi.bmiHeader);
  bytes.append(static_cast<const char*>(bits), size);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(w, screen);
  return WriteFileBytes(path, bytes);
}

std::string ExeFolder() {
  char p[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, p, MAX_PATH);
  std::string s(p);
  return s.substr(0, s.find_last_of('\\') + 1);
}

class ReviewEditorsTest : public PluginFixture {
 protected:
  void TearDown() override {
    PluginFixture::TearDown();
    if (events_) RespaDestroy(events_);
    if (hypno_) HypnoDestroy(hypno_);
  }

  const vexa::RespExData& Resp() const { return State().traces[0].det.respEx; }
  const vexa::PulseExData& Pulse() const { return State().traces[1].det.pulseEx; }

  // A RespEx trace on channel 0 and a PulseEx trace on channel 1, one-second epochs.
  void Night() {
    ASSERT_TRUE(WriteFileBytes(folder_ + "KVEXALOGX.INI",
                               "[BIOINFO]\r\nAnalyCh=2\r\nAnalyTime=1000\r\n"
                               "[ANALYCH1]\r\nAnalyType=11\r\nSignal=8\r\nLabel=\"Resp\"\r\n"
                               "[ANALYCH2]\r\nAnalyType=12\r\nSignal=13\r\nLabel=\"Pleth\"\r\n"));
    ASSERT_TRUE(CreatePlugin(true, 1000, 700));
    SetFolders();
    SetParam(6, 0, 2);
    SetParam(11, 0, kRate);
    SetParam(15, 0, kRate * kPageSeconds * kPages);
    SetParam(21, 0, kPageSeconds);
    const int types[2] = {8, 13};
    const char* labels[2] = {"Resp", "Pleth"};
    for (int c = 0; c < 2; ++c) {
      SetParam(31, c, 1000);
      SetParam(32, c, 1000);
      SetParam(38, c, types[c]);
      SetParam(39, c, kRate);
      Send(1138, MAKEWPARAM(20, c), reinterpret_cast<LPARAM>(labels[c]));
    }
    // Sleep score: wake for the first minute, then stage 2; respiration events ending at the drops.
    hypno_ = HypnoCreate(30);
    std::vector<uint16_t> stages(20, 4);
    stages[0] = stages[1] = 1;
    HypnoAppendStages(hypno_, stages.data(), int32_t(stages.size()));
    events_ = RespaCreate();
    for (int k = 0; k < 5; ++k) RespaAddEvent(events_, RESPA_LIST_RESP, 0x201, (50 + 120 * k) * 5, 15 * 5);
    RespaAddEvent(events_, RESPA_LIST_AROUSAL, 0x102, 300 * 5, 10 * 5);
    rec_ = folder_ + "night.edf";
    Open();
  }
  void Open() {
    Send(1129, 1, reinterpret_cast<LPARAM>(hypno_));
    Send(1129, 2, reinterpret_cast<LPARAM>(events_));
    Send(1131, 0, reinterpret_cast<LPARAM>(rec_.c_str()));
  }
  std::string Base() const { return folder_ + "night"; }

  // A breath every 4 s; a 1-Hz pulse of amplitude 800 with drops of 30 s every 120 s from 60 s on,
  // alternately to 300 (deep) and to 650 (shallow).
  void PlayNight() {
    Send(WM_COMMAND, MAKEWPARAM(1021, BN_CLICKED), 0);
    std::vector<int16_t> resp(kRate * kPageSeconds), pleth(resp.size()), marks(resp.size());
    for (int p = 0; p < kPages; ++p) {
      for (int i = 0; i < kRate * kPageSeconds; ++i) {
        const int t = p * kRate * kPageSeconds + i;
        const double sec = double(t) / kRate;
        double a = 800 + 20 * std::sin(2 * M_PI * sec / 7.0);
        const int k = int(sec - 60) / 120;
        if (sec >= 60 && std::fmod(sec - 60, 120) < 30) a = (k % 2 == 0) ? 300 : 650;
        resp[i] = int16_t(std::lround(500 * std::sin(2 * M_PI * 0.25 * sec)));
        pleth[i] = int16_t(std::lround(a * std::sin(2 * M_PI * 1.0 * sec)));
      }
      Send(1176, MAKEWPARAM(0, kRate), reinterpret_cast<LPARAM>(resp.data()));
      Send(1176, MAKEWPARAM(1, kRate), reinterpret_cast<LPARAM>(pleth.data()));
      Send(1175, MAKEWPARAM(0, kRate), reinterpret_cast<LPARAM>(marks.data()));
      Send(1174, 0, p * kRate * kPageSeconds);
    }
    Send(1158);
    Pump(20);
  }

  // Runs the editor of the button with the steps on a timer.
  void RunEditor(int button, std::vector<Step> steps) {
    g_steps = std::move(steps);
    g_next = 0;
    g_abort = false;
    g_since = GetTickCount();
    const UINT_PTR t = SetTimer(nullptr, 0, 60, StepTimer);
    Send(WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    KillTimer(nullptr, t);
    EXPECT_EQ(g_next, g_steps.size()) << "the editor closed before its last step";
    Pump();
  }

  void ScrollTo(HWND dlg, int seconds) {
    SendMessageA(dlg, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, seconds),
                 reinterpret_cast<LPARAM>(GetDlgItem(dlg, 2110)));
  }
  void Drag(HWND view, int x0, int x1, int y) {
    SendMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x0, y));
    SendMessageA(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((x0 + x1) / 2, y));
    SendMessageA(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x1, y));
    SendMessageA(view, WM_LBUTTONUP, 0, MAKELPARAM(x1, y));
  }
  int Row(HWND view) {
    RECT rc;
    GetClientRect(view, &rc);
    return rc.bottom / 2 + 7;
  }

  std::string rec_;
  void* hypno_ = nullptr;
  void* events_ = nullptr;
};

std::vector<vexa::BreathRecord> Table(const vexa::RespExData& rx) {
  return std::vector<vexa::BreathRecord>(rx.breaths.begin(), rx.breaths.begin() + rx.breathCount);
}

TEST_F(ReviewEditorsTest, RespEditsVanishOnCancelAndPersistAfterConfirm) {
  Night();
  PlayNight();
  ASSERT_GT(Resp().breathCount, 100);
  const std::string peak = vexa::RespPeakFilePath(Base(), 0), samples = vexa::RespSampleFilePath(Base(), 0);
  const std::string peakBytes = ReadFileBytes(peak), sampleBytes = ReadFileBytes(samples);
  ASSERT_FALSE(peakBytes.empty());
  const auto before = Table(Resp());
  const uint16_t modifiedBefore = State().resultsModified;

  // A top dragged, then Cancel.
  int dragged = 0;
  RunEditor(1023, {{kResp, [&](HWND dlg) {
                     ScrollTo(dlg, 100);
                     EXPECT_EQ(State().editors.respEditStartSeconds, 100);
                     HWND view = GetDlgItem(dlg, 2120);
                     const auto tops = ColumnsOf(view, kRed, Row(view));
                     ASSERT_GE(tops.size(), 4u);
                     Drag(view, tops[1] + 1, tops[1] + 9, Row(view));
                     dragged = 1;
                     UpdateWindow(view);
                     SavePicture(dlg, ExeFolder() + "resp_editor.bmp");
                     PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
                   }}});
  ASSERT_EQ(dragged, 1);
  const auto afterCancel = Table(Resp());
  ASSERT_EQ(afterCancel.size(), before.size());
  EXPECT_EQ(0, std::memcmp(afterCancel.data(), before.data(), before.size() * sizeof before[0]));
  EXPECT_EQ(ReadFileBytes(peak), peakBytes);
  EXPECT_EQ(ReadFileBytes(samples), sampleBytes);
  EXPECT_EQ(State().resultsModified, modifiedBefore);

  // The same drag and a breath deleted through its context menu, then Confirm.
  int32_t deletedTop = -1;
  RunEditor(1023, {{kResp, [&](HWND dlg) {
                     ScrollTo(dlg, 100);
                     HWND view = GetDlgItem(dlg, 2120);
                     const auto tops = ColumnsOf(view, kRed, Row(view));
                     ASSERT_GE(tops.size(), 4u);
                     Drag(view, tops[1] + 1, tops[1] + 9, Row(view));
                     // Right click on the third top: the menu's first entry deletes it.
                     PostMessageA(view, WM_RBUTTONUP, 0, MAKELPARAM(tops[2] + 1, Row(view)));
                     PostMessageA(view, WM_KEYDOWN, VK_DOWN, 0);
                     PostMessageA(view, WM_KEYDOWN, VK_RETURN, 0);
                   }},
                   {kResp, [&](HWND dlg) { PostMessageA(dlg, WM_COMMAND, IDOK, 0); }}});
  const auto confirmed = Table(Resp());
  ASSERT_EQ(confirmed.size() + 1, before.size()) << "one breath deleted";
  size_t k = 0;
  while (k < confirmed.size() && confirmed[k].topIndex == before[k].topIndex) ++k;
  ASSERT_LT(k + 1, before.size());
  // The first difference is the dragged top (moved right by about 5 samples per pixel), then the deleted one.
  EXPECT_GT(confirmed[k].topIndex, before[k].topIndex);
  EXPECT_LT(confirmed[k].topIndex - before[k].topIndex, 8 * 10);
  deletedTop = before[k + 1].topIndex;
  EXPECT_EQ(confirmed[k + 1].topIndex, before[k + 2].topIndex);
  EXPECT_NE(ReadFileBytes(peak), peakBytes);

  // The rate around the deleted breath: one breath in 8 s instead of 4 s.
  const int epoch = deletedTop / kRate;
  const vexa::EpochRecord* r = vexa::StoreRecord(State(), epoch, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_NEAR(r->Slot(9), 7.5f, 1.0f);

  // After closing and reopening the recording the edited table and trend are back.
  Send(1132);
  Open();
  const auto reopened = Table(Resp());
  ASSERT_EQ(reopened.size(), confirmed.size());
  EXPECT_EQ(0, std::memcmp(reopened.data(), confirmed.data(), confirmed.size() * sizeof confirmed[0]));
  const vexa::EpochRecord* r2 = vexa::StoreRecord(State(), epoch, 0);
  ASSERT_NE(r2, nullptr);
  EXPECT_NEAR(r2->Slot(9), 7.5f, 1.0f);
}

TEST_F(ReviewEditorsTest, PulseRerunsChangeOnlyTheWorkingCopyUntilConfirmed) {
  Night();
  PlayNight();
  ASSERT_TRUE(Pulse().tableExists);
  // Three deep and two shallow drops at the default division 1/6.
  ASSERT_EQ(Pulse().dropCount, 5);
  const std::vector<vexa::PulseDropEvent> before(Pulse().drops.begin(), Pulse().drops.begin() + 5);

  auto rerunWithDivisionHalf = [&](int endButton) {
    return std::vector<Step>{
        {kPulse, [](HWND dlg) { PostMessageA(dlg, WM_COMMAND, 263, 0); }},
        {kDetect,
         [](HWND det) {
           SendDlgItemMessageA(det, 268, CB_SETCURSEL, 0, 0);  // " 1/2"
           PostMessageA(det, WM_COMMAND, IDOK, 0);
         }},
        {kPulse, [endButton](HWND dlg) {
           if (endButton == IDOK) SavePicture(dlg, ExeFolder() + "pulse_editor.bmp");
           PostMessageA(dlg, WM_COMMAND, endButton, 0);
         }}};
  };
  RunEditor(1022, rerunWithDivisionHalf(IDCANCEL));
  EXPECT_EQ(State().detectorCond.pulse.setupDetectDiv, 2) << "the detection dialog stored its choice";
  ASSERT_EQ(Pulse().dropCount, 5) << "a cancelled editor leaves the table of before";
  EXPECT_EQ(0, std::memcmp(Pulse().drops.data(), before.data(), before.size() * sizeof before[0]));

  RunEditor(1022, rerunWithDivisionHalf(IDOK));
  ASSERT_EQ(Pulse().dropCount, 3) << "1/2 sees the deep drops only";
  EXPECT_EQ(Pulse().drops[1].minEpoch, before[2].minEpoch);
}

TEST_F(ReviewEditorsTest, PulseStartDraggedPersistsAndTheScoreStripShowsTheEvents) {
  Night();
  PlayNight();
  ASSERT_EQ(Pulse().dropCount, 5);
  const std::vector<vexa::PulseDropEvent> before(Pulse().drops.begin(), Pulse().drops.begin() + 5);
  size_t greenBoxes = 0;
  RunEditor(1022, {{kPulse, [&](HWND dlg) {
                     ScrollTo(dlg, 0);
                     HWND view = GetDlgItem(dlg, 2141), strip = GetDlgItem(dlg, 2160);
                     ASSERT_NE(view, nullptr);
                     ASSERT_NE(strip, nullptr);
                     // The view shows 0 .. 300 s: the starts of the first drops are cyan lines.
                     const auto starts = ColumnsOf(view, kCyan, Row(view));
                     ASSERT_GE(starts.size(), 2u);
                     Drag(view, starts[0] + 1, starts[0] - 7, Row(view));
                     RECT rc;
                     GetClientRect(strip, &rc);
                     greenBoxes = ColumnsOf(strip, kGreen, rc.bottom / 2).size();
                     // Scrolling moves the host's cursor with the editor.
                     SendMessageA(dlg, WM_HSCROLL, SB_LINERIGHT, reinterpret_cast<LPARAM>(GetDlgItem(dlg, 2110)));
                     PostMessageA(dlg, WM_COMMAND, IDOK, 0);
                   }}});
  EXPECT_EQ(greenBoxes, 3u) << "respiration events ending at 65, 185 and 305 s";
  EXPECT_THAT(Codes(), ::testing::Contains(510u));
  ASSERT_EQ(Pulse().dropCount, 5);
  EXPECT_LT(Pulse().drops[0].startEpoch, before[0].startEpoch) << "the start moved left";
  const int32_t edited = Pulse().drops[0].startEpoch;
  Send(1132);
  Open();
  ASSERT_EQ(Pulse().dropCount, 5);
  EXPECT_EQ(Pulse().drops[0].startEpoch, edited) << "the edit came back from the pulse peak file";
}

}  // namespace
