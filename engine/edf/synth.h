#pragma once
// Synthetic polysomnography nights with known truth, for tests, the demo and benchmarks.
//
// A night is made in two steps. MakeTruth draws, from the seed alone, the hypnogram, the scored
// respiration events and arousals, every heart beat (RR series with LF and HF modulation), every
// breath and every pulse-wave amplitude drop. Synthesizer then renders the signals record by record
// from that truth, so a night of any length is written without being held in memory:
//   EEG C4-M1, EEG O2-M1 (200 Hz, uV): band content by stage: alpha in wake (strongest occipital),
//     theta in N1 and REM, theta and delta with spindles in N2, large delta in N3/N4;
//   ECG (200 Hz, mV): a PQRST complex at each beat, R peak at the beat time;
//   Resp Flow (25 Hz, L/s): positive during inspiration, negative during expiration, absent or
//     reduced in apneas and hypopneas; Resp Thorax (25 Hz, mV): effort, continuing in obstructive apneas;
//   Pleth (100 Hz): a pulse 0.25 s after each beat whose amplitude falls during each drop.
// The same seed and configuration always give the same bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/edf/edf_writer.h"
#include "engine/edf/hypnogram.h"

namespace vexa::synth {

struct SynthConfig {
  double hours = 8;
  uint64_t seed = 1;
  double respEventsPerHour = 15;     // apneas and hypopneas per hour of sleep
  double spontaneousArousalsPerHour = 4;
  int eegRate = 200, ecgRate = 200, respRate = 25, plethRate = 100;  // samples per 1-s record
  int year = 2024, month = 5, day = 14, hour = 22, minute = 30, second = 0;
};

struct Breath {
  double onset = 0;          // start of inspiration (s)
  double inspirationEnd = 0; // end of inspiration = start of expiration (flow crosses zero downwards)
  double expirationEnd = 0;  // end of expiration
  double flowAmplitude = 0;  // peak inspiratory flow, L/s (about 0.5 unobstructed, near 0 in obstructive apneas)
  double effortAmplitude = 0;// peak-to-peak thorax excursion, mV
};

struct RespEvent {
  edf::RespEventType type;
  double onset = 0, duration = 0;
};

struct Arousal {
  edf::ArousalType type;
  double onset = 0, duration = 0;
};

struct PulseDrop {
  double start = 0, minimum = 0, end = 0;  // s: amplitude leaves its level, is lowest, is back
  double depth = 0;                        // fraction of the amplitude lost at the minimum
};

struct SynthTruth {
  double seconds = 0;                 // length of the recording
  edf::Hypnogram hypnogram;           // 30-s epochs covering the recording
  std::vector<double> beats;          // R-peak times (s)
  std::vector<Breath> breaths;        // in time order; none inside central apneas
  std::vector<RespEvent> events;      // in time order
  std::vector<Arousal> arousals;      // in time order
  std::vector<PulseDrop> drops;       // in time order, one after each respiration event and arousal
};

SynthTruth MakeTruth(const SynthConfig& config);

// Stage, event and arousal annotations in the texts of scored EDF+ files ("Sleep stage W",
// "Obstructive Apnea", "Arousal (respiratory)", ...), merged runs of one stage as one annotation.
std::vector<edf::Annotation> TruthAnnotations(const SynthTruth& truth);
const char* StageText(edf::SleepStage stage);

class Synthesizer {
 public:
  Synthesizer(const SynthConfig& config, const SynthTruth& truth);
  // Signal descriptions in channel order (EEG C4-M1, EEG O2-M1, ECG, Resp Flow, Resp Thorax, Pleth).
  const edf::WriteHeader& header() const { return header_; }
  int64_t recordCount() const { return records_; }
  // Renders the next 1-s record into out[s] (resized to each signal's samples per record).
  // Records come in order; physical values before scaling are kept in lastPhysical().
  void NextRecord(std::vector<std::vector<int16_t>>* out);
  const std::vector<std::vector<double>>& lastPhysical() const { return phys_; }

 private:
  struct Resonator {
    double a1 = 0, a2 = 0, gain = 0, y1 = 0, y2 = 0;
  };
  double Gaussian();
  double Ecg(double t);
  void Resp(double t, double* flow, double* thorax);
  double Pleth(double t);
  double Eeg(int channel, double t);

  SynthConfig config_;
  const SynthTruth& truth_;
  edf::WriteHeader header_;
  int64_t records_ = 0, next_ = 0;
  uint64_t rng_ = 0;
  std::vector<std::vector<double>> phys_;
  size_t ecgBeat_ = 0, plethBeat_ = 0, breath_ = 0, drop_ = 0;
  std::vector<Resonator> eeg_[2];  // per channel: delta, theta, alpha, sigma, beta
  double eegDrift_[2] = {0, 0};
};

// Writes the night as EDF+C with the truth annotations in it. `annotationPath`, when not empty,
// also gets an annotation-only EDF+ file of the same annotations (a hypnogram file).
bool WriteNight(const std::string& path, const SynthConfig& config, const SynthTruth& truth, std::string* error,
                const std::string& annotationPath = "");
// Writes the night into memory (for tests).
std::vector<uint8_t> NightBytes(const SynthConfig& config, const SynthTruth& truth, std::string* error);

// Truth as CSV, one row per item, first field the kind (times in seconds from the recording start):
//   kind,a,b,c,d,e
//   stage,<epoch start>,<epoch length>,<stage code>,<stage text>
//   beat,<R time>
//   breath,<onset>,<inspiration end>,<expiration end>,<flow amplitude>,<effort amplitude>
//   event,<onset>,<duration>,<type code>,<text>
//   arousal,<onset>,<duration>,<type code>,<text>
//   drop,<start>,<minimum>,<end>,<depth>
std::string TruthCsv(const SynthTruth& truth);
bool WriteTruthCsv(const std::string& path, const SynthTruth& truth, std::string* error);

}  // namespace vexa::synth
