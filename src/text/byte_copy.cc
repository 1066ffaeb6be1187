#include "text/byte_copy.h"

#include <bit>
#include <cstdint>
#include <cstring>

#ifdef RUX_VECTOR_ROADS
#include <immintrin.h>
#endif

/*
 * Where in its group the first byte lies that `zeros` flags (0x80 at each
 * byte of the group that matched, as copy_by_words leaves it).  On a
 * little-endian machine the lowest flag is the first match, since the
 * borrows of the test only ever flag bytes after a true match; on any
 * other the bytes are looked at one by one.
 */
static int first_match_in_group(std::uint64_t zeros, const unsigned char* group,
                                unsigned char byte) {
  if constexpr (std::endian::native == std::endian::little) {
    (void)group;
    (void)byte;
    return std::countr_zero(zeros) / 8;
  } else {
    (void)zeros;
    int at = 0;
    while (group[at] != byte) {
      at++;
    }
    return at;
  }
}

/*
 * The portable road: each group of eight is tested for `byte` with one
 * word operation.  The group xor `byte` in every lane has a zero byte
 * exactly where `byte` stands, and (x - 0x01..01) & ~x & 0x80..80 is
 * non-zero exactly when x has a zero byte.
 */
int copy_by_words(const char* from, int size, char* to, unsigned char byte) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  const std::uint64_t pattern = kOnes * byte;
  for (int k = 0; k < size; k += 8) {
    std::uint64_t group;
    std::memcpy(&group, from + k, sizeof group);
    std::memcpy(to + k, &group, sizeof group);
    const std::uint64_t x = group ^ pattern;
    const std::uint64_t zeros = (x - kOnes) & ~x & kHighBits;
    if (zeros != 0) {
      const int at =
          k + first_match_in_group(zeros, reinterpret_cast<const unsigned char*>(from + k), byte);
      return at < size ? at : size;
    }
  }
  return size;
}

#ifdef RUX_VECTOR_ROADS
// Groups of 16: one compare gives a bit per byte, the lowest set bit the match.
__attribute__((target("sse2"))) int copy_by_sse2(const char* from, int size, char* to,
                                                 unsigned char byte) {
  const __m128i pattern = _mm_set1_epi8(static_cast<char>(byte));
  for (int k = 0; k < size; k += 16) {
    const __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), group);
    const unsigned matches =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(group, pattern)));
    if (matches != 0) {
      const int at = k + std::countr_zero(matches);
      return at < size ? at : size;
    }
  }
  return size;
}

// Groups of 32, as copy_by_sse2 does it.
__attribute__((target("avx2"))) int copy_by_avx2(const char* from, int size, char* to,
                                                 unsigned char byte) {
  const __m256i pattern = _mm256_set1_epi8(static_cast<char>(byte));
  for (int k = 0; k < size; k += 32) {
    const __m256i group = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + k));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + k), group);
    const unsigned matches =
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(group, pattern)));
    if (matches != 0) {
      const int at = k + std::countr_zero(matches);
      return at < size ? at : size;
    }
  }
  return size;
}
#else
// No other processor is ever sent down the x86 roads; they are here so
// that every road links.
int copy_by_sse2(const char* from, int size, char* to, unsigned char byte) {
  return copy_by_words(from, size, to, byte);
}

int copy_by_avx2(const char* from, int size, char* to, unsigned char byte) {
  return copy_by_words(from, size, to, byte);
}
#endif
