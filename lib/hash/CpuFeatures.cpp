/*
 * Asks the processor once which instruction sets it has and combines the answers into a yes or no
 * for each fast hash form. The first call to CpuFeatures runs the query and keeps the record for
 * the life of the process; the CpuHas functions only test its fields.
 */
#include "hash/CpuFeatures.h"

#ifdef KORV_HASH_X86
#include <cpuid.h>
#endif

namespace {

#ifdef KORV_HASH_X86
constexpr unsigned CPUID1_ECX_PCLMUL = 1u << 1;
constexpr unsigned CPUID1_ECX_SSE41 = 1u << 19;
constexpr unsigned CPUID1_ECX_OSXSAVE = 1u << 27;
constexpr unsigned XCR0_SSE_AND_AVX_STATE = 0x6;
constexpr unsigned CPUID7_EBX_SHA = 1u << 29;
constexpr unsigned CPUID7_EBX_AVX2 = 1u << 5;
constexpr unsigned CPUID7_ECX_VPCLMULQDQ = 1u << 10;

// Whether the operating system saves the SSE and AVX register state on a context switch.
bool OsSavesAvxState(unsigned leaf1Ecx) {
  // Without this bit xgetbv is an invalid instruction and would end the process, so it is tested
  // first.
  if ((leaf1Ecx & CPUID1_ECX_OSXSAVE) == 0) return false;
  unsigned low = 0;
  unsigned high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (low & XCR0_SSE_AND_AVX_STATE) == XCR0_SSE_AND_AVX_STATE;
}

TCpuFeatures ReadCpuFeatures() {
  TCpuFeatures f;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return f;
  f.Sse41 = (ecx & CPUID1_ECX_SSE41) != 0;
  f.Pclmul = (ecx & CPUID1_ECX_PCLMUL) != 0;
  // Taken now, because the leaf 7 query below overwrites ecx.
  const bool avxUsable = OsSavesAvxState(ecx);
  // Without leaf 7 the leaf 1 results still stand and the other features stay false.
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return f;
  f.Sha = (ebx & CPUID7_EBX_SHA) != 0;
  f.Avx2 = avxUsable && (ebx & CPUID7_EBX_AVX2) != 0;
  f.Vpclmulqdq = avxUsable && (ecx & CPUID7_ECX_VPCLMULQDQ) != 0;
  return f;
}
#else
TCpuFeatures ReadCpuFeatures() {
  return {};
}
#endif

}  // namespace

const TCpuFeatures& CpuFeatures() {
  static const TCpuFeatures features = ReadCpuFeatures();
  return features;
}

bool CpuHasShaExtensions() {
  return CpuFeatures().Sha && CpuFeatures().Sse41;
}

bool CpuHasClmul() {
  return CpuFeatures().Pclmul && CpuFeatures().Sse41;
}

bool CpuHasWideClmul() {
  return CpuHasClmul() && CpuFeatures().Vpclmulqdq && CpuFeatures().Avx2;
}
