#pragma once
// What confirming or rerunning in the review editors does to the plug-in state: which traces get
// a view, the commit of every view followed by the derived series, stage tagging and result
// files, and the three reruns of the pulse editor.
#include <functional>

#include "engine/analysis/pulse.h"

namespace vexa {

struct PluginState;

// A RespEx trace below traceCount with its sample buffer and breath table.
bool RespEditable(const PluginState& s, int t);
// A PulseEx trace below traceCount with a drop table.
bool PulseEditable(const PluginState& s, int t);

// Confirm of the respiration editor: for every editable trace `commitView(t)` (the view commits
// its working copy) and the derived breath series again; then resultsModified, and the result
// files saved as one set (SaveResultSet). False when the set could not be saved.
bool ConfirmRespEditor(PluginState& s, const std::function<void(int)>& commitView);

// Confirm of the pulse editor: for every PulseEx trace with a table `commitView(t)`, then the
// stage tagging of the committed table (so that drops the user added or moved get their stage);
// then resultsModified, and the result files saved as one set. False when that save failed.
bool ConfirmPulseEditor(PluginState& s, const std::function<void(int)>& commitView);

enum class PulseRerun {
  Detect,       // stages imported, smoothing, detection, tagging, both associations
  Respiration,  // both associations
  Arousal,      // the arousal association
};
// `takeOver(t)` is called for each trace afterwards (the view takes the new result as its working
// copy and gives the trace its old table back).
void RerunPulseEditor(PluginState& s, PulseRerun what, HypnogramSource* hypnogram, RespEventSource* events,
                      const std::function<void(int)>& takeOver);

}  // namespace vexa
