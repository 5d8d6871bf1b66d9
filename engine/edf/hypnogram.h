#pragma once
// Sleep stages and scored respiration and arousal events from EDF+ annotation lists.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/edf/edf_reader.h"

namespace vexa::edf {

// Stage codes, one per stage epoch. They are the codes the sleep-score object hands to the plug-in
// (the score strip and the exports letter them 1 "W", 2 "R", 3 "1" ... 7 "M"), so a hypnogram read
// here is passed on unchanged. Codes fit in 4 bits.
enum class SleepStage : uint8_t {
  None = 0,      // no stage annotation covers the epoch
  Wake = 1,      // "Sleep stage W"
  Rem = 2,       // "Sleep stage R" (also "REM")
  N1 = 3,        // "Sleep stage 1" / "N1"
  N2 = 4,        // "Sleep stage 2" / "N2"
  N3 = 5,        // "Sleep stage 3" / "N3" (AASM N3 is stored here)
  N4 = 6,        // "Sleep stage 4" (Rechtschaffen & Kales)
  Movement = 7,  // "Movement time"
  Unknown = 10,  // "Sleep stage ?": scored as not scorable
};

// Event type codes of scored events. The high nibble of the second byte gives the family
// (0x100 hypopnea, 0x200 apnea for respiration events, 0x100 for arousals), the low nibble the
// kind; these are the codes the respiration-event object reports and the pulse exports letter.
enum class RespEventType : uint16_t {
  Hypopnea = 0x100,
  ObstructiveHypopnea = 0x101,
  CentralHypopnea = 0x102,
  MixedHypopnea = 0x103,
  Apnea = 0x200,
  ObstructiveApnea = 0x201,
  CentralApnea = 0x202,
  MixedApnea = 0x203,
};

enum class ArousalType : uint16_t {
  Arousal = 0x100,             // unspecified or spontaneous
  RespiratoryArousal = 0x102,  // respiratory (also RERA)
  PlmArousal = 0x103,          // limb movement
  CsrArousal = 0x104,          // Cheyne-Stokes respiration
};

// Stage of an annotation text, or false when the text is not a stage annotation.
bool ParseStage(const std::string& text, SleepStage* stage);
bool ParseRespEvent(const std::string& text, RespEventType* type);
bool ParseArousal(const std::string& text, ArousalType* type);

struct Hypnogram {
  int epochSeconds = 30;
  std::vector<SleepStage> stages;  // stage of epoch j = [j * epochSeconds, (j + 1) * epochSeconds)
  // Sum of epochs of one stage.
  int Count(SleepStage s) const;
};

// Builds the stage sequence from the stage annotations of a list (others are ignored). The epoch
// length is the greatest common divisor of the stage onsets and durations in whole seconds when that
// is at least 5 s and not a multiple of `defaultEpochSeconds` (e.g. 20-s scoring), else the default.
// An annotation without duration lasts until the next stage annotation (one epoch for the last).
// An epoch takes the stage of the annotation that covers its start. Onsets are taken relative to
// `originSeconds` (the start of the recording in the annotation list's time).
Hypnogram BuildHypnogram(const std::vector<Annotation>& annotations, int defaultEpochSeconds = 30,
                         double originSeconds = 0);

struct ScoredRespEvent {
  RespEventType type;
  double onset = 0, duration = 0;  // seconds
  std::string text;
};
struct ScoredArousal {
  ArousalType type;
  double onset = 0, duration = 0;
  std::string text;
};

// Respiration and arousal events of an annotation list, each list in order of onset.
std::vector<ScoredRespEvent> ExtractRespEvents(const std::vector<Annotation>& annotations);
std::vector<ScoredArousal> ExtractArousals(const std::vector<Annotation>& annotations);

// Reads an EDF+ annotation file (or a recording with annotations) and builds its hypnogram.
bool ReadHypnogramFile(const std::string& path, Hypnogram* out, std::string* error);

}  // namespace vexa::edf
