// Control classes whose behaviour comes with the set-up tables. Until then they keep their
// owner and id (message 1124) like every control of the library, and otherwise behave as plain
// child windows.
#include "frame/classes.h"
#include "frame/frame.h"
#include "libavgctl.h"

namespace vexa {

static LRESULT PlainControl(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  try {
    if (msg == 1124) {
      SetWindowLongPtrA(w, kSlotOwner, LONG_PTR(wp));
      SetWindowLongA(w, kSlotId, LONG(LOWORD(lp)));
      return 0;
    }
    return DefWindowProcA(w, msg, wp, lp);
  } catch (...) {
    return 0;
  }
}

LRESULT CALLBACK ChannelTableProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return PlainControl(w, m, wp, lp); }

// The spectrum and demodulation modules of this library keep no global state that needs set-up;
// libavgctl registers the event list control class.
void InitialiseCompanions() { AvgCtlInitialise(); }

}  // namespace vexa
