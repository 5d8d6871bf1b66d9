/*
 * Turns the free texts of EDF annotations into sleep stages, arousals and respiratory events. The
 * Parse functions classify one text each and return false when it is not of their kind;
 * BuildHypnogram and the Extract functions run them over a whole list. BuildHypnogram also derives
 * the epoch length and spreads the stages over a gapless array of epochs, while events keep their
 * own onset and duration. ReadHypnogramFile joins this to EdfReader for callers that only have a
 * path.
 */
#include "engine/edf/hypnogram.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numeric>

namespace vexa::edf {
namespace {

std::string Lower(const std::string& s) {
  std::string r;
  r.reserve(s.size());
  // The unsigned char matters: tolower is undefined for negative values, which UTF-8 bytes can be
  // as plain char.
  for (unsigned char c : s) r += char(std::tolower(c));
  size_t b = r.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = r.find_last_not_of(" \t\r\n");
  return r.substr(b, e - b + 1);
}

bool Has(const std::string& s, const char* what) { return s.find(what) != std::string::npos; }

// Longest span a stage sequence may cover (guards against absurd onsets or durations).
constexpr int64_t kMaxEpochs = 1 << 20;

}  // namespace

bool ParseStage(const std::string& text, SleepStage* stage) {
  std::string t = Lower(text);
  if (t == "movement time" || t == "movement" || t == "sleep stage mt" || t == "sleep stage movement") {
    *stage = SleepStage::Movement;
    return true;
  }
  bool prefixed = false;
  for (const char* p : {"sleep stage ", "sleep_stage_", "stage "}) {
    const size_t n = std::char_traits<char>::length(p);
    // compare copes with a text shorter than the prefix, so no length check is needed.
    if (t.compare(0, n, p) == 0) {
      t = t.substr(n);
      prefixed = true;
      break;
    }
  }
  struct Name {
    const char* text;
    bool needsPrefix;
    SleepStage stage;
  };
  static const Name kNames[] = {
      {"w", true, SleepStage::Wake},      {"wake", false, SleepStage::Wake},
      {"r", true, SleepStage::Rem},       {"rem", false, SleepStage::Rem},
      {"1", true, SleepStage::N1},        {"n1", false, SleepStage::N1},
      {"2", true, SleepStage::N2},        {"n2", false, SleepStage::N2},
      {"3", true, SleepStage::N3},        {"n3", false, SleepStage::N3},
      {"4", true, SleepStage::N4},        {"n4", false, SleepStage::N4},
      {"?", true, SleepStage::Unknown},   {"mt", true, SleepStage::Movement},
  };
  for (const Name& n : kNames) {
    // Short codes count only behind a prefix: "Sleep stage W" is Wake, but a lone "W" or "1" is
    // rejected as too ambiguous, while "N1" and "REM" stand alone.
    if (t == n.text && (prefixed || !n.needsPrefix)) {
      *stage = n.stage;
      return true;
    }
  }
  return false;
}

bool ParseArousal(const std::string& text, ArousalType* type) {
  const std::string t = Lower(text);
  const bool rera = t == "rera" || Has(t, "effort related arousal") || Has(t, "effort-related arousal");
  if (!Has(t, "arousal") && !rera) return false;
  // The first match decides, so a text naming both a respiratory cause and a limb movement is
  // respiratory. "apn" covers both the "apnea" and "apnoea" spellings.
  if (rera || Has(t, "resp") || Has(t, "apn") || Has(t, "hypopn")) {
    *type = ArousalType::RespiratoryArousal;
  } else if (Has(t, "plm") || Has(t, "limb")) {
    *type = ArousalType::PlmArousal;
  } else if (Has(t, "csr") || Has(t, "cheyne")) {
    *type = ArousalType::CsrArousal;
  } else {
    *type = ArousalType::Arousal;
  }
  return true;
}

bool ParseRespEvent(const std::string& text, RespEventType* type) {
  const std::string t = Lower(text);
  ArousalType ignored;
  if (ParseArousal(text, &ignored)) return false;  // "arousal after apnea" is an arousal
  int family = 0;
  // Hypopnea is tested first, so "apnea/hypopnea" counts as hypopnea.
  if (Has(t, "hypopnea") || Has(t, "hypopnoea")) {
    family = 0x100;
  } else if (Has(t, "apnea") || Has(t, "apnoea")) {
    family = 0x200;
  } else {
    return false;
  }
  // Stays 0 when the text gives no kind. "Obstructive apnea" becomes 0x200 | 1 = 0x201, so the
  // values of RespEventType must keep this layout.
  int kind = 0;
  if (Has(t, "obstruct")) {
    kind = 1;
  } else if (Has(t, "central")) {
    kind = 2;
  } else if (Has(t, "mixed")) {
    kind = 3;
  }
  *type = RespEventType(family | kind);
  return true;
}

int Hypnogram::Count(SleepStage s) const { return int(std::count(stages.begin(), stages.end(), s)); }

Hypnogram BuildHypnogram(const std::vector<Annotation>& annotations, int defaultEpochSeconds, double originSeconds) {
  struct Item {
    double onset, duration;
    bool hasDuration;
    SleepStage stage;
  };
  std::vector<Item> items;
  for (const Annotation& a : annotations) {
    SleepStage s;
    // A zero duration is treated as absent, so it is filled in from the next stage below.
    if (ParseStage(a.text, &s)) items.push_back({a.onset - originSeconds, a.duration, a.hasDuration && a.duration > 0, s});
  }
  // Missing durations are taken from the following item, which needs onset order; the stable sort
  // keeps file order for equal onsets.
  std::stable_sort(items.begin(), items.end(), [](const Item& x, const Item& y) { return x.onset < y.onset; });
  Hypnogram h;
  if (defaultEpochSeconds < 1) defaultEpochSeconds = 30;
  h.epochSeconds = defaultEpochSeconds;
  if (items.empty()) return h;

  // Epoch length from the grid the annotations lie on.
  long long g = 0;
  bool integral = true;
  auto addToGrid = [&](double v) {
    const double r = std::round(v);
    // A single value off the whole-second grid, or absurdly large, switches the derivation off and
    // the default length stays.
    if (std::fabs(v - r) > 1e-3 || std::fabs(r) > 1e9) {
      integral = false;
      return;
    }
    g = std::gcd(g, static_cast<long long>(std::fabs(r)));
  };
  for (size_t i = 0; i < items.size(); ++i) {
    addToGrid(items[i].onset);
    if (items[i].hasDuration) {
      addToGrid(items[i].duration);
    } else if (i + 1 < items.size()) {
      addToGrid(items[i + 1].onset - items[i].onset);
    }
  }
  // Stages at 0, 20 and 60 s give g = 20, which replaces a default of 30. A g of 60 is a multiple
  // of 30 and only means long stages, so the default is kept; below 5 the grid is not believed.
  if (integral && g >= 5 && g % defaultEpochSeconds != 0) h.epochSeconds = int(std::min<long long>(g, 3600));
  const double e = h.epochSeconds;

  int64_t epochs = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    Item& it = items[i];
    // Without a duration a stage lasts until the next onset, and the last one gets a single epoch.
    if (!it.hasDuration) it.duration = i + 1 < items.size() ? items[i + 1].onset - it.onset : e;
    const double end = it.onset + std::max(0.0, it.duration);
    // The 1e-6 keeps rounding noise from adding an epoch, and the cap applies before the cast to
    // an integer.
    if (end > 0) epochs = std::max<int64_t>(epochs, int64_t(std::min(std::ceil(end / e - 1e-6), double(kMaxEpochs))));
  }
  h.stages.assign(size_t(epochs), SleepStage::None);
  for (const Item& it : items) {
    const double end = it.onset + std::max(0.0, it.duration);
    // An epoch takes the stage in force at its start: with 30 s epochs, a stage from 10 to 70 s
    // fills epochs 1 and 2. Epochs that no stage reaches stay None, and on overlap the later item
    // wins.
    const double f = std::clamp(std::ceil(it.onset / e - 1e-6), 0.0, double(epochs));
    const double l = std::clamp(std::ceil(end / e - 1e-6), 0.0, double(epochs));
    for (int64_t j = int64_t(f); j < int64_t(l); ++j) h.stages[size_t(j)] = it.stage;
  }
  return h;
}

std::vector<ScoredRespEvent> ExtractRespEvents(const std::vector<Annotation>& annotations) {
  std::vector<ScoredRespEvent> out;
  for (const Annotation& a : annotations) {
    RespEventType t;
    // Onsets stay relative to the file start; no origin is subtracted as in BuildHypnogram.
    if (ParseRespEvent(a.text, &t)) out.push_back({t, a.onset, a.duration, a.text});
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& x, const auto& y) { return x.onset < y.onset; });
  return out;
}

std::vector<ScoredArousal> ExtractArousals(const std::vector<Annotation>& annotations) {
  std::vector<ScoredArousal> out;
  for (const Annotation& a : annotations) {
    ArousalType t;
    // ParseRespEvent rejects whatever matches here, so one annotation never lands in both lists.
    if (ParseArousal(a.text, &t)) out.push_back({t, a.onset, a.duration, a.text});
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& x, const auto& y) { return x.onset < y.onset; });
  return out;
}

bool ReadHypnogramFile(const std::string& path, Hypnogram* out, std::string* error) {
  EdfReader reader;
  if (!reader.Open(path)) {
    if (error) *error = reader.Error();
    return false;
  }
  *out = BuildHypnogram(reader.annotations());
  // A readable file without stages is also a failure; by then *out has been replaced, whereas a
  // failed Open leaves it untouched.
  if (out->stages.empty()) {
    if (error) *error = "no sleep stage annotations in " + path;
    return false;
  }
  return true;
}

}  // namespace vexa::edf
