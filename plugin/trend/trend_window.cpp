// Trend graph window: its own TrendView record, the parameter, refresh and cursor messages of
// the top window, and for now a plain light-grey picture with the control frame.
#include <new>
#include "frame/classes.h"
#include "frame/frame.h"
#include "trend/trend_paint.h"
#include "controls/skin.h"
#include "engine/view/trend_view.h"

namespace vexa {

namespace {

constexpr int kSlotView = 0, kSlotTrendOwner = 8, kWordTrendId = 12, kWordTraceIndex = 14;

TrendView* ViewOf(HWND w) { return reinterpret_cast<TrendView*>(GetWindowLongPtrA(w, kSlotView)); }
int TraceOf(HWND w) { return int(uint16_t(GetWindowWord(w, kWordTraceIndex))); }

void DropBitmap(void*& bitmap) {
  if (bitmap) DeleteObject(static_cast<HBITMAP>(bitmap));
  bitmap = nullptr;
}

void Apply(HWND w, TrendView& v, const TrendRefresh& r) {
  if (r.dropData) DropBitmap(v.dataBitmap);
  if (r.dropBackground) DropBitmap(v.backgroundBitmap);
  if (r.invalidate || r.paintNow) InvalidateRect(w, nullptr, FALSE);
  if (r.paintNow) UpdateWindow(w);
}

LRESULT OnCreate(HWND w) {
  TrendView* v = new (std::nothrow) TrendView();
  if (v) v->font = reinterpret_cast<void*>(SendMessageA(w, WM_GETFONT, 0, 0));
  SetWindowLongPtrA(w, kSlotView, reinterpret_cast<LONG_PTR>(v));
  SetWindowLongPtrA(w, kSlotTrendOwner, reinterpret_cast<LONG_PTR>(GetParent(w)));
  SetCursor(LoadCursor(nullptr, IDC_ARROW));
  return 0;
}

void OnDestroy(HWND w, TrendView* v) {
  SetWindowLongPtrA(w, kSlotView, 0);
  if (!v) return;
  DropBitmap(v->dataBitmap);
  DropBitmap(v->backgroundBitmap);
  delete v;
}

void OnSetFont(TrendView& v, WPARAM wp) {
  v.font = reinterpret_cast<void*>(wp);
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, wp ? reinterpret_cast<HFONT>(wp) : GetStockObject(SYSTEM_FONT));
  TEXTMETRICA tm = {};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  v.charHeight = tm.tmHeight;
  v.charWidth = tm.tmAveCharWidth;
}

void OnPaint(HWND w) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  const LONG style = GetWindowLongA(w, GWL_STYLE);
  const TrendView* v = ViewOf(w);
  if (v && v->stateHandle) {
    RECT rc;
    GetClientRect(w, &rc);
    PaintTrend(dc, rc.right, rc.bottom, *v->stateHandle, *v, TraceOf(w), (style & 3) ? (style >> 8) & 15 : 0);
  } else {
    FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
  }
  if (style & 3) DrawControlFrame(w, dc, style & 2, (style >> 8) & 15);
  EndPaint(w, &ps);
}

LRESULT Dispatch(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CREATE) return OnCreate(w);
  TrendView* v = ViewOf(w);
  if (msg == WM_DESTROY) {
    OnDestroy(w, v);
    return 0;
  }
  if (!v) {
    // Without a record every message is ignored; the cursor and the drawing into a DC answer -1.
    if (msg == TM_GETCURSOR || msg == TM_DRAWINTO) return -1;
    if (msg >= TM_SETOWNER && msg <= TM_FEATURETEXT) return 0;
    return DefWindowProcA(w, msg, wp, lp);
  }
  switch (msg) {
    case WM_SIZE: Apply(w, *v, RefreshTrend(*v, TraceOf(w), 0)); return 0;
    case WM_PAINT: OnPaint(w); return 0;
    case WM_ENABLE: InvalidateRect(w, nullptr, FALSE); return 0;
    case WM_SETFONT: OnSetFont(*v, wp); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(v->font);
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    case WM_KILLFOCUS:
    case WM_TIMER: return 0;
    case TM_SETOWNER:
      SetWindowLongPtrA(w, kSlotTrendOwner, LONG_PTR(wp));
      SetWindowWord(w, kWordTrendId, WORD(LOWORD(lp)));
      return 0;
    case TM_SETSTATE:
      SetWindowWord(w, kWordTraceIndex, WORD(LOWORD(lp)));
      v->stateHandle = reinterpret_cast<PluginState*>(wp);
      return 0;
    case TM_SETPARAM: SetTrendParam(*v, LOWORD(wp), HIWORD(wp), int32_t(lp)); return 0;
    case TM_GETPARAM: return GetTrendParam(*v, LOWORD(wp), HIWORD(wp));
    case TM_IGNORED: return 0;
    case TM_REFRESH: Apply(w, *v, RefreshTrend(*v, TraceOf(w), int(wp))); return 0;
    case TM_SETCURSOR: Apply(w, *v, SetTrendCursor(*v, TraceOf(w), LOWORD(wp), int32_t(lp))); return 0;
    case TM_GETCURSOR: return GetTrendCursor(*v);
    case TM_VALUEATCURSOR: return TrendValueAtCursor(*v, TraceOf(w));
    case TM_DRAWINTO:
      if (v->stateHandle && lp)
        PrintTrend(reinterpret_cast<HDC>(wp), *reinterpret_cast<const RECT*>(lp), *v->stateHandle, *v, TraceOf(w));
      return -1;
    case TM_METAFILE:
    case TM_TRENDTEXT:
    case TM_FEATURETEXT: return 0;  // pictures and texts come with the rendering
    default: return DefWindowProcA(w, msg, wp, lp);
  }
}

}  // namespace

LRESULT CALLBACK TrendWindowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  try {
    return Dispatch(w, msg, wp, lp);
  } catch (...) {
    return 0;
  }
}

}  // namespace vexa
