/*
 * Draws a synthetic night from a seed and renders it as EDF signals, annotations and CSV.
 * MakeTruth works in a fixed order, since each step reads the earlier ones: stages, respiration
 * events, arousals, pulse drops, beats, breaths. Synthesizer then walks that truth one second at a
 * time, with cursors that move only forward, so its records have to be asked for in order.
 * WriteAll joins the renderer to the EDF writer and serves both the file and the in-memory output.
 * The same seed gives the same night because each part takes its own numbered stream from Mix, and
 * rendering noise comes from a single state that is used up in call order.
 */
#include "engine/edf/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vexa::synth {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kPulseTransit = 0.25;  // s from the R peak to the foot of the pulse wave
// MakeHypnogram turns minutes into epochs with a fixed factor of 2, so a change of this length
// needs a change there too.
constexpr int kStageEpoch = 30;

using edf::ArousalType;
using edf::RespEventType;
using edf::SleepStage;

// SplitMix64: small, fast and the same on every platform (the standard distributions are not).
struct Rng {
  // The whole generator state; Synthesizer stores this one number between draws and resumes from
  // it.
  uint64_t s;
  uint64_t Next() {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Keeps the top 53 bits and divides by 2^53, the precision of a double, so the result lies in
  // [0, 1) and 1 itself cannot occur.
  double Uniform() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }
  double Range(double a, double b) { return a + (b - a) * Uniform(); }
  // Inverse transform of a uniform draw. Uniform can return 0 but not 1, so 1 - Uniform() stays
  // above 0 and the logarithm is finite.
  double Exponential(double mean) { return -mean * std::log(1.0 - Uniform()); }
  // Box-Muller transform, using just the cosine half of the pair. Each call takes two draws, u
  // before v; changing that count or order changes all later values of the stream.
  double Normal() {
    const double u = 1.0 - Uniform(), v = Uniform();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2 * kPi * v);
  }
};

// Derives an independent starting state for a numbered stream of one seed. Because each part of
// the night has its own stream, a different event rate, for example, leaves the hypnogram as it
// was. MakeTruth uses streams 1 to 6 and Synthesizer 7; a new part should take a new number.
uint64_t Mix(uint64_t seed, uint64_t stream) {
  Rng r{seed * 0x2545F4914F6CDD1Dull + stream};
  r.Next();
  return r.Next();
}

// Movement, None and Unknown count as not asleep, so no event or arousal is placed across them.
bool Asleep(SleepStage s) {
  return s == SleepStage::N1 || s == SleepStage::N2 || s == SleepStage::N3 || s == SleepStage::N4 ||
         s == SleepStage::Rem;
}

// Times before the start or past the last epoch give None. That makes SleepAround fail for a
// window reaching over the end of the night.
SleepStage StageAt(const edf::Hypnogram& h, double t) {
  if (t < 0) return SleepStage::None;
  const size_t j = size_t(t / h.epochSeconds);
  return j < h.stages.size() ? h.stages[j] : SleepStage::None;
}

// Sleep architecture: a wake latency, then cycles of N1, N2, N3/N4 (shrinking), N2 and REM (growing),
// sometimes a short awakening; a final awakening. Durations shrink for nights shorter than 8 hours so
// that short test nights still hold every stage.
edf::Hypnogram MakeHypnogram(Rng& rng, double seconds, double hours) {
  edf::Hypnogram h;
  h.epochSeconds = kStageEpoch;
  const size_t epochs = size_t(std::ceil(seconds / kStageEpoch));
  // Nights of 8 hours or more use full durations. The lower limit takes effect below 0.4 hours: at
  // 0.05 the initial wake of 10 to 20 minutes becomes 1 or 2 epochs.
  const double scale = std::clamp(hours / 8.0, 0.05, 1.0);
  // Draws a duration in minutes and returns it as a number of 30-s epochs, at least 1 so that
  // scaling cannot remove a stage. An upper bound of 0 means the stage is absent; it returns
  // before drawing, so no random number is used up.
  auto minutes = [&](double lo, double hi) {
    if (hi <= 0) return size_t(0);
    return size_t(std::max(1.0, std::round(rng.Range(lo, hi) * 2 * scale)));
  };
  // Stops at the length of the night, so the cycle loop can add freely and the last stage is
  // simply cut short.
  auto add = [&](SleepStage s, size_t n) {
    for (size_t k = 0; k < n && h.stages.size() < epochs; ++k) h.stages.push_back(s);
  };
  add(SleepStage::Wake, minutes(10, 20));
  for (int cycle = 0; h.stages.size() < epochs; ++cycle) {
    add(SleepStage::N1, minutes(2, 6));
    add(SleepStage::N2, minutes(10, 25));
    // The range shrinks per cycle: 15 to 30 minutes, then 9 to 20, then 3 to 10. From the fourth
    // cycle both bounds are 0 and there is no deep sleep.
    const double deepLo = std::max(0.0, 15.0 - 6 * cycle), deepHi = std::max(0.0, 30.0 - 10 * cycle);
    const size_t deep = minutes(deepLo, deepHi);
    // The first two cycles split deep sleep about 2:3 into N3 and N4: 40 epochs give 16 and 24. N3
    // gets at least one epoch, and the inner min keeps the unsigned subtraction from wrapping.
    if (cycle < 2) {
      add(SleepStage::N3, std::max<size_t>(1, deep * 2 / 5));
      add(SleepStage::N4, deep - std::min(deep, std::max<size_t>(1, deep * 2 / 5)));
    } else {
      add(SleepStage::N3, deep);
    }
    add(SleepStage::N2, minutes(5, 10));
    add(SleepStage::Rem, minutes(std::min(25.0, 5.0 + 5 * cycle), std::min(35.0, 10.0 + 7 * cycle)));
    if (rng.Uniform() < 0.3) add(SleepStage::Movement, 1);
    if (rng.Uniform() < 0.5) add(SleepStage::Wake, minutes(0.5, 2));
  }
  // Overwrites the end of the finished sequence instead of appending, so the epoch count stays
  // fixed. The min keeps the start index from going below 0 in very short nights.
  const size_t finalWake = std::min(epochs, minutes(5, 10));
  for (size_t k = epochs - finalWake; k < epochs; ++k) h.stages[k] = SleepStage::Wake;
  return h;
}

// True when the sleeper is asleep over the whole window. The 5-s step is shorter than an epoch, so
// none is skipped, and the end point is tested separately because the steps may not land on it.
bool SleepAround(const edf::Hypnogram& h, double from, double to) {
  for (double t = std::max(0.0, from); t < to; t += 5)
    if (!Asleep(StageAt(h, t))) return false;
  return Asleep(StageAt(h, to));
}

// Cumulative thresholds: 40% obstructive, 15% central and 10% mixed apneas, 20% unspecified and
// 15% obstructive hypopneas. The other event types are not drawn.
RespEventType DrawEventType(Rng& rng) {
  const double u = rng.Uniform();
  if (u < 0.40) return RespEventType::ObstructiveApnea;
  if (u < 0.55) return RespEventType::CentralApnea;
  if (u < 0.65) return RespEventType::MixedApnea;
  if (u < 0.85) return RespEventType::Hypopnea;
  return RespEventType::ObstructiveHypopnea;
}

// Tests the family digit of the code: 0x203 & 0xF00 is 0x200, while 0x101 gives 0x100.
bool IsApnea(RespEventType t) { return (uint16_t(t) & 0xF00) == 0x200; }

// Drop shape: 1 outside, falling smoothly to 1 - depth at the minimum and rising back by the end.
double DropFactor(const PulseDrop& d, double t) {
  if (t <= d.start || t >= d.end) return 1.0;
  // x runs from 0 to 1 on the way down and back to 0 on the way up, so both halves share one
  // raised cosine. With depth 0.4 the factor is 0.8 halfway down and 0.6 at the minimum.
  const double x = t < d.minimum ? (t - d.start) / (d.minimum - d.start) : (d.end - t) / (d.end - d.minimum);
  return 1.0 - d.depth * 0.5 * (1 - std::cos(kPi * x));
}

// One pulse over its beat interval, phase 0..1: a quick systolic rise, a decay with a dicrotic wave.
double PulseShape(double phi) {
  // Keeps the phase valid when a pulse is evaluated past its interval, as can happen after the
  // last beat.
  phi = std::clamp(phi, 0.0, 1.0);
  if (phi < 0.18) {
    const double s = std::sin(0.5 * kPi * phi / 0.18);
    return s * s;
  }
  // The decay minus a line that reaches the same leftover value at phase 1. The pulse therefore
  // starts at 1 where the rise ends and comes down to practically 0, so that it meets the foot of
  // the next one.
  const double tail = std::exp(-(1.0 - 0.18) / 0.25);
  double v = std::exp(-(phi - 0.18) / 0.25) - tail * (phi - 0.18) / (1.0 - 0.18);
  v += 0.12 * std::exp(-std::pow((phi - 0.45) / 0.05, 2) / 2);
  return v;
}

struct BandLevels {
  double delta, theta, alpha, sigma, beta;  // uV rms
};

// Amplitudes for the five resonators of Eeg. They can be given directly in uV rms because the
// constructor scales each resonator to unit rms.
BandLevels Levels(SleepStage s) {
  switch (s) {
    case SleepStage::N1: return {10, 18, 4, 2, 4};
    case SleepStage::N2: return {20, 14, 3, 1, 3};
    case SleepStage::N3: return {55, 10, 2, 1, 2};
    case SleepStage::N4: return {75, 10, 2, 1, 2};
    case SleepStage::Rem: return {8, 16, 5, 1, 6};
    case SleepStage::Movement: return {30, 20, 10, 5, 20};
    default: return {6, 6, 14, 2, 5};  // wake (and unscored time)
  }
}

// Expects a format with one floating-point conversion; snprintf limits the text to 63 characters.
std::string Fmt(const char* f, double v) {
  char b[64];
  std::snprintf(b, sizeof b, f, v);
  return b;
}

}  // namespace

// None and Unknown share the text "Sleep stage ?", so the two cannot be told apart once written.
const char* StageText(SleepStage s) {
  switch (s) {
    case SleepStage::Wake: return "Sleep stage W";
    case SleepStage::Rem: return "Sleep stage R";
    case SleepStage::N1: return "Sleep stage 1";
    case SleepStage::N2: return "Sleep stage 2";
    case SleepStage::N3: return "Sleep stage 3";
    case SleepStage::N4: return "Sleep stage 4";
    case SleepStage::Movement: return "Movement time";
    default: return "Sleep stage ?";
  }
}

static const char* EventText(RespEventType t) {
  switch (t) {
    case RespEventType::ObstructiveApnea: return "Obstructive Apnea";
    case RespEventType::CentralApnea: return "Central Apnea";
    case RespEventType::MixedApnea: return "Mixed Apnea";
    case RespEventType::Apnea: return "Apnea";
    case RespEventType::ObstructiveHypopnea: return "Obstructive Hypopnea";
    case RespEventType::CentralHypopnea: return "Central Hypopnea";
    case RespEventType::MixedHypopnea: return "Mixed Hypopnea";
    default: return "Hypopnea";
  }
}

static const char* ArousalText(ArousalType t) {
  switch (t) {
    case ArousalType::RespiratoryArousal: return "Arousal (respiratory)";
    case ArousalType::PlmArousal: return "Arousal (PLM)";
    case ArousalType::CsrArousal: return "Arousal (CSR)";
    default: return "Arousal (spontaneous)";
  }
}

SynthTruth MakeTruth(const SynthConfig& config) {
  SynthTruth truth;
  // Limits the night to between one minute and 48 hours, whatever the configuration asks for.
  const double hours = std::clamp(config.hours, 1.0 / 60, 48.0);
  truth.seconds = std::ceil(hours * 3600.0 - 1e-6);  // 0.05 h is 180 s, not 181 after rounding
  const double T = truth.seconds;

  Rng stageRng{Mix(config.seed, 1)};
  truth.hypnogram = MakeHypnogram(stageRng, T, hours);
  const edf::Hypnogram& h = truth.hypnogram;

  // Respiration events during sleep, spaced so that each one's arousal and pulse drop end first.
  Rng eventRng{Mix(config.seed, 2)};
  // A rate of 0 or less gives a night without respiration events.
  if (config.respEventsPerHour > 0) {
    // Each accepted event also takes its own length and 70 s of recovery before the next may start.
    const double meanGap = std::max(5.0, 3600.0 / config.respEventsPerHour - 95);
    // Candidates start at 30 s at the earliest and stop 90 s before the end, so a night of two
    // minutes or less has none.
    for (double t = 30 + eventRng.Exponential(meanGap); t < T - 90;) {
      RespEvent e;
      e.type = DrawEventType(eventRng);
      // Times are rounded to 0.1 s here, before anything is derived from them, so the values that
      // TruthCsv prints with one decimal are the ones used for rendering.
      e.onset = std::round(t * 10) / 10;
      e.duration = std::round(eventRng.Range(12, IsApnea(e.type) ? 40 : 35) * 10) / 10;
      const SleepStage s = StageAt(h, e.onset);
      const bool deep = s == SleepStage::N3 || s == SleepStage::N4;
      // The 30 s after the event must be sleep too, which leaves room for its consequences: the
      // arousal starts at most about 1.5 s after the end, and its drop lasts up to 26.5 s more,
      // about 28 s in all. In N3 and N4 just 30% of the candidates are kept.
      if (SleepAround(h, e.onset - 10, e.onset + e.duration + 30) && (!deep || eventRng.Uniform() < 0.3)) {
        truth.events.push_back(e);
        Arousal a;
        a.type = ArousalType::RespiratoryArousal;
        a.onset = std::round((e.onset + e.duration - 0.5 + eventRng.Range(0, 2)) * 10) / 10;
        a.duration = std::round(eventRng.Range(3, 12) * 10) / 10;
        truth.arousals.push_back(a);
        // The next event starts at least 70 s after this one ends. Events are therefore in time
        // order and do not overlap, which the beat and breath cursors below rely on.
        t = e.onset + e.duration + 30 + 40 + eventRng.Exponential(meanGap);
      } else {
        // One epoch further on, to try again in what may be another stage.
        t += 30;
      }
    }
  }
  // Spontaneous arousals away from the respiration events.
  Rng arousalRng{Mix(config.seed, 3)};
  if (config.spontaneousArousalsPerHour > 0) {
    std::vector<Arousal> extra;
    const double meanGap = 3600.0 / config.spontaneousArousalsPerHour;
    // At least 60 s lie between candidates, more than the longest drop needs, so the drops of two
    // spontaneous arousals cannot overlap.
    for (double t = 60 + arousalRng.Exponential(meanGap); t < T - 60; t += 60 + arousalRng.Exponential(meanGap)) {
      bool clear = SleepAround(h, t - 5, t + 40);
      // Blocks from 50 s before an event to 60 s after its end. An arousal just before that zone
      // has finished its drop, at most 26.5 s long, well before the event starts.
      for (const RespEvent& e : truth.events)
        if (t > e.onset - 50 && t < e.onset + e.duration + 60) clear = false;
      if (!clear) continue;
      Arousal a;
      a.type = ArousalType::Arousal;
      a.onset = std::round(t * 10) / 10;
      a.duration = std::round(arousalRng.Range(3, 15) * 10) / 10;
      extra.push_back(a);
    }
    truth.arousals.insert(truth.arousals.end(), extra.begin(), extra.end());
    // The two kinds interleave in time, and both the drops and the beat loop need a single
    // ascending list.
    std::sort(truth.arousals.begin(), truth.arousals.end(),
              [](const Arousal& x, const Arousal& y) { return x.onset < y.onset; });
  }
  // A pulse-wave amplitude drop (vasoconstriction) follows each arousal.
  Rng dropRng{Mix(config.seed, 4)};
  for (const Arousal& a : truth.arousals) {
    PulseDrop d;
    d.start = a.onset + 0.5;
    d.minimum = d.start + 6 + dropRng.Range(0, 2);
    d.end = d.minimum + 12 + dropRng.Range(0, 6);
    d.depth = a.type == ArousalType::RespiratoryArousal ? dropRng.Range(0.35, 0.6) : dropRng.Range(0.25, 0.45);
    // A drop that would run past the end is left out whole. The list can therefore be shorter than
    // the list of arousals, and the two must not be matched by index.
    if (d.end < T) truth.drops.push_back(d);
  }

  // Heart beats: RR by stage with LF (0.1 Hz) and HF (0.25 Hz) modulation, slower in apneas and
  // faster in arousals.
  Rng beatRng{Mix(config.seed, 5)};
  // Random phases keep the slow and the breathing-rate oscillation from starting at the same point
  // in each night.
  const double lfPhase = beatRng.Range(0, 2 * kPi), hfPhase = beatRng.Range(0, 2 * kPi);
  // Cursors into events and arousals. They move only forward, which works because t grows with
  // each beat and both lists are sorted.
  size_t ev = 0, ar = 0;
  for (double t = beatRng.Range(0.2, 0.6); t < T - 0.3;) {
    truth.beats.push_back(t);
    double base;
    switch (StageAt(h, t)) {
      case SleepStage::N1: base = 0.92; break;
      case SleepStage::N2: base = 0.98; break;
      case SleepStage::N3:
      case SleepStage::N4: base = 1.02; break;
      case SleepStage::Rem: base = 0.90; break;
      default: base = 0.85;
    }
    // In N2, for example, the interval is 0.98 s, plus or minus up to 0.065 s from the two sines,
    // plus a small random part.
    double rr = base + 0.035 * std::sin(2 * kPi * 0.1 * t + lfPhase) + 0.03 * std::sin(2 * kPi * 0.25 * t + hfPhase) +
                0.008 * beatRng.Normal();
    while (ev < truth.events.size() && truth.events[ev].onset + truth.events[ev].duration < t) ++ev;
    if (ev < truth.events.size() && truth.events[ev].onset <= t) rr += 0.06;
    while (ar < truth.arousals.size() && truth.arousals[ar].onset + truth.arousals[ar].duration + 5 < t) ++ar;
    // The faster rhythm goes on for 5 s after the arousal ends, since the cursor moves on only
    // then.
    if (ar < truth.arousals.size() && truth.arousals[ar].onset <= t) rr -= 0.15;
    // The lower limit also guarantees that the loop advances.
    t += std::clamp(rr, 0.4, 1.6);
  }

  // Breaths: none in central apneas (and the central part of mixed apneas), flow near zero with
  // continuing effort in obstructive apneas, reduced in hypopneas, deep after the event.
  struct Span {
    double from, to;
    int kind;  // 0 central, 1 obstructive, 2 hypopnea
  };
  std::vector<Span> spans;
  for (const RespEvent& e : truth.events) {
    const double end = e.onset + e.duration;
    if (e.type == RespEventType::CentralApnea) {
      spans.push_back({e.onset, end, 0});
    } else if (e.type == RespEventType::MixedApnea) {
      // A mixed apnea is a central half followed by an obstructive half: one from 100 to 120 s
      // gives a central span 100 to 110 and an obstructive one 110 to 120.
      spans.push_back({e.onset, e.onset + 0.5 * e.duration, 0});
      spans.push_back({e.onset + 0.5 * e.duration, end, 1});
    } else {
      spans.push_back({e.onset, end, IsApnea(e.type) ? 1 : 2});
    }
  }
  Rng breathRng{Mix(config.seed, 6)};
  size_t sp = 0;
  for (double t = breathRng.Range(0, 2); t < T;) {
    const SleepStage s = StageAt(h, t);
    double period = s == SleepStage::Rem ? breathRng.Range(3.0, 5.0)
                    : s == SleepStage::N3 || s == SleepStage::N4 ? breathRng.Range(3.8, 4.2)
                    : Asleep(s) ? breathRng.Range(3.6, 4.4)
                                : breathRng.Range(3.2, 4.4);
    while (sp < spans.size() && spans[sp].to <= t) ++sp;
    // Looks ahead by a whole breath. With a period of 4 s at t = 98 and a central pause from 100
    // to 120, the breath is dropped and the next one starts at 120.
    if (sp < spans.size() && spans[sp].kind == 0 && spans[sp].from < t + period) {
      t = std::max(t, spans[sp].to);  // no breath overlaps a central pause
      ++sp;
      continue;
    }
    // An incomplete last breath is left out, so each listed breath lies within the recording.
    if (t + period > T) break;
    Breath b;
    b.onset = t;
    b.inspirationEnd = t + period * breathRng.Range(0.36, 0.44);
    b.expirationEnd = t + period;
    double flow = breathRng.Range(0.85, 1.15), effort = flow;
    // The midpoint decides whether a breath belongs to an event; one that merely touches the edge
    // of an obstructive or hypopnea span keeps its normal size.
    const double mid = t + 0.5 * period;
    bool inSpan = false;
    for (size_t k = sp; k < spans.size() && spans[k].from <= mid; ++k) {
      if (mid < spans[k].to) {
        inSpan = true;
        if (spans[k].kind == 1) {
          // Flow becomes a small fixed value while effort stays at 80%; this difference is what
          // sets obstructive apneas apart from central ones in the two signals.
          flow = 0.03;
          effort *= 0.8;
        } else if (spans[k].kind == 2) {
          flow *= 0.35;
          effort *= 0.5;
        }
      }
    }
    if (!inSpan) {
      // Breaths with their midpoint in the 10 s after an event are deeper. The scan stops at the
      // first event that starts later, which needs the list in time order.
      for (const RespEvent& e : truth.events) {
        const double end = e.onset + e.duration;
        if (mid >= end && mid < end + 10) flow *= 1.5, effort *= 1.4;
        if (e.onset > mid) break;
      }
    }
    b.flowAmplitude = 0.5 * flow;
    b.effortAmplitude = 0.6 * effort;
    truth.breaths.push_back(b);
    t += period;
  }
  return truth;
}

std::vector<edf::Annotation> TruthAnnotations(const SynthTruth& truth) {
  std::vector<edf::Annotation> out;
  const auto& st = truth.hypnogram.stages;
  const double e = truth.hypnogram.epochSeconds;
  // Joins equal neighbouring epochs: three W epochs followed by N1 give one annotation at 0
  // lasting 90 s, and the next starts at 90.
  for (size_t j = 0; j < st.size();) {
    size_t k = j;
    while (k < st.size() && st[k] == st[j]) ++k;
    edf::Annotation a;
    a.onset = double(j) * e;
    a.duration = double(k - j) * e;
    a.hasDuration = true;
    a.text = StageText(st[j]);
    out.push_back(a);
    j = k;
  }
  for (const RespEvent& ev : truth.events) {
    edf::Annotation a;
    a.onset = ev.onset, a.duration = ev.duration, a.hasDuration = true, a.text = EventText(ev.type);
    out.push_back(a);
  }
  for (const Arousal& ar : truth.arousals) {
    edf::Annotation a;
    a.onset = ar.onset, a.duration = ar.duration, a.hasDuration = true, a.text = ArousalText(ar.type);
    out.push_back(a);
  }
  // Stable, so at equal onsets a stage comes before an event and an event before an arousal, as
  // they were added.
  std::stable_sort(out.begin(), out.end(), [](const auto& x, const auto& y) { return x.onset < y.onset; });
  return out;
}

// The configuration is copied, but the truth is kept as a reference and has to outlive the
// synthesizer.
Synthesizer::Synthesizer(const SynthConfig& config, const SynthTruth& truth) : config_(config), truth_(truth) {
  records_ = int64_t(std::ceil(truth.seconds));
  rng_ = Mix(config.seed, 7);
  edf::WriteHeader& h = header_;
  h.patient = "X X X Synthetic_night";
  h.recording = "";
  h.year = config.year, h.month = config.month, h.day = config.day;
  h.hour = config.hour, h.minute = config.minute, h.second = config.second;
  h.recordDuration = 1;
  auto signal = [](const char* label, const char* transducer, const char* unit, const char* prefilter, double range,
                   int rate) {
    edf::WriteSignal s;
    s.label = label, s.transducer = transducer, s.unit = unit, s.prefilter = prefilter;
    // Symmetric range over the full 16 bits: for EEG, 1000 uV over 65535 steps is about 0.015 uV
    // per step.
    s.physMin = -range, s.physMax = range, s.digMin = -32768, s.digMax = 32767, s.samplesPerRecord = rate;
    return s;
  };
  // NextRecord addresses these signals by position, 0 to 5, so a change of order must be made
  // there as well.
  h.signals = {
      signal("EEG C4-M1", "AgAgCl electrode", "uV", "HP:0.3Hz LP:70Hz", 500, config.eegRate),
      signal("EEG O2-M1", "AgAgCl electrode", "uV", "HP:0.3Hz LP:70Hz", 500, config.eegRate),
      signal("ECG", "AgAgCl electrode", "mV", "HP:0.5Hz LP:70Hz", 5, config.ecgRate),
      signal("Resp Flow", "Nasal pressure", "L/s", "", 2, config.respRate),
      signal("Resp Thorax", "RIP belt", "mV", "", 2, config.respRate),
      signal("Pleth", "Pulse oximeter", "a.u.", "", 2, config.plethRate),
  };
  phys_.assign(h.signals.size(), {});
  // Resonators for delta, theta, alpha, sigma and beta, driven by white noise, scaled to unit rms.
  const double centres[5] = {1.5, 6, 10, 13, 20}, widths[5] = {1.5, 2, 1.5, 1.5, 6};
  for (auto& ch : eeg_) {
    ch.resize(5);
    for (int b = 0; b < 5; ++b) {
      // Pole radius from the bandwidth and pole angle from the centre frequency. For alpha at 200
      // Hz, r = exp(-pi * 1.5 / 200) = 0.977 and w = 0.314, giving a1 = 1.858 and a2 = -0.954.
      const double r = std::exp(-kPi * widths[b] / config.eegRate), w = 2 * kPi * centres[b] / config.eegRate;
      Resonator& z = ch[size_t(b)];
      z.a1 = 2 * r * std::cos(w);
      z.a2 = -r * r;
      // Steady-state variance of a second-order recursion driven by unit white noise. Dividing by
      // its root gives each band unit rms at any sampling rate.
      const double var = (1 - z.a2) / ((1 + z.a2) * ((1 - z.a2) * (1 - z.a2) - z.a1 * z.a1));
      z.gain = 1.0 / std::sqrt(var);
    }
  }
}

// One noise stream serves all signals, so the order in which samples are rendered determines the
// output bytes.
double Synthesizer::Gaussian() {
  Rng r{rng_};
  const double v = r.Normal();
  rng_ = r.s;
  return v;
}

double Synthesizer::Ecg(double t) {
  // One row per wave, P, Q, R, S and T: height in mV, offset from the R peak in seconds, and
  // Gaussian width in seconds.
  static const double kWaves[5][3] = {
      {0.15, -0.20, 0.025}, {-0.12, -0.035, 0.010}, {1.2, 0.0, 0.010}, {-0.3, 0.035, 0.010}, {0.3, 0.28, 0.045}};
  const auto& beats = truth_.beats;
  while (ecgBeat_ < beats.size() && beats[ecgBeat_] < t - 0.45) ++ecgBeat_;
  double v = 0;
  // Sums the beats from 0.45 s before t to 0.3 s after it. The T wave of an earlier beat and the P
  // wave of a later one have faded to almost nothing at these limits, so adding or dropping a beat
  // leaves no visible step.
  for (size_t k = ecgBeat_; k < beats.size() && beats[k] <= t + 0.3; ++k) {
    const double dt = t - beats[k];
    for (const auto& w : kWaves) v += w[0] * std::exp(-(dt - w[1]) * (dt - w[1]) / (2 * w[2] * w[2]));
  }
  return v + 0.08 * std::sin(2 * kPi * 0.25 * t) + 0.01 * Gaussian();
}

void Synthesizer::Resp(double t, double* flow, double* thorax) {
  const auto& br = truth_.breaths;
  while (breath_ < br.size() && br[breath_].expirationEnd <= t) ++breath_;
  double f = 0, th = 0;
  // Between breaths, as in a central apnea, both values stay 0 and just baseline and noise remain.
  if (breath_ < br.size() && br[breath_].onset <= t) {
    const Breath& b = br[breath_];
    const double ti = b.inspirationEnd - b.onset, te = b.expirationEnd - b.inspirationEnd;
    if (t < b.inspirationEnd) {
      const double phi = (t - b.onset) / ti;
      f = b.flowAmplitude * std::sin(kPi * phi);
      th = b.effortAmplitude * 0.5 * (1 - std::cos(kPi * phi));
    } else {
      const double phi = (t - b.inspirationEnd) / te;
      // Scaling by ti / te makes the exhaled volume equal the inhaled one: with 1.6 s in and 2.4 s
      // out, a peak of 0.5 is followed by one of -0.333.
      f = -b.flowAmplitude * (ti / te) * std::sin(kPi * phi);
      th = b.effortAmplitude * 0.5 * (1 + std::cos(kPi * phi));
    }
  }
  *flow = f + 0.01 * Gaussian();
  *thorax = th - 0.3 + 0.05 * std::sin(2 * kPi * 0.01 * t) + 0.005 * Gaussian();
}

double Synthesizer::Pleth(double t) {
  const auto& beats = truth_.beats;
  while (plethBeat_ + 1 < beats.size() && beats[plethBeat_ + 1] + kPulseTransit <= t) ++plethBeat_;
  double v = 0;
  // Before the first pulse has arrived, or without beats, the pulse part stays 0.
  if (!beats.empty() && beats[plethBeat_] + kPulseTransit <= t) {
    const double foot = beats[plethBeat_] + kPulseTransit;
    // The pulse is stretched over the interval to the next beat, so its phase reaches 1 just as
    // the next foot begins. The last beat has no successor and takes 1 s.
    const double rr = plethBeat_ + 1 < beats.size() ? beats[plethBeat_ + 1] - beats[plethBeat_] : 1.0;
    const auto& drops = truth_.drops;
    while (drop_ < drops.size() && drops[drop_].end <= foot) ++drop_;
    // Taken at the foot, so one pulse keeps a single drop factor over its whole length and its
    // shape is not bent.
    const double factor = drop_ < drops.size() ? DropFactor(drops[drop_], foot) : 1.0;
    const double amp = factor * (1 + 0.05 * std::sin(2 * kPi * 0.25 * t));
    v = amp * (PulseShape((t - foot) / rr) - 0.5);
  }
  return v + 0.05 * std::sin(2 * kPi * 0.03 * t) + 0.005 * Gaussian();
}

double Synthesizer::Eeg(int channel, double t) {
  const SleepStage s = StageAt(truth_.hypnogram, t);
  BandLevels L = Levels(s);
  if (channel == 1) {  // occipital: alpha stronger in wake, the rest a little weaker
    L.alpha *= s == SleepStage::Wake || s == SleepStage::None ? 2.0 : 1.0;
    L.delta *= 0.8, L.theta *= 0.8;
  }
  if (s == SleepStage::N2) {
    // One spindle of about 1 s in every 8-s window, its place drawn from the window number.
    const int64_t window = int64_t(t / 8);
    // Seeded by the window number and not by the noise stream, so each sample of the window, in
    // both channels, finds the same spindle. The latest start of 6.5 s plus the longest length of
    // 1.4 s is 7.9 s, which stays inside the window.
    Rng w{Mix(config_.seed ^ 0xABCDu, uint64_t(window))};
    const double start = window * 8.0 + w.Range(0, 6.5), len = w.Range(0.7, 1.4);
    if (t >= start && t < start + len) L.sigma = 25 * std::sin(kPi * (t - start) / len);
  }
  const double levels[5] = {L.delta, L.theta, L.alpha, L.sigma, L.beta};
  double v = 0;
  // All five resonators advance with each sample whatever the stage, and the stage merely sets
  // their weights. A channel therefore needs exactly one call per sample, in time order.
  for (int b = 0; b < 5; ++b) {
    Resonator& z = eeg_[channel][size_t(b)];
    const double y = z.a1 * z.y1 + z.a2 * z.y2 + z.gain * Gaussian();
    z.y2 = z.y1;
    z.y1 = y;
    v += levels[b] * y;
  }
  // Leaky sum of noise: a slow baseline wander that settles at about 1.1 uV rms instead of growing
  // without limit.
  eegDrift_[channel] = 0.999 * eegDrift_[channel] + 0.05 * Gaussian();
  return v + eegDrift_[channel] + 1.0 * Gaussian();
}

void Synthesizer::NextRecord(std::vector<std::vector<int16_t>>* out) {
  // Records last 1 s, so the record index is also the start time in seconds.
  const double t0 = double(next_);
  out->resize(header_.signals.size());
  for (size_t s = 0; s < header_.signals.size(); ++s) {
    const int n = header_.signals[s].samplesPerRecord;
    phys_[s].resize(size_t(n));
    (*out)[s].resize(size_t(n));
  }
  // EEG, ECG, respiration and pulse are rendered in this order from the shared noise stream;
  // swapping blocks would change the bytes of the same seed.
  for (int ch = 0; ch < 2; ++ch) {
    const int n = header_.signals[size_t(ch)].samplesPerRecord;
    for (int k = 0; k < n; ++k) phys_[size_t(ch)][size_t(k)] = Eeg(ch, t0 + double(k) / n);
  }
  {
    const int n = header_.signals[2].samplesPerRecord;
    for (int k = 0; k < n; ++k) phys_[2][size_t(k)] = Ecg(t0 + double(k) / n);
  }
  {
    // Flow and thorax come from one call per sample and share the rate of signal 3, which the
    // constructor also gives to signal 4.
    const int n = header_.signals[3].samplesPerRecord;
    for (int k = 0; k < n; ++k) Resp(t0 + double(k) / n, &phys_[3][size_t(k)], &phys_[4][size_t(k)]);
  }
  {
    const int n = header_.signals[5].samplesPerRecord;
    for (int k = 0; k < n; ++k) phys_[5][size_t(k)] = Pleth(t0 + double(k) / n);
  }
  for (size_t s = 0; s < header_.signals.size(); ++s)
    for (size_t k = 0; k < phys_[s].size(); ++k) (*out)[s][k] = header_.signals[s].ToDigital(phys_[s][k]);
  ++next_;
}

// `error` and `memory` may be null. NightBytes passes an empty path and receives the writer's
// bytes, which are copied after Close has succeeded.
static bool WriteAll(const std::string& path, const SynthConfig& config, const SynthTruth& truth, std::string* error,
                     std::vector<uint8_t>* memory) {
  Synthesizer synth(config, truth);
  edf::EdfWriter w;
  if (!w.Open(path, synth.header(), TruthAnnotations(truth), synth.recordCount())) {
    if (error) *error = w.Error();
    return false;
  }
  std::vector<std::vector<int16_t>> rec;
  std::vector<const int16_t*> ptrs;
  for (int64_t r = 0; r < synth.recordCount(); ++r) {
    synth.NextRecord(&rec);
    // Collected anew for each record, in channel order, from the buffers NextRecord has just
    // filled.
    ptrs.clear();
    for (const auto& v : rec) ptrs.push_back(v.data());
    if (!w.WriteRecord(ptrs.data())) {
      if (error) *error = w.Error();
      return false;
    }
  }
  if (!w.Close()) {
    if (error) *error = w.Error();
    return false;
  }
  if (memory) *memory = w.bytes();
  return true;
}

bool WriteNight(const std::string& path, const SynthConfig& config, const SynthTruth& truth, std::string* error,
                const std::string& annotationPath) {
  // Rejected here because an empty path is what NightBytes uses for output to memory.
  if (path.empty()) {
    if (error) *error = "no output file";
    return false;
  }
  if (!WriteAll(path, config, truth, error, nullptr)) return false;
  if (annotationPath.empty()) return true;
  // Annotation-only EDF+: no data signals, one record of duration 0, like scored hypnogram files.
  edf::WriteHeader h = Synthesizer(config, truth).header();
  // The patient and start time fields stay as in the night's own header, so both files refer to
  // the same clock.
  h.signals.clear();
  h.recordDuration = 0;
  edf::EdfWriter w;
  // The chain stops at the first step that fails, and the message comes from this writer. The
  // night itself is already complete on disk by then and stays there.
  if (!w.Open(annotationPath, h, TruthAnnotations(truth), 1) || !w.WriteRecord(nullptr) || !w.Close()) {
    if (error) *error = w.Error();
    return false;
  }
  return true;
}

// An empty result means failure, with the reason in `error` when it is given.
std::vector<uint8_t> NightBytes(const SynthConfig& config, const SynthTruth& truth, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!WriteAll("", config, truth, error, &bytes)) return {};
  return bytes;
}

std::string TruthCsv(const SynthTruth& truth) {
  std::string s = "kind,a,b,c,d,e\n";
  const auto& h = truth.hypnogram;
  for (size_t j = 0; j < h.stages.size(); ++j)
    s += "stage," + std::to_string(j * size_t(h.epochSeconds)) + "," + std::to_string(h.epochSeconds) + "," +
         std::to_string(int(h.stages[j])) + "," + StageText(h.stages[j]) + "\n";
  for (double b : truth.beats) s += "beat," + Fmt("%.4f", b) + "\n";
  for (const Breath& b : truth.breaths)
    s += "breath," + Fmt("%.4f", b.onset) + "," + Fmt("%.4f", b.inspirationEnd) + "," + Fmt("%.4f", b.expirationEnd) +
         "," + Fmt("%.4f", b.flowAmplitude) + "," + Fmt("%.4f", b.effortAmplitude) + "\n";
  // One decimal loses nothing, since MakeTruth rounds these times to 0.1 s; beats, breaths and
  // drops are not rounded and get four.
  for (const RespEvent& e : truth.events)
    s += "event," + Fmt("%.1f", e.onset) + "," + Fmt("%.1f", e.duration) + "," + std::to_string(int(e.type)) + "," +
         EventText(e.type) + "\n";
  for (const Arousal& a : truth.arousals)
    s += "arousal," + Fmt("%.1f", a.onset) + "," + Fmt("%.1f", a.duration) + "," + std::to_string(int(a.type)) + "," +
         ArousalText(a.type) + "\n";
  for (const PulseDrop& d : truth.drops)
    s += "drop," + Fmt("%.4f", d.start) + "," + Fmt("%.4f", d.minimum) + "," + Fmt("%.4f", d.end) + "," +
         Fmt("%.4f", d.depth) + "\n";
  return s;
}

bool WriteTruthCsv(const std::string& path, const SynthTruth& truth, std::string* error) {
  // Binary mode keeps the line ends as "\n" on platforms that would otherwise translate them.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    if (error) *error = "cannot create " + path;
    return false;
  }
  const std::string s = TruthCsv(truth);
  const bool ok = std::fwrite(s.data(), 1, s.size(), f) == s.size();
  // fclose comes first in the condition so that the file is closed even after a short write. Its
  // result counts as well, because buffered data may reach the disk only then.
  if (std::fclose(f) != 0 || !ok) {
    if (error) *error = "write error in " + path;
    return false;
  }
  return true;
}

}  // namespace vexa::synth
