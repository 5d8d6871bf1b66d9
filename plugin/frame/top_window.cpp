// The plug-in's top window: state creation and destruction, standard messages and the host
// protocol (messages 1124-1186). One handler per message; the procedure is a dispatch table.
#include <cstring>
#include <new>
#include "frame/frame.h"
#include "frame/classes.h"
#include "frame/engine_glue.h"
#include "frame/main_window.h"
#include "controls/skin.h"
#include "engine/protocol/texts.h"
#include "engine/session/run_steps.h"

namespace vexa {

// Runs the window procedure of a window whose state lives in a PluginState pointer kept in a
// window slot. TopWindowProc fetches that pointer, looks the message up in kTable and calls one
// handler, which unpacks wp and lp and passes the work to the engine or frame functions. Results
// go back to the owner window as WM_COMMAND notices through Notify, which needs the owner and id
// slots filled by PM_SETOWNER. The state exists from WM_CREATE to WM_DESTROY, so handlers
// reachable outside that span must accept a null state.
HINSTANCE g_module = nullptr;
HCURSOR g_cursors[5] = {};

bool FileExists(const char* path) {
  if (!path || !*path) return false;
  DWORD a = GetFileAttributesA(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The owner receives an ordinary control notification: id 5 with code 3 arrives as wParam
// 0x00030005, with this window in lParam. A posted notice returns at once and is handled after the
// current message; a sent one has been handled by the owner when this returns. Without an owner
// the notice is dropped.
void Notify(HWND w, uint16_t code, bool post) {
  HWND owner = reinterpret_cast<HWND>(GetWindowLongPtrA(w, kSlotOwner));
  WPARAM wp = MAKEWPARAM(LOWORD(GetWindowLongA(w, kSlotId)), code);
  if (!owner) return;
  if (post) PostMessageA(owner, WM_COMMAND, wp, reinterpret_cast<LPARAM>(w));
  else SendMessageA(owner, WM_COMMAND, wp, reinterpret_cast<LPARAM>(w));
}

namespace {

using Handler = LRESULT (*)(HWND, PluginState*, WPARAM, LPARAM);

// A failed allocation does not fail the creation: the window then lives with a null state and
// TopWindowProc answers most of its messages with 0. SetWindowLongPtrA runs either way, so the
// slot holds a valid pointer or null.
LRESULT OnCreate(HWND w, PluginState*, WPARAM wp, LPARAM lp) {
  PluginState* s = new (std::nothrow) PluginState();
  if (s) {
    s->selfHandle = s;
    s->pluginWindow = w;
  }
  SetWindowLongPtrA(w, kSlotState, reinterpret_cast<LONG_PTR>(s));
  SetWindowLongPtrA(w, kSlotFont, static_cast<LONG_PTR>(SendMessageA(w, WM_GETFONT, 0, 0)));
  DefWindowProcA(w, WM_CREATE, wp, lp);
  return 0;
}

LRESULT OnDestroy(HWND w, PluginState* s, WPARAM wp, LPARAM lp) {
  if (s) {
    // Must run before the delete and while the child windows exist, because it reads the trend
    // windows' settings back and writes the settings file. Windows sends WM_DESTROY to a parent
    // before its children are destroyed, which makes this the right moment.
    DestroySequence(w, *s);
    // The pointer is cleared as well: a message arriving after destruction finds no state
    // instead of freed memory.
    SetWindowLongPtrA(w, kSlotState, 0);
    delete s;
  }
  DefWindowProcA(w, WM_DESTROY, wp, lp);
  return 0;
}

LRESULT OnSetFont(HWND w, PluginState* s, WPARAM wp, LPARAM) {
  SetWindowLongPtrA(w, kSlotFont, LONG_PTR(wp));
  if (s) {
    // The font is measured on a screen DC, and the old font is selected back before the DC is
    // released. The line height is the font height plus 4 pixels, so a 16 pixel font gives 20.
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(wp));
    TEXTMETRICA tm = {};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    s->lineHeight = tm.tmHeight + 4;
  }
  return 0;
}

LRESULT OnPaint(HWND w, PluginState*, WPARAM, LPARAM) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  LONG style = GetWindowLongA(w, GWL_STYLE);
  // The low two style bits ask for a frame, bit 1 is passed on as the flag, and bits 8 to 11 hold
  // a width of 0 to 15. Style bits 0x0302 therefore draw with flag 2 and width 3. BeginPaint and
  // EndPaint run even without a frame, since otherwise the area stays invalid and WM_PAINT keeps
  // coming.
  if (style & 3) DrawControlFrame(w, dc, style & 2, (style >> 8) & 15);
  EndPaint(w, &ps);
  return 0;
}

LRESULT OnEnable(HWND w, PluginState*, WPARAM, LPARAM) {
  InvalidateRect(w, nullptr, FALSE);
  return 0;
}

LRESULT Zero(HWND, PluginState*, WPARAM, LPARAM) { return 0; }
LRESULT WantAllKeys(HWND, PluginState*, WPARAM, LPARAM) { return DLGC_WANTALLKEYS; }

LRESULT OnTimer(HWND w, PluginState* s, WPARAM wp, LPARAM) {
  if (!s || wp != kPageTimerId) return 0;
  // Windows timers repeat, so killing it here makes this a single shot. Clearing pageTimerId tells
  // the close and destruction sequences that no timer is left to kill. The next page is requested
  // only if a run is still active when the timer fires.
  KillTimer(w, kPageTimerId);
  s->pageTimerId = 0;
  if (s->analysisState) Notify(w, kNoticeNextPage, true);
  return 0;
}

LRESULT OnCommandMsg(HWND w, PluginState* s, WPARAM wp, LPARAM lp) { return s ? OnCommand(w, *s, wp, lp) : 0; }
LRESULT OnSizeMsg(HWND w, PluginState* s, WPARAM wp, LPARAM lp) {
  if (s) OnSize(w, *s, wp, lp);
  return DefWindowProcA(w, WM_SIZE, wp, lp);
}
LRESULT OnHScrollMsg(HWND w, PluginState* s, WPARAM wp, LPARAM lp) { return s ? OnHScroll(w, *s, wp, lp) : 0; }

// ---- host messages

LRESULT OnSetOwner(HWND w, PluginState* s, WPARAM wp, LPARAM lp) {
  // The slots are filled first because Notify reads them: the acceptance notice below already goes
  // to the new owner. They are set even without a state, which lets PM_ECHONOTIFY work in that
  // case too.
  SetWindowLongPtrA(w, kSlotOwner, LONG_PTR(wp));
  SetWindowLongA(w, kSlotId, LONG(LOWORD(lp)));
  if (s) {
    s->ownerWindow = reinterpret_cast<void*>(wp);
    s->ownerControlId = LOWORD(lp);
    Notify(w, kNoticeOwnerAccepted, true);
  }
  return 0;
}

LRESULT OnRefreshPanel(HWND w, PluginState* s, WPARAM, LPARAM) {
  if (!s) return 0;
  if (s->setupPanel) SendMessageA(static_cast<HWND>(s->setupPanel), kPanelRefresh, 0, 0);
  UpdateButtons(w, *s);
  return 0;
}

LRESULT OnSetFolder(HWND w, PluginState* s, WPARAM wp, LPARAM lp) {
  const char* folder = reinterpret_cast<const char*>(lp);
  if (!s || !folder) return 0;
  switch (wp) {
    case kFolderSettings:
      // The store, the page buffers and the detectors are laid out for the conditions of the
      // run: re-reading the settings in the middle of it is refused.
      if (s->analysisState) {
        // The text is stored before the notice is sent, so an owner that asks for it with
        // PM_GETMESSAGETEXT while handling the notice gets this refusal.
        SetMessageText(*s, kTextSettingsDuringRun);
        Notify(w, kNoticeRefused, false);
        break;
      }
      SettingsFolder(w, *s, folder);
      OnRefreshPanel(w, s, 0, 0);
      break;
    case kFolderHost: SetHostFolder(*s, folder); break;
    case kFolderData: SetDataFolder(*s, folder, FileExists); break;
    default: break;
  }
  return 0;
}

LRESULT OnEchoNotify(HWND w, PluginState*, WPARAM, LPARAM lp) {
  Notify(w, uint16_t(lp), false);
  return 0;
}

LRESULT OnSetHostObject(HWND w, PluginState* s, WPARAM wp, LPARAM lp) {
  if (!s) return 0;
  switch (wp) {
    case kObjectHypnogram:
      s->hypnogramObject = int32_t(lp);
      Notify(w, kNoticeHypnogram602, true);
      Notify(w, kNoticeHypnogram53, true);
      return 0;
    case kObjectRespEvents: s->respEventObject = int32_t(lp); return 0;
    // Unlike the other two objects, which answer 0, this one answers its own code. The handle is
    // kept as 32 bits in all three cases.
    case kObjectHostData: s->hostDataObject = int32_t(lp); return kObjectHostData;
    default: return 0;
  }
}

LRESULT OnOpenRecording(HWND w, PluginState* s, WPARAM, LPARAM lp) {
  if (s) OpenRecording(w, *s, reinterpret_cast<const char*>(lp));
  return 0;
}

LRESULT OnCloseRecording(HWND w, PluginState* s, WPARAM, LPARAM) {
  if (s) CloseRecording(w, *s);
  return 0;
}

LRESULT OnSetTrendFile(HWND, PluginState* s, WPARAM wp, LPARAM lp) {
  // The answer without a state is -1, not 0, which is why PM_SETTRENDFILE is listed in
  // WorksWithoutState. With a state, wp 0 is accepted without doing anything, wp 1 stores the
  // path, and other values give -1.
  if (!s) return -1;
  if (wp == 0) return 0;
  if (wp == 1) {
    CopyText(s->trendFilePath, reinterpret_cast<const char*>(lp));
    return 0;
  }
  return -1;
}

LRESULT OnSetParam(HWND w, PluginState* s, WPARAM wp, LPARAM lp) {
  if (!s) return 0;
  // SetParam has no window to act on, so it collects its consequences in fx and ApplyEffects
  // carries them out here, once the new value is in the state.
  RunEffects fx;
  SetParam(*s, LOWORD(wp), HIWORD(wp), int32_t(lp), fx);
  ApplyEffects(w, *s, fx);
  return 0;
}

LRESULT OnGetParam(HWND, PluginState* s, WPARAM wp, LPARAM) { return s ? GetParam(*s, LOWORD(wp), HIWORD(wp)) : 0; }

LRESULT OnSetString(HWND, PluginState* s, WPARAM wp, LPARAM lp) {
  if (s) SetString(*s, LOWORD(wp), HIWORD(wp), reinterpret_cast<const char*>(lp));
  return 0;
}

LRESULT OnGetString(HWND, PluginState* s, WPARAM wp, LPARAM lp) {
  return s ? GetString(*s, LOWORD(wp), HIWORD(wp), reinterpret_cast<char*>(lp)) : 0;
}

LRESULT OnSetCursorTime(HWND w, PluginState* s, WPARAM, LPARAM lp) {
  // When SetCursorTime returns false, neither the trend windows nor the readouts are touched.
  // Otherwise they are given the stored cursorSeconds rather than lp, so they agree with what
  // PM_GETCURSORTIME reports.
  if (!s || !SetCursorTime(*s, int32_t(lp))) return 0;
  for (int i = 0; i < kMaxTraces; ++i) SendTrend(w, i, TM_SETCURSOR, 1, s->cursorSeconds);
  ShowCursorValues(w, *s, s->cursorSeconds);
  return 0;
}

LRESULT OnGetCursorTime(HWND, PluginState* s, WPARAM, LPARAM) { return s ? s->cursorSeconds : -1; }

LRESULT OnStopAnalysis(HWND w, PluginState* s, WPARAM, LPARAM) {
  if (s) StopAnalysis(w, *s);
  return 0;
}

LRESULT OnPlayPositionMsg(HWND w, PluginState* s, WPARAM, LPARAM lp) {
  if (s) OnPlayPosition(w, *s, lp);
  return 0;
}
LRESULT OnEventPageMsg(HWND w, PluginState* s, WPARAM wp, LPARAM lp) {
  if (s) OnEventPage(w, *s, wp, lp);
  return 0;
}
LRESULT OnWavePageMsg(HWND w, PluginState* s, WPARAM wp, LPARAM lp) {
  if (s) OnWavePage(w, *s, wp, lp);
  return 0;
}

LRESULT OnSetEventType(HWND, PluginState* s, WPARAM wp, LPARAM lp) {
  if (s) SetEventType(*s, LOWORD(wp), HIWORD(wp), reinterpret_cast<const char*>(lp));
  return 0;
}

LRESULT OnGetInsertMark(HWND, PluginState* s, WPARAM wp, LPARAM) {
  // The whole && chain is the condition of the ?: operator, so a missing state, a nonzero wp or a
  // closed recording all give 0.
  return s && wp == 0 && s->recordingOpen ? s->insertMarkCode : 0;
}

LRESULT OnGetMessageText(HWND, PluginState* s, WPARAM, LPARAM lp) {
  char* buf = reinterpret_cast<char*>(lp);
  if (!s || !buf) return 0;
  // The caller's buffer must have room for kMessageTextBytes, as no size comes with the message.
  // The result is the length of the copied text without its terminator.
  CopyText(buf, kMessageTextBytes, s->messageText);
  return LRESULT(std::strlen(buf));
}

struct Entry {
  UINT msg;
  Handler handler;
};

// A message listed here never reaches DefWindowProcA unless its handler calls it, so an entry with
// Zero swallows the message. Unlisted messages get the default handling. A handler that can cope
// with a null state must also be named in WorksWithoutState, or it is not called without one.
const Entry kTable[] = {
    {WM_CREATE, OnCreate},
    {WM_DESTROY, OnDestroy},
    {WM_SETFONT, OnSetFont},
    {WM_PAINT, OnPaint},
    {WM_ENABLE, OnEnable},
    {WM_GETDLGCODE, WantAllKeys},
    {WM_KILLFOCUS, Zero},
    {WM_MOUSEMOVE, Zero},
    {WM_LBUTTONDOWN, Zero},
    {WM_LBUTTONUP, Zero},
    {WM_RBUTTONDOWN, Zero},
    {WM_TIMER, OnTimer},
    {WM_COMMAND, OnCommandMsg},
    {WM_SIZE, OnSizeMsg},
    {WM_HSCROLL, OnHScrollMsg},
    {PM_SETOWNER, OnSetOwner},
    {PM_SETFOLDER, OnSetFolder},
    {PM_ECHONOTIFY, OnEchoNotify},
    {PM_SETHOSTOBJECT, OnSetHostObject},
    {PM_OPENRECORDING, OnOpenRecording},
    {PM_CLOSERECORDING, OnCloseRecording},
    {PM_SETTRENDFILE, OnSetTrendFile},
    {PM_SETPARAM, OnSetParam},
    {PM_GETPARAM, OnGetParam},
    {PM_SETSTRING, OnSetString},
    {PM_GETSTRING, OnGetString},
    {PM_SPARE1144, Zero},
    {PM_SPARE1145, Zero},
    {PM_REFRESHPANEL, OnRefreshPanel},
    {PM_SETCURSORTIME, OnSetCursorTime},
    {PM_GETCURSORTIME, OnGetCursorTime},
    {PM_STOPANALYSIS, OnStopAnalysis},
    {PM_PLAYPOSITION, OnPlayPositionMsg},
    {PM_EVENTPAGE, OnEventPageMsg},
    {PM_WAVEPAGE, OnWavePageMsg},
    {PM_SETEVENTTYPE, OnSetEventType},
    {PM_GETINSERTMARK, OnGetInsertMark},
    {PM_GETMESSAGETEXT, OnGetMessageText},
};

// Messages that work without a state (they only use the window slots or answer a constant).
bool WorksWithoutState(UINT msg) {
  return msg == WM_CREATE || msg == WM_PAINT || msg == WM_ENABLE || msg == WM_GETDLGCODE || msg == WM_SETFONT ||
         msg == PM_SETOWNER || msg == PM_ECHONOTIFY || msg == PM_SETTRENDFILE || msg == PM_GETCURSORTIME ||
         msg == WM_SIZE || msg == WM_DESTROY;
}

}  // namespace

LRESULT CALLBACK TopWindowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  try {
    for (const Entry& e : kTable) {
      if (e.msg != msg) continue;
      // During WM_CREATE the slot has not been filled yet, so it is not read. For later messages
      // the pointer is fetched afresh each time, which is how clearing the slot in OnDestroy takes
      // effect.
      PluginState* s = msg == WM_CREATE ? nullptr : StateOf(w);
      if (!s && !WorksWithoutState(msg)) return 0;
      return e.handler(w, s, wp, lp);
    }
    return DefWindowProcA(w, msg, wp, lp);
  } catch (...) {
    // Nothing may escape into the host: the one operation fails, the host lives on.
    return 0;
  }
}

}  // namespace vexa
