/*
 * Carries the edits of the review editors into the plug-in state and from there into the result
 * files. A confirm walks the traces, lets the view commit its working copy through a callback,
 * refreshes what depends on it, and saves once at the end. A rerun instead recomputes pulse
 * results and hands each trace back to the view through `takeOver`, without saving here.
 */
#include "engine/view/editor_commit.h"

#include <algorithm>

#include "engine/analysis/detector_passes.h"
#include "engine/model/analysis_type.h"
#include "engine/model/plugin_state.h"
#include "engine/results/result_files.h"
#include "engine/results/trend_file.h"

namespace vexa {

namespace {
// Caps the count so that loops over it stay within the trace slots.
int Traces(const PluginState& s) { return std::min<int>(s.traceCount(), kMaxTraces); }
}  // namespace

bool RespEditable(const PluginState& s, int t) {
  if (t < 0 || t >= Traces(s)) return false;
  const TrendTrace& tr = s.traces[t];
  return tr.cond.analysisType == kTypeRespEx && tr.det.respEx.Ready();
}

bool PulseEditable(const PluginState& s, int t) {
  if (t < 0 || t >= Traces(s)) return false;
  const TrendTrace& tr = s.traces[t];
  // A table that exists but holds no drops doesn't count as editable.
  return tr.cond.analysisType == kTypePulseEx && tr.det.pulseEx.tableExists && !tr.det.pulseEx.drops.empty();
}

bool ConfirmRespEditor(PluginState& s, const std::function<void(int)>& commitView) {
  for (int t = 0; t < Traces(s); ++t) {
    if (!RespEditable(s, t)) continue;
    if (commitView) commitView(t);
    // Must follow the commit, or the series would be derived from the table as it was before
    // editing. It runs even when no callback was given.
    DeriveTraceBreathSeries(s, t);
  }
  s.resultsModified = 1;
  return SaveResultSet(s, false);
}

bool ConfirmPulseEditor(PluginState& s, const std::function<void(int)>& commitView) {
  for (int t = 0; t < Traces(s); ++t) {
    if (s.traces[t].cond.analysisType != kTypePulseEx) continue;
    // Only the commit depends on the trace being editable; the tagging below covers each PulseEx
    // trace, even one with an empty table.
    if (PulseEditable(s, t) && commitView) commitView(t);
    TagDropStages(s.traces[t].det.pulseEx, s.stageTable);
  }
  s.resultsModified = 1;
  return SaveResultSet(s, false);
}

void RerunPulseEditor(PluginState& s, PulseRerun what, HypnogramSource* hypnogram, RespEventSource* events,
                      const std::function<void(int)>& takeOver) {
  PulseRedo redo = PulseRedo::Arousals;
  if (what == PulseRerun::Detect) {
    // Stages are imported before the passes run, so that the tagging in a full detection uses the
    // new ones.
    ImportStagesFrom(s, hypnogram);
    redo = PulseRedo::Detect;
  } else if (what == PulseRerun::Respiration) {
    redo = PulseRedo::Associations;
  }
  RedoPulsePasses(s, events, redo, takeOver);
}

}  // namespace vexa
