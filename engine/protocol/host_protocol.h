#pragma once
// The host's parameter and string messages applied to the plug-in state. The frame carries out
// the returned effects (notifications to the owner window, trend refreshes, stage re-import).
#include <cstdint>
#include <string>
#include <vector>
#include "engine/model/effects.h"
#include "engine/model/plugin_state.h"
#include "engine/tables/codes.h"

namespace vexa {

// PM_SETPARAM (1136). Unknown codes and out-of-bound indexes change nothing. Codes 25 to 27 are
// the recording's gaps (EDF+D): 25 sets their count (at most kMaxRecordGaps, all empty), 26 and
// 27 index i the start and end of gap i in samples at the base rate; the host sends them with
// the recording length (15), before the open.
void SetParam(PluginState& s, uint16_t code, uint16_t index, int32_t value, RunEffects& fx);
// PM_GETPARAM (1137): the value, 0 for codes that cannot be read back. A zero base rate answers 0
// for code 22 instead of dividing by it.
int32_t GetParam(const PluginState& s, uint16_t code, uint16_t index);
// PM_SETSTRING (1138); a null text does nothing.
void SetString(PluginState& s, uint16_t type, uint16_t code, const char* text);
// PM_GETSTRING (1139): writes the label (type 20) or unit (type 21) of a channel slot into a
// buffer of at least 40 bytes, emptied first; returns the length written (0 for a null buffer).
int32_t GetString(const PluginState& s, uint16_t type, uint16_t index, char* buffer);
// PM_SETEVENTTYPE (1179).
void SetEventType(PluginState& s, uint16_t index, uint16_t markCode, const char* name);
// Index of a recording information text (message 1138 type 10) for a code, or -1.
int InfoTextIndex(uint16_t code);

// Copies at most cap - 1 bytes and terminates (a null source gives an empty string).
void CopyText(char* dst, size_t cap, const char* src);
template <size_t N> void CopyText(char (&dst)[N], const char* src) { CopyText(dst, N, src); }
// Sets messageText to a text of the string table.
void SetMessageText(PluginState& s, int textId);

// Paths of PM_OPENRECORDING: true when the path names a recording (at least 4 characters and a
// "."): recordingBasePath is the path cut at its last ".", trendFilePath that + ".TNDCDM".
// Otherwise trendFilePath = the path and false.
bool DeriveRecordingPaths(PluginState& s, const char* path);

// The notices of a successful open (without the final 151): the opening sequence and the
// DC-trend pair.
void OpenNotices(const PluginState& s, RunEffects& fx);
// DC-trend pair of an open recording (at the open and after the set-up dialog's OK): 11, 16
// when the DC trend is switched on and the host delivers DC data, else 17, 10.
void DcTrendNotices(const PluginState& s, RunEffects& fx);
// DC-trend pair at close: 11, 17.
void CloseNotices(RunEffects& fx);

// PM_SETFOLDER types 1 and 2 (type 0 belongs to the frame, which reads the settings).
// existsFn tells whether a file exists.
void SetHostFolder(PluginState& s, const char* folder);
void SetDataFolder(PluginState& s, const char* folder, bool (*existsFn)(const char*));

}  // namespace vexa
