#include "text/vector_road.h"

VectorRoad vector_road = widest_vector_road();

/*
 * The processor is asked through the compiler's own test, which also
 * checks that the operating system saves the wide registers.  The test's
 * data is set up by a constructor of the runtime that may not have run
 * yet when this one runs, hence the explicit set-up first.
 */
VectorRoad widest_vector_road() {
#ifdef RUX_VECTOR_ROADS
  __builtin_cpu_init();
  // The 32-byte road also lets the compiler use BMI1 and BMI2 (the
  // three-operand shifts), which every processor with AVX2 has but a few
  // low-end ones; those take the SSE2 road.
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
      __builtin_cpu_supports("bmi2")) {
    return VectorRoad::Avx2;
  }
  if (__builtin_cpu_supports("sse2")) {
    return VectorRoad::Sse2;
  }
#endif
  return VectorRoad::Plain;
}

bool take_vector_road(VectorRoad road) {
  if (static_cast<int>(road) > static_cast<int>(widest_vector_road())) {
    return false;
  }
  vector_road = road;
  return true;
}
