// The AVX2 road: 32 bytes a compare or a look-up, on the x86 processors
// that have AVX2, BMI1 and BMI2.  Compiled with those switched on; see
// roads.h for what this file may call.
#include <immintrin.h>

#include "text/scanners/roads.h"

const ScanRoad kAvx2Road = {"AVX2", map_by_avx2, next_candidate_by_avx2, copy_by_avx2};

// The bit of each high nibble in a row of the nibble index, twice over
// for the two halves of a 32-byte group: none for the nibbles below 8,
// the bytes below 0x80.
static inline __m256i high_nibble_bits() {
  return _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0,
                          0, 1, 2, 4, 8, 16, 32, 64, -128);
}

// Rows of the lead-byte ranges in the nibble index of lead_rows: 0x81-0x8f,
// 0x90-0x9f, 0xe0-0xef and 0xf0-0xfc.
static constexpr char range_row(int low) {
  return static_cast<char>((low >= 1 ? 1 : 0) | 2 | 64 | (low <= 0x0c ? 128 : 0));
}

// What a road finds in 32 bytes, as RawWord.
struct RawGroup {
  std::uint32_t feeds, may_stop, lead_range;
};

/*
 * The bits of 32 bytes: line feeds, ESC and 0x1A by compares, the ranges
 * and the listed lead bytes among them by the nibble index.  Byte 0x80 +
 * 16 h + l is in a set when bit h of row l is set: one shuffle gives the
 * bit of each byte's high nibble (none below 0x80), one per set the row of
 * its low nibble, and a byte is in the set where the two meet.  A
 * saturating add of 0x7f to what met sets the top bit of each byte that is
 * in.  `listed_rows` are the table's rows within the ranges.
 */
static inline RawGroup bits_by_avx2(__m256i group, __m256i listed_rows) {
  const __m256i range_rows = _mm256_setr_epi8(
      range_row(0), range_row(1), range_row(2), range_row(3), range_row(4), range_row(5),
      range_row(6), range_row(7), range_row(8), range_row(9), range_row(10), range_row(11),
      range_row(12), range_row(13), range_row(14), range_row(15), range_row(0), range_row(1),
      range_row(2), range_row(3), range_row(4), range_row(5), range_row(6), range_row(7),
      range_row(8), range_row(9), range_row(10), range_row(11), range_row(12), range_row(13),
      range_row(14), range_row(15));
  const __m256i nibble = _mm256_set1_epi8(0x0f);
  const __m256i top = _mm256_set1_epi8(0x7f);
  const __m256i low = _mm256_and_si256(group, nibble);
  const __m256i high_bit = _mm256_shuffle_epi8(
      high_nibble_bits(), _mm256_and_si256(_mm256_srli_epi16(group, 4), nibble));
  const __m256i listed = _mm256_and_si256(_mm256_shuffle_epi8(listed_rows, low), high_bit);
  const __m256i in_range = _mm256_and_si256(_mm256_shuffle_epi8(range_rows, low), high_bit);
  const __m256i marks =
      _mm256_cmpeq_epi8(_mm256_or_si256(group, _mm256_set1_epi8(1)), _mm256_set1_epi8(0x1b));
  return {
      static_cast<std::uint32_t>(
          _mm256_movemask_epi8(_mm256_cmpeq_epi8(group, _mm256_set1_epi8('\n')))),
      static_cast<std::uint32_t>(
          _mm256_movemask_epi8(_mm256_or_si256(_mm256_adds_epu8(listed, top), marks))),
      static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_adds_epu8(in_range, top))),
  };
}

// The map from two 32-byte groups a word.
void map_by_avx2(const LeadIndex& leads, const char* block, int from, int to, MapWord* map) {
  if (leads.lead_below_0x80) {
    map_by_sse2(leads, block, from, to, map);
    return;
  }
  // The table's rows within the ranges: a listed byte below 0x81, in
  // 0xa0-0xdf or above 0xfc is a single byte and begins nothing.
  unsigned char listed_in_range[16];
  for (int low = 0; low < 16; low++) {
    listed_in_range[low] = static_cast<unsigned char>(leads.lead_rows[low] & range_row(low));
  }
  const __m256i listed_rows = _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(listed_in_range)));
  bool carry = false;
  std::uint64_t keep = ~0ULL << (from % kMapWordBytes);
  for (int start = from - from % kMapWordBytes; start < to; start += kMapWordBytes) {
    const auto* at = reinterpret_cast<const __m256i*>(block + start);
    const RawGroup first = bits_by_avx2(_mm256_loadu_si256(at), listed_rows);
    const RawGroup second = bits_by_avx2(_mm256_loadu_si256(at + 1), listed_rows);
    const RawWord raw = {
        first.feeds | static_cast<std::uint64_t>(second.feeds) << 32,
        first.may_stop | static_cast<std::uint64_t>(second.may_stop) << 32,
        first.lead_range | static_cast<std::uint64_t>(second.lead_range) << 32,
    };
    store_word(map, start, from, to, count_characters(raw, &keep, &carry));
  }
}

/*
 * A byte 0x80 + 16 h + l is in the set when bit h of row l of the nibble
 * index is set: one shuffle looks up the row of each byte's low nibble,
 * another the bit of its high nibble (none for bytes below 0x80), and a
 * byte is a hit where the two meet.  Groups that reach the buffer's last
 * 32 bytes are left to the portable search.
 */
int next_candidate_by_avx2(const LeadIndex& leads, const unsigned char* bytes, int from, int end) {
  if (leads.lead_below_0x80) {
    return next_candidate_by_pairs(leads, bytes, from, end);
  }
  const __m256i rows = _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(leads.lead_rows)));
  const __m256i nibble = _mm256_set1_epi8(0x0f);
  const __m256i zero = _mm256_setzero_si256();
  int i = from;
  for (; i < end && i <= kLineBufferSize - 32; i += 32) {
    const __m256i group = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
    const __m256i low = _mm256_and_si256(group, nibble);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(group, 4), nibble);
    const __m256i meet = _mm256_and_si256(_mm256_shuffle_epi8(rows, low),
                                          _mm256_shuffle_epi8(high_nibble_bits(), high));
    const unsigned misses =
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(meet, zero)));
    if (misses != 0xffffffffu) {
      const int at = i + lowest_set_bit(~misses);
      return at < end ? at : end;
    }
  }
  return i < end ? next_candidate_by_pairs(leads, bytes, i, end) : end;
}

// Groups of 32: one compare gives a bit per byte, the lowest set bit the match.
int copy_by_avx2(const char* from, int size, char* to, unsigned char byte) {
  const __m256i pattern = _mm256_set1_epi8(static_cast<char>(byte));
  for (int k = 0; k < size; k += 32) {
    const __m256i group = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + k));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + k), group);
    const unsigned matches =
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(group, pattern)));
    if (matches != 0) {
      const int at = k + lowest_set_bit(matches);
      return at < size ? at : size;
    }
  }
  return size;
}
