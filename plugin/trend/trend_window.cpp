// Trend graph window: its own TrendView record, the parameter, refresh and cursor messages of
// the top window, the cached pictures, the mouse on the cursor line, the popup menu with its
// commands, the clipboard copies, metafiles, texts and print.
#include <windowsx.h>

#include <cstring>
#include <new>
#include <string>

#include "controls/skin.h"
#include "controls/winaux.h"
#include "engine/export/trend_text.h"
#include "engine/view/trend_interact.h"
#include "engine/view/trend_view.h"
#include "frame/classes.h"
#include "frame/frame.h"
#include "trend/trend_paint.h"

namespace vexa {

namespace {

constexpr int kSlotView = 0, kSlotTrendOwner = 8, kWordTrendId = 12, kWordTraceIndex = 14;

// Null before OnCreate has stored the record, after OnDestroy, and when the record could not be
// allocated.
TrendView* ViewOf(HWND w) { return reinterpret_cast<TrendView*>(GetWindowLongPtrA(w, kSlotView)); }
int TraceOf(HWND w) { return int(uint16_t(GetWindowWord(w, kWordTraceIndex))); }

// The low two style bits tell whether there is a frame, and bits 8 to 11 give its width. Style
// bits 0x0302 give 3, while 0x0300 gives 0. OnPaint reads the same bits, so layout and frame
// agree.
int BorderOf(HWND w) {
  const LONG style = GetWindowLongA(w, GWL_STYLE);
  return (style & 3) ? int((style >> 8) & 15) : 0;
}

// Collected anew for each use, so a state, trace or style changed in between takes effect at the
// next drawing. The state may be null.
TrendSource SourceOf(HWND w, const TrendView& v) {
  TrendSource src;
  src.state = v.stateHandle;
  src.trace = TraceOf(w);
  src.border = BorderOf(w);
  src.overlays.showPulseDetectMark = v.showPulseDetectMark != 0;
  return src;
}

// Taking the pointer by reference lets it be cleared here, and a null bitmap is what makes
// BuildTrendCaches build a new one.
void DropBitmap(void*& bitmap) {
  if (bitmap) DeleteObject(static_cast<HBITMAP>(bitmap));
  bitmap = nullptr;
}

// Bitmaps are dropped before painting is requested, so the paint finds them missing and rebuilds
// them. UpdateWindow paints only when something is invalid, which is why paintNow also
// invalidates.
void Apply(HWND w, TrendView& v, const TrendRefresh& r) {
  if (r.dropData) DropBitmap(v.dataBitmap);
  if (r.dropBackground) DropBitmap(v.backgroundBitmap);
  if (r.invalidate || r.paintNow) InvalidateRect(w, nullptr, FALSE);
  if (r.paintNow) UpdateWindow(w);
}

void PostToOwner(HWND w, uint16_t code) {
  HWND owner = reinterpret_cast<HWND>(GetWindowLongPtrA(w, kSlotTrendOwner));
  // Posted, not sent, so the owner acts after the current message is finished. Id 5 with code 3
  // arrives as wParam 0x00030005.
  if (owner) PostMessageA(owner, WM_COMMAND, MAKEWPARAM(GetWindowWord(w, kWordTrendId), code), LPARAM(w));
}

LRESULT OnCreate(HWND w) {
  // If memory runs out, a null record is stored and the window still comes up; Dispatch then
  // answers without a record.
  TrendView* v = new (std::nothrow) TrendView();
  if (v) v->font = reinterpret_cast<void*>(SendMessageA(w, WM_GETFONT, 0, 0));
  SetWindowLongPtrA(w, kSlotView, reinterpret_cast<LONG_PTR>(v));
  // The parent is the owner until TM_SETOWNER names another window.
  SetWindowLongPtrA(w, kSlotTrendOwner, reinterpret_cast<LONG_PTR>(GetParent(w)));
  SetCursor(LoadCursor(nullptr, IDC_ARROW));
  return 0;
}

void OnDestroy(HWND w, TrendView* v) {
  // Cleared first, because further messages still arrive after WM_DESTROY and must not find the
  // deleted record. Font and state are left alone, as the record only borrows them.
  SetWindowLongPtrA(w, kSlotView, 0);
  if (!v) return;
  DropBitmap(v->dataBitmap);
  DropBitmap(v->backgroundBitmap);
  delete v;
}

void OnSetFont(TrendView& v, WPARAM wp) {
  v.font = reinterpret_cast<void*>(wp);
  HDC dc = GetDC(nullptr);
  // A null font is measured as the system font, while v.font itself stays null. The sizes kept
  // here spare later paints the measuring.
  HGDIOBJ old = SelectObject(dc, wp ? reinterpret_cast<HFONT>(wp) : GetStockObject(SYSTEM_FONT));
  TEXTMETRICA tm = {};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  v.charHeight = tm.tmHeight;
  v.charWidth = tm.tmAveCharWidth;
}

void OnPaint(HWND w, TrendView& v) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  RECT rc;
  GetClientRect(w, &rc);
  const TrendSource src = SourceOf(w, v);
  // Has to run before PaintFromCaches, which relies on the plot rectangle and the data picture
  // made here. The client rectangle starts at 0, so right and bottom are the width and height.
  BuildTrendCaches(dc, rc.right, rc.bottom, v, src);
  PaintFromCaches(dc, v, src);
  const LONG style = GetWindowLongA(w, GWL_STYLE);
  // Drawn last, so that the copied picture cannot cover the frame.
  if (style & 3) DrawControlFrame(w, dc, style & 2, (style >> 8) & 15);
  EndPaint(w, &ps);
}

void SetMouseCursor(TrendMouseCursor c) {
  if (c == TrendMouseCursor::kKeep) return;
  HCURSOR want = LoadCursor(nullptr, c == TrendMouseCursor::kSizeWE ? IDC_SIZEWE : IDC_ARROW);
  // LoadCursor returns a shared handle for a system cursor, so handles can be compared directly
  // and need not be destroyed.
  if (GetCursor() != want) SetCursor(want);
}

// The engine functions decide what a mouse event means and this function carries out the result:
// capture, cursor line, pointer shape and notice.
void OnMouse(HWND w, TrendView& v, UINT msg, LPARAM lp) {
  if (!v.stateHandle) return;
  // The coordinates are signed. While the mouse is captured it may be left of or above the window:
  // a low word of 0xFFFB is -5, not 65531.
  const int32_t x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
  const PluginState& s = *v.stateHandle;
  TrendMouseResult r;
  if (msg == WM_LBUTTONDOWN) r = TrendButtonDown(v, s, x, y, GetTickCount());
  else if (msg == WM_MOUSEMOVE) r = TrendMouseMove(v, s, x, y);
  else r = TrendButtonUp(v, s, x, y, GetTickCount());
  if (r.release) ReleaseCapture();
  if (r.redrawCursor) {
    HDC dc = GetDC(w);
    // The restore flag erases the line at its old x before the new one is drawn, so no full
    // repaint is needed.
    DrawTrendCursor(dc, v, SourceOf(w, v), true);
    ReleaseDC(w, dc);
  }
  if (r.capture) SetCapture(w);
  SetMouseCursor(r.cursor);
  if (r.notice) PostToOwner(w, r.notice);
}

HMENU MakeMenu(const std::vector<TrendMenuEntry>& entries) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  for (const TrendMenuEntry& e : entries) {
    const UINT flags = (e.checked ? MF_CHECKED : MF_UNCHECKED) | (e.grayed ? MF_GRAYED : MF_ENABLED);
    switch (e.kind) {
      case TrendMenuEntry::kSeparator: AppendMenuA(m, MF_SEPARATOR, 0, nullptr); break;
      case TrendMenuEntry::kCommand: AppendMenuA(m, MF_STRING | flags, UINT_PTR(e.id), e.text.c_str()); break;
      case TrendMenuEntry::kSubmenu:
        // Once appended, the submenu belongs to this menu. If it cannot be created, its entry is
        // left out and the rest of the menu remains.
        if (HMENU sub = MakeMenu(e.children)) AppendMenuA(m, MF_POPUP | MF_STRING, UINT_PTR(sub), e.text.c_str());
        break;
    }
  }
  return m;
}

void OnRightButton(HWND w, TrendView& v) {
  if (!v.stateHandle) return;
  const TrendMenu menu = BuildTrendMenu(*v.stateHandle, v, TraceOf(w));
  // The choice comes back as a separate WM_COMMAND, and OnMenuCommand has the view but not this
  // menu, so the tables are stored before the menu opens.
  KeepMenuTables(v, menu);
  HMENU m = MakeMenu(menu.entries);
  if (!m) return;
  POINT pt;
  // TrackPopupMenu expects screen coordinates, which this call gives, unlike the client
  // coordinates in lParam.
  GetCursorPos(&pt);
  TrackPopupMenu(m, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, pt.x, pt.y, 0, w, nullptr);
  DestroyMenu(m);  // destroys the submenus with it
}

// A movable global block holding the NUL-terminated text, or null.
HGLOBAL TextBlock(const std::string& text) { return text.empty() ? nullptr : GlobalText(text); }

// Separator and marker mode of TM_TRENDTEXT and TM_FEATURETEXT.
TrendTextOptions TextOptions(LPARAM lp) {
  TrendTextOptions o;
  const int sep = LOWORD(lp);
  // Values other than 1 and 2 mean a comma. For example, lParam 0x00010002 asks for tabs with
  // markers.
  o.separator = sep == 1 ? " " : sep == 2 ? "\t" : ",";
  o.marked = HIWORD(lp) != 0;
  return o;
}

// Kind 0 makes an old-style metafile and kind 1 an enhanced one, both in memory. The handle passes
// to the caller; 0 means no state, an unknown kind or a failed creation.
LRESULT Metafile(HWND w, TrendView& v, int kind, int colourMode) {
  if (!v.stateHandle || (kind != 0 && kind != 1)) return 0;
  RECT rc;
  GetClientRect(w, &rc);
  const TrendSource src = SourceOf(w, v);
  HDC dc = nullptr;
  HDC ref = nullptr;
  if (kind == 0) {
    dc = CreateMetaFileA(nullptr);
  } else {
    ref = GetDC(w);
    dc = CreateEnhMetaFileA(ref, nullptr, nullptr, nullptr);
  }
  if (!dc) {
    if (ref) ReleaseDC(w, ref);
    return 0;
  }
  DrawTrendMetafile(dc, rc.right, rc.bottom, *v.stateHandle, v, src.trace, src.overlays, colourMode);
  LRESULT out = 0;
  // Closing the DC is what yields the metafile handle, so it must follow the drawing. The two
  // kinds need their own close function.
  if (kind == 0) out = reinterpret_cast<LRESULT>(CloseMetaFile(dc));
  else out = reinterpret_cast<LRESULT>(CloseEnhMetaFile(dc));
  if (ref) ReleaseDC(w, ref);
  return out;
}

void OnMenuCommand(HWND w, TrendView& v, int id) {
  if (!v.stateHandle) return;
  const int trace = TraceOf(w);
  // Applies the command first; the copies, notices and refresh below then see the view and state
  // as the command left them.
  const TrendCommandResult r = ApplyTrendCommand(*v.stateHandle, v, trace, id);
  if (!r.handled) return;
  if (r.beep) MessageBeep(0);
  TrendTextOptions tab;
  tab.separator = "\t";
  switch (r.copy) {
    // The clipboard image is the enhanced kind, in colour mode 0.
    case TrendCopy::kImage: PutOnClipboard(w, CF_ENHMETAFILE, reinterpret_cast<HANDLE>(Metafile(w, v, 1, 0))); break;
    case TrendCopy::kText:
      PutOnClipboard(w, CF_TEXT, TextBlock(TrendText(*v.stateHandle, v, trace, v.trendItem, tab)));
      break;
    case TrendCopy::kFeatureText:
      PutOnClipboard(w, CF_TEXT, TextBlock(FeatureTrendText(*v.stateHandle, v, trace, v.trendItem, tab)));
      break;
    case TrendCopy::kNone: break;
  }
  for (uint16_t code : r.notices) PostToOwner(w, code);
  // Comes after the notices, which are only posted, so this window is refreshed before the owner
  // handles them.
  if (r.fullRefresh) Apply(w, v, RefreshTrend(v, trace, kRefreshFull));
}

LRESULT Dispatch(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  // Handled before the record is looked up, since this message creates it.
  if (msg == WM_CREATE) return OnCreate(w);
  TrendView* v = ViewOf(w);
  // Comes before the null test because OnDestroy copes with a missing record itself.
  if (msg == WM_DESTROY) {
    OnDestroy(w, v);
    return 0;
  }
  if (!v) {
    // Without a record every message is ignored; TM_GETCURSOR and TM_DRAWINTO answer -1.
    if (msg == TM_GETCURSOR || msg == TM_DRAWINTO) return -1;
    // Relies on TM_SETOWNER and TM_FEATURETEXT being the lowest and highest of these messages; one
    // numbered outside them would go to DefWindowProcA.
    if (msg >= TM_SETOWNER && msg <= TM_FEATURETEXT) return 0;
    return DefWindowProcA(w, msg, wp, lp);
  }
  switch (msg) {
    // The cached pictures are made for one client size, so a new size asks for a full refresh.
    case WM_SIZE: Apply(w, *v, RefreshTrend(*v, TraceOf(w), kRefreshFull)); return 0;
    case WM_PAINT: OnPaint(w, *v); return 0;
    case WM_ENABLE: InvalidateRect(w, nullptr, FALSE); return 0;
    case WM_SETFONT: OnSetFont(*v, wp); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(v->font);
    // Keeps a dialog from using keys such as Tab and the arrows for its own navigation.
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    case WM_KILLFOCUS:
    case WM_TIMER: return 0;
    case WM_COMMAND: OnMenuCommand(w, *v, LOWORD(wp)); return 0;
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP: OnMouse(w, *v, msg, lp); return 0;
    case WM_RBUTTONDOWN: OnRightButton(w, *v); return 0;
    case TM_SETOWNER:
      SetWindowLongPtrA(w, kSlotTrendOwner, LONG_PTR(wp));
      SetWindowWord(w, kWordTrendId, WORD(LOWORD(lp)));
      return 0;
    case TM_SETSTATE:
      SetWindowWord(w, kWordTraceIndex, WORD(LOWORD(lp)));
      // Only stores the pointer and redraws nothing; the sender asks for that with TM_REFRESH. The
      // state is not owned and must stay valid while it is attached.
      v->stateHandle = reinterpret_cast<PluginState*>(wp);
      return 0;
    case TM_SETPARAM: SetTrendParam(*v, LOWORD(wp), HIWORD(wp), int32_t(lp)); return 0;
    case TM_GETPARAM: return GetTrendParam(*v, LOWORD(wp), HIWORD(wp));
    case TM_IGNORED: return 0;
    case TM_REFRESH: Apply(w, *v, RefreshTrend(*v, TraceOf(w), int(wp))); return 0;
    case TM_SETCURSOR: Apply(w, *v, SetTrendCursor(*v, TraceOf(w), LOWORD(wp), int32_t(lp))); return 0;
    case TM_GETCURSOR: return GetTrendCursor(*v);
    case TM_VALUEATCURSOR: return TrendValueAtCursor(*v, TraceOf(w));
    case TM_METAFILE: return Metafile(w, *v, LOWORD(wp), HIWORD(wp));
    case TM_TRENDTEXT:
    case TM_FEATURETEXT: {
      if (!v->stateHandle) return 0;
      const TrendTextOptions o = TextOptions(lp);
      const std::string text = msg == TM_TRENDTEXT ? TrendText(*v->stateHandle, *v, TraceOf(w), int(wp), o)
                                           : FeatureTrendText(*v->stateHandle, *v, TraceOf(w), int(wp), o);
      // The sender receives the handle of the global block, or 0 when the text is empty.
      return reinterpret_cast<LRESULT>(TextBlock(text));
    }
    case TM_DRAWINTO: {
      const RECT* r = reinterpret_cast<const RECT*>(lp);
      // The DC comes in wParam and the rectangle in lParam. The answer is -1 whether or not
      // anything was drawn.
      if (v->stateHandle && wp && r) {
        const TrendSource src = SourceOf(w, *v);
        PrintTrend(reinterpret_cast<HDC>(wp), *r, *v->stateHandle, *v, src.trace, src.overlays);
      }
      return -1;
    }
    default: return DefWindowProcA(w, msg, wp, lp);
  }
}

}  // namespace

LRESULT CALLBACK TrendWindowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  // A C++ exception, such as a failed allocation while building a text, must not pass through the
  // system code that calls a window procedure. It ends here and the message answers 0.
  try {
    return Dispatch(w, msg, wp, lp);
  } catch (...) {
    return 0;
  }
}

}  // namespace vexa
