/*
 * Derives a signal type code from a channel's label and unit, and turns such codes into names.
 * SignalTypeFor lower-cases both texts and runs an ordered chain of tests in which the first match
 * wins, so moving a line can change the result for labels that match several. The numbers it
 * returns are positions in the name table of SignalTypeName, so the two must be changed together.
 */
#include "engine/protocol/signal_types.h"
#include <algorithm>
#include <cctype>

namespace vexa {

const char* SignalTypeName(int code) {
  static const char* const kNames[] = {"Other", nullptr,    "EOG",   "EMG",      "EEG",   "Effort", "Position",
                                       "ECG",   "Resp",     "SpO2",  "Snore",    "Temp",  "Pressure", "Pulse",
                                       "CO2",   "Leg",      "BP",    "Light",    "Sound", "DC",     "Event"};
  // Keeps the index inside the 21 entries. Code 1 passes but has a null entry, so callers must
  // expect null for it too.
  if (code < kSignalTypeMin || code > kSignalTypeMax) return nullptr;
  return kNames[code];
}

namespace {

std::string Lower(std::string s) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // bytes above 127 can be as plain char.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

bool Has(const std::string& s, const char* word) { return s.find(word) != std::string::npos; }

bool StartsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// EEG electrode names of the 10-20 system, alone or as a derivation ("C3-A2", "Fpz-Cz").
bool IsElectrodeName(const std::string& l) {
  static const char* const kPrefixes[] = {"fp", "af", "f", "fc", "c", "cp", "p", "po", "o", "t", "tp", "ft", "a1", "a2", "m1", "m2"};
  std::string head = l.substr(0, l.find_first_of("- :/"));
  if (head.empty() || head.size() > 4) return false;
  for (const char* p : kPrefixes) {
    const size_t n = std::char_traits<char>::length(p);
    if (head.compare(0, n, p) == 0) {
      const std::string rest = head.substr(n);
      // A bare one-letter prefix is not enough, so "c" fails while "c3", "cz" and "a1" pass. For
      // "fc5" the prefix "f" leaves "c5" and fails, but the loop goes on to "fc", which leaves
      // "5".
      if (rest.empty() ? n >= 2 : std::all_of(rest.begin(), rest.end(), [](char c) { return std::isdigit((unsigned char)c) || c == 'z'; }))
        return true;
    }
  }
  return false;
}

}  // namespace

int SignalTypeFor(const std::string& label, const std::string& unit) {
  const std::string l = Lower(label), u = Lower(unit);
  if (u == "ohm" || u == "kohm" || Has(l, "imp")) return 0;  // electrode impedances are no signals
  if (Has(l, "spo2") || Has(l, "sao2") || Has(l, "saturation") || Has(l, "osat")) return 9;
  if (Has(l, "pleth") || Has(l, "ppg") || Has(l, "pulse")) return 13;
  if (Has(l, "ecg") || Has(l, "ekg") || l == "mlii" || l == "ii" || l == "v" || StartsWith(l, "v1") ||
      StartsWith(l, "v2") || StartsWith(l, "v4") || StartsWith(l, "v5") || l == "avr" || l == "avl" || l == "avf")
    return 7;
  if (Has(l, "eog") || Has(l, "loc") || Has(l, "roc") || StartsWith(l, "e1") || StartsWith(l, "e2")) return 2;
  // Tested before EMG so that "Leg EMG" gives 15, not 3.
  if (Has(l, "leg") || Has(l, "tib")) return 15;
  if (Has(l, "emg") || Has(l, "chin") || Has(l, "submental")) return 3;
  if (Has(l, "snore") || Has(l, "micro")) return 10;
  if (Has(l, "co2") || Has(l, "capno")) return 14;
  if (Has(l, "press") || Has(l, "cannula")) return 12;
  if (Has(l, "thor") || Has(l, "abd") || Has(l, "chest") || Has(l, "effort") || Has(l, "rip")) return 5;
  if (Has(l, "flow") || Has(l, "resp") || l == "rsp" || Has(l, "therm") || Has(l, "breath")) return 8;
  if (Has(l, "pos")) return 6;
  if (Has(l, "temp")) return 11;
  if (Has(l, "light") || Has(l, "lux")) return 17;
  if (Has(l, "sound") || Has(l, "audio")) return 18;
  if (Has(l, "bp") || Has(l, "blood")) return 16;
  if (Has(l, "event") || Has(l, "marker")) return 20;
  // Electrode names are short and match loosely, so they are tried after the specific words.
  if (Has(l, "eeg") || IsElectrodeName(l)) return 4;
  // Last resort: an unrecognised label measured in microvolts counts as EEG.
  if (u == "uv" || u == "\xb5v") return 4;
  return 0;
}

}  // namespace vexa
