// Library entry: class registration, shared cursors and the exported version function.
#include <windows.h>
#include "frame/frame.h"
#include "frame/classes.h"
#include "controls/skin.h"
#include "settings/cond_table.h"
#include "settings/setup_panel.h"

using namespace vexa;

// With global set, other modules can create windows of the class by name; otherwise it is found
// only through g_module. Each window gets 16 extra bytes, which start as zero.
static void RegisterOne(const char* name, WNDPROC proc, UINT style, HBRUSH background, bool global) {
  WNDCLASSA wc = {};
  wc.style = style | (global ? CS_GLOBALCLASS : 0);
  wc.lpfnWndProc = proc;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 16;
  wc.hInstance = g_module;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  RegisterClassA(&wc);  // a class left from an earlier load fails harmlessly
}

static void OnProcessAttach(HINSTANCE inst) {
  // Must come first: RegisterOne takes the owner of each class from g_module.
  g_module = inst;
  // A system colour index plus one stands in for a brush, so there is no handle to free.
  HBRUSH face = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  RegisterOne(kTopClass, TopWindowProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, face, true);
  InitialiseCompanions();
  const UINT own = CS_OWNDC | CS_PARENTDC;
  RegisterOne("KVEXALOGXCHTABLE", ChannelTableWindowProc, own | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, face, false);
  RegisterOne("KVEXALOGXTREND", TrendWindowProc, own | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW,
              static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)), false);
  RegisterOne("KVEXALOGXALARMTABLE", ConditionTableWindowProc, own | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, face, false);
  // The three edit views leave out CS_DBLCLKS, so the second press of a double click reaches them
  // as an ordinary button press.
  RegisterOne("KVEXALOGXEDITWAVE", RespEditViewProc, own | CS_HREDRAW | CS_VREDRAW, face, false);
  RegisterOne("KVEXALOGXEDITPULSE", PulseEditViewProc, own | CS_HREDRAW | CS_VREDRAW, face, false);
  RegisterOne("KVEXALOGXEDITSCORE", ScoreStripProc, own | CS_HREDRAW | CS_VREDRAW, face, false);
  RegisterSkinClasses(inst);
  // System cursors loaded with a null instance are shared and must not be destroyed. Users pick
  // them by index, so the order matters.
  g_cursors[0] = LoadCursor(nullptr, IDC_ARROW);
  g_cursors[1] = LoadCursor(nullptr, IDC_CROSS);
  g_cursors[2] = LoadCursor(nullptr, IDC_WAIT);
  g_cursors[3] = LoadCursor(nullptr, IDC_SIZEWE);
  g_cursors[4] = LoadCursor(nullptr, IDC_SIZENS);
}

// Exceptions are stopped here because the caller is the system loader. The result is TRUE even
// then, so a failed set-up step does not make the load fail.
extern "C" BOOL WINAPI DllMain(HINSTANCE inst, DWORD reason, LPVOID) {
  try {
    if (reason == DLL_PROCESS_ATTACH) OnProcessAttach(inst);
    else if (reason == DLL_PROCESS_DETACH) UnregisterClassA(kTopClass, g_module);
  } catch (...) {
  }
  return TRUE;
}

extern "C" WORD WINAPI KOptionGetVersion(void) { return 100; }
