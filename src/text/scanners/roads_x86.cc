// The roads of an x86 processor: the portable road, SSE2 (every x86-64 has
// it) and AVX2 where the processor and the system have it.
#include "text/scanners/roads.h"

/*
 * The processor is asked through the compiler's own test, which also
 * checks that the operating system saves the wide registers.  The test's
 * data is set up by a constructor of the runtime that may not have run
 * yet when this is first asked, hence the explicit set-up first.  The
 * AVX2 road also lets the compiler use BMI1 and BMI2 (the three-operand
 * shifts), which every processor with AVX2 has but a few low-end ones;
 * those take the SSE2 road.
 */
std::span<const ScanRoad* const> runnable_scan_roads() {
  static const ScanRoad* const kRoads[] = {&kPortableRoad, &kSse2Road, &kAvx2Road};
  __builtin_cpu_init();
  std::size_t count = 1;
  if (__builtin_cpu_supports("sse2")) {
    count = 2;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
        __builtin_cpu_supports("bmi2")) {
      count = 3;
    }
  }
  return {kRoads, count};
}
