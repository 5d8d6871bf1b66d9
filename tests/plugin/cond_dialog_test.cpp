// The condition file dialogs, run with their templates from KVEXALOGX.DLL and driven by a thread
// timer that finds the dialog, looks at it and presses its buttons.
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include "plugin_fixture.h"
#include "engine/protocol/host_protocol.h"

// The dialog code itself, called with the DLL's templates instead of the module-bound entry points.
#include "settings/cond_dialogs.h"

using namespace vexatest;

namespace {

struct RadioView {
  bool enabled = false;
  std::string text;
};

// What the script saw while the dialog was open, kept for checks after it has closed. found stays
// false if the script did not get to look.
struct DialogView {
  bool found = false;
  std::string caption;
  RadioView radios[8];
  bool okEnabled = false;
};

std::function<void(HWND)> g_drive;  // what the timer does with the dialog once it is up

// Runs inside the dialog's modal loop. Ticks that come before the dialog is visible do nothing;
// the first one that finds it kills the timer and then runs the script, so the script runs once.
void CALLBACK DriveTimer(HWND, UINT, UINT_PTR id, DWORD) {
  HWND dlg = vexatest::VisibleThreadDialog();
  if (!dlg) return;
  KillTimer(nullptr, id);
  g_drive(dlg);
}

std::string Text(HWND h) {
  char buf[128] = {};
  GetWindowTextA(h, buf, sizeof buf);
  return buf;
}

DialogView Look(HWND dlg) {
  DialogView v;
  v.found = true;
  v.caption = Text(dlg);
  for (int i = 0; i < 8; ++i) {
    // The eight radio buttons have consecutive ids from 1527, so index i belongs to file slot i +
    // 1. Slot 3, for example, is index 2 and id 1529.
    HWND r = GetDlgItem(dlg, 1527 + i);
    // A radio button missing from the template counts as disabled with empty text, so it shows up
    // as a failed check.
    v.radios[i].enabled = r && IsWindowEnabled(r);
    v.radios[i].text = r ? Text(r) : "";
  }
  v.okEnabled = IsWindowEnabled(GetDlgItem(dlg, IDOK)) != FALSE;
  return v;
}

void Press(HWND dlg, int id) { SendMessageA(GetDlgItem(dlg, id), BM_CLICK, 0, 0); }

}  // namespace

class CondDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryA("KVEXALOGX.DLL");
    ASSERT_TRUE(module_);
    folder_ = MakeTempFolder("cond");
    state_ = std::make_unique<vexa::PluginState>();
    // The dialog looks for its files under this folder. The paths below append "COND" directly, so
    // folder_ has to end in a separator.
    vexa::CopyText(state_->dataFolder, folder_.c_str());
  }
  void TearDown() override {
    // The stored lambda refers to locals of the finished test and must not outlive it.
    g_drive = nullptr;
    if (module_) FreeLibrary(module_);
    RemoveTempFolders();
  }

  // Not part of SetUp, because one test needs the folder to be absent.
  void MakeCondFolder() { ASSERT_TRUE(CreateDirectoryA((folder_ + "COND").c_str(), nullptr)); }
  // Slots count from 1, as in the file names. MakeCondFolder has to come first, since the file
  // goes into that folder.
  void WriteCond(int slot, const std::string& body) {
    ASSERT_TRUE(WriteFileBytes(folder_ + "COND\\KVEXALOG" + std::to_string(slot) + ".CND", body));
  }
  std::string CondPath(int slot) const { return folder_ + "COND\\KVEXALOG" + std::to_string(slot) + ".CND"; }

  // The save flag chooses between the two dialogs. The timer is set before the call, which returns
  // only when the script has ended the dialog.
  int Run(bool save, std::function<void(HWND)> drive) {
    g_drive = std::move(drive);
    SetTimer(nullptr, 0, 20, DriveTimer);
    ModalWatchdog watchdog;
    return vexa::RunConditionDialog(module_, nullptr, *state_, save, nullptr);
  }

  HMODULE module_ = nullptr;
  std::string folder_;
  std::unique_ptr<vexa::PluginState> state_;
};

TEST_F(CondDialogTest, LoadOffersOnlyFilesWithATitle) {
  MakeCondFolder();
  WriteCond(2, "[BIOINFO]\r\nCondTitle=Sleep study\r\nAnalyCh=5\r\n");
  WriteCond(5, "[BIOINFO]\r\nCondTitle=脳波 alpha\r\n");
  DialogView seen;
  const int r = Run(false, [&](HWND dlg) {
    // Taken before the OK message is sent, so it shows the dialog as it opened.
    seen = Look(dlg);
    // OK without a choice (sent past its disabled button) only beeps: the dialog stays.
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(dlg, IDOK)));
    Press(dlg, IDCANCEL);
  });
  EXPECT_EQ(r, vexa::kCondDialogCancelled);
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.caption, "条件の読み出し");
  EXPECT_FALSE(seen.okEnabled) << "OK waits for a choice";
  for (int i = 0; i < 8; ++i) {
    // Slots 2 and 5 were written, which are indexes 1 and 4. The other slots have no file and keep
    // their numbered placeholder text.
    const bool present = i == 1 || i == 4;
    EXPECT_EQ(seen.radios[i].enabled, present) << "radio " << i + 1;
    if (!present) {
      EXPECT_EQ(seen.radios[i].text, "Condition " + std::to_string(i + 1));
    }
  }
  EXPECT_EQ(seen.radios[1].text, "Sleep study");
  EXPECT_EQ(seen.radios[4].text, "脳波 alpha");
  // 2 is the count of the state before the dialog ran; reading slot 2 would have made it 5.
  EXPECT_EQ(state_->traceCount(), 2) << "cancel reads nothing";
}

TEST_F(CondDialogTest, LoadReadsTheChosenFile) {
  MakeCondFolder();
  WriteCond(2, "[BIOINFO]\r\nCondTitle=Sleep study\r\nAnalyCh=5\r\n");
  // A second file with a different title and count, so that reading the wrong slot would give 9
  // instead of 5.
  WriteCond(5, "[BIOINFO]\r\nCondTitle=Other\r\nAnalyCh=9\r\n");
  bool okAfterChoice = false;
  const int r = Run(false, [&](HWND dlg) {
    // 1528 is 1527 + 1, the radio button of slot 2.
    Press(dlg, 1528);
    okAfterChoice = IsWindowEnabled(GetDlgItem(dlg, IDOK)) != FALSE;
    Press(dlg, IDOK);
  });
  EXPECT_TRUE(okAfterChoice);
  EXPECT_EQ(r, vexa::kCondDialogDone);
  EXPECT_EQ(state_->traceCount(), 5);
  EXPECT_STREQ(state_->cond.condTitle, "Sleep study");
}

TEST_F(CondDialogTest, SaveOffersEverySlotAndWritesTheChosenOne) {
  MakeCondFolder();
  WriteCond(2, "[BIOINFO]\r\nCondTitle=Kept title\r\n");
  vexa::CopyText(state_->cond.condTitle, "Night 3");
  // traceCount() returns a reference, so this sets the count that the dialog is expected to save
  // as AnalyCh.
  state_->traceCount() = 7;
  DialogView seen;
  const int r = Run(true, [&](HWND dlg) {
    seen = Look(dlg);
    Press(dlg, 1529);
    Press(dlg, IDOK);
  });
  EXPECT_EQ(r, vexa::kCondDialogDone);
  EXPECT_EQ(seen.caption, "条件の保存");
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(seen.radios[i].enabled) << i + 1;
  EXPECT_EQ(seen.radios[1].text, "Kept title");
  EXPECT_EQ(seen.radios[2].text, "Condition 3");
  char title[64] = {};
  // Read back through the Windows profile functions and not the project's own reader, so a mistake
  // shared by its writer and reader cannot hide.
  GetPrivateProfileStringA("BIOINFO", "CondTitle", "", title, sizeof title, CondPath(3).c_str());
  EXPECT_STREQ(title, "Night 3");
  EXPECT_EQ(GetPrivateProfileIntA("BIOINFO", "AnalyCh", 0, CondPath(3).c_str()), 7);
}

// MakeCondFolder is deliberately not called. The save must then return the failure code, and the
// file must not exist afterwards.
TEST_F(CondDialogTest, SaveWithoutCondFolderIsNotReportedAsDone) {
  const int r = Run(true, [&](HWND dlg) {
    Press(dlg, 1527);
    Press(dlg, IDOK);
  });
  EXPECT_EQ(r, vexa::kCondDialogFailed);
  EXPECT_FALSE(PathExists(CondPath(1)));
}
