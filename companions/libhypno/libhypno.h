#pragma once
// libhypno: the host's sleep-score (hypnogram) object.
//
// The host builds the object with the named calls below and hands it to the plug-in (message
// 1129, type 1); the plug-in reads it through the ordinal-only calls. Only plain C types cross
// the library boundary.
//
// Stage codes: 0 unscored, 1 W, 2 R, 3 stage 1, 4 stage 2, 5 stage 3, 6 stage 4, 7 movement,
// 8 1R, 9 AD (values 0 to 15). Sleep stages are 2 to 6 and 8.
#include <stdint.h>

#ifdef _WIN32
#define HYPNO_API __stdcall
#else
#define HYPNO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// ---- host side, exported by name (cdecl)

// New empty score whose stage epochs last `epochSeconds` s (30 when <= 0). Returns 0 on failure.
void* HypnoCreate(int32_t epochSeconds);
// Frees the object; 0 is ignored.
void HypnoDestroy(void* obj);
// Appends `count` stage codes (one per stage epoch). Returns the new epoch count, -1 on failure.
int32_t HypnoAppendStages(void* obj, const uint16_t* stages, int32_t count);
// Sets the sleep period in stage epochs: [startEpoch, endEpoch). Without this call (or with a
// negative start) it runs from the first to one past the last sleep-stage epoch.
void HypnoSetSleepPeriod(void* obj, int32_t startEpoch, int32_t endEpoch);

// ---- plug-in side, exported by ordinal only

// Ordinal 4: a value of the score. what = 32: seconds per stage epoch; 10: number of stage
// epochs; 4: number of scored (non-zero) stage epochs. Other values and a null object give 0.
int32_t HYPNO_API HypnoValue(void* obj, int32_t what, int32_t arg);
// Ordinal 12: stage code of stage epoch `epoch`; 0 outside the score.
int32_t HYPNO_API HypnoStage(void* obj, int32_t epoch);
// Ordinal 16: a sleep period bound in stage epochs. (1, 2): first epoch of the sleep period;
// (0, 3): one past its last epoch. Any other pair gives 0; with no sleep both give 0.
int32_t HYPNO_API HypnoSleepEpoch(void* obj, int32_t which, int32_t kind);

#ifdef __cplusplus
}
#endif
