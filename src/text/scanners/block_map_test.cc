#include "text/scanners/scanners.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "base/shift_jis.h"
#include "table/conversion_table.h"
#include "text/scanners/roads.h"  // second_bytes

namespace {

// The scanners under test: the road in hand and the lead bytes of the case.
Scanners scanners;

// Bytes and words of the blocks under test: a few words, enough for
// ranges that begin and end inside a word and cross several.
constexpr int kWords = 6;
constexpr int kBytes = kWords * kMapWordBytes;

bool bit_of(std::uint64_t word, int at) {
  return ((word >> (at % kMapWordBytes)) & 1) != 0;
}

std::uint64_t random_word(std::mt19937& random) {
  return static_cast<std::uint64_t>(random()) << 32 | random();
}

/*
 * Random blocks, ranges and sets of lead bytes (some holding a byte below
 * 0x80): on every road each bit in the range says what its byte is, with
 * characters counted a byte at a time from the range's start, and every
 * bit outside keeps what it held, here random bits.
 */
TEST(BlockMap, EveryRoadMarksExactlyTheRange) {
  std::mt19937 random(64);
  for (int trial = 0; trial < 2000; trial++) {
    char leads[kMaxRanges + 1] = {};
    const int count = 1 + static_cast<int>(random() % 6);
    for (int k = 0; k < count; k++) {
      leads[k] = static_cast<char>(random() % 8 == 0 ? random() % 256 : 0x80 + random() % 128);
    }
    index_lead_bytes(leads, &scanners.leads);
    char block[kBytes];
    for (char& c : block) {
      const unsigned pick = random() % 5;
      c = static_cast<char>(pick == 0   ? '\n'
                            : pick == 1 ? leads[0]
                            : pick == 2 ? (random() % 2 == 0 ? 0x1a : 0x1b)
                                        : random() % 256);
    }
    const int from = static_cast<int>(random() % kBytes);
    const int to = from + static_cast<int>(random() % static_cast<unsigned>(kBytes - from + 1));
    MapWord before[kWords];
    for (MapWord& word : before) {
      word = {random_word(random), random_word(random), random_word(random)};
    }
    for (const ScanRoad* road : runnable_scan_roads()) {
      scanners.road = *road;
      MapWord map[kWords];
      std::memcpy(map, before, sizeof map);
      map_block(scanners, block, from, to, map);
      bool second = false;  // the byte in hand is a second byte
      for (int at = 0; at < kBytes; at++) {
        const auto byte = static_cast<unsigned char>(block[at]);
        const MapWord& got = map[at / kMapWordBytes];
        const MapWord& old = before[at / kMapWordBytes];
        const bool inside = from <= at && at < to;
        const bool begins_lead = inside && !second && is_lead_byte(byte);
        const bool stops = byte == 0x1a || byte == 0x1b ||
                           (begins_lead && scanners.leads.is_table_lead[byte] != 0);
        SCOPED_TRACE(testing::Message()
                     << road->name << " byte " << at << " of " << from << ".." << to);
        ASSERT_EQ(bit_of(got.feeds, at), inside ? byte == '\n' : bit_of(old.feeds, at));
        ASSERT_EQ(bit_of(got.seconds, at), inside ? second : bit_of(old.seconds, at));
        ASSERT_EQ(bit_of(got.stops, at), inside ? stops : bit_of(old.stops, at));
        second = begins_lead;
      }
    }
  }
}

/*
 * Against a byte at a time: a byte is a second byte when the one before it
 * began a character with a lead-range byte.  Words of long runs, short
 * runs and random bits, each with and without a carry, two words in a row
 * so that the carry out is checked too.
 */
TEST(SecondBytes, PairOffEveryRunAcrossWords) {
  std::mt19937 random(2);
  for (int trial = 0; trial < 20000; trial++) {
    std::uint64_t words[2];
    for (std::uint64_t& word : words) {
      const unsigned kind = random() % 3;
      word = kind == 0   ? random_word(random)
             : kind == 1 ? random_word(random) | random_word(random)
                         : ~(random_word(random) & random_word(random) & random_word(random));
    }
    const bool carry_in = random() % 2 == 0;
    bool second = carry_in;  // the byte in hand is a second byte
    bool carry = carry_in;
    for (std::uint64_t word : words) {
      const std::uint64_t got = second_bytes(word, &carry);
      for (int k = 0; k < 64; k++) {
        ASSERT_EQ(bit_of(got, k), second) << std::hex << word << " bit " << std::dec << k;
        second = !second && bit_of(word, k);
      }
      ASSERT_EQ(carry, second) << std::hex << word;
    }
  }
}

struct FeedCase {
  int from;
  int to;
  int expected;
};

// Line feeds at 3, 63, 64 and 200: searches that begin on, before and after
// one, cross words, and stop at `to` before one.
TEST(NextFeed, FindsTheFirstBeforeTheEnd) {
  char block[kBytes];
  std::memset(block, 'x', sizeof block);
  for (int at : {3, 63, 64, 200}) {
    block[at] = '\n';
  }
  MapWord map[kWords] = {};
  scanners.road = widest_scan_road();
  index_lead_bytes("", &scanners.leads);
  map_block(scanners, block, 0, kBytes, map);
  const FeedCase cases[] = {
      {0, 256, 3},    {3, 256, 3},     {4, 256, 63}, {64, 256, 64}, {65, 256, 200}, {65, 200, 200},
      {65, 150, 150}, {201, 256, 256}, {0, 3, 3},    {10, 10, 10},  {12, 5, 5},
  };
  for (const FeedCase& c : cases) {
    EXPECT_EQ(next_feed(map, c.from, c.to), c.expected) << c.from << ".." << c.to;
  }
}

}  // namespace
