#include "engine/protocol/host_protocol.h"
#include <algorithm>
#include <cstring>
#include "engine/protocol/texts.h"

namespace vexa {

void CopyText(char* dst, size_t cap, const char* src) {
  if (cap == 0) return;
  size_t n = src ? std::strlen(src) : 0;
  if (n > cap - 1) n = cap - 1;
  if (n) std::memcpy(dst, src, n);
  dst[n] = 0;
}

void SetMessageText(PluginState& s, int textId) { CopyText(s.messageText, TextById(textId)); }

int InfoTextIndex(uint16_t code) {
  static const uint16_t kCodes[kInfoTexts] = {11, 13, 14, 21, 22, 23, 24, 25, 101, 104, 105, 106,
                                              107, 201, 301, 302, 303, 304, 305, 306, 307, 308, 309, 310};
  for (int i = 0; i < kInfoTexts; ++i)
    if (kCodes[i] == code) return i;
  return -1;
}

void SetParam(PluginState& s, uint16_t code, uint16_t index, int32_t value, RunEffects& fx) {
  auto channel = [&]() -> ChannelSlot* { return index < kMaxChannels ? &s.channels[index] : nullptr; };
  switch (code) {
    case 3:
      s.montageMode = uint16_t(value);
      if (s.recordingOpen) {
        if (value == 2) {
          SetMessageText(s, kTextMontageRefused);
          fx.Send(kNoticeRefused);
        } else {
          CopyText(s.messageText, " ");
          fx.Send(kNoticeStatus);
        }
      }
      break;
    case 6: s.channelCount = uint32_t(value) > uint32_t(kMaxChannels) ? kMaxChannels : value; break;
    case 10: s.hostParam10 = uint16_t(value); break;
    case 11: s.baseRate = value; break;
    case 15: s.recordSamples = value; break;
    case 25: s.recordGaps.assign(size_t(std::clamp(value, 0, kMaxRecordGaps)), RecordGap{}); break;
    case 26: if (index < s.recordGaps.size()) s.recordGaps[index].start = value; break;
    case 27: if (index < s.recordGaps.size()) s.recordGaps[index].end = value; break;
    case 16: if (index < 8) s.startDateTime[index] = value; break;
    case 17: if (index < 8) s.reportDate[index] = value; break;
    case 18: s.hideNames = uint16_t(value); break;
    case 19: s.hostLanguage = uint16_t(value); break;
    case 21: s.pageSeconds = value; break;
    case 22:
      s.spanSeconds = value;
      s.spanSamples = int32_t(int64_t(value) * s.baseRate);
      break;
    case 23: s.hostParam23 = value; s.hostParam23Copy = value; break;
    case 24: if (index < 3) s.hostParam24[index] = value; break;
    case 30: if (auto* c = channel()) c->channelAux = uint16_t(value); break;
    case 31: if (auto* c = channel()) c->cal.calPhys = value; break;
    case 32: if (auto* c = channel()) c->cal.calRaw = value; break;
    case 35: if (auto* c = channel()) c->sensitivity = value; break;
    case 36: if (auto* c = channel()) c->cal.physOffset = value; break;
    case 37: if (auto* c = channel()) c->cal.rawZero = value; break;
    case 38: if (auto* c = channel()) c->signalType = uint16_t(value); break;
    case 39:  // pages carry their rate in 16 bits: a rate beyond that leaves the channel without one
      if (auto* c = channel()) c->sampleRate = value > 0 && value <= 0xffff ? value : 0;
      break;
    case 102: s.elapsedTimeMode = uint16_t(value); break;
    case 105: fx.Add(RunActionKind::RefreshTrendWindows); break;
    case 173: fx.Send(kNoticeStagesReread); [[fallthrough]];
    case 170: fx.Add(RunActionKind::ReimportStages); break;
    case 191: s.dcAvailable = uint16_t(value); break;
    default: break;
  }
}

int32_t GetParam(const PluginState& s, uint16_t code, uint16_t index) {
  const ChannelSlot* c = index < kMaxChannels ? &s.channels[index] : nullptr;
  switch (code) {
    case 11: return s.baseRate;
    case 15: return s.recordSamples;
    case 25: return int32_t(s.recordGaps.size());
    case 26: return index < s.recordGaps.size() ? s.recordGaps[index].start : 0;
    case 27: return index < s.recordGaps.size() ? s.recordGaps[index].end : 0;
    case 16: return index < 8 ? s.startDateTime[index] : 0;
    case 17: return index < 8 ? s.reportDate[index] : 0;
    case 21: return s.pageSeconds;
    case 22: return s.baseRate ? s.spanSamples / s.baseRate : 0;
    case 30: return c ? c->channelAux : 0;
    case 31: return c ? c->cal.calPhys : 0;
    case 32: return c ? c->cal.calRaw : 0;
    case 35: return c ? c->sensitivity : 0;
    case 36: return c ? c->cal.physOffset : 0;
    case 37: return c ? c->cal.rawZero : 0;
    case 38: return c ? c->signalType : 0;
    case 39: return c ? c->sampleRate : 0;
    default: return 0;
  }
}

void SetString(PluginState& s, uint16_t type, uint16_t code, const char* text) {
  if (!text) return;
  if (type == 10) {
    int i = InfoTextIndex(code);
    if (i >= 0) CopyText(s.infoTexts[i], text);
  } else if (type == 20 && code < kMaxChannels) {
    CopyText(s.channels[code].label, text);
  } else if (type == 21 && code < kMaxChannels) {
    CopyText(s.channels[code].unit, text);
  }
}

int32_t GetString(const PluginState& s, uint16_t type, uint16_t index, char* buffer) {
  if (!buffer) return 0;
  buffer[0] = 0;
  if (index >= kMaxChannels) return 0;
  if (type == 20) CopyText(buffer, 40, s.channels[index].label);
  else if (type == 21) CopyText(buffer, 40, s.channels[index].unit);
  return int32_t(std::strlen(buffer));
}

void SetEventType(PluginState& s, uint16_t index, uint16_t markCode, const char* name) {
  if (!s.recordingOpen || index >= kMaxEventTypes) return;
  s.eventTypes[index].markCode = markCode;
  CopyText(s.eventTypes[index].name, name);
  if (s.eventTypeCount < index + 1) s.eventTypeCount = uint16_t(index + 1);
}

bool DeriveRecordingPaths(PluginState& s, const char* path) {
  const char* p = path ? path : "";
  s.recordingBasePath[0] = 0;  // no recording: no result files beside an earlier one
  CopyText(s.trendFilePath, p);
  size_t n = std::strlen(p);
  const char* dot = std::strrchr(p, '.');
  if (n < 4 || !dot) return false;
  size_t base = size_t(dot - p);
  if (base + 7 >= kPathBytes) return false;  // no room for the extension: treat as no recording
  std::memcpy(s.recordingBasePath, p, base);
  s.recordingBasePath[base] = 0;
  std::memcpy(s.trendFilePath, p, base);
  std::memcpy(s.trendFilePath + base, ".TNDCDM", 8);
  return true;
}

void OpenNotices(const PluginState& s, RunEffects& fx) {
  for (uint16_t c : kOpenNoticeOrder) fx.Send(c);
  DcTrendNotices(s, fx);
}

void DcTrendNotices(const PluginState& s, RunEffects& fx) {
  if (s.cond.dcTrendSw && s.dcAvailable) {
    fx.Send(kNoticeDcPairStart);
    fx.Send(kNoticeDcOn);
  } else {
    fx.Send(kNoticeDcOff);
    fx.Send(kNoticeDcPairEnd);
  }
}

void CloseNotices(RunEffects& fx) {
  fx.Send(kNoticeDcPairStart);
  fx.Send(kNoticeDcOff);
}

void SetHostFolder(PluginState& s, const char* folder) { CopyText(s.hostFolder1, folder); }

void SetDataFolder(PluginState& s, const char* folder, bool (*existsFn)(const char*)) {
  std::string base = std::string(folder ? folder : "") + "\\";
  CopyText(s.dataFolder, base.c_str());
  CopyText(s.helpFilePath, (base + "HELP\\KVEXALOG.HLP").c_str());
  std::string pdf = base + "HELP\\KVEXALOG.PDF";
  CopyText(s.helpPdfPath, existsFn && existsFn(pdf.c_str()) ? pdf.c_str() : "");
  CopyText(s.tmpFolder, (base + "TMP\\").c_str());
}

}  // namespace vexa
