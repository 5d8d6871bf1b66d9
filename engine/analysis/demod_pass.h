#pragma once
// Demodulation passes of the HR(CDM) and CDM1-CDM4 traces.
//
// CDM1-CDM4 demodulate the trace's channel page by page in the enabled bands of band table
// type - 7 and store per epoch the mean amplitude of each band (slots 24 + band). The
// demodulator needs one page of look-ahead, so the values of a page are written when the next
// page arrives; the last page is written by FinishDemodulation.
// HR(CDM) runs the heart-rate detector over the channel and keeps its RR interval (ms) as a
// 10-Hz series of the whole run; at the end of the run the series, freed of its slow baseline,
// is demodulated in the LF and HF bands of the HRV settings and slots 8 (LF), 9 (HF) and 10
// (LF/HF) of every epoch are written. Until then the epochs hold the placeholders 10, 10, 1.
//
// Where each entry point is called from (RunHooks of run_control.h; each fits its hook as is):
//   releaseTraceDetectors  -> ReleaseDemodObject   (PrepareRun, per trace)
//   prepareDetector        -> CreateDemodObject    (PrepareRun, per bound HR(CDM) / CDM trace;
//                                                   does nothing for other types)
//   freeDemodBuffers       -> FreeDemodulation     (PrepareRun step 1, after the pass)
//   prepareDemod           -> PrepareDemodulation  (run start, after AllocateTrendStore)
//   analyseEpochs          -> DemodEpochs          (HR(CDM) -> HrCdmPage, CDM1-4 -> CdmPage;
//                                                   other types are left alone)
//   demodPass              -> FinishDemodulation   (command 1002, behind the wait box)
// PrepareDemodulation also creates a missing object, so the passes work without the first two.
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


// --- hooks (see the table above)
void ReleaseDemodObject(PluginState& s, int trace);
void CreateDemodObject(PluginState& s, int trace);
void FreeDemodulation(PluginState& s);
void PrepareDemodulation(PluginState& s);
void DemodEpochs(PluginState& s, int trace, const PageWork& w);
void FinishDemodulation(PluginState& s);

// --- per page (called by DemodEpochs)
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
