#include "text/block_map.h"

#include "base/shift_jis.h"
#include "table/conversion_table.h"
#include "text/vector_road.h"

#ifdef RUX_VECTOR_ROADS
#include <immintrin.h>
#endif

// What a road finds in 64 bytes, before characters are counted.
struct RawWord {
  std::uint64_t feeds;       // line feeds
  std::uint64_t may_stop;    // ESC, 0x1A, and lead-range bytes the table lists
  std::uint64_t lead_range;  // bytes that may begin a double-byte character
};

/*
 * The word of 64 bytes, with characters counted on from `carry`.  `keep`
 * masks the lead-range bytes that count: at the range's first word those
 * from `from` on, the bytes before it counting as single bytes; it is
 * all of them from then on.
 */
static inline MapWord count_characters(const RawWord& raw, std::uint64_t* keep, bool* carry) {
  const std::uint64_t leads = raw.lead_range & *keep;
  *keep = ~0ULL;
  const std::uint64_t seconds = second_bytes(leads, carry);
  // A listed byte that is a second byte begins nothing; ESC and 0x1A are
  // never lead-range bytes, so they always stay.
  return {raw.feeds, seconds, raw.may_stop & ~(seconds & leads)};
}

/*
 * The bits of the word that begins at byte `word_start` which stand for
 * bytes of [from, to); the range meets the word.
 */
static inline std::uint64_t bits_in_range(int word_start, int from, int to) {
  const int low = from > word_start ? from - word_start : 0;
  const int high = to < word_start + kMapWordBytes ? to - word_start : kMapWordBytes;
  const std::uint64_t below_high = high == kMapWordBytes ? ~0ULL : (1ULL << high) - 1;
  return below_high & (~0ULL << low);
}

/*
 * Puts `found` into the word of `map` that begins at byte `word_start`,
 * within [from, to) only.  Only the range's first and last words are
 * merged; those between are stored whole.
 */
static inline void store_word(MapWord* map, int word_start, int from, int to,
                              const MapWord& found) {
  MapWord* word = map + static_cast<unsigned>(word_start) / kMapWordBytes;
  if (word_start >= from && word_start + kMapWordBytes <= to) {
    *word = found;
    return;
  }
  const std::uint64_t range = bits_in_range(word_start, from, to);
  word->feeds = (word->feeds & ~range) | (found.feeds & range);
  word->seconds = (word->seconds & ~range) | (found.seconds & range);
  word->stops = (word->stops & ~range) | (found.stops & range);
}

// The table's lead bytes among the 64 bytes at `bytes`, one look-up each.
static inline std::uint64_t table_leads_by_bytes(const unsigned char* bytes) {
  const unsigned char* in_set = conversion_table.is_table_lead;
  std::uint64_t found = 0;
  for (int k = 0; k < kMapWordBytes; k++) {
    found |= static_cast<std::uint64_t>(in_set[bytes[k]] != 0) << k;
  }
  return found;
}

void map_by_bytes(const char* block, int from, int to, MapWord* map) {
  bool carry = false;
  std::uint64_t keep = ~0ULL << (from % kMapWordBytes);
  for (int start = from - from % kMapWordBytes; start < to; start += kMapWordBytes) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(block + start);
    RawWord raw = {0, 0, 0};
    for (int k = 0; k < kMapWordBytes; k++) {
      const unsigned char c = bytes[k];
      raw.feeds |= static_cast<std::uint64_t>(c == '\n') << k;
      raw.may_stop |= static_cast<std::uint64_t>(c == 0x1b || c == 0x1a) << k;
      raw.lead_range |= static_cast<std::uint64_t>(is_lead_byte(c)) << k;
    }
    raw.may_stop |= table_leads_by_bytes(bytes) & raw.lead_range;
    store_word(map, start, from, to, count_characters(raw, &keep, &carry));
  }
}

#ifdef RUX_VECTOR_ROADS
/*
 * Line feeds, marks and the lead-byte ranges by 16-byte compares; the
 * table's lead bytes by look-ups, since SSE2 has no byte shuffle to look
 * them up with.  The ranges 0x81-0x9f and 0xe0-0xfc are moved to begin at
 * the lowest signed byte, where one signed compare bounds each; 0x1a and
 * 0x1b are the two bytes that or 1 makes 0x1b.
 */
__attribute__((target("sse2"))) void map_by_sse2(const char* block, int from, int to,
                                                 MapWord* map) {
  const __m128i feed = _mm_set1_epi8('\n');
  const __m128i one = _mm_set1_epi8(1);
  const __m128i escape = _mm_set1_epi8(0x1b);
  const __m128i to_first_range = _mm_set1_epi8(static_cast<char>(0x80 - 0x81));
  const __m128i to_second_range = _mm_set1_epi8(static_cast<char>(0x80 - 0xe0));
  const __m128i first_range_end = _mm_set1_epi8(static_cast<char>(0x80 + 0x9f - 0x81 + 1));
  const __m128i second_range_end = _mm_set1_epi8(static_cast<char>(0x80 + 0xfc - 0xe0 + 1));
  bool carry = false;
  std::uint64_t keep = ~0ULL << (from % kMapWordBytes);
  for (int start = from - from % kMapWordBytes; start < to; start += kMapWordBytes) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(block + start);
    RawWord raw = {0, 0, 0};
    for (int k = 0; k < kMapWordBytes; k += 16) {
      const __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + k));
      const __m128i in_first = _mm_cmplt_epi8(_mm_add_epi8(group, to_first_range), first_range_end);
      const __m128i in_second =
          _mm_cmplt_epi8(_mm_add_epi8(group, to_second_range), second_range_end);
      const __m128i marks = _mm_cmpeq_epi8(_mm_or_si128(group, one), escape);
      raw.feeds |= static_cast<std::uint64_t>(
                       static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(group, feed))))
                   << k;
      raw.may_stop |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(marks)))
                      << k;
      raw.lead_range |= static_cast<std::uint64_t>(static_cast<unsigned>(
                            _mm_movemask_epi8(_mm_or_si128(in_first, in_second))))
                        << k;
    }
    raw.may_stop |= table_leads_by_bytes(bytes) & raw.lead_range;
    store_word(map, start, from, to, count_characters(raw, &keep, &carry));
  }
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
__attribute__((target("avx2,bmi,bmi2"))) static inline RawGroup bits_by_avx2(__m256i group,
                                                                             __m256i listed_rows) {
  const __m256i bits = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32, 64, -128, 0, 0,
                                        0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32, 64, -128);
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
  const __m256i high_bit =
      _mm256_shuffle_epi8(bits, _mm256_and_si256(_mm256_srli_epi16(group, 4), nibble));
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
__attribute__((target("avx2,bmi,bmi2"))) void map_by_avx2(const char* block, int from, int to,
                                                          MapWord* map) {
  if (conversion_table.lead_below_0x80) {
    map_by_sse2(block, from, to, map);
    return;
  }
  // The table's rows within the ranges: a listed byte below 0x81, in
  // 0xa0-0xdf or above 0xfc is a single byte and begins nothing.
  unsigned char listed_in_range[16];
  for (int low = 0; low < 16; low++) {
    listed_in_range[low] =
        static_cast<unsigned char>(conversion_table.lead_rows[low] & range_row(low));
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
#else
// No other processor is ever sent down the x86 roads; they are here so
// that every road links.
void map_by_sse2(const char* block, int from, int to, MapWord* map) {
  map_by_bytes(block, from, to, map);
}

void map_by_avx2(const char* block, int from, int to, MapWord* map) {
  map_by_bytes(block, from, to, map);
}
#endif

void map_block(const char* block, int from, int to, MapWord* map) {
  if (vector_road == VectorRoad::Avx2) {
    map_by_avx2(block, from, to, map);
  } else if (vector_road == VectorRoad::Sse2) {
    map_by_sse2(block, from, to, map);
  } else {
    map_by_bytes(block, from, to, map);
  }
}
