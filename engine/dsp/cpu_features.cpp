/*
 * Reads the processor's features on the first call to Cpu() and returns that same object
 * afterwards; where VEXA_CPUID is not defined, the flags stay false.
 */
#include "engine/dsp/cpu_features.h"

#if (defined(__i386__) || defined(__x86_64__)) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#define VEXA_CPUID 1
#endif

namespace vexa {

const CpuFeatures& Cpu() {
  static const CpuFeatures cpu = [] {
    CpuFeatures f;
#if defined(VEXA_CPUID)
    // The compiler's checks of the wide registers include the system's support of them.
    __builtin_cpu_init();
    f.avx = __builtin_cpu_supports("avx") != 0;
    f.avx2 = __builtin_cpu_supports("avx2") != 0;
    f.fma = __builtin_cpu_supports("fma") != 0;
    f.avx512 = __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512vl") != 0 &&
               __builtin_cpu_supports("avx512bw") != 0 && __builtin_cpu_supports("avx512dq") != 0;
    unsigned a = 0, b = 0, c = 0, d = 0;
    // The call returns 0 where the processor has no leaf 7, so b is tested only once filled; bit 9
    // of EBX is ERMS.
    f.erms = __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & (1u << 9)) != 0;
#endif
    return f;
  }();
  return cpu;
}

}  // namespace vexa
