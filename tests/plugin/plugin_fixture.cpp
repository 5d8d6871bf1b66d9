/*
 * Runs a plug-in window inside a parent window owned by the test and records the WM_COMMAND
 * notifications that parent gets. The fixture loads the DLL, creates owner and child, and passes
 * messages in through Send; OwnerProc appends what comes back to the notes the test then reads. A
 * modal dialog or menu blocks the test's own code, so thread timers, fired from the modal message
 * loop, answer it or, after a time limit, end it. Those timer callbacks take no user argument and
 * reach their object through globals, so scripts, watchdogs and dialogs must share one thread.
 */
#include "plugin_fixture.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include "tests/engine/scratch_dir.h"

namespace vexatest {

// Points at the running fixture's notes_ from SetUp to TearDown. While it is null, OwnerProc
// leaves WM_COMMAND to default handling.
std::vector<Note>* PluginFixture::current_ = nullptr;

// Set while the message loop dispatches a posted WM_COMMAND to the owner; everything else that
// reaches the owner's procedure was sent.
static bool g_dispatchingPosted = false;

static LRESULT CALLBACK OwnerProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND && PluginFixture::current_) {
    // The flag is used up by the first command, so a command sent while this one is handled would
    // count as sent. The high word is the code and the low word the id: wParam 0x0005004D is
    // recorded as code 5, id 77.
    const bool posted = g_dispatchingPosted;
    g_dispatchingPosted = false;
    PluginFixture::current_->push_back({HIWORD(wp), LOWORD(wp), posted});
    return 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

// Folders made by MakeTempFolder in this process; the fixture's TearDown removes them.
static std::vector<std::string>& MadeFolders() {
  static std::vector<std::string> made;
  return made;
}

std::string MakeTempFolder(const char* tag) {
  std::string p = vexa::testing::MakeScratchDir(tag).string();
  // Kept without the trailing backslash that the caller gets.
  MadeFolders().push_back(p);
  return p + "\\";
}

void RemoveTempFolders() {
  for (const std::string& p : MadeFolders()) {
    // With an error_code, remove_all reports failure without throwing. A folder that cannot be
    // removed stays on disk, and the list is emptied all the same.
    std::error_code ec;
    std::filesystem::remove_all(p, ec);
  }
  MadeFolders().clear();
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the expression so that the file is closed even after a short write.
  // Buffered bytes may reach the disk only here, so its result counts too.
  return (std::fclose(f) == 0) && ok;
}

// A file that cannot be opened gives an empty string, the same as an empty file; PathExists tells
// the two apart.
std::string ReadFileBytes(const std::string& path) {
  std::string out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

bool PathExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

static BOOL CALLBACK FindVisibleDialog(HWND h, LPARAM lp) {
  char cls[32] = {};
  GetClassNameA(h, cls, sizeof cls);
  if (std::string(cls) == "#32770" && IsWindowVisible(h)) {
    *reinterpret_cast<HWND*>(lp) = h;
    return FALSE;
  }
  return TRUE;
}

HWND VisibleThreadDialog() {
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindVisibleDialog, reinterpret_cast<LPARAM>(&found));
  return found;
}

static DialogScript* g_script = nullptr;

static BOOL CALLBACK CollectVisibleDialogs(HWND h, LPARAM lp) {
  char cls[32] = {};
  GetClassNameA(h, cls, sizeof cls);
  if (std::string(cls) == "#32770" && IsWindowVisible(h)) reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
  return TRUE;
}

// Runs on every tick while a dialog is open, so `seen` is what keeps a dialog from getting a
// second step.
static void CALLBACK ScriptTimer(HWND, UINT, UINT_PTR, DWORD) {
  DialogScript* sc = g_script;
  if (!sc) return;
  std::vector<HWND> open;
  EnumThreadWindows(GetCurrentThreadId(), CollectVisibleDialogs, reinterpret_cast<LPARAM>(&open));
  for (HWND h : open) {
    if (std::find(sc->seen.begin(), sc->seen.end(), h) != sc->seen.end()) continue;
    sc->seen.push_back(h);
    if (sc->next < sc->steps.size()) {
      // `next` moves on before the step runs: a step that opens another dialog re-enters this
      // callback, which must then find the following step.
      sc->steps[sc->next++](h);
    } else {
      char caption[256] = {}, text[512] = {};
      GetWindowTextA(h, caption, sizeof caption);
      GetDlgItemTextA(h, 0xFFFF, text, sizeof text);
      sc->unexpected.push_back(std::string(caption) + ": " + text);
      // Posted, so that this callback has returned before the dialog handles the cancel.
      PostMessageA(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
    // One dialog per tick: the step may have closed or opened windows, which makes the rest of
    // `open` stale.
    return;
  }
}

// Can be called again on the same object: Stop drops the old timer and the steps run from the
// first again. A timer without a window gets its id from the system, so the returned id must be
// kept for KillTimer.
void DialogScript::Start(UINT periodMs) {
  Stop();
  next = 0;
  seen.clear();
  unexpected.clear();
  g_script = this;
  timer_ = SetTimer(nullptr, 0, periodMs, ScriptTimer);
  watchdog_ = std::make_unique<ModalWatchdog>();
}

void DialogScript::Stop() {
  if (timer_) KillTimer(nullptr, timer_);
  timer_ = 0;
  watchdog_.reset();
  // Another script may have been started since; its registration is left alone.
  if (g_script == this) g_script = nullptr;
}

namespace {
// A list, because watchdogs can nest, for example when a script is running around WithModalDialog.
// The timer id picks the one to tick.
std::vector<std::pair<UINT_PTR, ModalWatchdog*>> g_watchdogs;

void CALLBACK WatchdogTimer(HWND, UINT, UINT_PTR id, DWORD) {
  for (const auto& [timer, dog] : g_watchdogs)
    if (timer == id) return dog->Tick();
}

BOOL CALLBACK FindTopEnabledDialog(HWND h, LPARAM found) {
  char cls[16] = {};
  GetClassNameA(h, cls, sizeof cls);
  if (std::string(cls) != "#32770" || !IsWindowEnabled(h)) return TRUE;
  *reinterpret_cast<HWND*>(found) = h;
  return FALSE;
}
}  // namespace

bool EndOneModal() {
  // A menu goes first, since it may have been opened from the dialog below it.
  if (VisiblePopupMenu()) {
    EndMenu();
    return true;
  }
  // The top enabled dialog is the innermost modal one: its owners are disabled while it runs. It
  // may still be hidden (a modal dialog shows itself only once its loop finds the queue empty).
  HWND dlg = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindTopEnabledDialog, reinterpret_cast<LPARAM>(&dlg));
  if (!dlg) return false;
  EndDialog(dlg, IDCANCEL);
  return true;
}

ModalWatchdog::ModalWatchdog(DWORD limitMs, const char* ignoreTitle)
    : limitMs_(limitMs), ignore_(ignoreTitle ? ignoreTitle : ""), lastTick_(GetTickCount()) {
  timer_ = SetTimer(nullptr, 0, 50, WatchdogTimer);
  g_watchdogs.emplace_back(timer_, this);
}

ModalWatchdog::~ModalWatchdog() {
  KillTimer(nullptr, timer_);
  g_watchdogs.erase(std::remove_if(g_watchdogs.begin(), g_watchdogs.end(),
                                   [this](const auto& e) { return e.second == this; }),
                    g_watchdogs.end());
}

// The title filter applies to dialogs only; a popup menu is always added. An empty `ignore_`
// filters nothing, so untitled dialogs are still watched.
std::vector<HWND> ModalWatchdog::Shown() const {
  std::vector<HWND> open;
  EnumThreadWindows(GetCurrentThreadId(), CollectVisibleDialogs, reinterpret_cast<LPARAM>(&open));
  if (!ignore_.empty())
    open.erase(std::remove_if(open.begin(), open.end(), [this](HWND h) { return WindowText(h) == ignore_; }),
               open.end());
  if (HWND menu = VisiblePopupMenu()) open.push_back(menu);
  return open;
}

void ModalWatchdog::Tick() {
  // After the limit, each tick ends one more session, innermost first, because an outer modal call
  // cannot return before the inner one has.
  if (fired_) {
    EndOneModal();
    return;
  }
  // Unsigned subtraction keeps the difference right when the tick count wraps to zero. With 50 ms
  // ticks, a 3000 ms pause adds only 250 to `waited_`.
  const DWORD now = GetTickCount();
  // A tick that comes late found the thread busy, not waiting: at most 250 ms of it counts.
  waited_ += std::min<DWORD>(now - lastTick_, 250);
  lastTick_ = now;
  std::vector<HWND> shown = Shown();
  // Any window opening or closing restarts the count. An empty list counts as unchanged too, so a
  // session showing no window also reaches the limit and is reported as "none".
  if (shown != last_) {
    last_ = std::move(shown);
    waited_ = 0;
    return;
  }
  if (waited_ < limitMs_) return;
  std::string titles;
  for (HWND h : last_) titles += " \"" + WindowText(h) + "\" (" + WindowClass(h) + ")";
  ADD_FAILURE() << "a modal session waited " << limitMs_ << " ms with the same windows open:"
                << (titles.empty() ? std::string(" none") : titles) << "; closing them";
  fired_ = true;
  EndOneModal();
}

HWND VisiblePopupMenu() {
  HWND menu = FindWindowA("#32768", nullptr);
  return menu && IsWindowVisible(menu) ? menu : nullptr;
}

std::vector<MenuItemSeen> PopupMenuItems(HWND menuWindow) {
  std::vector<MenuItemSeen> v;
  HMENU m = reinterpret_cast<HMENU>(SendMessageA(menuWindow, MN_GETHMENU, 0, 0));
  // No menu handle means no items; a count of -1 on failure also skips the loop.
  const int n = m ? GetMenuItemCount(m) : 0;
  for (int i = 0; i < n; ++i) {
    char buf[64] = {};
    GetMenuStringA(m, UINT(i), buf, sizeof buf, MF_BYPOSITION);
    v.push_back({buf, (GetMenuState(m, UINT(i), MF_BYPOSITION) & MF_CHECKED) != 0});
  }
  return v;
}

ClientPicture::ClientPicture(HWND w) {
  RECT rc;
  GetClientRect(w, &rc);
  w_ = rc.right;
  h_ = rc.bottom;
  HDC screen = GetDC(nullptr);
  // The bitmap is made from the screen DC, because a new memory DC holds a monochrome bitmap and
  // would yield another one.
  dc_ = CreateCompatibleDC(screen);
  bmp_ = CreateCompatibleBitmap(screen, w_, h_);
  ReleaseDC(nullptr, screen);
  old_ = SelectObject(dc_, bmp_);
  const RECT all = {0, 0, w_, h_};
  FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // Sent, not posted, so the painting is finished when the constructor returns.
  SendMessageA(w, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc_), PRF_CLIENT);
}

ClientPicture::~ClientPicture() {
  SelectObject(dc_, old_);
  DeleteObject(bmp_);
  DeleteDC(dc_);
}

// Right and bottom are exclusive: {0, 0, 3, 2} tests 6 pixels. A point outside the picture reads
// as white, since At masks GetPixel's CLR_INVALID to 0xFFFFFF.
int ClientPicture::Count(const RECT& r, bool (*test)(COLORREF)) const {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (test(At(x, y))) ++n;
  return n;
}

bool SaveWindowPicture(HWND win, const std::string& path) {
  // RDW_UPDATENOW paints before the call returns, so the copy below shows the current state.
  RedrawWindow(win, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  RECT r;
  GetWindowRect(win, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  HDC wdc = GetWindowDC(win);
  HDC mem = CreateCompatibleDC(wdc);
  HBITMAP bmp = CreateCompatibleBitmap(wdc, w, h);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, h, wdc, 0, 0, SRCCOPY);
  // GetDIBits needs a bitmap that is not selected into a DC.
  SelectObject(mem, old);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  // A positive height means the rows are stored bottom-up.
  bi.bmiHeader.biHeight = h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  bi.bmiHeader.biCompression = BI_RGB;
  // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16.
  const int stride = (w * 3 + 3) & ~3;
  std::string bits(size_t(stride) * size_t(h), '\0');
  const bool got = GetDIBits(mem, bmp, 0, UINT(h), bits.data(), &bi, DIB_RGB_COLORS) != 0;
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(win, wdc);
  if (!got) return false;
  BITMAPFILEHEADER fh = {};
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
  fh.bfSize = fh.bfOffBits + DWORD(bits.size());
  std::string file(reinterpret_cast<const char*>(&fh), sizeof fh);
  file.append(reinterpret_cast<const char*>(&bi.bmiHeader), sizeof bi.bmiHeader);
  file += bits;
  return WriteFileBytes(path, file);
}

std::string WindowText(HWND w) {
  char buf[256] = {};
  GetWindowTextA(w, buf, sizeof buf);
  return buf;
}

std::string WindowClass(HWND w) {
  char buf[64] = {};
  GetClassNameA(w, buf, sizeof buf);
  return buf;
}

namespace {
std::function<void(HWND)> g_dialogDrive;
std::string g_dialogCaption;

void CALLBACK ModalDialogTimer(HWND, UINT, UINT_PTR id, DWORD) {
  HWND dlg = VisibleThreadDialog();
  if (!dlg) return;
  // Stopped before `drive` runs, because `drive` may pump messages and must not be entered twice
  // for one dialog.
  KillTimer(nullptr, id);
  g_dialogCaption = WindowText(dlg);
  // Moved to a local so that `drive` can itself call WithModalDialog, which overwrites the global.
  auto drive = std::move(g_dialogDrive);
  g_dialogDrive = nullptr;
  if (drive) drive(dlg);
}
}  // namespace

std::string WithModalDialog(const std::function<void()>& open, std::function<void(HWND)> drive) {
  g_dialogCaption.clear();
  g_dialogDrive = std::move(drive);
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, ModalDialogTimer);
  ModalWatchdog watchdog;
  // Blocks until the dialog closes; the timer and the watchdog work from inside its message loop.
  open();
  KillTimer(nullptr, timer);
  g_dialogDrive = nullptr;
  return g_dialogCaption;
}

ShiftDown::ShiftDown() {
  GetKeyboardState(saved_);
  BYTE keys[256];
  std::memcpy(keys, saved_, sizeof keys);
  // The high bit marks a key as down. Both codes are set so that GetKeyState agrees for the
  // general and the left Shift key. SetKeyboardState changes only this thread's table, not what
  // GetAsyncKeyState reports.
  keys[VK_SHIFT] = keys[VK_LSHIFT] = 0x80;
  SetKeyboardState(keys);
}

ShiftDown::~ShiftDown() { SetKeyboardState(saved_); }

std::string TestProgramFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s = path;
  const size_t slash = s.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : s.substr(0, slash + 1);
}

void PluginFixture::SetUp() {
  module_ = LoadLibraryA("KVEXALOGX.DLL");
  ASSERT_NE(module_, nullptr) << "KVEXALOGX.DLL not found next to the test program";
  current_ = &notes_;
  WNDCLASSA wc = {};
  wc.lpfnWndProc = OwnerProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "VexaTestOwner";
  // The class stays registered after the first test, so later calls fail and the existing class is
  // used; the result is therefore not checked.
  RegisterClassA(&wc);
  owner_ = CreateWindowExA(0, "VexaTestOwner", "owner", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 1000, 800,
                           nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(owner_, nullptr);
  folder_ = MakeTempFolder("plugin");
}

// Also runs after a failed SetUp, hence the null checks. The order matters: windows go before the
// DLL that holds their code, and Pump delivers leftover messages while the notes are still
// connected.
void PluginFixture::TearDown() {
  if (plugin_ && IsWindow(plugin_)) DestroyWindow(plugin_);
  if (owner_) DestroyWindow(owner_);
  Pump();
  current_ = nullptr;
  if (module_) FreeLibrary(module_);
  RemoveTempFolders();
}

// For a child window the menu argument carries its id. `plugin_` must be set before Send, which
// addresses it.
HWND PluginFixture::CreatePlugin(bool setOwner, int width, int height) {
  plugin_ = CreateWindowExA(0, "KVIEWVEXALOGX", "", WS_CHILD | WS_VISIBLE, 0, 0, width, height, owner_,
                            reinterpret_cast<HMENU>(INT_PTR(kId)), GetModuleHandleA(nullptr), nullptr);
  if (plugin_ && setOwner) Send(1124, reinterpret_cast<WPARAM>(owner_), kId);
  return plugin_;
}

void PluginFixture::SetFolders() {
  CreateDirectoryA((folder_ + "data").c_str(), nullptr);
  Send(1126, 0, reinterpret_cast<LPARAM>(folder_.c_str()));
  Send(1126, 1, reinterpret_cast<LPARAM>(folder_.c_str()));
  std::string data = folder_ + "data";
  Send(1126, 2, reinterpret_cast<LPARAM>(data.c_str()));
}

// With 0 the queue is drained once; with 100 it is drained repeatedly for at least 100 ms,
// sleeping between rounds so that timers can come due.
void PluginFixture::Pump(DWORD ms) {
  DWORD t0 = GetTickCount();
  MSG m;
  do {
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      // Only a command taken from the queue for the owner itself is marked as posted. The reset
      // below covers a dispatch that never reached OwnerProc's recording branch.
      g_dispatchingPosted = m.hwnd == owner_ && m.message == WM_COMMAND;
      DispatchMessageA(&m);
      g_dispatchingPosted = false;
    }
    if (ms) Sleep(5);
  } while (GetTickCount() - t0 < ms);
}

std::vector<unsigned> PluginFixture::Codes() const {
  std::vector<unsigned> c;
  for (const Note& n : notes_) c.push_back(n.code);
  return c;
}
std::vector<unsigned> PluginFixture::SentCodes() const {
  std::vector<unsigned> c;
  for (const Note& n : notes_)
    if (!n.posted) c.push_back(n.code);
  return c;
}
std::vector<unsigned> PluginFixture::PostedCodes() const {
  std::vector<unsigned> c;
  for (const Note& n : notes_)
    if (n.posted) c.push_back(n.code);
  return c;
}

std::string PluginFixture::MessageText() {
  // Zeroed first, so the result is empty when nothing is written into it.
  char buf[256] = {};
  Send(1186, 0, reinterpret_cast<LPARAM>(buf));
  return buf;
}

}  // namespace vexatest
