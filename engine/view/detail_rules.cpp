// Value lists and copies of the detail set-up and reference value dialogs.
#include "engine/view/detail_rules.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include "engine/analysis/trend_store.h"

namespace vexa {

namespace {

// The text shown and the stored number travel apart, so a list may display 0.45 while the choice
// yields 450. snprintf is bounded by the buffer, so a longer text is cut and not overrun.
ChoiceItem Item(const char* fmt, double shown, int32_t value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, fmt, shown);
  return {buf, value};
}

ChoiceItem IntItem(const char* fmt, int32_t value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, fmt, int(value));
  return {buf, value};
}

// A value in hundredths when it lies inside 0.01..50000.00, else false.
bool Hundredths(double x100, int32_t& out) {
  // This test has to come first: a NaN fails both comparisons below, would pass as in range, and
  // converting it to int32_t is undefined.
  if (!std::isfinite(x100)) return false;
  // Truncating before the range check decides the edges: 0.99 becomes 0 and is refused, 5000000.7
  // becomes 5000000 and is accepted. On refusal `out` is left untouched, which the callers rely
  // on.
  const double r = std::trunc(x100);
  if (r <= 0 || r > kReferenceMaxX100) return false;
  out = int32_t(r);
  return true;
}

}  // namespace

std::vector<ChoiceItem> RefreshPageChoices() {
  std::vector<ChoiceItem> v;
  for (int i = 1; i <= 10; ++i) v.push_back(IntItem(" %i ", i));
  return v;
}

std::vector<ChoiceItem> RespIntervalChoices() {
  std::vector<ChoiceItem> v;
  // The step widens at half a second: 50 ms up to 450, then 100 ms from 500 on, so the two loops
  // meet without a duplicate.
  for (int ms = 100; ms <= 450; ms += 50) v.push_back(Item(" %1.2f ", ms * 0.001, ms));
  for (int ms = 500; ms <= 2500; ms += 100) v.push_back(Item(" %1.2f ", ms * 0.001, ms));
  return v;
}

std::vector<ChoiceItem> RespTopDivChoices() {
  std::vector<ChoiceItem> v = {{" OFF ", 0}};
  for (int d = 4; d <= 9; ++d) v.push_back(IntItem(" 1/%2i ", d));
  for (int d = 10; d <= 40; d += 2) v.push_back(IntItem(" 1/%2i ", d));
  return v;
}

std::vector<ChoiceItem> RespBottomDivChoices() {
  std::vector<ChoiceItem> v = {{" OFF ", 0}};
  for (int d = 20; d <= 90; d += 10) v.push_back(IntItem(" 1/%3i ", d));
  for (int d = 100; d <= 300; d += 20) v.push_back(IntItem(" 1/%3i ", d));
  return v;
}

std::vector<ChoiceItem> RespFreqChoices() { return {{" 100Hz", 100}, {" 50Hz", 50}, {" 20Hz", 20}, {" 10Hz", 10}}; }

DetailCopy TakeDetailCopy(const PluginState& s) {
  const RespCondition& rc = s.detectorCond.resp;
  // Positional initialisation: the order must follow the fields of DetailCopy. Neighbouring
  // int32_t members swapped here would still compile.
  return {s.refreshPages, s.autoLinkMeas, rc.respDetectMode, rc.autoRespInterval, rc.autoRespTopDiv,
          rc.autoRespBottomDiv, rc.respAnalyFreq};
}

void StoreDetailCopy(PluginState& s, const DetailCopy& d) {
  RespCondition& rc = s.detectorCond.resp;
  s.refreshPages = d.refreshPages;
  s.autoLinkMeas = d.autoLinkMeas;
  rc.respDetectMode = d.respDetectMode;
  rc.autoRespInterval = d.autoRespInterval;
  rc.autoRespTopDiv = d.autoRespTopDiv;
  rc.autoRespBottomDiv = d.autoRespBottomDiv;
  rc.respAnalyFreq = d.respAnalyFreq;
}

ReferenceCopy TakeReferenceCopy(const PluginState& s) {
  ReferenceCopy r;
  for (int i = 0; i < kMaxTraces; ++i) r.values[i] = s.traces[i].cond.referenceX100;
  return r;
}

void StoreReferenceCopy(PluginState& s, const ReferenceCopy& r) {
  // Copies every slot, including those above the current trace count, so the array written back is
  // complete.
  for (int i = 0; i < kMaxTraces; ++i) s.traces[i].cond.referenceX100 = r.values[i];
  s.resultsModified = 1;
}

std::string ReferenceEditText(int32_t x100) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%4.2f", x100 * 0.01);
  return buf;
}

bool ParseReference(const std::string& text, int32_t& x100) {
  const std::string t = text.substr(0, 63);
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  // strtod stops at the first character it can't use, so "12.5abc" reads as 12.5. An end pointer
  // still at the start means no number was found.
  if (end == t.c_str()) return false;
  // A typed decimal such as 0.29 is 28.999... hundredths in binary: values within a hair of a
  // whole hundredth are taken as that hundredth before truncating.
  double x = v * 100.0;
  const double nearest = std::round(x);
  // The tolerance grows with the value: 0.29 gives about 28.999999999999996 and snaps to 29, while
  // 0.286 gives 28.6, stays as it is and is later truncated to 28. For infinity the difference is
  // NaN, the test fails, and Hundredths refuses it.
  if (std::fabs(x - nearest) < 1e-9 * std::max(1.0, std::fabs(nearest))) x = nearest;
  return Hundredths(x, x100);
}

void TakeCursorReferences(const PluginState& s, ReferenceCopy& r, int k, bool all) {
  for (int i = 0; i < kMaxTraces; ++i) {
    if (!all && i != k) continue;
    int32_t x100 = 0;
    // Works on a local so that a refused value leaves the slot's old reference in place. The value
    // is widened to double before scaling; 12.349 is stored as 1234.
    if (Hundredths(double(TrendValueAt(s, s.cursorSeconds, i)) * 100.0, x100)) r.values[i] = x100;
  }
}

}  // namespace vexa
