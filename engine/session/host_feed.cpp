/*
 * Turns an opened recording into the calls and lists a plug-in host supplies. DescribeRecording
 * sends the fixed facts such as sizes, gaps, start time and channel calibration, and
 * PagePlayer::Play then delivers one page at a time: the waves of each channel, the event marks,
 * and last the position. Gaps, marks and positions all count samples at the recording's base rate,
 * so they share one time axis. WriteTracePreset stands apart from playback: it picks channels for
 * a named set of traces, using choices of the form ParseChannelChoice accepts, and stores them in
 * the settings file through a temporary plug-in state.
 */
#include "engine/session/host_feed.h"
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <memory>
#include "engine/protocol/host_protocol.h"
#include "engine/model/plugin_state.h"
#include "engine/protocol/signal_types.h"
#include "engine/settings/settings.h"
#include "engine/view/cond_table.h"

namespace vexa::session {

// Rounds up so that a started page counts: 3601 seconds in pages of 30 give (3601 + 29) / 30 =
// 121. A page length below 1 is taken as 1, and an empty recording has 0 pages.
int64_t PageCount(const Recording& rec, int pageSeconds) {
  const int p = std::max(1, pageSeconds);
  return (rec.seconds() + p - 1) / p;
}

void DescribeRecording(const Recording& rec, int pageSeconds, HostSink& sink) {
  const int page = std::max(1, pageSeconds);
  const auto& h = rec.header();
  const auto& ch = rec.channels();
  sink.SetParam(kParamChannelCount, 0, int(ch.size()));
  sink.SetParam(kParamBaseRate, 0, rec.baseRate());
  // Multiplied in 64 bits and capped, since the parameter is an int: a very long recording reports
  // INT32_MAX instead of a wrapped, negative length.
  sink.SetParam(kParamRecordSamples, 0, int(std::min<int64_t>(rec.seconds() * rec.baseRate(), INT32_MAX)));
  // The gaps of an EDF+D recording, in samples at the base rate: their epochs get no values.
  const auto& gaps = rec.gaps();
  // The same capped number is sent as the count and bounds the loop below, so the receiver gets
  // exactly as many start and end pairs as announced.
  const size_t gapCount = std::min<size_t>(gaps.size(), 65536);
  sink.SetParam(kParamGapCount, 0, int(gapCount));
  // Rounds to the nearest sample: 10.004 s at 200 Hz is 2000.8 and becomes 2001.
  auto at = [&](double seconds) { return int(std::min<double>(std::llround(seconds * rec.baseRate()), INT32_MAX)); };
  for (size_t i = 0; i < gapCount; ++i) {
    sink.SetParam(kParamGapStart, int(i), at(gaps[i].first));
    sink.SetParam(kParamGapEnd, int(i), at(gaps[i].second));
  }
  const int start[8] = {h.year, h.month, h.day, h.hour, h.minute, h.second, 0, 0};
  for (int i = 0; i < 8; ++i) sink.SetParam(kParamStartDateTime, i, start[i]);
  // The report date takes only year, month and day from the start time; the other five entries are
  // sent as 0.
  for (int i = 0; i < 8; ++i) sink.SetParam(kParamReportDate, i, i < 3 ? start[i] : 0);
  sink.SetParam(kParamPageSeconds, 0, page);
  sink.SetParam(kParamSpanSeconds, 0, page);
  for (size_t i = 0; i < ch.size(); ++i) {
    const HostChannel& c = ch[i];
    const int idx = int(i);
    sink.SetParam(kParamChannelAux, idx, 0);
    sink.SetParam(kParamCalPhys, idx, c.calPhys);
    sink.SetParam(kParamCalRaw, idx, c.calRaw);
    sink.SetParam(kParamSensitivity, idx, c.sensitivity);
    sink.SetParam(kParamPhysOffset, idx, c.physOffset);
    sink.SetParam(kParamRawZero, idx, c.rawZero);
    sink.SetParam(kParamSignalType, idx, c.signalType);
    sink.SetParam(kParamSampleRate, idx, c.rate);
    sink.SetString(kStringLabel, idx, c.label.c_str());
    sink.SetString(kStringUnit, idx, c.unit.c_str());
  }
  sink.SetString(kStringInfo, kInfoPatient, h.patient.c_str());
  sink.SetString(kStringInfo, kInfoRecording, h.recording.c_str());
}

void SendEventTypes(const Recording& rec, HostSink& sink) {
  const auto& types = rec.eventTypes();
  for (size_t i = 0; i < types.size(); ++i) sink.SetEventType(int(i), types[i].first, types[i].second.c_str());
}

// Gives one code per stage in recording order, using the numeric value of the stage unchanged. An
// empty list also stands for a recording without a hypnogram.
std::vector<uint16_t> SleepScoreStages(const Recording& rec) {
  std::vector<uint16_t> codes;
  if (!rec.hasHypnogram()) return codes;
  for (auto stage : rec.hypnogram().stages) codes.push_back(uint16_t(stage));
  return codes;
}

// Times are converted to fifths of a second and rounded: an onset of 12.34 s is 61.7 and becomes
// 62, and a duration under 0.1 s becomes 0. All respiratory events come before the arousals, so
// the list as a whole is not in time order.
std::vector<ScoredEvent> ScoredEvents(const Recording& rec) {
  std::vector<ScoredEvent> out;
  for (const auto& e : rec.respEvents())
    out.push_back({EventLists::kResp, int32_t(e.type), int32_t(std::lround(e.onset * 5)), int32_t(std::lround(e.duration * 5))});
  for (const auto& a : rec.arousals())
    out.push_back({EventLists::kArousal, int32_t(a.type), int32_t(std::lround(a.onset * 5)),
                   int32_t(std::lround(a.duration * 5))});
  return out;
}

// Pages count from 0, so page 2 of 30 seconds starts at second 60. pageSeconds must be positive:
// unlike in PageCount it is used as given, and it sizes the mark buffer.
void PagePlayer::Play(Recording& rec, int64_t page, int pageSeconds, HostSink& sink) {
  const auto& ch = rec.channels();
  const int64_t start = page * pageSeconds;
  for (size_t i = 0; i < ch.size(); ++i) {
    // One buffer serves all channels and the next read overwrites it, so the sink has to use the
    // samples before WavePage returns.
    rec.ReadPage(int(i), start, pageSeconds, buffer_);
    sink.WavePage(int(i), ch[i].rate, buffer_.data());
  }
  // Event marks at the base rate: the mark code at the sample of its onset.
  const int rate = rec.baseRate();
  // Refilled with zeros for each page, otherwise marks of the page played before would show again.
  // 0 means no mark at that sample.
  marks_.assign(size_t(pageSeconds) * size_t(rate), 0);
  for (const HostEvent& e : rec.marks()) {
    // Position inside the page: an onset of 61.5 s at 200 Hz is sample 12300, less 12000 for a
    // page starting at second 60, so index 300. Marks of other pages fall outside the range and
    // are skipped. When two marks hit the same sample, the later one in the list wins.
    const int64_t s = int64_t(std::floor(e.onset * rate)) - start * rate;
    if (s >= 0 && s < int64_t(marks_.size())) marks_[size_t(s)] = int16_t(e.code);
  }
  sink.EventPage(rate, marks_.data());
  sink.PlayPosition(int32_t(start * rate));
}

namespace {

// One row of a preset, filled by position. A row with a scaleMax above 0 also needs a real
// trendItem, because that item is the index of the scale it sets.
struct PresetTrace {
  int analysisType;
  int signalType;
  int trendItem;  // -1 keeps the type's default
  int scaleMax;   // top of the value scale of the item; 0 keeps the type's default
  int nth = 0;    // the nth channel of the signal type (the first when there are fewer)
};

// Case-insensitive match with "*" (any run) and "?" (any one character).
bool LabelMatches(const char* pattern, const char* label) {
  for (; *pattern; ++pattern, ++label) {
    if (*pattern == '*') {
      // Tries the rest of the pattern on each tail of the label, the empty one included, which is
      // why the end test comes after the attempt. "*3" on "C3" fails at "C3" and matches at "3";
      // "C*" also matches plain "C".
      for (const char* l = label;; ++l) {
        if (LabelMatches(pattern + 1, l)) return true;
        if (!*l) return false;
      }
    }
    if (!*label) return false;
    // The casts are needed because tolower is undefined for negative values, which plain char can
    // give for bytes beyond ASCII. Comparison goes byte by byte, so "?" stands for one byte.
    if (*pattern != '?' && std::tolower(static_cast<unsigned char>(*pattern)) !=
                               std::tolower(static_cast<unsigned char>(*label)))
      return false;
  }
  return !*label;
}

// The channel a preset trace of signal type `type` analyses: the first whose label matches the
// choice for that type, else the nth of the type (the first when there are not n + 1).
const HostChannel* ChannelFor(const Recording& rec, int type, int nth, const std::vector<ChannelChoice>& choices,
                              bool* chosen) {
  *chosen = false;
  // The first choice whose type pattern fits decides alone, and nth is ignored: two preset rows of
  // that type then get the same channel. The label is searched over all channels, whatever their
  // signal type. A null result with *chosen set means the choice matched nothing, which
  // WriteTracePreset reports as an error.
  for (const ChannelChoice& c : choices) {
    const char* name = vexa::SignalTypeName(type);
    if (!name || !LabelMatches(c.type.c_str(), name)) continue;
    *chosen = true;
    for (const auto& ch : rec.channels())
      if (LabelMatches(c.label.c_str(), ch.label.c_str())) return &ch;
    return nullptr;
  }
  const HostChannel* first = nullptr;
  int seen = 0;
  for (const auto& ch : rec.channels()) {
    if (ch.signalType != type) continue;
    if (!first) first = &ch;
    // Compared before counting up, so nth 0 is the first channel of the type and nth 1 the second.
    // With only one such channel, nth 1 falls through to it.
    if (seen++ == nth) return &ch;
  }
  return first;
}

}  // namespace

// Splits at the first "=", so the label may contain more of them: "EEG=C3=A2" gives the label
// "C3=A2". Both sides must be non-empty, and the type, which may hold wildcards, must match at
// least one known signal type name. out is filled before that last test and can be changed even
// when the result is false.
bool ParseChannelChoice(const std::string& text, ChannelChoice& out) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == text.size()) return false;
  out.type = text.substr(0, eq);
  out.label = text.substr(eq + 1);
  for (int code = vexa::kSignalTypeMin; code <= vexa::kSignalTypeMax; ++code)
    if (const char* name = vexa::SignalTypeName(code); name && LabelMatches(out.type.c_str(), name)) return true;
  return false;
}

// Builds the whole set in memory and writes it at the end, so a failed choice returns before
// WriteSettings is called. report may by then hold lines for traces already placed.
bool WriteTracePreset(const std::string& settingsFolder, const std::string& preset, const Recording& rec,
                      const std::vector<ChannelChoice>& choices, std::vector<std::string>& report,
                      std::string& error) {
  std::vector<PresetTrace> want;
  if (preset == "demo") want = {{2, 4, 9, 150}, {3, 7, 1, 0}, {11, 8, 12, 30}, {12, 13, 5, 20}, {6, 7, 14, 0}};
  else if (preset == "hr") want = {{3, 7, 1, 0}};
  else if (preset == "eeg") want = {{2, 4, 9, 150}, {1, 4, 2, 0}};
  else if (preset == "full")  // 16 traces over a night's EEG, ECG, respiration and pleth channels
    want = {{2, 4, 9, 150},    {2, 4, 9, 150, 1}, {1, 4, 2, 0},  {1, 4, 2, 0, 1}, {7, 4, -1, 0},   {3, 7, 1, 0},
            {6, 7, 14, 0},     {1, 7, -1, 0},     {11, 8, 12, 30}, {5, 8, -1, 0}, {1, 8, -1, 0},   {1, 5, -1, 0},
            {12, 13, 5, 20},   {4, 13, -1, 0},    {1, 13, -1, 0}, {8, 4, -1, 0, 1}};
  else {
    error = "unknown trace preset '" + preset + "' (demo, hr, eeg, full)";
    return false;
  }
  // The preset goes through the plug-in's own settings code: the file keeps every other key, and
  // each trace gets the defaults of its analysis type as the set-up table would give them.
  auto s = std::make_unique<PluginState>();
  if (!vexa::SetSettingsFolder(*s, settingsFolder.c_str())) {
    error = "settings folder path too long: " + settingsFolder;
    return false;
  }
  vexa::ReadSettings(*s);
  int n = 0;
  for (const PresetTrace& t : want) {
    bool chosen = false;
    const HostChannel* c = ChannelFor(rec, t.signalType, t.nth, choices, &chosen);
    const char* typeName = vexa::SignalTypeName(t.signalType);
    // A type the recording lacks just drops its trace, but a channel asked for by name and not
    // found stops the preset.
    if (!c) {
      if (chosen) {
        error = std::string("no channel of the recording matches the --channel choice for ") + typeName;
        return false;
      }
      continue;
    }
    // n advances only for traces that got a channel, so they stay packed: if the second row is
    // dropped, the third takes its place. No preset may have more rows than the state has traces.
    vexa::TraceCondition& cond = s->traces[n++].cond;
    // Must come before the lines below, which replace single defaults with the values of the
    // preset row.
    vexa::ApplyTypeDefaults(cond, uint16_t(t.analysisType));
    cond.signalType = c->signalType;  // a chosen channel binds by its own type
    vexa::CopyText(cond.channelLabel, c->label.c_str());
    if (t.trendItem >= 0) cond.trendItem = t.trendItem;
    if (t.scaleMax > 0) cond.maxScale[t.trendItem] = t.scaleMax;
    cond.itemSelect[9] = 2;  // band power shows the alpha band
    report.push_back("trace " + std::to_string(n) + " (" + vexa::TableTypeName(uint16_t(t.analysisType)) + ", " +
                     typeName + "): channel \"" + c->label + "\"" + (chosen ? " (chosen)" : ""));
  }
  if (n == 0) {
    error = "the recording has no channel for the '" + preset + "' preset";
    return false;
  }
  s->cond.traceCount = uint16_t(n);
  // The usual EEG bands for the spectral traces (0.01 Hz).
  struct Band {
    const char* label;
    int low, high;
  } const bands[] = {{"Delta", 50, 400}, {"Theta", 400, 800}, {"Alpha", 800, 1300}, {"Beta", 1300, 3000}};
  // Replaces only the first four bands, and of those not the colour; everything else keeps what
  // ReadSettings loaded.
  for (int b = 0; b < 4; ++b) {
    vexa::FreqBand& fb = s->freqBands[b];
    fb.enable = 1;
    fb.show = 1;
    fb.low = bands[b].low;
    fb.high = bands[b].high;
    vexa::CopyText(fb.label, bands[b].label);
  }
  if (!vexa::WriteSettings(*s)) {
    error = "cannot write the settings file in " + settingsFolder;
    return false;
  }
  return true;
}

}  // namespace vexa::session
