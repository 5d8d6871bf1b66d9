/*
 * Applies the host's parameter, string, event type and folder messages to the plug-in state and
 * answers its read requests from that state. Setters store values at once but only queue notices,
 * refreshes and the stage re-import in RunEffects, so the state is already updated when the caller
 * carries the list out. Labels, units and names pass through CopyText, which cuts them to the size
 * of their field. Some messages depend on earlier ones: gap bounds need the gap count, the span
 * needs the base rate, and event types need an open recording.
 */
#include "engine/protocol/host_protocol.h"
#include <algorithm>
#include <cstring>
#include "engine/protocol/texts.h"

namespace vexa {

void CopyText(char* dst, size_t cap, const char* src) {
  // With cap 0 the unsigned cap - 1 below would wrap to the largest size and no longer limit the
  // copy.
  if (cap == 0) return;
  size_t n = src ? std::strlen(src) : 0;
  // One byte stays free for the terminator: a 50-byte text in a 40-byte field keeps its first 39.
  if (n > cap - 1) n = cap - 1;
  if (n) std::memcpy(dst, src, n);
  dst[n] = 0;
}

void SetMessageText(PluginState& s, int textId) { CopyText(s.messageText, TextById(textId)); }

static_assert(kInfoTextCodes.size() == kInfoTexts, "one text slot per information code");

int InfoTextIndex(uint16_t code) {
  for (int i = 0; i < kInfoTexts; ++i)
    if (kInfoTextCodes[i] == code) return i;
  return -1;
}

void SetParam(PluginState& s, uint16_t code, uint16_t index, int32_t value, RunEffects& fx) {
  // Null for an index beyond the channel slots, which makes the channel cases below skip their
  // write.
  auto channel = [&]() -> ChannelSlot* { return index < kMaxChannels ? &s.channels[index] : nullptr; };
  switch (code) {
    case kParamMontage:
      s.montageMode = uint16_t(value);
      // The queued notice carries only a code, so messageText has to be filled along with it.
      // Without an open recording the mode is stored silently.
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
    // The unsigned comparison covers both ends: -1 becomes 4294967295 and ends up as kMaxChannels,
    // like a count that is too large.
    case kParamChannelCount: s.channelCount = uint32_t(value) > uint32_t(kMaxChannels) ? kMaxChannels : value; break;
    case kParamHost10: s.hostParam10 = uint16_t(value); break;
    case kParamBaseRate: s.baseRate = value; break;
    case kParamRecordSamples: s.recordSamples = value; break;
    // Replaces the whole list with zeroed gaps, so the count must come before the bounds, and
    // sending it again wipes bounds already received. A negative count empties the list.
    case kParamGapCount: s.recordGaps.assign(size_t(std::clamp(value, 0, kMaxRecordGaps)), RecordGap{}); break;
    case kParamGapStart: if (index < s.recordGaps.size()) s.recordGaps[index].start = value; break;
    case kParamGapEnd: if (index < s.recordGaps.size()) s.recordGaps[index].end = value; break;
    case kParamStartDateTime: if (index < 8) s.startDateTime[index] = value; break;
    case kParamReportDate: if (index < 8) s.reportDate[index] = value; break;
    case kParamHideNames: s.hideNames = uint16_t(value); break;
    case kParamLanguage: s.hostLanguage = uint16_t(value); break;
    case kParamPageSeconds: s.pageSeconds = value; break;
    case kParamSpanSeconds:
      s.spanSeconds = value;
      // Uses the base rate known at this moment: 30 s at 200 Hz gives 6000 samples. A later base
      // rate does not recompute it, while GetParam divides these samples by the current rate. The
      // 64-bit product keeps the multiplication from overflowing.
      s.spanSamples = int32_t(int64_t(value) * s.baseRate);
      break;
    case kParamHost23: s.hostParam23 = value; s.hostParam23Copy = value; break;
    case kParamHost24: if (index < 3) s.hostParam24[index] = value; break;
    case kParamChannelAux: if (auto* c = channel()) c->channelAux = uint16_t(value); break;
    case kParamCalPhys: if (auto* c = channel()) c->cal.calPhys = value; break;
    case kParamCalRaw: if (auto* c = channel()) c->cal.calRaw = value; break;
    case kParamSensitivity: if (auto* c = channel()) c->sensitivity = value; break;
    case kParamPhysOffset: if (auto* c = channel()) c->cal.physOffset = value; break;
    case kParamRawZero: if (auto* c = channel()) c->cal.rawZero = value; break;
    case kParamSignalType: if (auto* c = channel()) c->signalType = uint16_t(value); break;
    case kParamSampleRate:  // pages carry their rate in 16 bits: a rate beyond that leaves the channel without one
      if (auto* c = channel()) c->sampleRate = value > 0 && value <= 0xffff ? value : 0;
      break;
    case kParamElapsedTime: s.elapsedTimeMode = uint16_t(value); break;
    case kParamRefreshTrends: fx.Add(RunActionKind::RefreshTrendWindows); break;
    // Falls through on purpose: the notice is queued first and the re-import follows it in the
    // same list.
    case kParamStagesReread: fx.Send(kNoticeStagesReread); [[fallthrough]];
    case kParamStagesChanged: fx.Add(RunActionKind::ReimportStages); break;
    case kParamDcAvailable: s.dcAvailable = uint16_t(value); break;
    default: break;
  }
}

int32_t GetParam(const PluginState& s, uint16_t code, uint16_t index) {
  const ChannelSlot* c = index < kMaxChannels ? &s.channels[index] : nullptr;
  switch (code) {
    case kParamBaseRate: return s.baseRate;
    case kParamRecordSamples: return s.recordSamples;
    case kParamGapCount: return int32_t(s.recordGaps.size());
    case kParamGapStart: return index < s.recordGaps.size() ? s.recordGaps[index].start : 0;
    case kParamGapEnd: return index < s.recordGaps.size() ? s.recordGaps[index].end : 0;
    case kParamStartDateTime: return index < 8 ? s.startDateTime[index] : 0;
    case kParamReportDate: return index < 8 ? s.reportDate[index] : 0;
    case kParamPageSeconds: return s.pageSeconds;
    case kParamSpanSeconds: return s.baseRate ? s.spanSamples / s.baseRate : 0;
    case kParamChannelAux: return c ? c->channelAux : 0;
    case kParamCalPhys: return c ? c->cal.calPhys : 0;
    case kParamCalRaw: return c ? c->cal.calRaw : 0;
    case kParamSensitivity: return c ? c->sensitivity : 0;
    case kParamPhysOffset: return c ? c->cal.physOffset : 0;
    case kParamRawZero: return c ? c->cal.rawZero : 0;
    case kParamSignalType: return c ? c->signalType : 0;
    case kParamSampleRate: return c ? c->sampleRate : 0;
    default: return 0;
  }
}

void SetString(PluginState& s, uint16_t type, uint16_t code, const char* text) {
  if (!text) return;
  if (type == kStringInfo) {
    // Information codes are not slot numbers; they are looked up first, and an unknown code is
    // dropped.
    int i = InfoTextIndex(code);
    if (i >= 0) CopyText(s.infoTexts[i], text);
  } else if (type == kStringLabel && code < kMaxChannels) {
    CopyText(s.channels[code].label, text);
  } else if (type == kStringUnit && code < kMaxChannels) {
    CopyText(s.channels[code].unit, text);
  }
}

int32_t GetString(const PluginState& s, uint16_t type, uint16_t index, char* buffer) {
  if (!buffer) return 0;
  buffer[0] = 0;
  if (index >= kMaxChannels) return 0;
  // The array form of CopyText cannot deduce a size from a plain pointer, so the 40 bytes the
  // caller must provide are spelled out. Other types leave the buffer empty and return 0.
  if (type == kStringLabel) CopyText(buffer, 40, s.channels[index].label);
  else if (type == kStringUnit) CopyText(buffer, 40, s.channels[index].unit);
  return int32_t(std::strlen(buffer));
}

void SetEventType(PluginState& s, uint16_t index, uint16_t markCode, const char* name) {
  if (!s.recordingOpen || index >= kMaxEventTypes) return;
  s.eventTypes[index].markCode = markCode;
  CopyText(s.eventTypes[index].name, name);
  // The count is the highest index set plus one and never shrinks here: setting index 5 first
  // gives 6, with entries 0 to 4 left as they were.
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
  // The extension has 7 characters, so base + 7 is where the terminator goes and must lie inside
  // the array. For "night.edf" base is 5, the terminator lands at 12 and the result is
  // "night.TNDCDM".
  if (base + 7 >= kPathBytes) return false;  // no room for the extension: treat as no recording
  std::memcpy(s.recordingBasePath, p, base);
  s.recordingBasePath[base] = 0;
  std::memcpy(s.trendFilePath, p, base);
  // The eighth byte is the terminator, which cuts off whatever remains of the full path copied
  // above.
  std::memcpy(s.trendFilePath + base, ".TNDCDM", 8);
  return true;
}

void OpenNotices(const PluginState& s, RunEffects& fx) {
  for (uint16_t c : kOpenNoticeOrder) fx.Send(c);
  DcTrendNotices(s, fx);
}

void DcTrendNotices(const PluginState& s, RunEffects& fx) {
  // SetParam stores dcAvailable without queuing a notice, so a change reaches the owner only when
  // this runs again.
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
  // Left empty when the file is missing or no existsFn is given, so a non-empty path means the
  // file was found during this call.
  CopyText(s.helpPdfPath, existsFn && existsFn(pdf.c_str()) ? pdf.c_str() : "");
  CopyText(s.tmpFolder, (base + "TMP\\").c_str());
}

}  // namespace vexa
