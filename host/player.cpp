#include "player.h"
#include <algorithm>
#include <cctype>
#include <cmath>
#include "libhypno.h"
#include "librespa.h"
#include "libavgctl.h"
#include "engine/protocol/host_protocol.h"
#include "engine/protocol/signal_types.h"
#include "engine/view/cond_table.h"
#include "engine/settings/settings.h"

namespace vexahost {

Player::~Player() {
  // The plug-in keeps the event object across recordings: it must not hold one that is freed.
  if (IsWindow(plugin_.window())) {
    if (respa_) plugin_.Send(vexa::PM_SETHOSTOBJECT, vexa::kObjectRespEvents, 0);
    if (hypno_) plugin_.Send(vexa::PM_SETHOSTOBJECT, vexa::kObjectHypnogram, 0);
    if (data_) plugin_.Send(vexa::PM_SETHOSTOBJECT, vexa::kObjectHostData, 0);
  }
  if (data_) AvgDataDestroy(data_);
  if (hypno_) HypnoDestroy(hypno_);
  if (respa_) RespaDestroy(respa_);
}

void Player::Rewind() {
  if (!playing_) plugin_.Send(vexa::PM_PLAYPOSITION, 0, 0);
}

int64_t Player::pageCount() const { return (rec_.seconds() + pageSeconds_ - 1) / pageSeconds_; }

void Player::Describe(int pageSeconds) {
  pageSeconds_ = std::max(1, pageSeconds);
  const auto& h = rec_.header();
  const auto& ch = rec_.channels();
  plugin_.SetParam(6, 0, int(ch.size()));
  plugin_.SetParam(11, 0, rec_.baseRate());
  plugin_.SetParam(15, 0, int(std::min<int64_t>(rec_.seconds() * rec_.baseRate(), INT32_MAX)));
  // The gaps of an EDF+D recording, in samples at the base rate: their epochs get no values.
  const auto& gaps = rec_.gaps();
  const size_t gapCount = std::min<size_t>(gaps.size(), 65536);
  plugin_.SetParam(25, 0, int(gapCount));
  auto at = [&](double seconds) { return int(std::min<double>(std::llround(seconds * rec_.baseRate()), INT32_MAX)); };
  for (size_t i = 0; i < gapCount; ++i) {
    plugin_.SetParam(26, int(i), at(gaps[i].first));
    plugin_.SetParam(27, int(i), at(gaps[i].second));
  }
  const int start[8] = {h.year, h.month, h.day, h.hour, h.minute, h.second, 0, 0};
  for (int i = 0; i < 8; ++i) plugin_.SetParam(16, i, start[i]);
  for (int i = 0; i < 8; ++i) plugin_.SetParam(17, i, i < 3 ? start[i] : 0);
  plugin_.SetParam(21, 0, pageSeconds_);
  plugin_.SetParam(22, 0, pageSeconds_);
  for (size_t i = 0; i < ch.size(); ++i) {
    const HostChannel& c = ch[i];
    const int idx = int(i);
    plugin_.SetParam(30, idx, 0);
    plugin_.SetParam(31, idx, c.calPhys);
    plugin_.SetParam(32, idx, c.calRaw);
    plugin_.SetParam(35, idx, c.sensitivity);
    plugin_.SetParam(36, idx, c.physOffset);
    plugin_.SetParam(37, idx, c.rawZero);
    plugin_.SetParam(38, idx, c.signalType);
    plugin_.SetParam(39, idx, c.rate);
    plugin_.Send(vexa::PM_SETSTRING, MAKEWPARAM(vexa::kStringLabel, idx), reinterpret_cast<LPARAM>(c.label.c_str()));
    plugin_.Send(vexa::PM_SETSTRING, MAKEWPARAM(vexa::kStringUnit, idx), reinterpret_cast<LPARAM>(c.unit.c_str()));
  }
  plugin_.Send(vexa::PM_SETSTRING, MAKEWPARAM(vexa::kStringInfo, 11), reinterpret_cast<LPARAM>(h.patient.c_str()));
  plugin_.Send(vexa::PM_SETSTRING, MAKEWPARAM(vexa::kStringInfo, 101), reinterpret_cast<LPARAM>(h.recording.c_str()));

  if (rec_.hasHypnogram()) {
    const auto& hy = rec_.hypnogram();
    hypno_ = HypnoCreate(hy.epochSeconds);
    std::vector<uint16_t> codes(hy.stages.size());
    for (size_t i = 0; i < codes.size(); ++i) codes[i] = uint16_t(hy.stages[i]);
    if (hypno_) HypnoAppendStages(hypno_, codes.data(), int32_t(codes.size()));
    plugin_.Send(vexa::PM_SETHOSTOBJECT, vexa::kObjectHypnogram, reinterpret_cast<LPARAM>(hypno_));
  }
  // Times of the event object are in 0.2-s units. Without an object the plug-in is told so.
  respa_ = RespaCreate();
  if (!respa_) plugin_.Send(vexa::PM_SETHOSTOBJECT, vexa::kObjectRespEvents, 0);
  if (respa_) {
    for (const auto& e : rec_.respEvents())
      RespaAddEvent(respa_, RESPA_LIST_RESP, int32_t(e.type), int32_t(std::lround(e.onset * 5)),
                    int32_t(std::lround(e.duration * 5)));
    for (const auto& a : rec_.arousals())
      RespaAddEvent(respa_, RESPA_LIST_AROUSAL, int32_t(a.type), int32_t(std::lround(a.onset * 5)),
                    int32_t(std::lround(a.duration * 5)));
    plugin_.Send(vexa::PM_SETHOSTOBJECT, vexa::kObjectRespEvents, reinterpret_cast<LPARAM>(respa_));
  }
  // The event list of the event trace lists the recording's marks.
  data_ = AvgDataCreate(rec_.baseRate());
  if (data_) {
    for (const HostEvent& e : rec_.marks())
      AvgDataAddMark(data_, e.code, int32_t(std::floor(e.onset * rec_.baseRate())), e.text.c_str());
    plugin_.Send(vexa::PM_SETHOSTOBJECT, vexa::kObjectHostData, reinterpret_cast<LPARAM>(data_));
  }
}

void Player::Open(const std::string& path) {
  plugin_.Send(vexa::PM_OPENRECORDING, 0, reinterpret_cast<LPARAM>(path.c_str()));
  const auto& types = rec_.eventTypes();
  for (size_t i = 0; i < types.size(); ++i)
    plugin_.Send(vexa::PM_SETEVENTTYPE, MAKEWPARAM(i, types[i].first), reinterpret_cast<LPARAM>(types[i].second.c_str()));
}

void Player::Close() { plugin_.Send(vexa::PM_CLOSERECORDING, 0, 0); }

bool Player::OnNotification(unsigned code) {
  lastActivity_ = GetTickCount();
  if (code == vexa::kNoticeRunStarted) {  // a run started: play from the first page
    playing_ = true;
    finished_ = false;
    nextPage_ = 0;
    pagesPlayed_ = 0;
    PlayPage(nextPage_++);
    return true;
  }
  if (code == vexa::kNoticeInsertEvent) {  // insert a mark of the chosen type at the cursor
    const uint16_t mark = uint16_t(plugin_.Send(vexa::PM_GETINSERTMARK, 0, 0));
    const int64_t at = int64_t(plugin_.Send(vexa::PM_GETCURSORTIME, 0, 0)) * rec_.baseRate();
    std::string name;
    for (const auto& [c, n] : rec_.eventTypes())
      if (c == mark) name = n;
    if (data_ && mark && at >= 0) AvgDataAddMark(data_, mark, int32_t(at), name.c_str());
    return true;
  }
  if (code == vexa::kNoticeNextPage && playing_) {
    if (nextPage_ < pageCount()) {
      PlayPage(nextPage_++);
    } else {
      playing_ = false;
      finished_ = true;
      plugin_.Send(vexa::PM_STOPANALYSIS, 0, 0);
    }
    return true;
  }
  return false;
}

void Player::PlayPage(int64_t page) {
  const auto& ch = rec_.channels();
  const int64_t start = page * pageSeconds_;
  for (size_t i = 0; i < ch.size(); ++i) {
    rec_.ReadPage(int(i), start, pageSeconds_, buffer_);
    plugin_.Send(vexa::PM_WAVEPAGE, MAKEWPARAM(i, ch[i].rate), reinterpret_cast<LPARAM>(buffer_.data()));
  }
  // Event marks at the base rate: the mark code at the sample of its onset.
  const int rate = rec_.baseRate();
  marks_.assign(size_t(pageSeconds_) * size_t(rate), 0);
  for (const HostEvent& e : rec_.marks()) {
    const int64_t s = int64_t(std::floor(e.onset * rate)) - start * rate;
    if (s >= 0 && s < int64_t(marks_.size())) marks_[size_t(s)] = int16_t(e.code);
  }
  plugin_.Send(vexa::PM_EVENTPAGE, MAKEWPARAM(0, rate), reinterpret_cast<LPARAM>(marks_.data()));
  plugin_.Send(vexa::PM_PLAYPOSITION, 0, LPARAM(start * rate));
  ++pagesPlayed_;
  if (onStatus) onStatus("page " + std::to_string(page + 1) + " / " + std::to_string(pageCount()));
}

namespace {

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
      for (const char* l = label;; ++l) {
        if (LabelMatches(pattern + 1, l)) return true;
        if (!*l) return false;
      }
    }
    if (!*label) return false;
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
    if (seen++ == nth) return &ch;
  }
  return first;
}

}  // namespace

bool ParseChannelChoice(const std::string& text, ChannelChoice& out) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == text.size()) return false;
  out.type = text.substr(0, eq);
  out.label = text.substr(eq + 1);
  for (int code = vexa::kSignalTypeMin; code <= vexa::kSignalTypeMax; ++code)
    if (const char* name = vexa::SignalTypeName(code); name && LabelMatches(out.type.c_str(), name)) return true;
  return false;
}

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
  auto s = std::make_unique<vexa::PluginState>();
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
    if (!c) {
      if (chosen) {
        error = std::string("no channel of the recording matches the --channel choice for ") + typeName;
        return false;
      }
      continue;
    }
    vexa::TraceCondition& cond = s->traces[n++].cond;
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

}  // namespace vexahost
