// Processor features the fast digest forms need, read once with cpuid. Used instead of the
// compiler's feature builtin because not every supported compiler knows the SHA feature name.
#pragma once

#if defined(__x86_64__)
#include <cpuid.h>

inline bool CpuHasShaExtensions() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  const bool sse41 = (ecx & bit_SSE4_1) != 0;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
  const bool sha = (ebx & (1u << 29)) != 0;
  return sse41 && sha;
}
#endif
