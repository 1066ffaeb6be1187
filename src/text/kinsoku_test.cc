/*
 * Holds the kinsoku tables and the break move to lists and cases written out by hand. One test
 * turns the listed codes into two sets and asks both predicates about each single byte and each
 * lead-byte pair, so a code missing from the tables shows as surely as one too many. The other
 * runs whole breaks through kinsoku_move, quick test included, and compares the bytes moved.
 * Nothing is shared between the tests but the constant tables, so their order does not matter.
 */
#include "text/kinsoku.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/test_support.h"

using rux_test::sjis;

// Both sets, written out as the codes they hold.
static const char kMayNotBegin[] =
    "\x81\x41\x81\x42\x81\x43\x81\x44\x81\x45\x81\x46\x81\x47\x81\x48\x81\x49\x81\x4a"
    "\x81\x4b\x81\x52\x81\x53\x81\x54\x81\x55\x81\x58\x81\x5b\x81\x66\x81\x68\x81\x6a"
    "\x81\x6c\x81\x6e\x81\x70\x81\x72\x81\x74\x81\x76\x81\x78\x81\x7a"
    "\x82\x9f\x82\xa1\x82\xa3\x82\xa5\x82\xa7\x82\xc1\x82\xe1\x82\xe3\x82\xe5\x82\xec"
    "\x83\x40\x83\x42\x83\x44\x83\x46\x83\x48\x83\x62\x83\x83\x83\x85\x83\x87\x83\x8e"
    "\x83\x95\x83\x96";
// The punctuation can follow \xdf in the same literal because ')' is no hex digit and so ends the
// escape.
static const char kMayNotBeginSingle[] =
    "\xa1\xa3\xa4\xa5\xa7\xa8\xa9\xaa\xab\xac\xad\xae\xaf\xb0\xde\xdf)]},.!?:;";
static const char kMayNotEnd[] =
    "\x81\x65\x81\x67\x81\x69\x81\x6b\x81\x6d\x81\x6f\x81\x71\x81\x73\x81\x75\x81\x77"
    "\x81\x79";
static const char kMayNotEndSingle[] = "\xa2([{";

// The codes of `pairs` (two bytes each) and `singles` (one byte each).
static std::set<std::string> codes(const char* pairs, const char* singles) {
  std::set<std::string> set;
  // Steps by whole pairs, so the terminator is met only while the list has an even number of bytes
  // and no pair holds a zero byte.
  for (const char* p = pairs; *p != '\0'; p += 2) {
    set.insert(std::string(p, 2));
  }
  for (const char* p = singles; *p != '\0'; p++) {
    set.insert(std::string(p, 1));
  }
  return set;
}

// Every single byte and every pair that begins with a lead byte is in a set
// exactly when the list above names it.
TEST(Kinsoku, SetsHoldExactlyTheirCodes) {
  const std::set<std::string> head = codes(kMayNotBegin, kMayNotBeginSingle);
  const std::set<std::string> tail = codes(kMayNotEnd, kMayNotEndSingle);
  // A set drops duplicates, so a code listed twice makes the size fall short: 50 pairs and 25
  // single bytes give 75, 11 pairs and 4 single bytes give 15.
  EXPECT_EQ(head.size(), 75u);
  EXPECT_EQ(tail.size(), 15u);
  int heads = 0;
  int tails = 0;
  for (int first = 0; first < 256; first++) {
    const bool lead = (first >= 0x81 && first <= 0x9f) || (first >= 0xe0 && first <= 0xfc);
    // 256 stands for "no second byte". A lead byte runs through its 256 pairs and then itself
    // alone; any other byte starts at 256 and is tried once.
    for (int second = lead ? 0 : 256; second <= 256; second++) {
      const unsigned char bytes[2] = {static_cast<unsigned char>(first),
                                      static_cast<unsigned char>(second)};
      const int size = second == 256 ? 1 : 2;
      // Built with its size, since a second byte of zero would otherwise cut the code short.
      const std::string code(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
      EXPECT_EQ(may_not_begin_line(bytes, size), head.count(code) == 1) << first << " " << second;
      // Also shows that kKinsokuEndsTailPair stays out of the answer: 0x69 alone carries that bit,
      // yet may end a line.
      EXPECT_EQ(may_not_end_line(bytes, size), tail.count(code) == 1) << first << " " << second;
      heads += may_not_begin_line(bytes, size);
      tails += may_not_end_line(bytes, size);
    }
  }
  // The totals catch a listed code the loops never reach, such as a pair whose first byte is
  // outside the lead ranges; no comparison above would notice it.
  EXPECT_EQ(heads, 75);
  EXPECT_EQ(tails, 15);
}

struct MoveCase {
  const char* name;
  std::string line;  // as the reader has it at the width
  std::string next;  // the input bytes after it, at most two
  int wrap_column;
  // Bytes, not characters: a double-byte character that moves counts 2, and 0 leaves the break at
  // the width.
  int moved;
};

TEST(Kinsoku, MovesTheBreakBack) {
  // One byte short of width 20, so a case picks the line's last byte itself.
  const std::string s19 = "abcdefghijklmnopqrs";
  // For width 256; substr(7) leaves 248 bytes, which eight brackets fill up to the width.
  const std::string s255(255, 'x');
  const MoveCase cases[] = {
      {"a sentence mark follows", sjis("かきくけこさしすせそ"), sjis("。"), 20, 2},
      {"a small kana follows", sjis("あいうえおかきくけこ"), sjis("ッ"), 20, 2},
      {"an opening bracket ends the line", sjis("あいうえおかきくけ『"), sjis("こ"), 20, 2},
      {"an ASCII opening bracket ends the line", s19 + "(", "t)", 20, 1},
      {"a line feed follows", sjis("あいうえおかきくけこ"), sjis("\n。"), 20, 0},
      {"CR LF follows", sjis("あいうえおかきくけこ"), "\r\n", 20, 0},
      {"CR LF follows an opening bracket", s19 + "(", "\r\n", 20, 0},
      {"a CR that is not CR LF follows", s19 + "(", "\rx", 20, 1},
      {"a lone CR ends the input", s19 + "(", "\r", 20, 1},
      {"nothing follows", s19 + "(", "", 20, 0},
      {"fifteen commas: ten and five, never past 8 bytes", sjis("、、、、、、、、、、"), sjis("、"),
       20, 0},
      {"exactly 8 bytes", sjis("abcdefghijklあ、、、"), sjis("、"), 20, 8},
      {"a CR moves like any character", s19 + "\r", ")", 20, 1},
      {"a chain of openings", "abcdefghijklmnopq(([", "x", 20, 3},
      {"an opening then a closing", s19 + "(", ")", 20, 1},
      {"both rules at one break", sjis("abcdefghijklmnopqr「"), sjis("。"), 20, 2},
      {"plain text", s19 + "t", "uv", 20, 0},
      {"half-width mark follows", s19 + "t", sjis("｡x"), 20, 1},
      {"half-width opening ends the line", sjis("abcdefghijklmnopqrs｢"), "x", 20, 1},
      {"an ESC follows", s19 + "t", "\x1b[", 20, 0},
      // 81 81 is one character, so 75 stands alone: no 「.
      {"characters are found from the first byte", "abcdefghijklmnopq\x81\x81\x75", "x", 20, 0},
      {"the same bytes one later", "abcdefghijklmnopqr\x81\x75", "x", 20, 2},
      // ｂ is 82 82: a run of lead-range bytes, which pairs off from the
      // line's first byte however long it is.
      {"a long run of lead-range bytes", sjis("abcｂｂｂｂｂｂｂ") + "\x82\x81\x69", "x", 20, 0},
      {"the run one byte shorter", sjis("abcdｂｂｂｂｂｂｂ（"), "x", 20, 2},
      {"a lead byte that ends the input stands alone", s19 + "t", "\x81", 20, 0},
      {"a lone lead byte at the end moves alone", s19 + "\x81", ")", 20, 1},
      {"width 6: down to half", "abc(((", "x", 6, 3},
      {"width 6: not below half", "ab((((", "x", 6, 0},
      {"width 6 after a give-back", sjis("abc「"), sjis("あ"), 6, 2},
      {"width 256", s255 + "(", "x", 256, 1},
      {"width 256, eight bytes", s255.substr(7) + "((((((((", "x", 256, 8},
      {"width 256, nine bytes", s255.substr(8) + "(((((((((", "x", 256, 0},
  };
  for (const MoveCase& c : cases) {
    // Sizes are passed apart from the data, so an empty `next` is a size of 0, which the quick
    // test turns away before any byte is read.
    EXPECT_EQ(kinsoku_move(c.line.data(), static_cast<int>(c.line.size()), c.next.data(),
                           static_cast<int>(c.next.size()), c.wrap_column),
              c.moved)
        << c.name;
  }
}
