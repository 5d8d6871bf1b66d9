#pragma once
// Status and refusal texts that reach the host through messageText (code page 932).
namespace vexa {

enum TextId {
  kTextMontageRefused = 8,
  kTextPageNotMultiple = 9,
  kTextAnalysisStarted = 10,
  kTextAnalysisFinished = 11,
  kTextFftPointsShort = 12,
  kTextCsvSaved = 13,
  kTextCsvFailed = 14,
  kTextEventTraceSaved = 15,
  kTextEventTraceFailed = 16,
  kTextSettingsDuringRun = 20,      // settings folder sent again while a run is in progress
  kTextResultConditionsRefused = 21,  // a trend file's conditions are outside the allowed ranges
  kTextResultSaveFailed = 22,       // the result files could not be saved (the earlier set stays)
  kTextResultSavePending = 23,      // the new set is written but not all in place: the next open completes it
};

// The text of a string id, or "" for an unknown id.
const char* TextById(int id);
// True for the texts that report a failed save of the result files (22 and 23).
bool IsResultSaveFailureText(const char* text);

}  // namespace vexa
