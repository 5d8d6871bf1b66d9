#pragma once
// The two entry points of the custom-control module that the frame calls.
#include <windows.h>

namespace vexa {
void RegisterSkinClasses(HINSTANCE instance);
void DrawControlFrame(HWND w, HDC dc, int flag, int width);
}  // namespace vexa
