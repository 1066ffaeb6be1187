// Which vector instructions the text scanners use.  The choice is made once
// from what the processor offers, so one binary runs on every x86 and takes
// the 32-byte instructions where they exist; other processors take the
// portable road.  Every road gives the same results: the tests and the
// fuzz target force each road in turn and compare them.
#ifndef RUX_TEXT_VECTOR_ROAD_H
#define RUX_TEXT_VECTOR_ROAD_H

// Defined where the SSE2 and AVX2 roads are built (x86); a scanner's .cc
// then includes <immintrin.h> for them.  Elsewhere they fall back to the
// portable road, so that every road links.
#if defined(__x86_64__) || defined(__i386__)
#define RUX_VECTOR_ROADS 1
#endif

enum class VectorRoad {
  Plain = 0,  // portable C++, any processor
  Sse2 = 1,   // 16-byte groups, every x86-64
  Avx2 = 2,   // 32-byte groups and BMI1/BMI2, tested for at start-up
};

// The road the scanners take: the widest the processor runs, unless
// take_vector_road chose another.
extern VectorRoad vector_road;

// The widest road this processor runs.
VectorRoad widest_vector_road();

// Makes the scanners take `road` when the processor runs it; true when it
// does (else nothing changes).
bool take_vector_road(VectorRoad road);

#endif
