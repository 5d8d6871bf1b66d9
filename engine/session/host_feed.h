#pragma once
// What a host tells the plug-in about a recording and plays into it, once for every host: the
// reference host sends it as window messages, the session calls the engine with it. Also the
// trace presets a host writes into the settings file before the plug-in reads it.
#include <cstdint>
#include <string>
#include <vector>
#include "engine/session/host_records.h"
#include "engine/session/recording.h"

namespace vexa::session {

// The host protocol's parameter, string and page messages.
class HostSink {
 public:
  virtual ~HostSink() = default;
  virtual void SetParam(int code, int index, int32_t value) = 0;             // 1136
  virtual void SetString(int type, int index, const char* text) = 0;          // 1138
  virtual void SetEventType(int index, uint16_t code, const char* name) = 0;  // 1179
  virtual void WavePage(int channel, int rate, const int16_t* samples) = 0;   // 1176
  virtual void EventPage(int rate, const int16_t* marks) = 0;                 // 1175
  virtual void PlayPosition(int32_t position) = 0;                            // 1174
};

// Pages of pageSeconds that cover the recording.
int64_t PageCount(const Recording& rec, int pageSeconds);
// Channel count, rates, length, gaps, start time, page time, each channel's calibration, label
// and unit, patient and recording texts (before the open).
void DescribeRecording(const Recording& rec, int pageSeconds, HostSink& sink);
// The recording's event types (after the open).
void SendEventTypes(const Recording& rec, HostSink& sink);
// Stage codes of the recording's sleep score per stage epoch (empty without a score).
std::vector<uint16_t> SleepScoreStages(const Recording& rec);
// Each scored respiration event and arousal as a host's event lists take it (0.2-s units).
struct ScoredEvent {
  int32_t list, type, start, duration;
};
std::vector<ScoredEvent> ScoredEvents(const Recording& rec);

// Plays one page: every channel's raw samples, the page's event marks at the base rate, the play
// position. Keeps its buffers between pages.
class PagePlayer {
 public:
  void Play(Recording& rec, int64_t page, int pageSeconds, HostSink& sink);

 private:
  std::vector<int16_t> buffer_, marks_;
};

// A preset's choice of channel: traces of signal type `type` (a type name such as "ECG", "Resp")
// analyse the first channel whose label matches `label` ("*" and "?" wildcards, any case).
struct ChannelChoice {
  std::string type, label;
};
// Parses "TYPE=LABEL" (the value of --channel); false when it is not of that form or names no type.
bool ParseChannelChoice(const std::string& text, ChannelChoice& out);

// Writes a preset of traces into the settings file of settingsFolder (ending in a separator)
// before the plug-in reads it. Presets: "demo" (EEG Freq, ECG HR, respiration RespEx, pulse
// PulseEx, ECG HR(CDM)), "hr" (ECG HR), "eeg" (EEG Freq and Amp), "full" (16 traces over a
// night's EEG, ECG, respiration and pleth channels). Each trace takes the channel its type's
// choice names, else the nth channel of its type (the first when there are fewer); traces whose
// type the recording lacks are left out, and a choice that matches no channel is an error.
// `report` gets one line per trace naming its channel.
bool WriteTracePreset(const std::string& settingsFolder, const std::string& preset, const Recording& rec,
                      const std::vector<ChannelChoice>& choices, std::vector<std::string>& report,
                      std::string& error);

}  // namespace vexa::session
