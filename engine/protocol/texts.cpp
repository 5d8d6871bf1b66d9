/*
 * Maps string ids to fixed status texts and recognises, from the text alone, the two that report a
 * failed save.
 */
#include "engine/protocol/texts.h"
#include <cstring>

namespace vexa {

const char* TextById(int id) {
  switch (id) {
    case kTextMontageRefused: return "電極単位データでは、リモンタージュ再生でなければ解析できません。";
    case kTextPageNotMultiple: return "ページ時間を解析区間の倍数にあわせてください。";
    case kTextAnalysisStarted: return "解析を開始しました。";
    case kTextAnalysisFinished: return "解析を終了しました。";
    case kTextFftPointsShort: return "解析区間がFFT解析に必要なポイントが足りません。設定でポイントを減らしてください。";
    case kTextCsvSaved: return "結果をCSVファイルに保存しました。";
    case kTextCsvFailed: return "CSVファイル保存に失敗しました。";
    case kTextEventTraceSaved: return "イベント切り出しファイルを保存しました。";
    case kTextEventTraceFailed: return "イベント切り出しファイルの保存に失敗しました。";
    case kTextSettingsDuringRun: return "解析中は設定を読み込めません。";
    case kTextResultConditionsRefused: return "結果ファイルの解析条件が不正なため、現在の条件で表示します。";
    case kTextResultSaveFailed: return "結果ファイルの保存に失敗しました。以前の結果が残っています。";
    case kTextResultSavePending: return "結果ファイルの保存に失敗しました。新しい結果は次に開くときに完成します。";
    // Id 0 (no text) also lands here, so the result is never null.
    default: return "";
  }
}

// Compares contents, so a copy in another buffer matches but a shortened one does not. Both
// wordings come from TextById: were either case dropped there, an empty text would count as a
// failure.
bool IsResultSaveFailureText(const char* text) {
  return text && (std::strcmp(text, TextById(kTextResultSaveFailed)) == 0 ||
                  std::strcmp(text, TextById(kTextResultSavePending)) == 0);
}

}  // namespace vexa
