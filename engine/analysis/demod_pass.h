#pragma once
// Demodulation passes of the HR(CDM) and CDM1-CDM4 traces.
//
// CDM1-CDM4 demodulate the trace's channel page by page in the enabled bands of band table
// type - 7 and store per epoch the mean amplitude of each band (slots 24 + band). The
// demodulator needs one page of look-ahead, so the values of a page are written when the next
// page arrives; the last page is written by DemodulateCdm.
// HR(CDM) runs the heart-rate detector over the channel and keeps its RR interval (ms) as a
// 10-Hz series of the whole run; at the end of the run the series, freed of its slow baseline,
// is demodulated in the LF and HF bands of the HRV settings and slots 8 (LF), 9 (HF) and 10
// (LF/HF) of every epoch are written. Until then the epochs hold the placeholders 10, 10, 1.
//
// The analysis-type table calls these per trace (TypeSteps): Create*Object when a bound
// trace is prepared, StartHrCdm / StartCdm at the run start, HrCdmPage / CdmPage per page,
// DemodulateHrCdm / DemodulateCdm in command 1002; the run control releases the object of every
// trace (ReleaseDemodObject) and frees the input buffers (FreeDemodulation). The start steps
// create a missing object, so the passes work without the set-up step.
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/tables/trend_items.h"
#include "engine/analysis/hr.h"
#include "engine/dsp/demodulator.h"

namespace vexa {

struct PluginState;
struct PageWork;

inline constexpr int kHrCdmRate = 10;          // Hz of the RR series

inline constexpr float kRrBaselineFloor = 200.0f;  // RR values at or below (ms) are no beats


// --- per trace and run (see above)
void ReleaseDemodObject(PluginState& s, int trace);
// Set-up of a bound trace: the object with its type's bands (HR(CDM) LF and HF, CDM eight).
void CreateHrCdmObject(PluginState& s, int trace);
void CreateCdmObject(PluginState& s, int trace);
void FreeDemodulation(PluginState& s);
// Run start, per bound trace: the object and the input buffer for the whole run (HR(CDM): the RR
// series of the recording; CDM: two pages and the bands of its table).
void StartHrCdm(PluginState& s, int trace);
void StartCdm(PluginState& s, int trace);
// Command 1002, per bound trace with input: HR(CDM) the LF and HF demodulation of the RR series
// into slots 8 to 10 of every epoch; CDM the look-ahead page still held, the run's last page.
void DemodulateHrCdm(PluginState& s, int trace);
void DemodulateCdm(PluginState& s, int trace);

// --- per page
// HR(CDM): placeholders into the page's epochs (slot 0 = 0, 8 = 10, 9 = 10, 10 = 1); the HR
// detector over the page's filtered samples, one RR value per tenth of a second into the series.
void HrCdmPage(PluginState& s, int trace, const PageWork& w);
// CDM1-CDM4: rejection per epoch on the raw samples (slot 0), slots 24-31 of the page = 0, then
// one demodulation call per enabled band; its output, the previous page, is reduced to the
// epoch means of that page.
void CdmPage(PluginState& s, int trace, const PageWork& w);

// --- pieces of the end-of-run pass, exposed for checks
// Centred mean over `window` values of the series values above kRrBaselineFloor (half width
// window / 2, clipped at the ends; 0 where no such value is in reach); window < 3 copies x.
std::vector<float> RrBaseline(const float* x, int32_t n, int32_t window);
// Epoch e of an HR(CDM) trace from the LF and HF series (n values at 10 Hz): slot 8 mean of L,
// slot 9 mean of H, slot 10 mean of L/H where H > 0 (0 when none). False when e is beyond n.
struct HrvEpoch {
  float lf = 0, hf = 0, ratio = 0;
};
bool HrvEpochValues(const float* lf, const float* hf, int32_t n, int32_t analysisUnitMs, int32_t e,
                    HrvEpoch& out);

// Demodulation object set-up of one band: parameters 11, 20 to 24 and the band's preparation;
// returns the band value (0 when the band cannot be used). divSwitch: 0 off, 1 average,
// 2 integral; sub-bands are used only with a switch of 1 or 2 and divBand >= 2.
int32_t SetUpDemodBand(dsp::Demodulator& d, int band, int64_t rateMilliHz, int32_t centreMilliHz,
                       int32_t halfWidthMilliHz, uint16_t divSwitch, int32_t divBand);

}  // namespace vexa
