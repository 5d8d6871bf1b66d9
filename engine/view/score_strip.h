#pragma once
// Score strip model: the three bands (sleep stage labels, the host's respiration events, its
// arousal events) over the pulse editor's time range, computed as rectangles and label positions
// for the window to draw.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/analysis/pulse.h"
#include "engine/view/edit_view.h"

namespace vexa {

struct ScoreStripInput {
  EditRect inner;
  int64_t firstSecond = 0;  // recording second at the left edge
  int32_t viewSeconds = 300;
  int32_t stageEpochSeconds = 0;  // 0 is drawn as 30-second epochs
  const StageTable* stages = nullptr;  // null or empty: no stage labels
  bool hypnogram = false;              // the host gave a hypnogram object
  RespEventSource* events = nullptr;   // null: both event bands stay empty
};

struct ScoreLabel {
  std::string text;
  int32_t centreX = 0, centreY = 0;
};

struct ScorePicture {
  EditRect bands[3];                 // stage, respiration, arousal
  std::vector<int32_t> epochLines;   // columns of the stage epoch boundaries (not at the left edge)
  std::vector<ScoreLabel> stageLabels;
  std::vector<EditRect> respBoxes;     // green
  std::vector<EditRect> arousalBoxes;  // blue
};

// Label of a stage code: "W", "R", "1" .. "4", "M", "1R", "AD"; empty for any other code.
const char* ScoreStageLabel(int code);
int32_t ScoreEpochSeconds(int32_t stageEpochSeconds);
ScorePicture BuildScorePicture(const ScoreStripInput& in);

}  // namespace vexa
