#pragma once
// Custom controls of the plug-in and the frame drawing shared by its own windows.
//
// SKINSTATIC32   text static: its window text in its font on a face colour; clicks are
//                reported to the parent with WM_COMMAND (id, STN_CLICKED).
//   1035 (0, colour)  face colour (0x00BBGGRR); 1035 (1, colour) text colour.
// SKINTEXTBTN32  push button: clicks reach the parent as WM_COMMAND (id, BN_CLICKED). It holds
//                a check (BM_SETCHECK / BM_GETCHECK, so CheckDlgButton and IsDlgButtonChecked
//                work) and shows it in its checked colour. With style bit 0 it is a two-state
//                button whose own click also toggles the check.
//   1124 (0, colour) / (1, colour)  face colours of the unchecked and the checked state.
// SKINRNGSCALE32 two-handle range on 0..maximum. A press grabs the nearer handle and drags it
//                in steps, never past the other one; every move is reported to the parent with
//                WM_COMMAND (id, 0). Values set by messages are kept as given (clamped), the
//                other end is pushed so that low <= high.
//   1134 (0, 0) reset; 1135 (0, maximum); 1140 (0, step); 1136 (0, low); 1138 (0, high);
//   1137 -> low; 1139 -> high; 1144 (0, const char* unit); 1145 (0, d) values are held in
//   units of 10^-d, 1145 (1, d) d decimals are shown; 1150 (1, 0) repaint now.
// All three accept WM_SETFONT / WM_GETFONT and look disabled when disabled. Style bits 0 or 1
// of a static or a range ask for a frame (DrawControlFrame with style & 2 and style bits 8-11);
// style bit 14 centres a static's text.
#include <windows.h>
#include "engine/tables/codes.h"

namespace vexa {

inline constexpr char kSkinStaticClass[] = "SKINSTATIC32";
inline constexpr char kSkinTextButtonClass[] = "SKINTEXTBTN32";
inline constexpr char kSkinRangeScaleClass[] = "SKINRNGSCALE32";

// Message numbers: engine/tables/codes.h (kSkinSetColour, kSkinButtonColour, kRange...).

// Registers the three classes as global classes of the module (process attach). A class
// left registered by an earlier load of the module is kept.
void RegisterSkinClasses(HINSTANCE instance);

// Removes the three classes again (before the module is unloaded).
void UnregisterSkinClasses(HINSTANCE instance);

// Draws a frame of width pixels along the client edge of the window into dc: flag 0 a flat
// dark line, flag 2 a sunken edge. A width of 0 or less draws nothing.
void DrawControlFrame(HWND window, HDC dc, int flag, int width);

}  // namespace vexa
