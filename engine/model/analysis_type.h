#pragma once
#include <cstdint>

namespace vexa {

// Analysis types of a trace (condition AnalyType).
enum AnalysisType : uint16_t {
  kTypeOff = 0,
  kTypeAmp = 1,
  kTypeFreq = 2,
  kTypeHr = 3,
  kTypePulse = 4,
  kTypeResp = 5,
  kTypeHrCdm = 6,
  kTypeCdm1 = 7,
  kTypeCdm2 = 8,
  kTypeCdm3 = 9,
  kTypeCdm4 = 10,
  kTypeRespEx = 11,
  kTypePulseEx = 12,
};

}  // namespace vexa
