#pragma once
// Everything one plug-in window knows, in the groups of its state block.
// The record is an ordinary object owned by the window; child windows reach it through the
// pointer the top window hands them. Capacities are fixed (capacities.h).
#include <cstdint>
#include <vector>
#include "engine/model/capacities.h"
#include "engine/model/channel.h"
#include "engine/model/conditions.h"
#include "engine/model/event.h"
#include "engine/model/trend_trace.h"
#include "engine/model/state_groups.h"
#include "engine/model/view_states.h"
#include "engine/model/detector_state.h"

namespace vexa {

struct PluginState {
  // Frame
  int32_t blockBytes = kStateBlockField;
  void* selfHandle = nullptr;
  void* pluginWindow = nullptr;
  void* ownerWindow = nullptr;
  void* setupPanel = nullptr;
  void* printerDc = nullptr;    // while the print preview is open: its printer DC
  void* previewPage = nullptr;  // and its page object
  uint16_t ownerControlId = 0;

  // Run flags
  uint16_t analysisState = 0;
  uint16_t firstPageFlag = 0;
  uint16_t setupBusy = 0;

  // Host flags
  uint16_t hostLanguage = 1;
  uint16_t montageMode = 0;

  // Run side flags
  void* demodWaitWindow = nullptr;
  uint16_t resultsModified = 0;
  int32_t hostDataObject = 0;
  uint16_t recordingOpen = 0;
  uint16_t dcAvailable = 0;
  uint16_t resultsPresent = 0;
  uint16_t fftPointsShort = 0;
  uint16_t popupTrace = 0;

  // Condition header (traceCount lives in cond)
  GlobalConditions cond;

  // Analysis counters
  int32_t epochCapacity = 0;
  int32_t analysedSeconds = 0;
  int32_t analysedEpochEnd = 0;
  int32_t pagesSinceRefresh = 0;
  TrendStoreData trendStore;

  // Heart-rate-variability settings (section CDMINFO)
  HrvSettings hrv;

  // Sleep staging
  int32_t stageEpochSeconds = 0;
  int32_t stageSampleWindow = 0;
  StageTable stageTable;  // one stage code per second, from the host's sleep score
  int32_t hypnogramObject = 0;
  int32_t respEventObject = 0;

  // Event marks
  int32_t eventMarkCount = 0;
  std::vector<EventMark> eventMarks;  // capacity kMaxEventMarks while allocated

  // Display and file settings
  int32_t lineHeight = 0;
  uint16_t reportTextMode = 0;
  uint16_t hideNames = 0;
  uint16_t autoLinkMeas = 0;
  uint16_t timeScaleMode = 0;
  uint16_t elapsedTimeMode = 0;
  uint16_t showEventSw = 0;
  int32_t refreshPages = 5;

  // Host parameters
  uint16_t hostParam10 = 0;
  int32_t recordSeconds = 0;
  int32_t pageSeconds = 0;
  int32_t hostParam23 = 0;
  int32_t reportDate[8] = {};
  int32_t startDateTime[8] = {};  // year, month, day, hour, minute, second, two stored values
  int32_t spanSamples = 0;
  int32_t playPosition = 0;
  int32_t playSeconds = 0;
  int32_t markClockSeconds = 0;
  int32_t pageTimerId = 0;
  int32_t channelCount = 0;
  int32_t recordSamples = 0;
  std::vector<RecordGap> recordGaps;  // parameters 25 to 27: stretches the recording does not hold
  int32_t baseRate = 0;
  int32_t spanSeconds = 0;
  int32_t cursorSeconds = 0;
  uint16_t insertMarkCode = 0;

  // Editors
  EditorSettings editors;

  // Event type table
  uint16_t eventTypeCount = 0;
  EventType eventTypes[kMaxEventTypes];

  // Detector conditions
  int32_t hostParam23Copy = 0;
  int32_t hostParam24[3] = {};
  DetectorConditions detectorCond;
  DetectorShared detShared;

  // Event trace settings
  EventTraceSettings eventTrace;

  // Band tables
  FreqBand freqBands[kMaxFreqBands];
  uint16_t cdmDivTrendSw[kCdmTables] = {};
  CdmBand cdmBands[kCdmTables][kCdmBandsPerTable];

  // Recording information (message 1138 type 10)
  char infoTexts[kInfoTexts][kInfoTextBytes] = {};

  // Save and print switches
  SaveSettings save;

  // Texts and paths
  char messageText[kMessageTextBytes] = {};
  char recordingBasePath[kPathBytes] = {};
  char trendFilePath[kPathBytes] = {};
  char csvFilePath[kPathBytes] = {};
  char iniFolder[kPathBytes] = {};
  char iniPath[kPathBytes] = {};
  char helpFilePath[kPathBytes] = {};
  char helpPdfPath[kPathBytes] = {};
  char hostFolder1[kPathBytes] = {};
  char dataFolder[kPathBytes] = {};
  char tmpFolder[kPathBytes] = {};
  char rawFilePath[kPathBytes] = {};
  char rawSavePath[kPathBytes] = {};

  // Control view states
  ChannelTableView chTableView;
  CondTableView condTableView;

  // Channel slots and trend traces
  ChannelSlot channels[kMaxChannels];
  TrendTrace traces[kMaxTraces];

  uint16_t& traceCount() { return cond.traceCount; }
  uint16_t traceCount() const { return cond.traceCount; }
};

}  // namespace vexa
