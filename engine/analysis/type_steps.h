#pragma once
// The steps of a run for each analysis type, as the analysis-type table names them (one function
// per type and step; see TypeSteps in engine/tables/analysis_types.h for when each is called).
namespace vexa {

struct PluginState;
struct PageWork;
struct RunEnv;

namespace steps {

void AmpPage(PluginState& s, int trace, const PageWork& w, const RunEnv& env);

void FreqPrepare(PluginState& s, int trace);
void FreqPage(PluginState& s, int trace, const PageWork& w, const RunEnv& env);

void HrPrepare(PluginState& s, int trace);
void HrPage(PluginState& s, int trace, const PageWork& w, const RunEnv& env);
void HrFinish(PluginState& s, int trace, const RunEnv& env);
void HrLoaded(PluginState& s, int trace);

void PulsePrepare(PluginState& s, int trace);
void PulseExPrepare(PluginState& s, int trace);
void PulsePage(PluginState& s, int trace, const PageWork& w, const RunEnv& env);  // Pulse and PulseEx
void PulseExFinish(PluginState& s, int trace, const RunEnv& env);
void PulseExLoaded(PluginState& s, int trace);

void RespPrepare(PluginState& s, int trace);
void RespPage(PluginState& s, int trace, const PageWork& w, const RunEnv& env);
void RespExPrepare(PluginState& s, int trace);
void RespExPage(PluginState& s, int trace, const PageWork& w, const RunEnv& env);
void RespExFinish(PluginState& s, int trace, const RunEnv& env);

void HrCdmPrepare(PluginState& s, int trace);
void HrCdmStart(PluginState& s, int trace);
void HrCdmPage(PluginState& s, int trace, const PageWork& w, const RunEnv& env);
void HrCdmDemodulate(PluginState& s, int trace);

void CdmPrepare(PluginState& s, int trace);  // CDM1 to CDM4
void CdmStart(PluginState& s, int trace);
void CdmPage(PluginState& s, int trace, const PageWork& w, const RunEnv& env);
void CdmDemodulate(PluginState& s, int trace);

}  // namespace steps
}  // namespace vexa
