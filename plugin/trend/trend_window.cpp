// Trend graph window: keeps its owner and id; its model and drawing come with the trend view.
#include "frame/classes.h"
#include "frame/frame.h"

namespace vexa {

LRESULT CALLBACK TrendWindowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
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

}  // namespace vexa
