#pragma once
// Signal type codes of host channels (parameter 38), their names, and how a host maps an
// EDF channel to a code by its label and unit. One table for the whole system.
//
//  code  name          channels mapped to it (label or unit, case-insensitive)
//   0    "Other"       anything not below
//   2    "EOG"         EOG, E1/E2, LOC/ROC
//   3    "EMG"         EMG, chin, submental
//   4    "EEG"         EEG, Fp/F/C/P/O/T electrode names, Fpz-Cz, Pz-Oz
//   5    "Effort"      thoracic or abdominal belts (thor, abdo, chest, effort, RIP)
//   6    "Position"    body position
//   7    "ECG"         ECG, EKG, MLII, V1..V6, lead names
//   8    "Resp"        airflow, flow, respiration, RESP, RSP, thermistor
//   9    "SpO2"        SpO2, saturation, SaO2
//  10    "Snore"       snore, microphone
//  11    "Temp"        temperature
//  12    "Pressure"    nasal pressure, cannula
//  13    "Pulse"       pleth, PPG, pulse wave
//  14    "CO2"         CO2, capnography
//  15    "Leg"         leg EMG, tibialis
//  16    "BP"          blood pressure
//  17    "Light"       light
//  18    "Sound"       sound, audio
//  19    "DC"          DC channels
//  20    "Event"       markers and event channels
#include <string>

namespace vexa {

constexpr int kSignalTypeMin = 0, kSignalTypeMax = 20;

// The name of a signal type code, or null for a code without a name (1 and outside 0..20).
const char* SignalTypeName(int code);
// The code a channel gets from its label and unit.
int SignalTypeFor(const std::string& label, const std::string& unit);

}  // namespace vexa
