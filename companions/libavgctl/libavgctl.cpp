// libavgctl: the host's mark data object, the event list control KEVECTRLANALYLOG and the save
// session objects of the event trace.
#include "libavgctl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>
#include "engine/tables/codes.h"

namespace {

// Keeps event marks in order of position and shows them in a scrolling check list. The host fills
// a Data object; EL_BIND gives it to a List, and Reload copies its marks into items, which
// painting, clicks and the item messages then use. Marks added later appear only after another
// EL_RELOAD or EL_BIND. The list borrows the Data pointer, and Reload and Paint follow it, so the
// object must outlive its use there. Sessions are separate records that hold an owner, a kind and
// a folder.
constexpr uint32_t kDataMagic = 0x41564744;  // "AVGD"
constexpr uint32_t kSessionMagic = 0x41564753;
// Also keeps row numbers within the 16 bits that SetItem and the scroll thumb messages have for
// them.
constexpr int32_t kMaxMarks = 10000;
constexpr int kTextBytes = 64;

struct Mark {
  uint16_t code = 0;
  int32_t sample = 0;
  char text[kTextBytes] = {};
};

struct Data {
  uint32_t magic = kDataMagic;
  int32_t baseRate = 0;
  std::vector<Mark> marks;
};

struct Session {
  uint32_t magic = kSessionMagic;
  HWND owner = nullptr;
  int32_t kind = 0;
  std::string folder;
};

Data* AsData(void* p) {
  Data* d = static_cast<Data*>(p);
  return (d && d->magic == kDataMagic) ? d : nullptr;
}

// ---- event list control

struct Item {
  Mark mark;
  // area and delay count tenths of a second: Paint shows 300 as 30s.
  int32_t enabled = 0, area = 0, count = 0, delay = 0;
};

struct List {
  Data* data = nullptr;
  HWND owner = nullptr;
  int32_t graphMode = 0;
  std::vector<Item> items;
  int top = 0;  // first row shown
  HFONT font = nullptr;
};

constexpr int kSlotList = 0;
HINSTANCE g_instance = nullptr;

List* ListOf(HWND w) { return reinterpret_cast<List*>(GetWindowLongPtrA(w, kSlotList)); }

// Measures with the list's own font, since a fresh DC carries the system font. The floor of 12
// keeps the divisions by this height off zero.
int RowHeight(HWND w, const List& l) {
  HDC dc = GetDC(w);
  HGDIOBJ old = l.font ? SelectObject(dc, l.font) : nullptr;
  TEXTMETRICA tm = {};
  GetTextMetricsA(dc, &tm);
  if (old) SelectObject(dc, old);
  ReleaseDC(w, dc);
  return std::max<int>(tm.tmHeight + 4, 12);
}

// A client area 200 high with rows of 20 gives 10 - 1 = 9; the result is at least 1 even in a tiny
// window.
int VisibleRows(HWND w, const List& l) {
  RECT r;
  GetClientRect(w, &r);
  return std::max(1, int(r.bottom) / RowHeight(w, l) - 1);  // one row for the headings
}

// Clamps top, so callers may move it freely and call this afterwards. With 50 items and 9 visible
// rows top ends at 41, which is also the furthest the bar goes for a range of 0 to 49 and a page
// of 9.
void UpdateScroll(HWND w, List& l) {
  const int visible = VisibleRows(w, l);
  const int maxTop = std::max(0, int(l.items.size()) - visible);
  l.top = std::clamp(l.top, 0, maxTop);
  SCROLLINFO si = {};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  si.nMax = std::max(0, int(l.items.size()) - 1);
  si.nPage = UINT(visible);
  si.nPos = l.top;
  SetScrollInfo(w, SB_VERT, &si, TRUE);
}

// Re-reads the marks; an item that was listed before (same code and position) keeps its settings.
void Reload(HWND w, List& l) {
  std::vector<Item> old = std::move(l.items);
  l.items.clear();
  if (l.data) {
    for (const Mark& m : l.data->marks) {
      Item it;
      it.mark = m;
      for (const Item& o : old)
        if (o.mark.code == m.code && o.mark.sample == m.sample) {
          it.enabled = o.enabled;
          it.area = o.area;
          it.count = o.count;
          it.delay = o.delay;
          // The first match wins, so two marks with the same code and position both take the
          // settings of the first such old item.
          break;
        }
      l.items.push_back(it);
    }
  }
  UpdateScroll(w, l);
  InvalidateRect(w, nullptr, TRUE);
}

void Paint(HWND w, List& l) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  RECT rc;
  GetClientRect(w, &rc);
  // WM_ERASEBKGND paints nothing here, so the whole background has to be filled before the text. A
  // system colour index plus 1 stands for its brush.
  FillRect(dc, &rc, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
  HGDIOBJ oldFont = l.font ? SelectObject(dc, l.font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  const int h = RowHeight(w, l);
  TEXTMETRICA tm = {};
  GetTextMetricsA(dc, &tm);
  const int cw = std::max<int>(tm.tmAveCharWidth, 4);
  // Columns: check, No., Time, Event, Count, Area, Delay.
  const int x[] = {2, 4 * cw, 9 * cw, 18 * cw, 36 * cw, 42 * cw, 49 * cw};
  RECT head = {0, 0, rc.right, h};
  FillRect(dc, &head, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
  const char* titles[] = {"", "No.", "Time", "Event", "Count", "Area", "Delay"};
  for (int c = 1; c < 7; ++c) TextOutA(dc, x[c], 2, titles[c], int(std::strlen(titles[c])));
  const int rate = l.data && l.data->baseRate > 0 ? l.data->baseRate : 1;
  for (int row = 0, n = l.top; n < int(l.items.size()); ++row, ++n) {
    const int y = h * (row + 1);
    if (y >= rc.bottom) break;
    const Item& it = l.items[size_t(n)];
    RECT box = {x[0] + 2, y + 2, x[0] + h - 2, y + h - 2};
    DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | (it.enabled ? DFCS_CHECKED : 0));
    char buf[96];
    // Sample 1830000 at a rate of 500 is 3660 s, shown as 1:01:00.
    const int32_t sec = it.mark.sample / rate;
    SetTextColor(dc, GetSysColor(it.enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    std::snprintf(buf, sizeof buf, "%i", n + 1);
    TextOutA(dc, x[1], y + 2, buf, int(std::strlen(buf)));
    std::snprintf(buf, sizeof buf, "%i:%02i:%02i", int(sec / 3600), int(sec / 60 % 60), int(sec % 60));
    TextOutA(dc, x[2], y + 2, buf, int(std::strlen(buf)));
    TextOutA(dc, x[3], y + 2, it.mark.text, int(strnlen(it.mark.text, kTextBytes)));
    if (it.enabled) {
      std::snprintf(buf, sizeof buf, "%i", int(it.count));
      TextOutA(dc, x[4], y + 2, buf, int(std::strlen(buf)));
      std::snprintf(buf, sizeof buf, "%.0fs", it.area * 0.1);
      TextOutA(dc, x[5], y + 2, buf, int(std::strlen(buf)));
      std::snprintf(buf, sizeof buf, "%.0fs", it.delay * 0.1);
      TextOutA(dc, x[6], y + 2, buf, int(std::strlen(buf)));
    }
  }
  if (oldFont) SelectObject(dc, oldFont);
  EndPaint(w, &ps);
}

// Sent for a mouse click only; EL_SETITEM changes items without it, so an owner that sets values
// is not called back.
void Notify(HWND w, const List& l) {
  if (l.owner) SendMessageA(l.owner, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(w), vexa::kEventListChanged), reinterpret_cast<LPARAM>(w));
}

LRESULT SetItem(List& l, WPARAM wp, LPARAM lp) {
  // Checked before the row number because the graph mode belongs to the whole list and can be set
  // while it is empty.
  if (LOWORD(wp) == vexa::kEvlGraphMode) {
    l.graphMode = int32_t(lp);
    return 0;
  }
  const size_t n = HIWORD(wp);
  if (n >= l.items.size()) return 0;
  Item& it = l.items[n];
  switch (LOWORD(wp)) {
    case vexa::kEvlEnabled: it.enabled = lp ? 1 : 0; break;
    case vexa::kEvlArea: it.area = int32_t(lp); break;
    case vexa::kEvlCount: it.count = int32_t(lp); break;
    case vexa::kEvlDelay: it.delay = int32_t(lp); break;
    default: break;
  }
  return 0;
}

// Takes the row from lp, where SetItem takes it from the high word of wp. A row outside the list
// gives 0, just as a stored 0 does.
LRESULT GetItem(const List& l, WPARAM wp, LPARAM lp) {
  const size_t n = size_t(lp);
  if (lp < 0 || n >= l.items.size()) return 0;
  const Item& it = l.items[n];
  switch (LOWORD(wp)) {
    case vexa::kEvlCode: return it.mark.code;
    case vexa::kEvlSample: return it.mark.sample;
    case vexa::kEvlEnabled: return it.enabled;
    case vexa::kEvlArea: return it.area;
    case vexa::kEvlCount: return it.count;
    case vexa::kEvlDelay: return it.delay;
    default: return 0;
  }
}

LRESULT ListMessage(HWND w, List& l, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case vexa::EL_BIND:
      l.data = AsData(reinterpret_cast<void*>(wp));
      l.owner = reinterpret_cast<HWND>(lp);
      Reload(w, l);
      return 0;
    case vexa::EL_RELOAD: Reload(w, l); return 0;
    case vexa::EL_COUNT: return LRESULT(l.items.size());
    case vexa::EL_SETITEM:
      SetItem(l, wp, lp);
      InvalidateRect(w, nullptr, TRUE);
      return 0;
    case vexa::EL_GETITEM: return GetItem(l, wp, lp);
    case vexa::EL_GETTEXT: {
      char* out = reinterpret_cast<char*>(lp);
      if (!out) return 0;
      // Clears all 64 bytes, so the caller's buffer must be that large; with at most 63 copied the
      // text stays terminated.
      std::memset(out, 0, kTextBytes);
      if (wp >= l.items.size()) return 0;
      const Mark& m = l.items[wp].mark;
      const size_t len = strnlen(m.text, kTextBytes - 1);
      std::memcpy(out, m.text, len);
      return LRESULT(len);
    }
    case WM_SETFONT:
      l.font = reinterpret_cast<HFONT>(wp);
      // A new font changes the row height and with it the number of visible rows.
      UpdateScroll(w, l);
      if (lp) InvalidateRect(w, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(l.font);
    case WM_SIZE: UpdateScroll(w, l); return 0;
    case WM_PAINT: Paint(w, l); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN: {
      SetFocus(w);
      // Minus 1 for the heading row: with rows of 20, y = 50 gives 2 - 1 = 1, the second row
      // shown, and a click on the headings gives -1.
      const int row = short(HIWORD(lp)) / RowHeight(w, l) - 1;
      const int n = l.top + row;
      if (row < 0 || n >= int(l.items.size())) return 0;
      Item& it = l.items[size_t(n)];
      it.enabled = it.enabled ? 0 : 1;
      InvalidateRect(w, nullptr, TRUE);
      Notify(w, l);
      return 0;
    }
    case WM_MOUSEWHEEL:
      l.top -= short(HIWORD(wp)) / WHEEL_DELTA * 3;
      UpdateScroll(w, l);
      InvalidateRect(w, nullptr, TRUE);
      return 0;
    case WM_VSCROLL: {
      const int page = VisibleRows(w, l);
      switch (LOWORD(wp)) {
        case SB_LINEUP: --l.top; break;
        case SB_LINEDOWN: ++l.top; break;
        case SB_PAGEUP: l.top -= page; break;
        case SB_PAGEDOWN: l.top += page; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: l.top = HIWORD(wp); break;
        default: break;
      }
      UpdateScroll(w, l);
      InvalidateRect(w, nullptr, TRUE);
      return 0;
    }
    default: return DefWindowProcA(w, msg, wp, lp);
  }
}

// Owns the List: made at WM_NCCREATE, freed at WM_NCDESTROY, the window's last message. Messages
// that arrive while the slot is empty get default handling, and C++ exceptions are stopped here
// because they must not pass into the system's call.
LRESULT CALLBACK ListProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  try {
    if (msg == WM_NCCREATE) {
      List* l = new (std::nothrow) List();
      if (!l) return FALSE;
      SetWindowLongPtrA(w, kSlotList, reinterpret_cast<LONG_PTR>(l));
      return DefWindowProcA(w, msg, wp, lp);
    }
    List* l = ListOf(w);
    if (msg == WM_NCDESTROY) {
      delete l;
      SetWindowLongPtrA(w, kSlotList, 0);
      return DefWindowProcA(w, msg, wp, lp);
    }
    if (!l) return DefWindowProcA(w, msg, wp, lp);
    return ListMessage(w, *l, msg, wp, lp);
  } catch (...) {
    return 0;
  }
}

}  // namespace

extern "C" {

void* AvgDataCreate(int32_t baseRate) {
  Data* d = new (std::nothrow) Data();
  if (d) d->baseRate = baseRate;
  return d;
}

void AvgDataDestroy(void* p) {
  if (Data* d = AsData(p)) {
    d->magic = 0;
    delete d;
  }
}

int32_t AvgDataAddMark(void* p, uint16_t code, int32_t sample, const char* text) {
  Data* d = AsData(p);
  if (!d || sample < 0 || int32_t(d->marks.size()) >= kMaxMarks) return -1;
  try {
    Mark m;
    m.code = code;
    m.sample = sample;
    if (text) std::memcpy(m.text, text, strnlen(text, kTextBytes - 1));
    // upper_bound puts a mark behind those of equal position: with 100 and 200 held, another 100
    // goes to index 1.
    auto at = std::upper_bound(d->marks.begin(), d->marks.end(), sample,
                               [](int32_t s, const Mark& x) { return s < x.sample; });
    d->marks.insert(at, m);
  } catch (...) {
    return -1;
  }
  return int32_t(d->marks.size());
}

int32_t AvgDataMarkCount(void* p) {
  Data* d = AsData(p);
  return d ? int32_t(d->marks.size()) : 0;
}

void* AVGCTL_API AvgCreate(HWND owner, int32_t kind, const char* workFolder) {
  Session* s = new (std::nothrow) Session();
  if (!s) return nullptr;
  s->owner = owner;
  s->kind = kind;
  try {
    // Copies the folder, so the caller need not keep its string; if the copy fails, the half-made
    // session is freed.
    s->folder = workFolder ? workFolder : "";
  } catch (...) {
    delete s;
    return nullptr;
  }
  return s;
}

int32_t AVGCTL_API AvgRelease(void* p) {
  Session* s = static_cast<Session*>(p);
  if (!s || s->magic != kSessionMagic) return 0;
  s->magic = 0;
  delete s;
  return 1;
}

int AVGCTL_API AvgCtlInitialise(void) {
  WNDCLASSA wc = {};
  // CS_GLOBALCLASS lets other modules of the process create the control by its name. With
  // CS_DBLCLKS a second quick press arrives as a different message, so a double click toggles a
  // row once.
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = ListProc;
  wc.cbWndExtra = 16;
  wc.hInstance = g_instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = "KEVECTRLANALYLOG";
  if (RegisterClassA(&wc)) return 1;
  WNDCLASSA existing;
  // Registration fails when the class exists already; finding it then counts as success, so
  // repeated calls return 1.
  return GetClassInfoA(g_instance, "KEVECTRLANALYLOG", &existing) ? 1 : 0;
}

BOOL WINAPI DllMain(HINSTANCE inst, DWORD reason, LPVOID) {
  // Kept for AvgCtlInitialise, which registers the class under this module's handle.
  if (reason == DLL_PROCESS_ATTACH) g_instance = inst;
  return TRUE;
}

}  // extern "C"
