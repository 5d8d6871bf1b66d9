#pragma once
// Test owner window for the plug-in: loads KVEXALOGX.DLL, creates the plug-in window inside an
// owner that records every WM_COMMAND notification (code, id, sent or posted).
#include <windows.h>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "engine/model/plugin_state.h"

namespace vexatest {

struct Note {
  unsigned code;
  unsigned id;
  bool posted;
};

class PluginFixture : public ::testing::Test {
 public:
  static std::vector<Note>* current_;

 protected:
  static constexpr int kId = 77;

  void SetUp() override;
  void TearDown() override;

  // Creates the plug-in window (owner set with 1124 unless setOwner is false).
  HWND CreatePlugin(bool setOwner = true, int width = 800, int height = 600);
  // Sends 1126 type 0 with a fresh settings folder, and types 1 and 2.
  void SetFolders();
  LRESULT Send(UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return SendMessageA(plugin_, msg, wp, lp); }
  // The plug-in's own state (the test runs in the plug-in's process and reads it only).
  const vexa::PluginState& State() const {
    return *reinterpret_cast<const vexa::PluginState*>(GetWindowLongPtrA(plugin_, 0));
  }
  void SetParam(int code, int index, int value) { Send(1136, MAKEWPARAM(code, index), value); }
  // A recording of `pages` pages at `rate` with channel 0 respiration (signal 8), 1 pulse wave (13)
  // and 2 ECG (7), calibrated 1:1.
  void DescribeRespPulseEcg(int rate, int pageSeconds, int pages) {
    SetParam(6, 0, 3);
    SetParam(11, 0, rate);
    SetParam(15, 0, rate * pageSeconds * pages);
    SetParam(21, 0, pageSeconds);
    const int types[3] = {8, 13, 7};
    const char* labels[3] = {"Resp", "Pleth", "ECG"};
    for (int c = 0; c < 3; ++c) {
      SetParam(31, c, 1000);
      SetParam(32, c, 1000);
      SetParam(38, c, types[c]);
      SetParam(39, c, rate);
      Send(1138, MAKEWPARAM(20, c), reinterpret_cast<LPARAM>(labels[c]));
    }
  }
  LRESULT GetParam(int code, int index = 0) { return Send(1137, MAKEWPARAM(code, index)); }
  // Delivers posted messages.
  void Pump(DWORD ms = 0);
  std::vector<unsigned> Codes() const;
  std::vector<unsigned> SentCodes() const;
  std::vector<unsigned> PostedCodes() const;
  std::string MessageText();
  void ClearNotes() { notes_.clear(); }
  std::string TempFolder() const { return folder_; }  // with a trailing backslash

  HMODULE module_ = nullptr;
  HWND owner_ = nullptr;
  HWND plugin_ = nullptr;
  std::vector<Note> notes_;
  std::string folder_;
};

// Makes a new empty folder of this process below the temporary folder; returns it with a trailing
// backslash. RemoveTempFolders (called by the fixture's TearDown) removes every one made so far.
std::string MakeTempFolder(const char* tag);
void RemoveTempFolders();
bool WriteFileBytes(const std::string& path, const std::string& bytes);
std::string ReadFileBytes(const std::string& path);
bool PathExists(const std::string& path);
// The visible dialog (class #32770) of the calling thread, or null: the modal dialog a thread
// timer of a test answers.
HWND VisibleThreadDialog();
// The open popup menu window (class #32768), or null.
HWND VisiblePopupMenu();
// Texts and check marks of the items of an open popup menu window.
struct MenuItemSeen {
  std::string text;
  bool checked;
};
std::vector<MenuItemSeen> PopupMenuItems(HWND menuWindow);
// The window's picture as it paints itself for WM_PRINTCLIENT (client area, on black).
class ClientPicture {
 public:
  explicit ClientPicture(HWND w);
  ~ClientPicture();
  ClientPicture(const ClientPicture&) = delete;
  ClientPicture& operator=(const ClientPicture&) = delete;
  COLORREF At(int x, int y) const { return GetPixel(dc_, x, y) & 0xFFFFFF; }
  // Pixels of the rectangle for which the test holds.
  int Count(const RECT& r, bool (*test)(COLORREF)) const;
  int width() const { return w_; }
  int height() const { return h_; }

 private:
  int w_ = 0, h_ = 0;
  HDC dc_ = nullptr;
  HBITMAP bmp_ = nullptr;
  HGDIOBJ old_ = nullptr;
};
// Saves the window with its frame as it is on the screen, as a 24-bit BMP.
bool SaveWindowPicture(HWND w, const std::string& path);
// Holds Shift down in the thread's keyboard state for its lifetime.
class ShiftDown {
 public:
  ShiftDown();
  ~ShiftDown();

 private:
  BYTE saved_[256];
};
// Window text and class name.
std::string WindowText(HWND w);
std::string WindowClass(HWND w);
// Runs `open`, which shows a modal dialog, with a thread timer that hands the dialog to `drive`
// once it is visible. Returns the dialog's caption (empty when none appeared).
std::string WithModalDialog(const std::function<void()>& open, std::function<void(HWND)> drive);
// The folder of the test program (with a trailing backslash).
std::string TestProgramFolder();

// Time limit of a modal session driven by a thread timer. While it lives, a thread timer of its own
// watches the thread's visible dialogs (class #32770, but none titled `ignoreTitle`) and popup
// menu; when they stay the same for `limitMs` of message-loop time (a step that never comes, a
// dialog that does not close when told), the test fails with the dialogs' titles and the watchdog
// ends the open menu and dialogs one per tick, so that the modal call returns. Time the thread
// spends busy between ticks (an analysis pass) is not counted: only waiting is.
class ModalWatchdog {
 public:
  static constexpr DWORD kLimitMs = 20000;
  explicit ModalWatchdog(DWORD limitMs = kLimitMs, const char* ignoreTitle = nullptr);
  ~ModalWatchdog();
  ModalWatchdog(const ModalWatchdog&) = delete;
  ModalWatchdog& operator=(const ModalWatchdog&) = delete;
  bool fired() const { return fired_; }
  void Tick();

 private:
  std::vector<HWND> Shown() const;
  DWORD limitMs_;
  std::string ignore_;
  UINT_PTR timer_ = 0;
  std::vector<HWND> last_;
  DWORD lastTick_ = 0, waited_ = 0;
  bool fired_ = false;
};
// Ends the open popup menu, else the top enabled dialog of the thread; false when none was open.
bool EndOneModal();

// Answers the dialogs the calling thread shows, in order, from a thread timer: each new visible
// dialog gets the next step; a dialog that finds no step left is cancelled and its caption and
// text recorded in `unexpected`. One script runs at a time.
struct DialogScript {
  std::vector<std::function<void(HWND)>> steps;
  size_t next = 0;
  std::vector<HWND> seen;
  std::vector<std::string> unexpected;

  void Start(UINT periodMs = 50);
  void Stop();
  ~DialogScript() { Stop(); }

 private:
  UINT_PTR timer_ = 0;
  std::unique_ptr<ModalWatchdog> watchdog_;
};

}  // namespace vexatest
