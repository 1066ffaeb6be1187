/*
 * Runs tables of byte strings through the UTF-8 and zero-byte tests and compares each verdict with
 * the one in its row. One group checks a file's opening bytes in a single call, including blocks
 * of exactly kSniffBytes, where a character cut at the end is tolerated. Another feeds the same
 * text to a validator in pieces of every size, so the state carried between calls is exercised
 * too. Row text is copied into heap blocks before the UTF-8 checks, while the zero-byte test reads
 * the string directly.
 */
#include "base/text_sniff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The bytes in a heap block of their own size, so that a sanitizer sees a
// read past them.
std::vector<unsigned char> exact(const std::string& bytes) {
  // The iterator pair selects the range constructor, and each char converts modulo 256, so "\xe3"
  // arrives as 0xE3 even where char is signed.
  return {bytes.begin(), bytes.end()};
}

bool sniff(const std::string& bytes) {
  const std::vector<unsigned char> block = exact(bytes);
  // An empty vector may give a null pointer here; the length 0 keeps it from being read.
  return is_utf8_text(block.data(), block.size());
}

// `tail` at the very end of a full block whose start holds `head`, ASCII
// between.
std::string full_block(const std::string& head, const std::string& tail) {
  std::string block = head;
  // The subtraction is unsigned, so head and tail together must not exceed kSniffBytes. With a
  // 3-byte head and a 2-byte tail, 65531 letters fill the gap.
  block.append(kSniffBytes - head.size() - tail.size(), 'a');
  return block + tail;
}

// `utf8` is simply the expected verdict: the zero-byte test reuses the type and stores there
// whether a zero byte should be found.
struct Case {
  const char* what;
  std::string bytes;
  bool utf8;
};

TEST(TextSniff, TellsUtf8WithALongCharacterFromEverythingElse) {
  // Many rows open with E3 81 82, which already satisfies the demand for a long character, so the
  // verdict hangs on the bytes after it. The row with 40 letters makes the ASCII skip take one
  // 32-byte step and then 8 single ones.
  const Case cases[] = {
      {"nothing", "", false},
      {"pure ASCII", "memo.txt line\r\n", false},
      {"two-byte characters only", "caf\xc3\xa9 \xc2\xa9", false},
      {"half-width katakana pairs in Shift-JIS", "\xc3\xa9\xb8\xbd\xc4", false},
      {"a three-byte character", "\xe3\x81\x82", true},
      {"a four-byte character", "x\xf0\x9f\x98\x80y", true},
      {"a long character between ASCII stretches",
       std::string(40, 'a') + "\xe3\x81\x82" + std::string(10, 'b'), true},
      {"the lowest three-byte character", "\xe0\xa0\x80", true},
      {"the last character before the surrogates", "\xed\x9f\xbf", true},
      {"the highest code point", "\xf4\x8f\xbf\xbf", true},
      {"the highest two-byte character", "\xe3\x81\x82\xdf\xbf", true},
      {"the lowest two-byte character", "\xe3\x81\x82\xc2\x80", true},
      {"Shift-JIS text", "\x82\xa0\x82\xa2\x81\x40", false},
      {"an overlong three-byte form", "\xe3\x81\x82\xe0\x80\x80", false},
      {"the highest overlong three-byte form", "\xe3\x81\x82\xe0\x9f\xbf", false},
      {"an overlong two-byte form", "\xe3\x81\x82\xc0\x80", false},
      {"an overlong two-byte form from C1", "\xe3\x81\x82\xc1\xbf", false},
      {"an overlong four-byte form", "\xe3\x81\x82\xf0\x8f\xbf\xbf", false},
      {"a surrogate", "\xe3\x81\x82\xed\xa0\x80", false},
      {"past U+10FFFF", "\xe3\x81\x82\xf4\x90\x80\x80", false},
      {"a byte that begins nothing", "\xe3\x81\x82\xf5\x80\x80\x80", false},
      {"a stray continuation byte", "\xe3\x81\x82\x80", false},
      {"a character broken by ASCII", "\xe3\x81\x41", false},
      {"a character cut by the end of a short file", "\xe3\x81\x82\xe3\x81", false},
      {"UTF-8 after Shift-JIS", "\x82\xa0\xe3\x81\x82", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sniff(c.bytes), c.utf8) << c.what;
  }
}

TEST(TextSniff, AllowsAStrictBeginningCutByTheEndOfAFullBlock) {
  const std::string kLong = "\xe3\x81\x82";
  // The head supplies the long character because a cut one never counts as such; with an empty
  // head the verdict is therefore false.
  const Case cases[] = {
      {"a three-byte character cut after two bytes", full_block(kLong, "\xe3\x81"), true},
      {"a three-byte character cut after one byte", full_block(kLong, "\xe3"), true},
      {"a four-byte character cut after three bytes", full_block(kLong, "\xf0\x90\x80"), true},
      {"a two-byte character cut after one byte", full_block(kLong, "\xc3"), true},
      {"a cut overlong beginning", full_block(kLong, "\xe0\x80"), false},
      {"a cut surrogate beginning", full_block(kLong, "\xed\xa0"), false},
      {"a cut beginning past U+10FFFF", full_block(kLong, "\xf4\x90"), false},
      {"a cut beginning with a bad third byte", full_block(kLong, "\xf0\x90\x41"), false},
      {"a cut character as the only long one", full_block("", "\xe3\x81"), false},
      {"a block that ends on a whole character", full_block(kLong, "\xe3\x81\x82"), true},
      {"a block one byte short", full_block(kLong, "\xe3\x81").substr(1), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sniff(c.bytes), c.utf8) << c.what;
  }
}

}  // namespace

namespace {

// M11: a zero byte makes a binary file, but only within the text, which
// ends at the first 0x1A.
TEST(TextSniff, TellsAZeroByteWithinTheText) {
  // Rows with a zero byte pass an explicit length, since a string built from a bare literal would
  // stop at that byte.
  const Case cases[] = {
      {"no zero byte", "abc\r\n\x82\xa0", false},
      {"a zero byte", std::string("ab\0c", 4), true},
      {"a zero byte first", std::string("\0", 1), true},
      {"a zero byte after the end mark", std::string("ab\x1a\0", 4), false},
      {"a zero byte before the end mark", std::string("a\0b\x1a", 4), true},
      {"nothing", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        holds_zero_byte(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()),
        c.utf8)
        << c.what;
  }
}

// `piece` must be at least 1, or the loop would never advance.
bool whole(const std::string& bytes, size_t piece) {
  Utf8Validator validator;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    // This block is freed before the next piece is fed, so the validator must keep its own copy of
    // a cut character's bytes.
    const std::vector<unsigned char> block = exact(bytes.substr(at, piece));
    feed_utf8_validator(&validator, block.data(), block.size());
  }
  return is_utf8_whole(validator);
}

// M11's end-of-text test: the same verdict however the text is cut into
// pieces, and no character may be cut at its end.
TEST(TextSniff, ValidatesAWholeTextPieceByPiece) {
  const Case cases[] = {
      {"kana", "\xe3\x81\x82\xe3\x81\x84\n", true},
      {"ASCII only", std::string(300, 'a'), false},
      {"kana after a long ASCII stretch", std::string(100, 'a') + "\xe3\x81\x82", true},
      {"an emoji", "x\xf0\x9f\x98\x80", true},
      {"cut at the end", "\xe3\x81\x82\xe3\x81", false},
      {"Shift-JIS", "\x82\xa0\x82\xa2", false},
      {"Shift-JIS after kana", "\xe3\x81\x82\x82\xa0", false},
      {"a surrogate", "\xe3\x81\x82\xed\xa0\x80", false},
      {"an overlong form", "\xe3\x81\x82\xe0\x80\x80", false},
  };
  for (const Case& c : cases) {
    // The last size exceeds the text, which then arrives in one call. At size 2 the kana row
    // splits as E3 81, 82 E3, 81 84, 0A: the second piece finishes one character and begins
    // another.
    for (size_t piece = 1; piece <= c.bytes.size() + 1; piece++) {
      EXPECT_EQ(whole(c.bytes, piece), c.utf8) << c.what << ", pieces of " << piece;
    }
  }
}

}  // namespace
