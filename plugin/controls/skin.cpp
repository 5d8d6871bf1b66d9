/*
 * Implements three custom window classes: a coloured label, a push or two-state button, and a
 * scale with two handles. Each window keeps a heap record in its extra bytes, made at WM_NCCREATE
 * and deleted at WM_NCDESTROY, and its procedure passes that record to small handlers. Handlers
 * change the record and invalidate the window; painting later reads the record together with the
 * window's style, text and enabled state. User actions reach the parent as WM_COMMAND, while
 * changes made through the controls' own set messages are not reported. The classes must be
 * registered before a control is created.
 */
#include "controls/skin.h"

#include <new>
#include <string>

#include "controls/range_math.h"
#include "controls/winaux.h"

namespace vexa {

namespace {

// ------------------------------------------------------------------ shared helpers

constexpr int kExtraBytes = 16;  // slot 0: the control's own record

// Gives null before WM_NCCREATE has stored the record and after WM_NCDESTROY has cleared it. T
// must be the type the class allocated, because the slot holds a bare pointer.
template <class T>
T* DataOf(HWND w) {
  return reinterpret_cast<T*>(GetWindowLongPtrA(w, 0));
}

template <class T>
LRESULT OnNcCreate(HWND w, WPARAM wParam, LPARAM lParam) {
  // WM_NCCREATE is early enough that the handlers for later messages, such as WM_SETFONT or
  // WM_PAINT, find a record. Returning FALSE makes CreateWindowEx return null.
  T* d = new (std::nothrow) T();
  if (!d) return FALSE;  // creation fails cleanly when memory is short
  SetWindowLongPtrA(w, 0, reinterpret_cast<LONG_PTR>(d));
  return DefWindowProcA(w, WM_NCCREATE, wParam, lParam);
}

template <class T>
LRESULT OnNcDestroy(HWND w, WPARAM wParam, LPARAM lParam) {
  delete DataOf<T>(w);
  // Clearing the slot sends any further message to the default procedure instead of a deleted
  // record.
  SetWindowLongPtrA(w, 0, 0);
  return DefWindowProcA(w, WM_NCDESTROY, wParam, lParam);
}

// An opaque ExtTextOut without characters paints just the rectangle in the background colour, so
// there is no brush to create or delete. The previous colour is put back for the caller.
void FillSolid(HDC dc, const RECT& r, COLORREF c) {
  const COLORREF old = SetBkColor(dc, c);
  ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
  SetBkColor(dc, old);
}

// Averages each channel and rounds down: 255 and 192 give 223.
COLORREF Blend(COLORREF a, COLORREF b) {
  return RGB((GetRValue(a) + GetRValue(b)) / 2, (GetGValue(a) + GetGValue(b)) / 2,
             (GetBValue(a) + GetBValue(b)) / 2);
}

// The length is only used to size the buffer, with one byte more for the terminator. The string is
// then cut to the count really copied, so no padding zeros reach DrawText.
std::string TextOf(HWND w) {
  const int n = GetWindowTextLengthA(w);
  if (n <= 0) return {};
  std::string s(static_cast<size_t>(n) + 1, '\0');
  const int got = GetWindowTextA(w, &s[0], n + 1);
  s.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return s;
}

LONG StyleOf(HWND w) { return GetWindowLongA(w, GWL_STYLE); }
bool WantsFrame(LONG style) { return (style & 3) != 0; }
// The low two style bits switch the frame on and bits 8 to 11 hold its width. A low word of 0x0302
// means a sunken frame 3 pixels wide; 0x0300 means no frame, so its width counts as 0.
int FrameWidthOf(LONG style) { return WantsFrame(style) ? (style >> 8) & 15 : 0; }

void DrawStyleFrame(HWND w, HDC dc) {
  const LONG style = StyleOf(w);
  if (WantsFrame(style)) DrawControlFrame(w, dc, style & 2, FrameWidthOf(style));
}

// SendMessage returns only after the parent has handled the notification, so the parent can query
// or change the control, or destroy it, before the caller goes on.
void NotifyParent(HWND w, WORD code) {
  HWND parent = GetParent(w);
  if (!parent) return;
  const WORD id = static_cast<WORD>(GetDlgCtrlID(w));
  SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(w));
}

// The cast to short keeps the sign. While the mouse is captured it can be left of or above the
// control, and 0xFFFB must read as -5, not 65531.
int MouseX(LPARAM lParam) { return static_cast<short>(LOWORD(lParam)); }
int MouseY(LPARAM lParam) { return static_cast<short>(HIWORD(lParam)); }

// Paints through a memory bitmap so that a repaint never flickers.
template <class PaintFn>
void PaintBuffered(HWND w, HDC target, PaintFn paint) {
  RECT rc;
  GetClientRect(w, &rc);
  // An empty client area has nothing to paint, and a bitmap of that size would be of no use.
  if (rc.right <= 0 || rc.bottom <= 0) return;
  HDC mem = CreateCompatibleDC(target);
  HBITMAP bmp = mem ? CreateCompatibleBitmap(target, rc.right, rc.bottom) : nullptr;
  if (!bmp) {
    if (mem) DeleteDC(mem);
    paint(target, rc);  // unbuffered when GDI is short of memory
    return;
  }
  HGDIOBJ old = SelectObject(mem, bmp);
  paint(mem, rc);
  BitBlt(target, 0, 0, rc.right, rc.bottom, mem, 0, 0, SRCCOPY);
  // The bitmap has to be out of the memory DC before it can be deleted.
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
}

template <class PaintFn>
LRESULT OnPaintWith(HWND w, PaintFn paint) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  if (dc) PaintBuffered(w, dc, paint);
  // BeginPaint and EndPaint validate the update region; without them Windows would go on sending
  // WM_PAINT.
  EndPaint(w, &ps);
  return 0;
}

// A control that was given no font falls back to the shared one of WinAuxFont.
HFONT FontOr(HFONT f) { return f ? f : WinAuxFont(0); }

// Measures with the same font that painting selects, so the text row of the scale fits its text.
// If no DC or metric is available, 12 pixels stand in.
int TextHeight(HWND w, HFONT font) {
  HDC dc = GetDC(w);
  if (!dc) return 12;
  HGDIOBJ old = SelectObject(dc, FontOr(font));
  TEXTMETRICA tm = {};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(w, dc);
  return tm.tmHeight > 0 ? tm.tmHeight : 12;
}

LRESULT OnSetText(HWND w, WPARAM wParam, LPARAM lParam) {
  // The default procedure stores the text, which TextOf reads back when the window is repainted.
  // No erase is requested because painting covers the whole client area.
  const LRESULT r = DefWindowProcA(w, WM_SETTEXT, wParam, lParam);
  InvalidateRect(w, nullptr, FALSE);
  return r;
}

LRESULT Repaint(HWND w) {
  InvalidateRect(w, nullptr, FALSE);
  return 0;
}

template <class T>
LRESULT OnSetFont(HWND w, T& d, WPARAM wParam, LPARAM lParam) {
  // Only the handle is kept; the control never deletes it, so the font must outlive its use here.
  // The low word of lParam says whether to redraw at once.
  d.font = reinterpret_cast<HFONT>(wParam);
  if (LOWORD(lParam)) InvalidateRect(w, nullptr, FALSE);
  return 0;
}

// ------------------------------------------------------------------ SKINSTATIC32

struct StaticData {
  // The system colours are read once, when the record is made, and stay until kSkinSetColour
  // replaces them.
  HFONT font = nullptr;
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  COLORREF text = GetSysColor(COLOR_BTNTEXT);
};

void PaintStatic(HWND w, const StaticData& d, HDC dc, RECT rc) {
  FillSolid(dc, rc, d.face);
  const LONG style = StyleOf(w);
  RECT tr = rc;
  // Text starts 2 pixels inside the frame: with a frame of 3 it is inset by 5 on the left and
  // right. The height is left alone because the text is centred vertically.
  const int inset = FrameWidthOf(style) + 2;
  InflateRect(&tr, -inset, 0);
  HGDIOBJ oldFont = SelectObject(dc, FontOr(d.font));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, IsWindowEnabled(w) ? d.text : GetSysColor(COLOR_GRAYTEXT));
  const std::string s = TextOf(w);
  const UINT align = (style & 0x4000) ? DT_CENTER : DT_LEFT;
  DrawTextA(dc, s.c_str(), static_cast<int>(s.size()), &tr,
            align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  SelectObject(dc, oldFont);
  // The frame comes last, or the background fill would cover it.
  DrawStyleFrame(w, dc);
}

// Index 0 sets the face and 1 the text colour; other indices change nothing and merely repaint.
LRESULT OnStaticColour(HWND w, StaticData& d, WPARAM wParam, LPARAM lParam) {
  if (wParam == 0) d.face = static_cast<COLORREF>(lParam);
  else if (wParam == 1) d.text = static_cast<COLORREF>(lParam);
  return Repaint(w);
}

LRESULT StaticMessage(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  // This message has to be handled before the record is looked up, as it is the one that creates
  // it.
  if (msg == WM_NCCREATE) return OnNcCreate<StaticData>(w, wParam, lParam);
  StaticData* d = DataOf<StaticData>(w);
  // Windows sends some messages, such as WM_GETMINMAXINFO, before WM_NCCREATE; they arrive here
  // without a record.
  if (!d) return DefWindowProcA(w, msg, wParam, lParam);
  auto paint = [w, d](HDC dc, RECT rc) { PaintStatic(w, *d, dc, rc); };
  switch (msg) {
    case WM_NCDESTROY: return OnNcDestroy<StaticData>(w, wParam, lParam);
    case WM_PAINT: return OnPaintWith(w, paint);
    case WM_PRINTCLIENT: PaintBuffered(w, reinterpret_cast<HDC>(wParam), paint); return 0;
    // Reporting the background as erased avoids a separate erase pass, which would flicker ahead
    // of the buffered paint.
    case WM_ERASEBKGND: return 1;
    case WM_SETTEXT: return OnSetText(w, wParam, lParam);
    case WM_SETFONT: return OnSetFont(w, *d, wParam, lParam);
    case WM_GETFONT: return reinterpret_cast<LRESULT>(d->font);
    case WM_ENABLE: return Repaint(w);
    case WM_LBUTTONDOWN: NotifyParent(w, STN_CLICKED); return 0;
    case kSkinSetColour: return OnStaticColour(w, *d, wParam, lParam);
    default: return DefWindowProcA(w, msg, wParam, lParam);
  }
}

LRESULT CALLBACK StaticProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A C++ exception must not leave a window procedure and unwind through the system code that
  // called it. Building strings while painting can throw, for instance; the message is then
  // answered with 0.
  try {
    return StaticMessage(w, msg, wParam, lParam);
  } catch (...) {
    return 0;
  }
}

// ------------------------------------------------------------------ SKINTEXTBTN32

struct ButtonData {
  HFONT font = nullptr;
  // Index 0 is the face when unchecked, index 1 the face when checked.
  COLORREF colours[2] = {GetSysColor(COLOR_BTNFACE), RGB(255, 255, 0)};
  int check = BST_UNCHECKED;
  bool tracking = false;  // the left button went down on this control
  bool pressed = false;   // ... and the mouse is still over it
};

// The lowest style bit makes the button keep a checked state that flips with each click.
bool IsTwoState(HWND w) { return (StyleOf(w) & 1) != 0; }

void PaintButton(HWND w, const ButtonData& d, HDC dc, RECT rc) {
  const bool enabled = IsWindowEnabled(w) != FALSE;
  // A checked button looks sunken even when nobody presses it, but its text shifts by a pixel only
  // during a press, so the two states can be told apart.
  const bool down = d.pressed || d.check == BST_CHECKED;
  COLORREF face = d.colours[d.check == BST_CHECKED ? 1 : 0];
  // A disabled button is drawn halfway between its own colour and the system face, so a checked
  // one still shows a tint.
  if (!enabled) face = Blend(face, GetSysColor(COLOR_BTNFACE));
  FillSolid(dc, rc, face);
  RECT edge = rc;
  DrawEdge(dc, &edge, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  RECT tr = rc;
  InflateRect(&tr, -2, -2);
  if (d.pressed) OffsetRect(&tr, 1, 1);
  HGDIOBJ oldFont = SelectObject(dc, FontOr(d.font));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, enabled ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT));
  const std::string s = TextOf(w);
  DrawTextA(dc, s.c_str(), static_cast<int>(s.size()), &tr,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, oldFont);
  if (GetFocus() == w) {
    RECT fr = rc;
    InflateRect(&fr, -3, -3);
    DrawFocusRect(dc, &fr);
  }
}

// A finished click: a two-state button flips its check first, then the parent hears of it.
// The parent may destroy the button while handling the notification, so nothing follows it.
LRESULT ClickButton(HWND w, ButtonData& d) {
  if (!IsWindowEnabled(w)) return 0;
  if (IsTwoState(w)) d.check = d.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
  InvalidateRect(w, nullptr, FALSE);
  NotifyParent(w, BN_CLICKED);
  return 0;
}

LRESULT OnButtonDown(HWND w, ButtonData& d) {
  if (!IsWindowEnabled(w)) return 0;
  d.tracking = d.pressed = true;
  // Capture brings the mouse-up here even when the pointer has left the button; without it
  // tracking could stay set.
  SetCapture(w);
  return Repaint(w);
}

LRESULT OnButtonMove(HWND w, ButtonData& d, LPARAM lParam) {
  if (!d.tracking) return 0;
  RECT rc;
  GetClientRect(w, &rc);
  const POINT pt = {MouseX(lParam), MouseY(lParam)};
  const bool inside = PtInRect(&rc, pt) != FALSE;
  // Repaints only when the pointer crosses the edge, not on each move. Leaving the button releases
  // it visually, and coming back presses it again while tracking lasts.
  if (inside != d.pressed) {
    d.pressed = inside;
    InvalidateRect(w, nullptr, FALSE);
  }
  return 0;
}

LRESULT OnButtonUp(HWND w, ButtonData& d, LPARAM lParam) {
  if (!d.tracking) return 0;
  // Brings pressed up to date with the release position, so that letting go outside the button
  // cancels the click.
  OnButtonMove(w, d, lParam);
  const bool click = d.pressed;
  // The flags are cleared before ReleaseCapture, which sends WM_CAPTURECHANGED straight back to
  // this window; OnButtonCaptureChanged then sees no press to abandon. The click result is saved
  // first because pressed is reset here.
  d.tracking = d.pressed = false;
  if (GetCapture() == w) ReleaseCapture();
  InvalidateRect(w, nullptr, FALSE);
  return click ? ClickButton(w, d) : 0;
}

LRESULT OnButtonCaptureChanged(HWND w, ButtonData& d) {
  if (!d.tracking) return 0;
  d.tracking = d.pressed = false;  // capture taken away: the press is abandoned
  return Repaint(w);
}

LRESULT OnButtonColour(HWND w, ButtonData& d, WPARAM wParam, LPARAM lParam) {
  // wParam is unsigned, so this one comparison keeps the index within the two colours.
  if (wParam <= 1) d.colours[wParam] = static_cast<COLORREF>(lParam);
  return Repaint(w);
}

LRESULT OnSetCheck(HWND w, ButtonData& d, WPARAM wParam) {
  // Any value other than BST_UNCHECKED, including BST_INDETERMINATE, counts as checked. Unlike a
  // click, this sends nothing to the parent, so a parent can set the state from its own handler
  // without a loop.
  const int check = wParam == BST_UNCHECKED ? BST_UNCHECKED : BST_CHECKED;
  if (check != d.check) {
    d.check = check;
    InvalidateRect(w, nullptr, FALSE);
  }
  return 0;
}

LRESULT OnGetState(HWND w, const ButtonData& d) {
  // The check value and the flags share one result: checked (1) with focus (8) gives 9.
  LRESULT s = d.check;
  if (d.pressed) s |= BST_PUSHED;
  if (GetFocus() == w) s |= BST_FOCUS;
  return s;
}

LRESULT OnButtonKeyUp(HWND w, ButtonData& d, WPARAM wParam) {
  // Acting on the release of the space bar gives one click per key press, however long the key
  // repeats.
  return wParam == VK_SPACE ? ClickButton(w, d) : 0;
}

LRESULT ButtonMessage(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) return OnNcCreate<ButtonData>(w, wParam, lParam);
  ButtonData* d = DataOf<ButtonData>(w);
  if (!d) return DefWindowProcA(w, msg, wParam, lParam);
  auto paint = [w, d](HDC dc, RECT rc) { PaintButton(w, *d, dc, rc); };
  switch (msg) {
    case WM_NCDESTROY: return OnNcDestroy<ButtonData>(w, wParam, lParam);
    case WM_PAINT: return OnPaintWith(w, paint);
    case WM_PRINTCLIENT: PaintBuffered(w, reinterpret_cast<HDC>(wParam), paint); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SETTEXT: return OnSetText(w, wParam, lParam);
    case WM_SETFONT: return OnSetFont(w, *d, wParam, lParam);
    case WM_GETFONT: return reinterpret_cast<LRESULT>(d->font);
    case WM_ENABLE: return Repaint(w);
    case WM_SETFOCUS:
    case WM_KILLFOCUS: return Repaint(w);
    case WM_GETDLGCODE: return DLGC_BUTTON;
    case WM_LBUTTONDOWN: return OnButtonDown(w, *d);
    case WM_MOUSEMOVE: return OnButtonMove(w, *d, lParam);
    case WM_LBUTTONUP: return OnButtonUp(w, *d, lParam);
    case WM_CAPTURECHANGED: return OnButtonCaptureChanged(w, *d);
    case WM_KEYUP: return OnButtonKeyUp(w, *d, wParam);
    // A click sent by the program skips the mouse tracking but still flips the check and notifies
    // the parent.
    case BM_CLICK: return ClickButton(w, *d);
    case BM_SETCHECK: return OnSetCheck(w, *d, wParam);
    case BM_GETCHECK: return d->check;
    case BM_GETSTATE: return OnGetState(w, *d);
    case kSkinButtonColour: return OnButtonColour(w, *d, wParam, lParam);
    default: return DefWindowProcA(w, msg, wParam, lParam);
  }
}

LRESULT CALLBACK ButtonProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  try {
    return ButtonMessage(w, msg, wParam, lParam);
  } catch (...) {
    return 0;
  }
}

// ------------------------------------------------------------------ SKINRNGSCALE32

struct RangeData {
  // A fresh record has maximum 0, so both handles sit at 0 until a maximum is set.
  HFONT font = nullptr;
  RangeValues values;
  int scaleDigits = 0;  // values are held in units of 10^-scaleDigits
  int shownDigits = 0;  // decimals printed
  char unit[32] = {};
  bool dragging = false;
  RangeHandle handle = RangeHandle::Low;
  int grabOffset = 0;  // where on the handle the press landed, so grabbing it never moves it
};

// Computed afresh on each use, so a new size, font or frame style needs no cached layout to be
// updated. It must use the same inputs as PaintRange, or the mouse would grab handles away from
// where they are drawn.
RangeLayout LayoutOf(HWND w, const RangeData& d) {
  RECT rc;
  GetClientRect(w, &rc);
  return ComputeRangeLayout(rc.right, rc.bottom, TextHeight(w, d.font), FrameWidthOf(StyleOf(w)));
}

void PaintHandle(HDC dc, int x, const RangeLayout& l, COLORREF face) {
  // The right edge of a RECT is exclusive, hence the + 1: with handleHalf 4 the handle is 9 pixels
  // wide and centred on x.
  RECT r = {x - l.handleHalf, l.handleTop, x + l.handleHalf + 1, l.handleBottom};
  FillSolid(dc, r, face);
  DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
}

void PaintRange(HWND w, const RangeData& d, HDC dc, RECT rc) {
  const bool enabled = IsWindowEnabled(w) != FALSE;
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  FillSolid(dc, rc, face);
  const RangeLayout l = ComputeRangeLayout(rc.right, rc.bottom, TextHeight(w, d.font),
                                           FrameWidthOf(StyleOf(w)));
  const RangeValues& v = d.values;
  // With scaleDigits 1 and shownDigits 1, low 25 prints as 2.5 and high 100 as 10.0.
  std::string text = FormatScaleValue(v.low, d.scaleDigits, d.shownDigits) + " ～ " +
                     FormatScaleValue(v.high, d.scaleDigits, d.shownDigits);
  if (d.unit[0]) text += std::string(" ") + d.unit;
  RECT tr = {rc.left, l.textTop, rc.right, l.textBottom};
  HGDIOBJ oldFont = SelectObject(dc, FontOr(d.font));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, enabled ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT));
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &tr,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, oldFont);

  // The sunken edge takes a pixel on each side, so the groove is drawn larger than the track and
  // the inside keeps its full size.
  RECT track = {l.trackLeft - 1, l.trackTop - 1, l.trackRight + 2, l.trackBottom + 1};
  FillSolid(dc, track, GetSysColor(COLOR_WINDOW));
  DrawEdge(dc, &track, EDGE_SUNKEN, BF_RECT);
  const int xl = RangeValueToPixel(v.low, v.maximum, l.trackLeft, l.trackRight);
  const int xh = RangeValueToPixel(v.high, v.maximum, l.trackLeft, l.trackRight);
  // The + 1 leaves the bar one pixel wide when both values are equal.
  RECT span = {xl, l.trackTop, xh + 1, l.trackBottom};
  FillSolid(dc, span, enabled ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_GRAYTEXT));
  PaintHandle(dc, xl, l, face);
  // The high handle is painted second and so lies on top where the two overlap.
  PaintHandle(dc, xh, l, face);
  DrawStyleFrame(w, dc);
}

int HandlePixel(const RangeData& d, const RangeLayout& l) {
  const int held = d.handle == RangeHandle::Low ? d.values.low : d.values.high;
  return RangeValueToPixel(held, d.values.maximum, l.trackLeft, l.trackRight);
}

// Moves the grabbed handle to the value under x (less the grab offset). A pointer resting on
// the handle's own pixel leaves the value alone, so a value set by the program between two
// steps is kept until the handle really moves.
void MoveHandleTo(HWND w, RangeData& d, int x) {
  const RangeLayout l = LayoutOf(w, d);
  // Example: a track from 5 to 205, maximum 100, step 10 and low 13, whose handle is at pixel 31.
  // A press at 33 gives offset 2 and target 31, so 13 stays. Moving to 40 gives target 38, value
  // 17, and the step makes it 20, provided high is at least 20.
  const int target = x - d.grabOffset;
  if (target == HandlePixel(d, l)) return;
  const int value = RangePixelToValue(target, d.values.maximum, l.trackLeft, l.trackRight);
  // No repaint and no notification follow when the move ends on the value already held.
  if (!DragRangeHandle(d.values, d.handle, value)) return;
  // Redraws at once, so the handle is seen to move before the parent starts any work on the
  // change.
  RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  // The notification carries no values; the parent can ask for them with kRangeGetLow and
  // kRangeGetHigh.
  NotifyParent(w, 0);
}

LRESULT OnRangeDown(HWND w, RangeData& d, LPARAM lParam) {
  if (!IsWindowEnabled(w)) return 0;
  const RangeLayout l = LayoutOf(w, d);
  const int x = MouseX(lParam);
  // The handle has to be chosen first, because HandlePixel and the grab offset depend on it.
  d.handle = NearerHandle(d.values, x, l.trackLeft, l.trackRight);
  const int px = HandlePixel(d, l);
  // A press on a handle holds it where it was grabbed; a press beside it jumps it there.
  d.grabOffset = (x >= px - l.handleHalf && x <= px + l.handleHalf) ? x - px : 0;
  d.dragging = true;
  SetCapture(w);
  MoveHandleTo(w, d, x);
  return 0;
}

LRESULT OnRangeMove(HWND w, RangeData& d, LPARAM lParam) {
  if (d.dragging) MoveHandleTo(w, d, MouseX(lParam));
  return 0;
}

LRESULT OnRangeUp(HWND w, RangeData& d, LPARAM lParam) {
  if (!d.dragging) return 0;
  // Applies the release position in case no mouse move was delivered for it.
  MoveHandleTo(w, d, MouseX(lParam));
  d.dragging = false;
  if (GetCapture() == w) ReleaseCapture();
  return 0;
}

LRESULT OnRangeReset(HWND w, RangeData& d) {
  // Returns values, digits and unit to their defaults but keeps the font. Since the maximum is 0
  // again, it must be set before low and high: setting low to 30 first would clamp it to 0.
  d.values = RangeValues{};
  d.scaleDigits = d.shownDigits = 0;
  d.unit[0] = '\0';
  d.dragging = false;
  return Repaint(w);
}

LRESULT OnRangeUnit(HWND w, RangeData& d, LPARAM lParam) {
  const char* unit = reinterpret_cast<const char*>(lParam);
  // Copies at most 31 characters and the terminator, so a longer unit is cut and the caller's
  // buffer need not stay alive. A null pointer removes the unit.
  lstrcpynA(d.unit, unit ? unit : "", sizeof d.unit);
  return Repaint(w);
}

LRESULT OnRangeDigits(HWND w, RangeData& d, WPARAM wParam, LPARAM lParam) {
  // The limit matches the one in FormatScaleValue. Changing digits alters only the printed text: a
  // value of 1250 with scaleDigits 2 and shownDigits 1 reads 12.5.
  const int digits = ClampInt(static_cast<int>(lParam), 0, 6);
  if (wParam == 0) d.scaleDigits = digits;
  else if (wParam == 1) d.shownDigits = digits;
  return Repaint(w);
}

LRESULT OnRangeRefresh(HWND w) {
  // Paints before returning, whereas Repaint only marks the window for a later WM_PAINT.
  RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  return 0;
}

// Shared path for changes made by the program: the range_math function keeps low and high in
// order, then the window is repainted. The parent gets no notification, as it does for a drag.
template <class Fn>
LRESULT ChangeValues(HWND w, RangeData& d, Fn change) {
  change(d.values);
  return Repaint(w);
}

LRESULT RangeMessage(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) return OnNcCreate<RangeData>(w, wParam, lParam);
  RangeData* d = DataOf<RangeData>(w);
  if (!d) return DefWindowProcA(w, msg, wParam, lParam);
  auto paint = [w, d](HDC dc, RECT rc) { PaintRange(w, *d, dc, rc); };
  const int value = static_cast<int>(lParam);
  switch (msg) {
    case WM_NCDESTROY: return OnNcDestroy<RangeData>(w, wParam, lParam);
    case WM_PAINT: return OnPaintWith(w, paint);
    case WM_PRINTCLIENT: PaintBuffered(w, reinterpret_cast<HDC>(wParam), paint); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT: return OnSetFont(w, *d, wParam, lParam);
    case WM_GETFONT: return reinterpret_cast<LRESULT>(d->font);
    case WM_ENABLE: return Repaint(w);
    case WM_LBUTTONDOWN: return OnRangeDown(w, *d, lParam);
    case WM_MOUSEMOVE: return OnRangeMove(w, *d, lParam);
    case WM_LBUTTONUP: return OnRangeUp(w, *d, lParam);
    // Losing the capture ends the drag but keeps the value reached so far.
    case WM_CAPTURECHANGED: d->dragging = false; return 0;
    case kRangeReset: return OnRangeReset(w, *d);
    case kRangeSetMaximum: return ChangeValues(w, *d, [value](RangeValues& v) { SetRangeMaximum(v, value); });
    case kRangeSetStep: return ChangeValues(w, *d, [value](RangeValues& v) { SetRangeStep(v, value); });
    case kRangeSetLow: return ChangeValues(w, *d, [value](RangeValues& v) { SetRangeLow(v, value); });
    case kRangeSetHigh: return ChangeValues(w, *d, [value](RangeValues& v) { SetRangeHigh(v, value); });
    case kRangeGetLow: return d->values.low;
    case kRangeGetHigh: return d->values.high;
    case kRangeSetUnit: return OnRangeUnit(w, *d, lParam);
    case kRangeSetDigits: return OnRangeDigits(w, *d, wParam, lParam);
    case kRangeRefresh: return OnRangeRefresh(w);
    default: return DefWindowProcA(w, msg, wParam, lParam);
  }
}

LRESULT CALLBACK RangeProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  try {
    return RangeMessage(w, msg, wParam, lParam);
  } catch (...) {
    return 0;
  }
}

// ------------------------------------------------------------------ registration

void RegisterOne(HINSTANCE instance, const char* name, WNDPROC proc) {
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  // CS_GLOBALCLASS lets other modules of the process create these controls by name. The two redraw
  // styles invalidate the whole window on resizing, which is needed because the layout depends on
  // the client size.
  wc.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = proc;
  // Reserves the extra bytes where DataOf finds the record pointer.
  wc.cbWndExtra = kExtraBytes;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = name;
  RegisterClassExA(&wc);  // fails harmlessly when the class already exists
}

}  // namespace

void RegisterSkinClasses(HINSTANCE instance) {
  RegisterOne(instance, kSkinStaticClass, StaticProc);
  RegisterOne(instance, kSkinTextButtonClass, ButtonProc);
  RegisterOne(instance, kSkinRangeScaleClass, RangeProc);
}

// Takes the same instance as the registration. Windows refuses to unregister a class that still
// has windows, so the controls must be destroyed first.
void UnregisterSkinClasses(HINSTANCE instance) {
  UnregisterClassA(kSkinStaticClass, instance);
  UnregisterClassA(kSkinTextButtonClass, instance);
  UnregisterClassA(kSkinRangeScaleClass, instance);
}

void DrawControlFrame(HWND window, HDC dc, int flag, int width) {
  if (!dc || width <= 0) return;
  RECT rc;
  if (!GetClientRect(window, &rc)) return;
  const bool sunken = (flag & 2) != 0;
  // Draws one ring per pass and moves a pixel inwards; 15 is also the largest width the style bits
  // can hold. It stops early once less than 2 pixels remain in either direction.
  for (int i = 0; i < width && i < 15; ++i) {
    if (rc.right - rc.left < 2 || rc.bottom - rc.top < 2) break;
    // A sunken frame uses one pair of colours for the outer ring and a second pair for the inner
    // ones; otherwise all rings are in the dark shadow colour.
    const COLORREF topLeft =
        sunken ? GetSysColor(i == 0 ? COLOR_3DSHADOW : COLOR_3DDKSHADOW) : GetSysColor(COLOR_3DDKSHADOW);
    const COLORREF bottomRight =
        sunken ? GetSysColor(i == 0 ? COLOR_3DHILIGHT : COLOR_3DLIGHT) : GetSysColor(COLOR_3DDKSHADOW);
    FillSolid(dc, RECT{rc.left, rc.top, rc.right, rc.top + 1}, topLeft);
    FillSolid(dc, RECT{rc.left, rc.top, rc.left + 1, rc.bottom}, topLeft);
    // Drawn after the top and left lines, so the top right and bottom left corners take this
    // colour.
    FillSolid(dc, RECT{rc.left, rc.bottom - 1, rc.right, rc.bottom}, bottomRight);
    FillSolid(dc, RECT{rc.right - 1, rc.top, rc.right, rc.bottom}, bottomRight);
    InflateRect(&rc, -1, -1);
  }
}

}  // namespace vexa
