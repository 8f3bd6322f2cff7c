// Processor features the fast digest and checksum forms need, read once with cpuid for all of
// them. Read by hand instead of with the compiler's feature builtin because not every supported
// compiler knows the SHA feature name. Off x86 every feature reads as absent.
#pragma once

// The one guard of the x86 kernels: a kernel is compiled where this is defined.
#if defined(__x86_64__) || defined(__i386__)
#define KORV_HASH_X86 1
#endif

struct TCpuFeatures {
  bool Sse41 = false;
  bool Pclmul = false;
  bool Sha = false;
  // The 256-bit features count only when the operating system saves the 256-bit registers.
  bool Avx2 = false;
  bool Vpclmulqdq = false;
};

const TCpuFeatures& CpuFeatures();

// What each fast form needs.
bool CpuHasShaExtensions();  // SHA-1 and SHA-256: sha, sse4.1
bool CpuHasClmul();          // CRC-32, 128-bit: pclmul, sse4.1
bool CpuHasWideClmul();      // CRC-32, 256-bit: the above and vpclmulqdq, avx2
