#pragma once
// Every number that crosses a window boundary, in one place: the host's messages to the plug-in
// window, the notifications the plug-in sends its owner, the messages and notifications of the
// trend windows, the setup panel, the condition table and the skin controls, the main window's
// control ids and its internal commands. Engine, plug-in and host all use these names; a new
// message or notification is one line here.
#include <array>
#include <cstdint>

namespace vexa {

// ---- host -> plug-in window (KVIEWVEXALOGX)
enum HostMessage : uint32_t {
  PM_SETOWNER = 1124,
  PM_SETFOLDER = 1126,
  PM_ECHONOTIFY = 1128,
  PM_SETHOSTOBJECT = 1129,
  PM_OPENRECORDING = 1131,
  PM_CLOSERECORDING = 1132,
  PM_SETTRENDFILE = 1133,
  PM_SETPARAM = 1136,
  PM_GETPARAM = 1137,
  PM_SETSTRING = 1138,
  PM_GETSTRING = 1139,
  PM_SPARE1144 = 1144,
  PM_SPARE1145 = 1145,
  PM_REFRESHPANEL = 1149,
  PM_SETCURSORTIME = 1156,
  PM_GETCURSORTIME = 1157,
  PM_STOPANALYSIS = 1158,
  PM_PLAYPOSITION = 1174,
  PM_EVENTPAGE = 1175,
  PM_WAVEPAGE = 1176,
  PM_SETEVENTTYPE = 1179,
  PM_GETINSERTMARK = 1180,
  PM_GETMESSAGETEXT = 1186,
};

// Types of PM_SETFOLDER, PM_SETHOSTOBJECT and PM_SETSTRING.
enum HostFolderType : uint32_t { kFolderSettings = 0, kFolderHost = 1, kFolderData = 2 };
enum HostObjectType : uint32_t { kObjectHypnogram = 1, kObjectRespEvents = 2, kObjectHostData = 5 };
enum HostStringType : uint16_t { kStringInfo = 10, kStringLabel = 20, kStringUnit = 21 };

// Parameter codes of PM_SETPARAM and PM_GETPARAM (low word of wParam; the high word is the index).
enum HostParam : uint16_t {
  kParamMontage = 3,          // montage mode; 2 is refused while a recording is open
  kParamChannelCount = 6,
  kParamHost10 = 10,
  kParamBaseRate = 11,
  kParamRecordSamples = 15,   // recording length in samples at the base rate
  kParamStartDateTime = 16,   // index 0..7: year, month, day, hour, minute, second, two stored
  kParamReportDate = 17,      // index 0..7
  kParamHideNames = 18,
  kParamLanguage = 19,
  kParamPageSeconds = 21,
  kParamSpanSeconds = 22,
  kParamHost23 = 23,
  kParamHost24 = 24,          // index 0..2
  kParamGapCount = 25,        // gaps of the recording (EDF+D), at most kMaxRecordGaps
  kParamGapStart = 26,        // index: gap; samples at the base rate
  kParamGapEnd = 27,
  kParamChannelAux = 30,      // 30 to 39, index: channel
  kParamCalPhys = 31,
  kParamCalRaw = 32,
  kParamSensitivity = 35,
  kParamPhysOffset = 36,
  kParamRawZero = 37,
  kParamSignalType = 38,
  kParamSampleRate = 39,
  kParamElapsedTime = 102,
  kParamRefreshTrends = 105,  // the trend windows refreshed with their items resent
  kParamStagesChanged = 170,  // sleep stages re-imported, pulse drops tagged again
  kParamStagesReread = 173,   // as 170, after notification kNoticeStagesReread
  kParamDcAvailable = 191,
};

// Codes of the recording information texts (PM_SETSTRING type kStringInfo), in the order of their
// slots in the state; the host sends at least the patient and the recording.
inline constexpr std::array<uint16_t, 24> kInfoTextCodes = {
    11, 13, 14, 21, 22, 23, 24, 25, 101, 104, 105, 106, 107, 201, 301, 302, 303, 304, 305, 306, 307, 308, 309, 310};
enum InfoTextCode : uint16_t { kInfoPatient = 11, kInfoRecording = 101 };

// ---- plug-in -> owner: WM_COMMAND notifications (high word of wParam)
enum NoticeCode : uint16_t {
  kNoticeDcPairEnd = 10,        // after kNoticeDcOff at an open or a confirmed set-up
  kNoticeDcPairStart = 11,      // before kNoticeDcOn, and before kNoticeDcOff at close
  kNoticeDcOn = 16,             // a trend of DC-coupled data is in use
  kNoticeDcOff = 17,            // no DC trend
  kNoticeOpened48 = 48,         // the opening sequence (kOpenNoticeOrder)
  kNoticeStagesReread = 51,     // also parameter 173: stage data about to be re-read
  kNoticeHypnogram53 = 53,      // hypnogram object accepted (after kNoticeHypnogram602)
  kNoticeOwnerAccepted = 101,   // after PM_SETOWNER
  kNoticeSetupRenewing = 150,   // the setup panel reported a change; kNoticeSetupRenewed follows
  kNoticeSetupRenewed = 151,    // trace set-up about to be renewed (run start, open, set-up OK)
  kNoticeRunRequested = 152,    // Analysis asked for a start: 151, 162, 152; also in the opening sequence
  kNoticeOpened160 = 160,
  kNoticeRunRequested162 = 162,
  kNoticeInsertEvent = 180,     // an event type was chosen in the insert-event dialog
  kNoticeOpened206 = 206,
  kNoticeOpened210 = 210,
  kNoticeOpened211 = 211,
  kNoticeOpened215 = 215,
  kNoticeOpened216 = 216,
  kNoticeNextPage = 502,        // deliver the next page
  kNoticeCleared = 508,         // the trend store was emptied or prepared anew
  kNoticeCursorMoved = 510,     // read the cursor with PM_GETCURSORTIME
  kNoticeRunStarted = 511,      // start delivering pages
  kNoticeStatus = 541,          // messageText holds an information text
  kNoticeRefused = 542,         // messageText holds a refusal or error text
  kNoticeHypnogram602 = 602,    // hypnogram object accepted (first of the pair)
};

// Notifications of a successful open, in their order (the DC-trend pair and 151 follow).
inline constexpr std::array<uint16_t, 9> kOpenNoticeOrder = {
    kNoticeOpened211, kNoticeOpened215, kNoticeOpened210, kNoticeOpened216, kNoticeOpened206,
    kNoticeOpened160, kNoticeRunRequested, kNoticeStagesReread, kNoticeOpened48};

// ---- top window -> trend window (KVEXALOGXTREND)
enum TrendMessage : uint32_t {
  TM_SETOWNER = 1124,     // (owner, control id)
  TM_SETSTATE = 1125,     // (PluginState*, trace index)
  TM_SETPARAM = 1126,     // (MAKELONG(TrendParamCode, j), value)
  TM_GETPARAM = 1127,     // (MAKELONG(TrendParamCode, j)) -> value
  TM_IGNORED = 1128,
  TM_REFRESH = 1134,      // (TrendRefreshKind)
  TM_SETCURSOR = 1152,    // (scroll flag, seconds)
  TM_GETCURSOR = 1153,    // -> cursor seconds, -1 without a record
  TM_VALUEATCURSOR = 1158,
  TM_METAFILE = 1164,     // -> metafile of the picture
  TM_TRENDTEXT = 1165,    // -> global block with the trend as text
  TM_DRAWINTO = 1166,     // (HDC, RECT*) draws the trend there; -1
  TM_FEATURETEXT = 1167,  // -> global block with the feature trend as text
};

// Parameter codes of TM_SETPARAM and TM_GETPARAM.
enum TrendParamCode : uint16_t {
  kTrendParamsSet = 1,
  kTrendAuxWord = 2,
  kTrendAuxLong = 3,
  kTrendPanelCount = 4,
  kTrendViewSeconds = 8,
  kTrendViewStart = 9,
  kTrendItemCode = 10,
  kTrendValueDivisions = 11,
  kTrendColour = 12,
  kTrendExtent = 16,
  kTrendMinScale = 30,
  kTrendMaxScale = 31,
};

// Kinds of TM_REFRESH.
enum TrendRefreshKind : uint32_t {
  kRefreshFull = 0,        // recompute and redraw
  kRefreshData = 1,        // drop the data picture
  kRefreshNow = 2,         // also repaint at once
  kRefreshNow3 = 3,
  kRefreshReset = 10,      // reset the view start, drop both pictures, no invalidate
};

// Trend window -> owner (posted WM_COMMAND, high word).
enum TrendNotice : uint16_t {
  TN_DRAGSTART = 10,
  TN_DRAGMOVE = 11,
  TN_DRAGEND = 12,
  TN_CLICK = 13,
  TN_ITEMCHOSEN = 20,
  TN_VIEWTIME = 23,
  TN_SCALESWITCH = 24,
  TN_BANDSHOW = 26,
  TN_SCALE = 27,
  TN_FEATURETYPE = 28,
  TN_FEATUREEPOCH = 29,
  TN_VALUEPARAM = 32,
  TN_PULSESETUP = 40,
  TN_CORRECTED = 41,
  TN_EVENTMARKS = 42,
};

// Trend window popup menu (WM_COMMAND ids to the trend window itself).
enum TrendMenuId : int {
  kMenuViewTime = 2500,        // + index of the view-time table, to 2532
  kMenuViewTimeLast = 2532,
  kMenuCorrectHr = 2600,
  kMenuCorrectLf = 2601,
  kMenuCorrectHf = 2602,
  kMenuCorrectLfHf = 2603,
  kMenuCorrectRespRate = 2610,
  kMenuValuePara = 2700,       // + value parameter, to 2709
  kMenuCopyImage = 2800,
  kMenuCopyText = 2801,
  kMenuCopyFeatureText = 2802,
  kMenuTimeScale = 2803,
  kMenuSqrtPower = 2804,
  kMenuPulseSetup = 2805,
  kMenuPulseMark = 2806,
  kMenuEventMark = 2807,
  kMenuTrendType = 2810,       // + trend item, to 2841
  kMenuTrendTypeLast = 2841,
  kMenuShowBand = 2850,        // + band, to 2857
  kMenuFeatureType = 2880,     // + 0 Original, 1 Mean, 2 Min, 3 Max, 7 SD
  kMenuFeatureEpoch = 2900,    // + index of the feature-epoch table, to 2914
  kMenuMaxScale = 3000,        // + index of the maximum-scale table, to 3070
  kMenuMinScale = 3200,        // + index of the minimum-scale table, to 3260
};

// ---- setup panel and condition table (KVEXALOGXALARMTABLE)
inline constexpr uint32_t kPanelRefresh = 1149;    // to the setup panel: show the state again
inline constexpr uint16_t kPanelChanged = 10;      // panel -> top window: the trace set-up changed
inline constexpr uint32_t kCondTableSetOwner = 1124;
inline constexpr uint32_t kCondTableSetState = 1129;
enum CondTableNotice : uint16_t {
  kCondTypeChosen = 10,
  kCondSignalChosen = 12,
  kCondLabelChosen = 13,
  kCondItemChosen = 14,
};
// Channel table of the setup panel (KVEXALOGXCHTABLE).
inline constexpr uint32_t kChTableSetOwner = 1124;
inline constexpr uint32_t kChTableSetState = 1129;
inline constexpr uint16_t kChLabelChosen = 13;  // channel table -> panel: a label was assigned

// ---- event trace dialog -> event list control (KEVECTRLANALYLOG, libavgctl)
enum EventListMessage : uint32_t {
  EL_BIND = 1124,     // (host data object, owner dialog): list the object's marks
  EL_RELOAD = 1125,   // re-read the marks and redraw
  EL_COUNT = 1136,    // -> number of items
  EL_SETITEM = 1137,  // ((n << 16) + EventListField, value); (kEvlGraphMode, mode)
  EL_GETITEM = 1138,  // (EventListField, n) -> value
  EL_GETTEXT = 1139,  // (n, 64-byte buffer) copies the item's text
};
enum EventListField : uint16_t {
  kEvlCode = 2,
  kEvlSample = 4,
  kEvlEnabled = 10,
  kEvlArea = 11,
  kEvlCount = 12,
  kEvlDelay = 13,
  kEvlGraphMode = 30,
};
inline constexpr uint16_t kEventListChanged = 20;  // list -> dialog: the user changed the list

// ---- print job window of the plug-in's printing module
inline constexpr uint32_t kPrintJobPage = 1124;  // () -> the job's current PrintPage*

// ---- skin controls (SKINSTATIC32, SKINTEXTBTN32, SKINRNGSCALE32)
inline constexpr uint32_t kSkinSetColour = 1035;     // static: (0 face | 1 text, colour)
inline constexpr uint32_t kSkinButtonColour = 1124;  // button: (0 unchecked | 1 checked, colour)
inline constexpr uint32_t kRangeReset = 1134;
inline constexpr uint32_t kRangeSetMaximum = 1135;
inline constexpr uint32_t kRangeSetLow = 1136;
inline constexpr uint32_t kRangeGetLow = 1137;
inline constexpr uint32_t kRangeSetHigh = 1138;
inline constexpr uint32_t kRangeGetHigh = 1139;
inline constexpr uint32_t kRangeSetStep = 1140;
inline constexpr uint32_t kRangeSetUnit = 1144;
inline constexpr uint32_t kRangeSetDigits = 1145;
inline constexpr uint32_t kRangeRefresh = 1150;

// ---- review editor views (KVEXALOGXEDITWAVE, KVEXALOGXEDITPULSE, KVEXALOGXEDITSCORE)
inline constexpr uint32_t kEditMsgOwner = 1124;    // (owner window, control id)
inline constexpr uint32_t kEditMsgBind = 1129;     // (trace index, PluginState*)
inline constexpr uint32_t kEditMsgRefresh = 1149;  // (EditRefreshKind)
enum EditRefreshKind : uint32_t { kEditRefresh = 0, kEditRepaint = 1, kEditCommit = 100, kEditTakeOver = 200 };
// View -> dialog (posted WM_COMMAND, high word).
enum EditNotice : uint16_t { kEditNoteMagnification = 10, kEditNoteViewTime = 20 };

// ---- the plug-in window's children (control ids) and its internal commands (WM_COMMAND ids)
enum MainControlId : int {
  kIdPanel = 1010,
  kIdScroll = 1012,
  kIdSetup = 1020,
  kIdAnalysis = 1021,
  kIdPulse = 1022,
  kIdResp = 1023,
  kIdClear = 1024,
  kIdReport = 1025,
  kIdSave = 1026,
  kIdEventTrace = 1027,
  kIdTrend = 1100,       // + trace index, 16 each
  kIdTitle = 1150,
  kIdValue = 1200,
  kIdRelative = 1300,
  kIdReference = 1350,
  kIdItemMenu = 1400,    // + choice, 8
};
enum InternalCommand : int {
  kCmdRefreshTrends = 1001,  // refresh the trend windows with the items resent
  kCmdDemodulation = 1002,   // the end-of-run demodulation pass (posted)
};

}  // namespace vexa
