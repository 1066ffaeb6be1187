// Kinsoku: the characters that may not begin a line (closing brackets,
// sentence marks, small kana, prolonged-sound marks ...) and those that may
// not end one (opening brackets), and how far back a break at the width
// moves to keep both.  A break only ever moves earlier, never past the
// width.
#ifndef RUX_TEXT_KINSOKU_H
#define RUX_TEXT_KINSOKU_H

#include "base/shift_jis.h"

// The most bytes a break moves back; a longer move leaves it at the width.
constexpr int kMostKinsokuMove = 8;

// The most bytes of the input after a line that kinsoku_move looks at.
constexpr int kKinsokuLookAhead = 2;

// True when the character of `size` bytes (1, or 2 for a lead byte and its
// second byte) at `bytes` may not begin a line.
bool may_not_begin_line(const unsigned char* bytes, int size);

// True when the character of `size` bytes (1 or 2) at `bytes` may not end a
// line.
bool may_not_end_line(const unsigned char* bytes, int size);

// The class of a character: may it begin, may it end a line?
enum KinsokuClass : unsigned char {
  kKinsokuMayNotBegin = 1,
  kKinsokuMayNotEnd = 2,
  // Set in the single-byte table only, for the quick test before the
  // line's last character is found: the second byte of a pair that may not
  // end a line.
  kKinsokuEndsTailPair = 4,
};

// Every character of either set is a single byte or a pair whose first
// byte is 0x81, 0x82 or 0x83: one table for the single bytes, one row of
// second bytes for each of the three first bytes.
constexpr int kFirstPairLead = 0x81;
constexpr int kPairLeads = 3;

struct KinsokuTables {
  unsigned char single[256];
  unsigned char pair[kPairLeads][256];
};

// The classes of the two sets, built by the compiler.
extern const KinsokuTables kinsoku_tables;

// The class of the character of `size` bytes (1 or 2) at `bytes`.
inline unsigned char kinsoku_class(const unsigned char* bytes, int size) {
  if (size == 1) {
    return kinsoku_tables.single[bytes[0]];
  }
  const int row = bytes[0] - kFirstPairLead;
  if (size != 2 || row < 0 || row >= kPairLeads) {
    return 0;
  }
  return kinsoku_tables.pair[row][bytes[1]];
}

/*
 * False when kinsoku_move certainly moves nothing, as at most breaks: the
 * character after the break (from `next`'s `next_size` bytes) may begin a
 * line, and the line's last byte cannot end a character that may not end
 * one.  Inline, so that a line broken at the width pays a look-up or two
 * rather than a call.
 */
inline bool break_may_move(const char* line, int length, const char* next, int next_size) {
  if (length <= 0 || next_size <= 0) {
    return false;
  }
  // The line may end in a character that may not end one: a single byte,
  // or a pair, which then begins with 0x81.
  const auto last = static_cast<unsigned char>(line[length - 1]);
  const unsigned char ends = kinsoku_tables.single[last];
  if ((ends & kKinsokuMayNotEnd) != 0 ||
      ((ends & kKinsokuEndsTailPair) != 0 && length >= 2 &&
       static_cast<unsigned char>(line[length - 2]) == kFirstPairLead)) {
    return true;
  }
  // A lead byte other than a pair's first begins no character of the set.
  const auto first = static_cast<unsigned char>(next[0]);
  const unsigned row = first - static_cast<unsigned>(kFirstPairLead);
  if (row < static_cast<unsigned>(kPairLeads)) {
    return next_size >= 2 && (kinsoku_tables.pair[row][static_cast<unsigned char>(next[1])] &
                              kKinsokuMayNotBegin) != 0;
  }
  return (kinsoku_tables.single[first] & kKinsokuMayNotBegin) != 0;
}

// kinsoku_move past its quick test, which leaves only a `length` and a
// `next_size` of 1 or more: the characters on both sides of the break are
// looked at.
int kinsoku_move_back(const char* line, int length, const char* next, int next_size,
                      int wrap_column);

// How many bytes at the end of a line broken at the width move to the
// start of the next line; 0 leaves the break where it is.  `line` holds the
// line's `length` bytes; `next` the `next_size` bytes that follow it in the
// input, kKinsokuLookAhead of them or, where the input ends sooner, fewer.
// Inline, so that the break that moves nothing, as most do, costs the
// quick test alone.
inline int kinsoku_move(const char* line, int length, const char* next, int next_size,
                        int wrap_column) {
  if (!break_may_move(line, length, next, next_size)) {
    return 0;
  }
  return kinsoku_move_back(line, length, next, next_size, wrap_column);
}

#endif
