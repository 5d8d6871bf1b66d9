#pragma once
// Run-time part of a trend trace: channel binding, calibration copy, page work buffers, the
// trace's filters and spectrum object, the last accepted epoch values and the measurement
// selection with its statistics.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/dsp/filter_bank.h"
#include "engine/dsp/spectrum.h"
#include "engine/model/calibration.h"

namespace vexa {

// Amplitude values of the last accepted epoch (physical units).
struct AmpValues {
  float mean = 0, absMean = 0, peakToPeak = 0, minimum = 0, maximum = 0, envelope = 0;
};

// Spectral values of the last accepted epoch.
struct FreqValues {
  float step = 0, meanFreq = 0, edgeFreq = 0, power = 0;
  float bands[8] = {};
};

struct TraceRun {
  int32_t slotIndex = -1;              // ChannelSlot analysed, -1 = none (skipped by every pass)
  bool pageFresh = false;              // the channel delivered samples since the last analysed page
  std::vector<int16_t> filteredPage;   // band-filtered page
  std::vector<int16_t> envelopePage;   // envelope page
  int32_t workSamples = 0;             // common size of the two work buffers
  int32_t rate = 0;                    // analysis rate, Hz
  Calibration cal;                     // the channel's, or the detector type's fixed units
  int32_t defaultAmplitude = 0;        // display sensitivity in raw terms
  char label[40] = {};
  char unit[32] = {};

  // Band filter (high-pass and low-pass stages) and envelope smoothing; channel 0 of each bank.
  dsp::FilterBank bandFilter;
  dsp::EnvelopeBank envelopeFilter;

  // Spectrum object of a Freq trace; null when fftPoints is not supported. Shared so that a copy
  // of a trace stays valid (the object carries no state between epochs).
  std::shared_ptr<dsp::Spectrum> fft;
  int32_t fftPoints = 0;
  int32_t fftBlockLength = 0;

  AmpValues lastAmp;
  FreqValues lastFreq;

  // Measurement selection (seconds) and the means a full trend refresh computes over it.
  int32_t selStartSeconds = 0;
  int32_t selEndSeconds = 0;
  float selMean = 0;
  float selMean2 = 0;
  float selBandMean[8] = {};
};

}  // namespace vexa
