#pragma once
// librespa: the host's respiration and arousal event object.
//
// The host builds the object with the named calls below and hands it to the plug-in (message
// 1129, type 2); the plug-in reads it through the ordinal-only calls. Only plain C types cross
// the library boundary.
//
// Times are in units of 0.2 s (a start or duration times 2 gives 0.1 s). Each list is kept in
// order of start (events with equal starts stay in the order they were added).
// Event type codes are the host's (1 and above; 0 means "no event").
#include <stdint.h>

#ifdef _WIN32
#define RESPA_API __stdcall
#else
#define RESPA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum { RESPA_LIST_RESP = 0, RESPA_LIST_AROUSAL = 1 };

// ---- host side, exported by name (cdecl)

void* RespaCreate(void);  // 0 on failure
void RespaDestroy(void* obj);
// Adds one event to list 0 (respiration) or 1 (arousal). type >= 1, start >= 0, duration >= 0.
// Returns the list's new count, -1 when refused.
int32_t RespaAddEvent(void* obj, int32_t list, int32_t type, int32_t start, int32_t duration);

// ---- plug-in side, exported by ordinal only

// Ordinal 4: (object, 25, list) = number of events of that list. Other queries give 0.
int32_t RESPA_API RespaValue(void* obj, int32_t what, int32_t arg);
// Ordinal 35: respiration event `index`: writes its start and duration (and 0 to spare, any of
// the pointers may be 0) and returns its type; an index outside the list returns 0 and writes 0.
int32_t RESPA_API RespaRespEvent(void* obj, int32_t index, int32_t* start, int32_t* duration, int32_t* spare);
// Ordinal 61: the same for arousal event `index`.
int32_t RESPA_API RespaArousalEvent(void* obj, int32_t index, int32_t* start, int32_t* duration, int32_t* spare);

#ifdef __cplusplus
}
#endif
