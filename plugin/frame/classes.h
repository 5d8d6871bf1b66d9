#pragma once
// Window procedures of the classes the library registers.
#include <windows.h>

namespace vexa {

inline constexpr const char* kTopClass = "KVIEWVEXALOGX";

LRESULT CALLBACK TrendWindowProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK RespEditViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK PulseEditViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ScoreStripProc(HWND, UINT, WPARAM, LPARAM);

// The initialisers of the spectrum, demodulation and averaging modules, once at load.
void InitialiseCompanions();

}  // namespace vexa
