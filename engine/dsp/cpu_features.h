#pragma once
// What the processor offers the kernels that choose their instructions at run time, read once.
// A wide-register feature counts only where the system also saves those registers (XGETBV).
namespace vexa {

struct CpuFeatures {
  bool avx = false;
  bool avx2 = false;
  bool fma = false;
  bool avx512 = false;  // F, VL, BW and DQ together
  bool erms = false;    // fast string moves (rep movsb)
};

const CpuFeatures& Cpu();

}  // namespace vexa
