// The scanners: the passes over a read block or a line that look at every
// byte, each written once per road (portable C++ for any processor; on x86
// also SSE2, 16 bytes at a time, and AVX2, 32), all with the same results.
// The road is chosen once, from what the processor runs, and a Scanners is
// built from it and the table's lead bytes after the table is loaded; from
// then on it is only read, handed to each part of the line loop that scans.
//
// The block map is what the line loop learns most from: for every 64 bytes
// of a read block, which are line feeds, which are second bytes of
// double-byte characters, and which stop a plain line (ESC, 0x1A, and the
// table's lead bytes where a character begins), found for the whole block
// in one pass as it is read.  Where a line ends, where a character the
// width would split begins, and whether a line needs more than a copy then
// come from a word or two of bits instead of from the line's bytes.
#ifndef RUX_TEXT_SCANNERS_SCANNERS_H
#define RUX_TEXT_SCANNERS_SCANNERS_H

#include <bit>
#include <cstdint>
#include <span>

// Room for a line of 256 bytes and its CR LF, with space to spare: the line
// loop's line buffers, and the buffer the candidate search stays within.
constexpr int kLineBufferSize = 512;

// Bytes one word of a map stands for.
constexpr int kMapWordBytes = 64;

// The bits of 64 bytes of a block: bit k stands for byte k.
struct MapWord {
  std::uint64_t feeds;    // line feeds
  std::uint64_t seconds;  // second bytes, counting characters from the mapped range's start
  std::uint64_t stops;    // ESC, 0x1A, and lead bytes of the table that begin a character
};

// How far past the run copy_until_byte may read from its source and store
// into its destination: both need this much room after the run.  One group
// of the widest road.
constexpr int kCopyOverrun = 32;

// The table's lead bytes, the set the check looks for, indexed for each
// road's search.
struct LeadIndex {
  // 1 for each byte of the set, else 0: one look-up a byte.
  unsigned char is_table_lead[256];
  // For every two bytes, read from memory as one 16-bit value, 1 when
  // either is in the set: two bytes a look-up.
  unsigned char pair_has_lead[65536];
  // The set as rows of bits, for 32 bytes at a time: byte 0x80 + 16 h + l
  // is in it when bit h of lead_rows[l] is set.  Bytes below 0x80 have no
  // place here; lead_below_0x80 says the set holds one.
  unsigned char lead_rows[16];
  bool lead_below_0x80;
};

// One road: the scans, as one instruction set does them.
struct ScanRoad {
  const char* name;  // "portable", "SSE2" or "AVX2"

  // Sets the bits that stand for bytes [from, to) of `block` (0 <= from <=
  // to), in map[i / 64] for block[i]; the bits of other bytes are kept.
  // Characters are counted from one that begins at `from`, so `seconds` and
  // the table's part of `stops` hold for a line from where they say a
  // character begins there on.  Reads the whole 64-byte words that hold the
  // range, so the block's room is a whole number of words.
  void (*map_block)(const LeadIndex& leads, const char* block, int from, int to, MapWord* map);

  // Returns the position of the first byte of bytes[from, end) that is in
  // the set, or `end`.  `bytes` begins a buffer of kLineBufferSize bytes,
  // all of them set: a group may be read past `end` (a hit there is no
  // candidate) but never past the buffer.
  int (*next_candidate)(const LeadIndex& leads, const unsigned char* bytes, int from, int end);

  // Returns the position of the first `byte` among the `size` (0 or more)
  // bytes at `from`, or `size` when there is none, and copies the bytes to
  // `to` up to that one and beyond it, to the end of its group (all `size`
  // of them when there is none).  What stands past `size` does not count.
  // Copying while searching is one pass with no library call: on the short
  // lines of text a call and its mispredicted branches cost more than the
  // bytes.
  int (*copy_until_byte)(const char* from, int size, char* to, unsigned char byte);
};

// The scanners of a run: its road, and the index of the table's lead bytes
// (64 KiB, so a Scanners is built once and handed down by reference).
struct Scanners {
  ScanRoad road;
  LeadIndex leads;
};

// The roads this processor runs, narrowest first: the portable road, then
// on x86 the SSE2 road and, where the processor and the system have AVX2,
// BMI1 and BMI2, the AVX2 road.
std::span<const ScanRoad* const> runnable_scan_roads();

// The last of runnable_scan_roads: the one a run takes.
const ScanRoad& widest_scan_road();

// Indexes the lead bytes of the zero-terminated `lead_bytes` (empty for no
// table).  Only the bytes before the first zero count, as with any byte
// string: a range with lead byte 0 hides the lead bytes of those after it.
void index_lead_bytes(const char* lead_bytes, LeadIndex* leads);

// The scans of `scanners`, as its road contracts them.
inline void map_block(const Scanners& scanners, const char* block, int from, int to, MapWord* map) {
  scanners.road.map_block(scanners.leads, block, from, to, map);
}

inline int next_candidate(const Scanners& scanners, const unsigned char* bytes, int from, int end) {
  return scanners.road.next_candidate(scanners.leads, bytes, from, end);
}

inline int copy_until_byte(const Scanners& scanners, const char* from, int size, char* to,
                           unsigned char byte) {
  return scanners.road.copy_until_byte(from, size, to, byte);
}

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

// True when the map counts byte `at` as a second byte.
inline bool is_mapped_second(const MapWord* map, int at) {
  const auto place = static_cast<unsigned>(at);
  return ((map[place / kMapWordBytes].seconds >> (place % kMapWordBytes)) & 1) != 0;
}

#endif
