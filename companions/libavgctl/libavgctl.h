#pragma once
// libavgctl: the host's recording data behind the event list of the event trace dialog, the event
// list control class KEVECTRLANALYLOG, and the averaging objects of the event trace save.
//
// The host builds a data object from the recording's event marks with the named calls and hands
// it to the plug-in (message 1129, type 5); the plug-in gives it to the list control (message 1124),
// which lists the marks. Only plain C types cross the library boundary.
#include <stdint.h>

#ifdef _WIN32
#include <windows.h>
#define AVGCTL_API __stdcall
#else
#define AVGCTL_API
typedef void* HWND;
#endif

#ifdef __cplusplus
extern "C" {
#endif

// ---- host side, exported by name (cdecl)

// A data object for a recording at `baseRate` samples per second; 0 on failure.
void* AvgDataCreate(int32_t baseRate);
void AvgDataDestroy(void* data);
// Adds a mark (code, position in base-rate samples, text shown in the list; at most 63 bytes are
// kept). The marks stay in order of position. Returns the new number of marks, -1 when refused
// (no object, negative position, or 10000 marks held).
int32_t AvgDataAddMark(void* data, uint16_t code, int32_t sample, const char* text);
int32_t AvgDataMarkCount(void* data);

// ---- plug-in side, exported by ordinal only

// Ordinal 1: a save session object for the owner window, a kind (1) and the work folder; 0 on
// failure. Ordinal 2 releases it (1 when it was an object of this library). The
// plug-in holds one while it writes a file kind; the files themselves are written by the plug-in.
void* AVGCTL_API AvgCreate(HWND owner, int32_t kind, const char* workFolder);
int32_t AVGCTL_API AvgRelease(void* avg);
// Ordinal 199: registers the window class KEVECTRLANALYLOG; 1 when the class is available.
int AVGCTL_API AvgCtlInitialise(void);

#ifdef __cplusplus
}
#endif
