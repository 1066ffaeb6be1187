// The map of a read block: for every 64 bytes, which are line feeds, which
// are second bytes of double-byte characters, and which stop a plain line
// (ESC, 0x1A, and the table's lead bytes where a character begins), found
// for the whole block in one pass as it is read.  The line loop then learns
// where a line ends, where a character the width would split begins, and
// whether a line needs more than a copy, from a word or two of bits
// instead of from the line's bytes.  The roads are those of vector_road: a
// byte, 16 or 32 bytes at a time, all with the same bits.
#ifndef RUX_TEXT_BLOCK_MAP_H
#define RUX_TEXT_BLOCK_MAP_H

#include <bit>
#include <cstdint>

// Bytes one word of a map stands for.
constexpr int kMapWordBytes = 64;

// The bits of 64 bytes of a block: bit k stands for byte k.
struct MapWord {
  std::uint64_t feeds;    // line feeds
  std::uint64_t seconds;  // second bytes, counting characters from the mapped range's start
  std::uint64_t stops;    // ESC, 0x1A, and lead bytes of the table that begin a character
};

// Sets the bits that stand for bytes [from, to) of `block` (0 <= from <=
// to), in map[i / 64] for block[i]; the bits of other bytes are kept.
// Characters are counted from one that begins at `from`, so `seconds` and
// the table's part of `stops` hold for a line from where they say a
// character begins there on.  Reads the whole 64-byte words that hold the
// range, so the block's room is a whole number of words.
void map_block(const char* block, int from, int to, MapWord* map);

// The roads, each with the contract of map_block.  For a table with a
// lead byte below 0x80 the AVX2 road takes the SSE2 one, which looks the
// table's lead bytes up a byte at a time.
void map_by_bytes(const char* block, int from, int to, MapWord* map);
void map_by_sse2(const char* block, int from, int to, MapWord* map);
void map_by_avx2(const char* block, int from, int to, MapWord* map);

/*
 * The first byte of [from, to) whose bit is set in the `bits` of its
 * word, or `to`.  A line is at most a few words long, so the loop seldom
 * turns.  Inline, and unsigned so that word and bit are a shift and a
 * mask: the line loop asks it every line.
 */
inline int next_marked(const MapWord* map, std::uint64_t MapWord::*bits, int from, int to) {
  if (from >= to) {
    return to;
  }
  auto base = static_cast<unsigned>(from);
  unsigned word = base / kMapWordBytes;
  std::uint64_t pending = map[word].*bits >> (base % kMapWordBytes);
  while (pending == 0) {
    word++;
    base = word * kMapWordBytes;
    if (base >= static_cast<unsigned>(to)) {
      return to;
    }
    pending = map[word].*bits;
  }
  const int at = static_cast<int>(base) + std::countr_zero(pending);
  return at < to ? at : to;
}

// The first line feed of bytes [from, to), or `to`.
inline int next_feed(const MapWord* map, int from, int to) {
  return next_marked(map, &MapWord::feeds, from, to);
}

// Bytes feed_distance looks at.
constexpr int kFeedWindow = 2 * kMapWordBytes;

/*
 * How far from `at` the first line feed of the kFeedWindow bytes from `at`
 * lies, or kFeedWindow when there is none.  The bits of those bytes are
 * put together from three words by shifts: a loop that stops at the word
 * holding the line feed is mispredicted about once a line.  The map
 * must hold two words past the one of `at`; bits past the mapped bytes
 * may be stale, so a line feed found there means nothing.
 */
inline int feed_distance(const MapWord* map, int at) {
  const auto place = static_cast<unsigned>(at);
  const MapWord* word = map + place / kMapWordBytes;
  const unsigned shift = place % kMapWordBytes;
  // The word after, moved down by `shift`; two steps, since a shift by 64
  // is undefined.
  const std::uint64_t first =
      (word[0].feeds >> shift) | ((word[1].feeds << 1) << (kMapWordBytes - 1 - shift));
  if (first != 0) {
    return std::countr_zero(first);
  }
  const std::uint64_t second =
      (word[1].feeds >> shift) | ((word[2].feeds << 1) << (kMapWordBytes - 1 - shift));
  return kMapWordBytes + std::countr_zero(second);
}

// The first byte of [from, to) that stops a plain line, or `to`.
inline int next_stop(const MapWord* map, int from, int to) {
  return next_marked(map, &MapWord::stops, from, to);
}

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
inline std::uint64_t second_bytes(std::uint64_t leads, bool* carry) {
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

// True when the map counts byte `at` as a second byte.
inline bool is_mapped_second(const MapWord* map, int at) {
  const auto place = static_cast<unsigned>(at);
  return ((map[place / kMapWordBytes].seconds >> (place % kMapWordBytes)) & 1) != 0;
}

#endif
