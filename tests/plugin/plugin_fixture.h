#pragma once
// Test owner window for the plug-in: loads KVEXALOGX.DLL, creates the plug-in window inside an
// owner that records every WM_COMMAND notification (code, id, sent or posted).
#include <windows.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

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
  void SetParam(int code, int index, int value) { Send(1136, MAKEWPARAM(code, index), value); }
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

// Makes a unique empty folder below the temporary folder; returns it with a trailing backslash.
std::string MakeTempFolder(const char* tag);
bool WriteFileBytes(const std::string& path, const std::string& bytes);
std::string ReadFileBytes(const std::string& path);
bool PathExists(const std::string& path);
// The visible dialog (class #32770) of the calling thread, or null: the modal dialog a thread
// timer of a test answers.
HWND VisibleThreadDialog();

}  // namespace vexatest
