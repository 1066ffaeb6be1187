// The SSE2 road: 16 bytes a compare, on every x86-64 and on the x86
// processors since.  Compiled with SSE2 switched on; see roads.h for what
// this file may call.
#include <immintrin.h>

#include "text/scanners/roads.h"

const ScanRoad kSse2Road = {"SSE2", map_by_sse2, next_candidate_by_pairs, copy_by_sse2};

/*
 * Line feeds, marks and the lead-byte ranges by 16-byte compares; the
 * table's lead bytes by look-ups, since SSE2 has no byte shuffle to look
 * them up with.  The ranges 0x81-0x9f and 0xe0-0xfc are moved to begin at
 * the lowest signed byte, where one signed compare bounds each; 0x1a and
 * 0x1b are the two bytes that or 1 makes 0x1b.
 */
void map_by_sse2(const LeadIndex& leads, const char* block, int from, int to, MapWord* map) {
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
    raw.may_stop |= table_leads_by_bytes(leads, bytes) & raw.lead_range;
    store_word(map, start, from, to, count_characters(raw, &keep, &carry));
  }
}

// Groups of 16: one compare gives a bit per byte, the lowest set bit the match.
int copy_by_sse2(const char* from, int size, char* to, unsigned char byte) {
  const __m128i pattern = _mm_set1_epi8(static_cast<char>(byte));
  for (int k = 0; k < size; k += 16) {
    const __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), group);
    const unsigned matches =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(group, pattern)));
    if (matches != 0) {
      const int at = k + lowest_set_bit(matches);
      return at < size ? at : size;
    }
  }
  return size;
}
