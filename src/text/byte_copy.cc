#include "text/byte_copy.h"

#include <bit>
#include <cstdint>
#include <cstring>

static_assert(kCopyOverrun == 8, "a group is one 64-bit word");

/*
 * Where in its group the first byte lies that `zeros` flags (0x80 at each
 * byte of the group that matched, as copy_until_byte leaves it).  On a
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
 * Each group of eight is tested for `byte` with one word operation: the
 * group xor `byte` in every lane has a zero byte exactly where `byte`
 * stands, and (x - 0x01..01) & ~x & 0x80..80 is non-zero exactly when x has
 * a zero byte.
 */
int copy_until_byte(const char* from, int size, char* to, unsigned char byte) {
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
