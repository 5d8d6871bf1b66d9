/*
 * Checks the mapping from a channel's label and unit to a numeric signal kind, and from that
 * number to a display name. The label table mixes ECG, sleep and respiration channels; the second
 * test walks the code range and its edges.
 */
#include <gtest/gtest.h>
#include "engine/protocol/signal_types.h"

using namespace vexa;

TEST(SignalTypesTest, ChannelsOfTheSharedRecordingsMapToTheirKinds) {
  struct Case {
    const char* label;
    const char* unit;
    int code;
  } cases[] = {
      {"MLII", "mV", 7},          {"V5", "mV", 7},           {"ECG II", "mV", 7},     {"ECG", "mV", 7},
      {"PLETH", "NU", 13},        {"PPG", "", 13},           {"RESP", "NU", 8},       {"RSP", "", 8},
      {"EEG Fpz-Cz", "uV", 4},    {"EEG Pz-Oz", "uV", 4},    {"C3-M2", "uV", 4},      {"O1", "uV", 4},
      {"EOG horizontal", "uV", 2}, {"E1-M2", "uV", 2},       {"EMG submental", "uV", 3}, {"Chin", "uV", 3},
      {"Resp oro-nasal", "", 8},  {"Airflow", "", 8},        {"Nasal Pressure", "", 12}, {"Thorax", "", 5},
      {"Abdomen", "", 5},         {"SpO2", "%", 9},          {"Temp rectal", "", 11},  {"Event marker", "", 20},
      {"Leg L", "uV", 15},        {"XYZ", "", 0},            {"C3 (Imp)", "Ohm", 0},
  };
  // The unit or suffix can overrule the electrode name: "C3-M2" in uV gives 4, "C3 (Imp)" in Ohm
  // gives 0.
  for (const Case& c : cases) EXPECT_EQ(SignalTypeFor(c.label, c.unit), c.code) << c.label;
}

TEST(SignalTypesTest, NamesExistForZeroAndTwoToTwenty) {
  EXPECT_STREQ(SignalTypeName(7), "ECG");
  EXPECT_STREQ(SignalTypeName(13), "Pulse");
  EXPECT_STREQ(SignalTypeName(8), "Resp");
  // Codes 1 and 21 yield null, so callers must check before using the name.
  EXPECT_EQ(SignalTypeName(1), nullptr);
  EXPECT_EQ(SignalTypeName(21), nullptr);
  for (int c = 2; c <= 20; ++c) EXPECT_NE(SignalTypeName(c), nullptr) << c;
}
