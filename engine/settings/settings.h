#pragma once
// The settings file KVEXALOGX.INI and the condition files: which keys hold which state fields,
// in which order they are read and written, and the rules around the files.
#include <array>
#include <cstdint>
#include <string>
#include "engine/model/analysis_type.h"
#include "engine/model/plugin_state.h"
#include "engine/settings/profile_file.h"

namespace vexa {

constexpr const char* kSettingsFileName = "KVEXALOGX.INI";
constexpr int kConditionSlots = 8;

// --- settings file -------------------------------------------------------------------------

// Sets iniFolder (the host's settings folder, with its trailing backslash) and
// iniPath = folder + "KVEXALOGX.INI". A folder whose settings path would not fit the path fields
// leaves both empty, so that no file is read or written under a cut name. Returns true when
// iniPath was set.
bool SetSettingsFolder(PluginState& state, const char* folder);

// Template rule of the settings folder: when iniPath does not exist, copy
// iniFolder + "DEFAULT\KVEXALOGX.INI" to it. An existing file is never overwritten; a missing
// template or a failed copy is ignored. Returns true when a copy was made.
bool CopySettingsTemplate(const PluginState& state);

// Reads the display, file and detector settings, then the conditions, from the file at iniPath
// (a missing file gives all defaults). Returns true when the file was read.
bool ReadSettings(PluginState& state);
// The same from a loaded profile.
void ReadSettings(PluginState& state, const ProfileFile& file);

// Writes every written key of the settings, then the conditions, into the file at iniPath;
// other keys and sections of the file stay. Returns false when the file could not be written
// (callers ignore it: the settings are then lost, as before).
bool WriteSettings(const PluginState& state);
// The same into a loaded profile.
void WriteSettings(const PluginState& state, ProfileFile& file);

// --- analysis conditions -------------------------------------------------------------------

// Every condition key (BIOINFO, ANALYCH1..16, FREQBAND1..8, CDMINFO, CDMBAND1-1..4-8,
// EVETRACE). traceCount stays within 1..16 and band edges never exceed fMax.
void ReadConditions(PluginState& state, const ProfileFile& file);
void WriteConditions(const PluginState& state, ProfileFile& file);

// --- condition files -----------------------------------------------------------------------

// dataFolder + "COND\KVEXALOG<slot>.CND" for slot 1..8; "" for another slot or before the data
// folder is known.
std::string ConditionFilePath(const PluginState& state, int slot);

struct ConditionSlot {
  bool exists = false;  // the file can be opened
  std::string title;    // its CondTitle (at most 61 bytes); "" when missing
  // The load dialog offers a slot only when its title is not empty.
  bool Loadable() const { return !title.empty(); }
};

// The eight condition files in slot order (index 0 = slot 1).
std::array<ConditionSlot, kConditionSlots> ListConditionSlots(const PluginState& state);

// Reads the conditions of slot 1..8 into state. A slot outside 1..8 or a file that cannot be
// read changes nothing and gives false.
bool LoadConditionSlot(PluginState& state, int slot);

// Writes the conditions into slot 1..8 (keys of the file that are not conditions stay). False
// when the slot is outside 1..8 or the file cannot be written (for example without the COND
// folder, which is not created here).
bool SaveConditionSlot(const PluginState& state, int slot);

// --- analysis types ------------------------------------------------------------------------

// The title a trace gets when its type is chosen ("" for OFF and unknown codes: title unchanged).
const char* TypeTitle(uint16_t type);

// Gives a trace the type and that type's defaults (filters, trend item, signal type, rejection,
// scales and title). OFF and unknown codes change only analysisType.
void ApplyTypeDefaults(TraceCondition& cond, uint16_t type);

}  // namespace vexa
