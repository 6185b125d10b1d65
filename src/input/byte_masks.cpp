#include "input/byte_masks.hpp"

namespace halvecote {

#if defined(HALVECOTE_WIDE_MASKS)

namespace {

// The processor's own answer: AVX2, BMI1 and BMI2 (leaf 7), and AVX with its registers saved
// by the system (leaf 1's OSXSAVE, then XCR0's SSE and AVX state).
[[gnu::target("xsave")]] bool ProbeWideMasks() {
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
    return false;
  }
  constexpr unsigned kOsxsave = 1U << 27;
  constexpr unsigned kAvx = 1U << 28;
  if ((ecx & kOsxsave) == 0 || (ecx & kAvx) == 0) {
    return false;
  }
  constexpr unsigned long long kSseAndAvxState = 0x6;
  if ((_xgetbv(0) & kSseAndAvxState) != kSseAndAvxState) {
    return false;
  }
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) {
    return false;
  }
  constexpr unsigned kBmi1 = 1U << 3;
  constexpr unsigned kAvx2 = 1U << 5;
  constexpr unsigned kBmi2 = 1U << 8;
  return (ebx & (kBmi1 | kAvx2 | kBmi2)) == (kBmi1 | kAvx2 | kBmi2);
}

}  // namespace

bool HasWideMasks() {
  // What the processor can do does not change while the program runs.
  static const bool wide = ProbeWideMasks();
  return wide;
}

#endif

}  // namespace halvecote
