#include "text/candidate_search.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "table/conversion_table.h"
#include "text/line_reader.h"

#ifdef RUX_VECTOR_ROADS
#include <immintrin.h>
#endif

/*
 * Eight bytes are passed over at a time with four look-ups of two bytes
 * each.  Where in its group a hit lies is worked out without a loop: a
 * loop that stops at an unforeseeable byte costs more in mispredicted
 * branches than the look-ups themselves.
 */
int next_candidate_by_pairs(const unsigned char* bytes, int from, int end) {
  const unsigned char* in_pair = conversion_table.pair_has_lead;
  const unsigned char* in_set = conversion_table.is_table_lead;
  int i = from;
  for (; i < end && i <= kLineBufferSize - 8; i += 8) {
    std::uint16_t pairs[4];
    std::memcpy(pairs, bytes + i, sizeof pairs);
    if ((in_pair[pairs[0]] | in_pair[pairs[1]] | in_pair[pairs[2]] | in_pair[pairs[3]]) != 0) {
      // pair_has_lead and is_table_lead agree, so some bit is set.
      unsigned hits = 0;
      for (int k = 0; k < 8; k++) {
        hits |= static_cast<unsigned>(in_set[bytes[i + k]]) << k;
      }
      const int at = i + std::countr_zero(hits);
      return at < end ? at : end;
    }
  }
  // Bytes are left here only for a line that reaches the buffer's last
  // eight bytes.
  while (i < end && !in_set[bytes[i]]) {
    i++;
  }
  return i < end ? i : end;
}

#ifdef RUX_VECTOR_ROADS
/*
 * A byte 0x80 + 16 h + l is in the set when bit h of row l of the table's
 * nibble index is set: one shuffle looks up the row of each byte's low
 * nibble, another the bit of its high nibble (none for bytes below 0x80),
 * and a byte is a hit where the two meet.  Groups that reach the buffer's
 * last 32 bytes are left to the portable road.
 */
__attribute__((target("avx2"))) int next_candidate_by_avx2(const unsigned char* bytes, int from,
                                                           int end) {
  if (conversion_table.lead_below_0x80) {
    return next_candidate_by_pairs(bytes, from, end);
  }
  const __m256i rows = _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(conversion_table.lead_rows)));
  const __m256i bits = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32, 64, -128, 0, 0,
                                        0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32, 64, -128);
  const __m256i nibble = _mm256_set1_epi8(0x0f);
  const __m256i zero = _mm256_setzero_si256();
  int i = from;
  for (; i < end && i <= kLineBufferSize - 32; i += 32) {
    const __m256i group = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
    const __m256i low = _mm256_and_si256(group, nibble);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(group, 4), nibble);
    const __m256i meet =
        _mm256_and_si256(_mm256_shuffle_epi8(rows, low), _mm256_shuffle_epi8(bits, high));
    const unsigned misses =
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(meet, zero)));
    if (misses != 0xffffffffu) {
      const int at = i + std::countr_zero(~misses);
      return at < end ? at : end;
    }
  }
  return i < end ? next_candidate_by_pairs(bytes, i, end) : end;
}
#else
// No other processor is ever sent down the x86 road; it is here so that
// every road links.
int next_candidate_by_avx2(const unsigned char* bytes, int from, int end) {
  return next_candidate_by_pairs(bytes, from, end);
}
#endif
