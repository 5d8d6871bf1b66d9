// The plug-in's custom controls (created by class name from KVEXALOGX.DLL) and its window
// utilities (linked from the plug-in's modules, run on the DLL's dialog templates).
#include <windows.h>

#include <gtest/gtest.h>
#include "plugin_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "controls/range_math.h"
#include "controls/skin.h"
#include "controls/winaux.h"
#include "resources/controls_res.h"

namespace {

struct Notification {
  WORD id;
  WORD code;
  HWND from;
};
// Filled by OwnerProc in order of arrival. SetUp empties it, so a test sees just the notifications
// of its own controls.
std::vector<Notification> g_notes;

// Stands in for the dialog that would own the controls: it records each WM_COMMAND with the
// control id, the notification code and the sender, and leaves other messages to the default
// procedure.
LRESULT CALLBACK OwnerProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND) {
    g_notes.push_back({LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp)});
    return 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

// Loaded on first use and not freed, so the window classes and dialog templates it supplies stay
// available from test to test. A failed load is remembered as null, which SetUp checks.
HMODULE Plugin() {
  static HMODULE dll = LoadLibraryA("KVEXALOGX.DLL");
  return dll;
}

// The result keeps its trailing separator, so a file name can be appended directly. A path without
// a separator gives an empty string, and the file then lands in the current directory.
std::string ExeFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s = path;
  const size_t slash = s.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : s.substr(0, slash + 1);
}

// Writes a 24-bit BMP file. The bitmap must not be selected into a device context at the time of
// the call, as GetDIBits requires.
bool SaveBmp(HDC dc, HBITMAP bmp, int w, int h, const std::string& path) {
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  bi.bmiHeader.biCompression = BI_RGB;
  // Rows of a DIB are padded to a multiple of 4 bytes: a width of 101 needs 303 bytes and takes
  // 304.
  const int stride = (w * 3 + 3) & ~3;
  std::vector<unsigned char> bits(static_cast<size_t>(stride) * h);
  if (!GetDIBits(dc, bmp, 0, h, bits.data(), &bi, DIB_RGB_COLORS)) return false;
  BITMAPFILEHEADER fh = {};
  // Stored low byte first, this gives the letters "BM" that open a bitmap file.
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
  fh.bfSize = fh.bfOffBits + static_cast<DWORD>(bits.size());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fwrite(&fh, sizeof fh, 1, f);
  std::fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, f);
  std::fwrite(bits.data(), 1, bits.size(), f);
  // fclose writes out what is still buffered, so a failure there makes the save count as failed.
  return std::fclose(f) == 0;
}

// A picture of what a window paints for WM_PRINTCLIENT, with the count of its text ink.
class Snapshot : public vexatest::ClientPicture {
 public:
  using ClientPicture::ClientPicture;
  // Pixels of the rectangle that are darker than half grey (text on a light face).
  int DarkPixels(const RECT& r) const {
    // The three channels must add up to less than 384. The button face 0xF0C8A0 gives 240 + 200 +
    // 160 = 600 and the checked face 0xFFFF gives 510, so neither is counted as ink.
    return Count(r, [](COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 128; });
  }
};

// Gives every test a fresh visible owner window whose procedure records notifications. Destroying
// the owner destroys its child controls too, so tests do not clean those up themselves.
class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Plugin(), nullptr) << "KVEXALOGX.DLL not loadable: " << GetLastError();
    WNDCLASSA wc = {};
    wc.lpfnWndProc = OwnerProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = "ControlsTestOwner";
    // The class stays registered for the whole process, so this call succeeds in the first test
    // and fails in later ones that find it present. The result is ignored; a real failure shows in
    // the window creation below.
    RegisterClassA(&wc);
    owner_ = CreateWindowA("ControlsTestOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100,
                           420, 300, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(owner_, nullptr);
    g_notes.clear();
  }
  void TearDown() override {
    if (owner_) DestroyWindow(owner_);
  }
  // For a child window the menu argument carries the control id, which comes back in the
  // notifications. Children are created at the same place and may overlap. Snapshots are
  // unaffected, as they hold what a window paints for WM_PRINTCLIENT and not the screen.
  HWND Child(const char* cls, const char* text, DWORD style, int id, int w, int h) {
    return CreateWindowA(cls, text, WS_CHILD | WS_VISIBLE | style, 10, 10, w, h, owner_,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
  }
  HWND owner_ = nullptr;
};

// Packs client coordinates as mouse messages carry them, 16 bits each. Negative values survive as
// signed words, which the drags past the left end need.
LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

// ------------------------------------------------------------------ text button

TEST_F(ControlsTest, TwoStateButtonTogglesShowsItsCheckAndReportsClicks) {
  HWND b = Child("SKINTEXTBTN32", "R", 0x41A1, 1300, 40, 20);
  ASSERT_NE(b, nullptr);
  // With wParam 0 the message sets the face colour of the unchecked button and with 1 that of the
  // checked one, so a single pixel tells which state is painted.
  SendMessageA(b, 1124, 0, 0xF0C8A0);
  SendMessageA(b, 1124, 1, 0xFFFF);
  EXPECT_EQ(Snapshot(b).At(5, 10), 0xF0C8A0u);

  SendMessageA(b, WM_LBUTTONDOWN, MK_LBUTTON, At(20, 10));
  EXPECT_TRUE(g_notes.empty()) << "a press alone is no click";
  SendMessageA(b, WM_LBUTTONUP, 0, At(20, 10));
  ASSERT_EQ(g_notes.size(), 1u);
  EXPECT_EQ(g_notes[0].id, 1300);
  EXPECT_EQ(g_notes[0].code, BN_CLICKED);
  EXPECT_EQ(g_notes[0].from, b);
  EXPECT_EQ(IsDlgButtonChecked(owner_, 1300), BST_CHECKED);
  EXPECT_EQ(Snapshot(b).At(5, 10), 0xFFFFu);

  // BM_CLICK has to give the same result as the press and release above: one notification and one
  // toggle.
  SendMessageA(b, BM_CLICK, 0, 0);
  EXPECT_EQ(g_notes.size(), 2u);
  EXPECT_EQ(IsDlgButtonChecked(owner_, 1300), BST_UNCHECKED);

  // Released outside the button: the press is abandoned.
  SendMessageA(b, WM_LBUTTONDOWN, MK_LBUTTON, At(20, 10));
  // The button is 40 pixels wide, so x = 200 lies well outside it.
  SendMessageA(b, WM_LBUTTONUP, 0, At(200, 10));
  EXPECT_EQ(g_notes.size(), 2u);
  EXPECT_EQ(IsDlgButtonChecked(owner_, 1300), BST_UNCHECKED);

  // The owner's check call sets what is shown.
  CheckDlgButton(owner_, 1300, BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(owner_, 1300), BST_CHECKED);
  EXPECT_EQ(Snapshot(b).At(5, 10), 0xFFFFu);
  CheckDlgButton(owner_, 1300, BST_UNCHECKED);
  EXPECT_EQ(Snapshot(b).At(5, 10), 0xF0C8A0u);
  EXPECT_EQ(g_notes.size(), 2u) << "setting the check reports nothing";
}

TEST_F(ControlsTest, PushButtonKeepsItsCheckOnClickAndIgnoresClicksWhileDisabled) {
  HWND b = Child("SKINTEXTBTN32", "Event Trace", 0x41A0, 1027, 90, 22);
  ASSERT_NE(b, nullptr);
  SendMessageA(b, 1124, 0, 0xF0C8A0);
  SendMessageA(b, 1124, 1, 0xFFFF);
  // This button sends its notification but leaves the check alone; its owner decides when it is
  // shown checked.
  SendMessageA(b, BM_CLICK, 0, 0);
  ASSERT_EQ(g_notes.size(), 1u);
  EXPECT_EQ(g_notes[0].id, 1027);
  EXPECT_EQ(IsDlgButtonChecked(owner_, 1027), BST_UNCHECKED);
  CheckDlgButton(owner_, 1027, BST_CHECKED);  // shown checked while its dialog is open
  SendMessageA(b, BM_CLICK, 0, 0);
  EXPECT_EQ(IsDlgButtonChecked(owner_, 1027), BST_CHECKED);
  EXPECT_EQ(Snapshot(b).At(5, 11), 0xFFFFu);

  const Snapshot enabled(b);
  const int enabledText = enabled.DarkPixels(RECT{4, 4, enabled.width() - 4, enabled.height() - 4});
  EnableWindow(b, FALSE);
  // Windows keeps real mouse input from a disabled window, but sent messages still arrive. The
  // control has to ignore them itself, and the count stays at the two clicks made before.
  SendMessageA(b, BM_CLICK, 0, 0);
  SendMessageA(b, WM_LBUTTONDOWN, MK_LBUTTON, At(20, 10));
  SendMessageA(b, WM_LBUTTONUP, 0, At(20, 10));
  EXPECT_EQ(g_notes.size(), 2u);
  const Snapshot disabled(b);
  EXPECT_NE(disabled.At(5, 11), 0xFFFFu) << "a disabled button looks different";
  // Guards the comparison below: without enough ink in the enabled picture, fewer dark pixels in
  // the disabled one would prove little.
  EXPECT_GT(enabledText, 20);
  EXPECT_LT(disabled.DarkPixels(RECT{4, 4, disabled.width() - 4, disabled.height() - 4}), enabledText);
}

TEST_F(ControlsTest, ButtonUsesTheFontItIsGiven) {
  HWND b = Child("SKINTEXTBTN32", "Setup", 0x41A0, 1020, 90, 22);
  ASSERT_NE(b, nullptr);
  HFONT big = vexa::WinAuxFont(1);
  SendMessageA(b, WM_SETFONT, reinterpret_cast<WPARAM>(big), TRUE);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(b, WM_GETFONT, 0, 0)), big);
  // The rectangle is inset by 3 pixels on the 90 by 22 button to keep the edge lines out of the
  // count. Text and area stay the same for both fonts, so a larger font must leave more ink.
  const int bigInk = Snapshot(b).DarkPixels(RECT{3, 3, 87, 19});
  SendMessageA(b, WM_SETFONT, reinterpret_cast<WPARAM>(vexa::WinAuxFont(13)), TRUE);
  const int smallInk = Snapshot(b).DarkPixels(RECT{3, 3, 87, 19});
  EXPECT_GT(smallInk, 0);
  EXPECT_GT(bigInk, smallInk);
}

// ------------------------------------------------------------------ static

TEST_F(ControlsTest, StaticShowsItsTextOnItsColourWithFrameAndReportsClicks) {
  HWND s = Child("SKINSTATIC32", "00", 0x41A1, 1200, 60, 24);
  ASSERT_NE(s, nullptr);
  // Sets the face colour, which the frame and text checks below are measured against.
  SendMessageA(s, 1035, 0, 0xC0DCC0);
  {
    const Snapshot shot(s);
    EXPECT_EQ(shot.At(3, 3), 0xC0DCC0u);
    EXPECT_EQ(shot.At(0, 0), GetSysColor(COLOR_3DDKSHADOW) & 0xFFFFFF) << "frame of width 1";
    EXPECT_EQ(shot.At(1, 1), 0xC0DCC0u) << "the frame is 1 pixel wide";
    EXPECT_GT(shot.DarkPixels(RECT{2, 2, 58, 22}), 10);
  }
  SetWindowTextA(s, "");
  // Zero ink also shows that the inset rectangle leaves out the dark frame, so the counts before
  // and after come from text alone.
  EXPECT_EQ(Snapshot(s).DarkPixels(RECT{2, 2, 58, 22}), 0) << "new text replaces the old";
  SetWindowTextA(s, "解析");
  EXPECT_GT(Snapshot(s).DarkPixels(RECT{2, 2, 58, 22}), 10);
  // Unlike the button, this control reports on the press, with no release needed.
  SendMessageA(s, WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5));
  ASSERT_EQ(g_notes.size(), 1u);
  EXPECT_EQ(g_notes[0].id, 1200);
  EXPECT_EQ(g_notes[0].code, STN_CLICKED);
}

TEST_F(ControlsTest, FrameVariantsFollowTheStyle) {
  HWND flat = Child("SKINSTATIC32", "", 0x0201, 1150, 40, 20);  // flag 0, width 2
  HWND sunk = Child("SKINSTATIC32", "", 0x0102, 1151, 40, 20);  // flag 2, width 1
  HWND none = Child("SKINSTATIC32", "", 0x0100, 1152, 40, 20);  // no frame bit
  ASSERT_TRUE(flat && sunk && none);
  const COLORREF face = 0x808000;  // a face colour no frame line uses
  for (HWND w : {flat, sunk, none}) SendMessageA(w, 1035, 0, face);
  const COLORREF dark = GetSysColor(COLOR_3DDKSHADOW) & 0xFFFFFF;
  const Snapshot f(flat), s(sunk), n(none);
  EXPECT_EQ(f.At(0, 0), dark);
  // A frame of width 2 covers pixels 0 and 1, and the face begins at pixel 2. For the sunk control
  // of width 1 the face already begins at pixel 1.
  EXPECT_EQ(f.At(1, 1), dark);
  EXPECT_EQ(f.At(39, 19), dark);
  EXPECT_EQ(f.At(2, 2), face);
  // The sunk look comes from a shadow colour at the top left and a highlight at the bottom right.
  EXPECT_EQ(s.At(0, 0), GetSysColor(COLOR_3DSHADOW) & 0xFFFFFF);
  EXPECT_EQ(s.At(39, 19), GetSysColor(COLOR_3DHILIGHT) & 0xFFFFFF);
  EXPECT_EQ(s.At(1, 1), face);
  EXPECT_EQ(n.At(0, 0), face);
}

// ------------------------------------------------------------------ range scale

class ControlsRangeScale : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    r_ = Child("SKINRNGSCALE32", "", 0, 1120, kWidth, kHeight);
    ASSERT_NE(r_, nullptr);
    // The set-up sequence of the frequency band dialog.
    Send(1134, 0, 0);
    // The order matters. Message 1134 puts both values back to 0, as the first test shows, so it
    // must precede 1136 and 1138. The maximum goes in before them too, because a value above the
    // maximum is pulled down to it.
    Send(1135, 0, 5000);
    Send(1140, 0, 10);
    Send(1136, 0, 700);
    Send(1138, 0, 1200);
    Send(1144, 0, reinterpret_cast<LPARAM>("Hz"));
    Send(1145, 0, 2);
    Send(1145, 1, 1);
    Send(1150, 1, 0);
    // Uses the layout function from the plug-in's own modules, so the tests can aim at a value
    // without fixed pixel positions.
    const vexa::RangeLayout l = vexa::ComputeRangeLayout(kWidth, kHeight, 0, 0);  // x only
    left_ = l.trackLeft;
    right_ = l.trackRight;
  }
  LRESULT Send(UINT m, WPARAM w, LPARAM l) { return SendMessageA(r_, m, w, l); }
  int Low() { return static_cast<int>(Send(1137, 0, 0)); }
  int High() { return static_cast<int>(Send(1139, 0, 0)); }
  // Turns a value into the client x where its handle is expected, on the 0 to 5000 scale given in
  // SetUp.
  int X(int value) { return vexa::RangeValueToPixel(value, 5000, left_, right_); }
  // The mouse acts at three quarters of the height, y = 30 of 40, in the lower half; the values
  // and unit are looked for in the upper half.
  void Press(int x) { Send(WM_LBUTTONDOWN, MK_LBUTTON, At(x, kHeight * 3 / 4)); }
  void MoveTo(int x) { Send(WM_MOUSEMOVE, MK_LBUTTON, At(x, kHeight * 3 / 4)); }
  void Release(int x) { Send(WM_LBUTTONUP, 0, At(x, kHeight * 3 / 4)); }
  // One pixel of the track spans 5000 / width values: a drag lands within that of its target.
  int PixelSpan() const { return 5000 / (right_ - left_) + 10; }

  static constexpr int kWidth = 300, kHeight = 40;
  HWND r_ = nullptr;
  int left_ = 0, right_ = 0;
};

// When a message sets one value past the other, the value just set wins and the other follows.
// Setting the low value to 6000 is first limited to 5000, and the high one rises from 300 to meet
// it.
TEST_F(ControlsRangeScale, ValuesSetByMessagesStayOrderedAndReportNothing) {
  EXPECT_EQ(Low(), 700);
  EXPECT_EQ(High(), 1200);
  Send(1138, 0, 300);  // high below low: low follows
  EXPECT_EQ(Low(), 300);
  EXPECT_EQ(High(), 300);
  Send(1136, 0, 6000);  // above the maximum
  EXPECT_EQ(Low(), 5000);
  EXPECT_EQ(High(), 5000);
  Send(1135, 0, 2000);  // a smaller maximum pulls both in
  EXPECT_EQ(Low(), 2000);
  EXPECT_EQ(High(), 2000);
  Send(1134, 0, 0);
  EXPECT_EQ(Low(), 0);
  EXPECT_EQ(High(), 0);
  EXPECT_TRUE(g_notes.empty());
  const Snapshot shot(r_);
  EXPECT_GT(shot.DarkPixels(RECT{0, 0, kWidth, kHeight / 2}), 10) << "values and unit are drawn";
}

TEST_F(ControlsRangeScale, DraggingMovesTheNearerHandleInStepsAndNotifies) {
  Press(X(700));  // on the low handle: grabbing does not move it
  EXPECT_TRUE(g_notes.empty());
  EXPECT_EQ(Low(), 700);
  MoveTo(X(900));
  // Must be a fatal check, because back() on an empty vector is undefined.
  ASSERT_FALSE(g_notes.empty());
  EXPECT_EQ(g_notes.back().id, 1120);
  EXPECT_EQ(g_notes.back().from, r_);
  EXPECT_EQ(Low() % 10, 0);
  EXPECT_LE(std::abs(Low() - 900), PixelSpan());
  EXPECT_EQ(High(), 1200);
  // A drag differs from a message here: the moving handle stops at the other one and does not push
  // it along.
  MoveTo(X(4000));  // past the high handle: stops on it
  EXPECT_EQ(Low(), 1200);
  EXPECT_EQ(High(), 1200);
  Release(X(4000));
  EXPECT_EQ(Low(), 1200);

  const size_t before = g_notes.size();
  // Both handles now sit at 1200, so distance alone cannot choose between them. A press to the
  // right has to take the high one, as the low one could not move that way.
  Press(X(3000));  // nearer the high handle: it jumps there
  EXPECT_EQ(Low(), 1200);
  EXPECT_EQ(High() % 10, 0);
  EXPECT_LE(std::abs(High() - 3000), PixelSpan());
  EXPECT_EQ(g_notes.size(), before + 1);
  MoveTo(X(0) - 50);  // below the low handle: stops on it
  EXPECT_EQ(High(), 1200);
  Release(X(0) - 50);
  // The message still carries MK_LBUTTON, so the control must remember the release itself and
  // cannot go by that flag.
  MoveTo(X(4500));  // released: moves no longer drag
  EXPECT_EQ(High(), 1200);

  Press(X(5000) + 40);  // beyond the end of the track
  Release(X(5000) + 40);
  EXPECT_EQ(High(), 5000);
  // The press is left of both handles, so it takes the low one, and the value is held at 0, the
  // minimum.
  Press(X(0) - 40);
  Release(X(0) - 40);
  EXPECT_EQ(Low(), 0);
  EXPECT_LE(Low(), High());
}

TEST_F(ControlsRangeScale, DisabledScaleIgnoresTheMouse) {
  EnableWindow(r_, FALSE);
  // Sent messages reach a disabled window, so this checks the control's own test for being
  // disabled.
  Press(X(3000));
  MoveTo(X(3500));
  Release(X(3500));
  EXPECT_EQ(Low(), 700);
  EXPECT_EQ(High(), 1200);
  EXPECT_TRUE(g_notes.empty());
}

// ------------------------------------------------------------------ window utilities

TEST_F(ControlsTest, FontsAreCachedAndDifferOnlyInSize) {
  LOGFONTA base = {};
  ASSERT_NE(GetObjectA(vexa::WinAuxFont(0), sizeof base, &base), 0);
  int heights[4] = {};
  // Index 13 comes after 14 on purpose: the heights are compared in this order, and 13 is the
  // smallest of the four.
  const int indexes[4] = {0, 1, 14, 13};
  for (int i = 0; i < 4; ++i) {
    HFONT f = vexa::WinAuxFont(indexes[i]);
    ASSERT_NE(f, nullptr);
    // The same handle must come back for the same index. Callers share the font, so none of them
    // may delete it.
    EXPECT_EQ(vexa::WinAuxFont(indexes[i]), f) << "created once";
    LOGFONTA lf = {};
    ASSERT_NE(GetObjectA(f, sizeof lf, &lf), 0);
    EXPECT_STREQ(lf.lfFaceName, base.lfFaceName);
    EXPECT_EQ(lf.lfWeight, base.lfWeight);
    EXPECT_EQ(lf.lfCharSet, SHIFTJIS_CHARSET);
    // lfHeight is negative when it gives the character height, so the sizes are compared without
    // the sign.
    heights[i] = std::abs(lf.lfHeight);
  }
  EXPECT_GT(heights[1], heights[0]);  // cursor values larger than the common font
  EXPECT_LT(heights[2], heights[0]);  // more traces, smaller fonts
  EXPECT_LT(heights[3], heights[2]);
  // Index 7 has no font of its own and yields the very handle of the common font.
  EXPECT_EQ(vexa::WinAuxFont(7), vexa::WinAuxFont(0));
}

TEST_F(ControlsTest, DialogsArePlacedInView) {
  HWND d = CreateWindowA("ControlsTestOwner", "d", WS_POPUP | WS_VISIBLE, -500, -500, 200, 100,
                         owner_, nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(d, nullptr);
  RECT area;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  RECT r;
  vexa::CentreDialog(d);
  GetWindowRect(d, &r);
  // The sum of two opposite edges is twice the centre. A difference of 2 thus allows the centre to
  // be off by one pixel, which integer halving can cause.
  EXPECT_LE(std::abs((r.left + r.right) - (area.left + area.right)), 2);
  EXPECT_LE(std::abs((r.top + r.bottom) - (area.top + area.bottom)), 2);

  RECT o;
  GetWindowRect(owner_, &o);
  vexa::PlaceOverParent(d, owner_);
  GetWindowRect(d, &r);
  EXPECT_LE(std::abs((r.left + r.right) - (o.left + o.right)), 2);
  EXPECT_LE(std::abs((r.top + r.bottom) - (o.top + o.bottom)), 2);

  // Centring alone would now put the dialog out of view. The 420-pixel-wide owner starts 50 before
  // the right edge, so its centre is 160 beyond it, and a 200-pixel dialog would begin 60 pixels
  // outside.
  SetWindowPos(owner_, nullptr, area.right - 50, area.bottom - 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  vexa::PlaceOverParent(d, owner_);  // an owner off the edge: the dialog stays inside the area
  GetWindowRect(d, &r);
  EXPECT_LE(r.right, area.right);
  EXPECT_LE(r.bottom, area.bottom);
  EXPECT_GE(r.left, area.left);
  EXPECT_GE(r.top, area.top);
  DestroyWindow(d);
}

// Modal dialogs are driven by a thread timer that runs inside their message loop.
struct DialogDriver {
  int press = IDOK;          // button to press, or 0 to send WM_CLOSE
  bool capture = false;      // save a picture of the dialog first
  HWND found = nullptr;
  std::string caption, text;
  RECT window = {}, textRect = {};
  int textInk = -1;
  bool saved = false;
};
// Points at a local of the running test, so it is set only while RunDriven is active.
DialogDriver* g_driver = nullptr;

// Copies the dialog off the screen, saves it beside the test program and counts the ink in
// the rectangle of its message text.
void CaptureDialog(HWND dlg, DialogDriver& d) {
  // Paints the dialog and its children at once, before the copy. The modal loop may not have got
  // round to painting them yet.
  RedrawWindow(dlg, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  GetWindowRect(dlg, &d.window);
  const int w = d.window.right - d.window.left, h = d.window.bottom - d.window.top;
  // A window DC includes the caption and border, so its origin is the window's top left corner.
  // That is why the screen rectangle of the text is shifted by the window position below.
  HDC wdc = GetWindowDC(dlg);
  HDC mem = CreateCompatibleDC(wdc);
  HBITMAP bmp = CreateCompatibleBitmap(wdc, w, h);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, h, wdc, 0, 0, SRCCOPY);
  RECT t;
  GetWindowRect(GetDlgItem(dlg, IDC_CONFIRM_TEXT), &t);
  OffsetRect(&t, -d.window.left, -d.window.top);
  d.textRect = t;
  d.textInk = 0;
  for (int y = t.top; y < t.bottom; ++y)
    for (int x = t.left; x < t.right; ++x) {
      const COLORREF c = GetPixel(mem, x, y);
      if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 128) ++d.textInk;
    }
  // GetPixel above needed the bitmap selected, while GetDIBits in SaveBmp needs it released, so
  // the ink is counted first and the picture saved afterwards.
  SelectObject(mem, old);
  d.saved = SaveBmp(mem, bmp, w, h, ExeFolder() + "controls_dialog102.bmp");
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(dlg, wdc);
}

void CALLBACK DriveDialog(HWND, UINT, UINT_PTR id, DWORD) {
  HWND dlg = vexatest::VisibleThreadDialog();
  // Keeps the timer running until a dialog is visible, and ignores a tick that arrives when no
  // driver is set.
  if (!dlg || !g_driver) return;
  KillTimer(nullptr, id);
  DialogDriver& d = *g_driver;
  d.found = dlg;
  char buf[256] = {};
  GetWindowTextA(dlg, buf, sizeof buf);
  d.caption = buf;
  GetDlgItemTextA(dlg, IDC_CONFIRM_TEXT, buf, sizeof buf);
  d.text = buf;
  // Everything is read before the button press, since the dialog's window may be gone afterwards.
  GetWindowRect(dlg, &d.window);
  if (d.capture) CaptureDialog(dlg, d);
  if (d.press) SendMessageA(GetDlgItem(dlg, d.press), BM_CLICK, 0, 0);
  else PostMessageA(dlg, WM_CLOSE, 0, 0);
}

// Runs a modal dialog to its end with the driver working from inside its message loop, and returns
// the dialog's result.
int RunDriven(HWND owner, DialogDriver& d, int templateId) {
  g_driver = &d;
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, DriveDialog);
  vexatest::ModalWatchdog watchdog;
  const int r = vexa::RunTemplateDialog(owner, Plugin(), templateId);
  // The callback has normally killed the timer already. This covers a dialog that did not appear,
  // whose timer would otherwise go on ticking into the next test.
  KillTimer(nullptr, timer);
  g_driver = nullptr;
  return r;
}

TEST_F(ControlsTest, ConfirmationDialogReturnsThePushedButton) {
  struct Case {
    // Press 0 closes the dialog with WM_CLOSE, which must count as Cancel and return 2.
    int press, expected;
  } cases[] = {{IDOK, 1}, {IDCANCEL, 2}, {0, 2}};
  for (const Case& c : cases) {
    DialogDriver d;
    d.press = c.press;
    EXPECT_EQ(RunDriven(owner_, d, IDD_CONFIRM_CLEAR), c.expected) << "press " << c.press;
    ASSERT_NE(d.found, nullptr);
    EXPECT_EQ(d.caption, "確認");
    EXPECT_EQ(d.text, "トレンドデータをすべてクリアします。");
    RECT o;
    GetWindowRect(owner_, &o);
    EXPECT_LE(std::abs((d.window.left + d.window.right) - (o.left + o.right)), 2) << "over its owner";
  }
  // Owned by a child window (the plug-in window is one): placed over that child.
  HWND panel = Child("ControlsTestOwner", "", 0, 77, 100, 80);
  ASSERT_NE(panel, nullptr);
  // Moves the panel away from the owner's middle. Its centre is at (350, 240) in a window of 420
  // by 300, so a dialog placed over the top-level window instead would fail the checks.
  SetWindowPos(panel, nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  DialogDriver d;
  EXPECT_EQ(RunDriven(panel, d, IDD_CONFIRM_CLEAR), 1);
  RECT p;
  GetWindowRect(panel, &p);
  EXPECT_LE(std::abs((d.window.left + d.window.right) - (p.left + p.right)), 2);
  EXPECT_LE(std::abs((d.window.top + d.window.bottom) - (p.top + p.bottom)), 2);
}

TEST_F(ControlsTest, ConfirmationDialogRendersItsJapaneseText) {
  DialogDriver d;
  d.capture = true;
  EXPECT_EQ(RunDriven(owner_, d, IDD_CONFIRM_CLEAR), 1);
  ASSERT_NE(d.found, nullptr);
  EXPECT_TRUE(d.saved);
  EXPECT_GT(d.textRect.right - d.textRect.left, 0);
  // 18 characters of glyphs: well over a few hundred dark pixels; a blank area has none.
  EXPECT_GT(d.textInk, 150) << "text area " << d.textRect.left << "," << d.textRect.top << " "
                            << d.textRect.right << "," << d.textRect.bottom;
}

TEST_F(ControlsTest, MissingTemplateIsNeverTakenForOk) {
  // No template has the id 9999. The call must not return IDOK, or a caller would take the failure
  // for the user's consent.
  EXPECT_NE(vexa::RunTemplateDialog(owner_, Plugin(), 9999), IDOK);
  EXPECT_EQ(vexa::ShowWaitBox(owner_, Plugin(), 9999), nullptr);
}

TEST_F(ControlsTest, WaitBoxesShowTheirTextAndCloseOnlyByWmClose) {
  struct Case {
    int id;
    const char* line1;
    const char* line2;
  } cases[] = {{IDD_WAIT_DEMOD, "CD法の計算中です。", "しばらくお待ちください。"},
               {IDD_WAIT_PREVIEW, "プレビュー画面の作成中です。", "しばらくお待ち下さい。"}};
  for (const Case& c : cases) {
    // The wait box is modeless: the call returns its window while the box stays open, and the test
    // has to close it.
    HWND box = vexa::ShowWaitBox(owner_, Plugin(), c.id);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(IsWindowVisible(box));
    char buf[128] = {};
    GetDlgItemTextA(box, IDC_WAIT_LINE1, buf, sizeof buf);
    EXPECT_STREQ(buf, c.line1);
    GetDlgItemTextA(box, IDC_WAIT_LINE2, buf, sizeof buf);
    EXPECT_STREQ(buf, c.line2);
    // Without this check the loop below would pass on a box that has no children at all.
    EXPECT_EQ(GetWindow(box, GW_CHILD) != nullptr, true);
    for (HWND ch = GetWindow(box, GW_CHILD); ch; ch = GetWindow(ch, GW_HWNDNEXT)) {
      char cls[32] = {};
      GetClassNameA(ch, cls, sizeof cls);
      EXPECT_STRNE(cls, "Button") << "nothing to press";
    }
    // The default handling of SC_CLOSE would send WM_CLOSE, so the box has to stop this command
    // itself.
    SendMessageA(box, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(IsWindow(box)) << "the system close command does not end it";
    PostMessageA(box, WM_CLOSE, 0, 0);
    MSG m;
    // The posted WM_CLOSE takes effect only when messages are dispatched. The loop ends when the
    // box is gone or the queue is empty, and after 100 messages at the latest, so a box that stays
    // open fails the test and does not hang it.
    for (int i = 0; i < 100 && IsWindow(box) && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i)
      DispatchMessageA(&m);
    EXPECT_FALSE(IsWindow(box));
  }
}

}  // namespace
