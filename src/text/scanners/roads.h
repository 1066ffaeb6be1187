// What the roads of the scanners share, for this folder's sources alone.
//
// sse2.cc and avx2.cc are compiled with their instruction sets switched on,
// and anything the compiler emits there may use them.  A function with
// external linkage that is inline (one of another header, or a template of
// the standard library such as std::countr_zero) and is called in such a
// file may be emitted there as a shared copy holding AVX2 instructions; the
// linker keeps one copy for the whole program, possibly that one, and a
// processor without AVX2 would then fault in portable code.  So everything
// here has internal linkage (static: each source gets its own copy, built
// with its own instruction set), the roads' own functions are not inline,
// and the per-instruction-set sources call nothing inline from any other
// header, not even from scanners.h, whose types alone they use; they count
// bits with the compiler's builtins.
#ifndef RUX_TEXT_SCANNERS_ROADS_H
#define RUX_TEXT_SCANNERS_ROADS_H

#include <cstdint>

#include "text/scanners/scanners.h"

// The roads: portable.cc, sse2.cc and avx2.cc.  The chooser of the build
// (roads_x86.cc or roads_portable.cc) lists those it has.
extern const ScanRoad kPortableRoad;
extern const ScanRoad kSse2Road;
extern const ScanRoad kAvx2Road;

// The scans of the roads, each with the contract of its ScanRoad field.
// The AVX2 road leaves a set with a lead byte below 0x80, which its nibble
// index cannot hold, to the SSE2 map and the portable search.
void map_by_bytes(const LeadIndex& leads, const char* block, int from, int to, MapWord* map);
void map_by_sse2(const LeadIndex& leads, const char* block, int from, int to, MapWord* map);
void map_by_avx2(const LeadIndex& leads, const char* block, int from, int to, MapWord* map);
int next_candidate_by_pairs(const LeadIndex& leads, const unsigned char* bytes, int from, int end);
int next_candidate_by_avx2(const LeadIndex& leads, const unsigned char* bytes, int from, int end);
int copy_by_words(const char* from, int size, char* to, unsigned char byte);
int copy_by_sse2(const char* from, int size, char* to, unsigned char byte);
int copy_by_avx2(const char* from, int size, char* to, unsigned char byte);

// The place of the lowest set bit of `bits`, which is not 0.
static inline int lowest_set_bit(unsigned bits) {
  return __builtin_ctz(bits);
}

// What a road finds in 64 bytes, before characters are counted.
struct RawWord {
  std::uint64_t feeds;       // line feeds
  std::uint64_t may_stop;    // ESC, 0x1A, and lead-range bytes the table lists
  std::uint64_t lead_range;  // bytes that may begin a double-byte character
};

/*
 * The second bytes among 64 bytes whose lead-range bits are `leads`; the
 * first is one when `carry` (the byte before ended in a lead byte).  Sets
 * `carry` for the next 64.  A run of lead-range bytes pairs off from its
 * first byte: the bytes at an odd distance from the run's start, and the
 * one right after a run of odd length, are second bytes.  Adding a run's
 * first bit to the run clears it and sets the bit after it, so the sum
 * xor the runs marks each run and its following byte; the starts on even
 * and on odd places are added apart, as the parity of a place tells the
 * parity of its distance from an even or an odd start.
 */
static inline std::uint64_t second_bytes(std::uint64_t leads, bool* carry) {
  constexpr std::uint64_t kEvenPlaces = 0x5555555555555555ULL;
  const std::uint64_t first = *carry ? 1 : 0;
  const std::uint64_t runs = leads & ~first;
  const std::uint64_t starts = runs & ~(runs << 1);
  const std::uint64_t from_even = (runs + (starts & kEvenPlaces)) ^ runs;
  const std::uint64_t from_odd = (runs + (starts & ~kEvenPlaces)) ^ runs;
  const std::uint64_t seconds = (from_even & ~kEvenPlaces) | (from_odd & kEvenPlaces) | first;
  *carry = ((leads & ~seconds) >> 63) != 0;
  return seconds;
}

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
static inline std::uint64_t table_leads_by_bytes(const LeadIndex& leads,
                                                 const unsigned char* bytes) {
  const unsigned char* in_set = leads.is_table_lead;
  std::uint64_t found = 0;
  for (int k = 0; k < kMapWordBytes; k++) {
    found |= static_cast<std::uint64_t>(in_set[bytes[k]] != 0) << k;
  }
  return found;
}

#endif
