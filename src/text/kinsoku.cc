#include "text/kinsoku.h"

// The class of a character: may it begin, may it end a line?
enum KinsokuClass : unsigned char {
  kMayNotBegin = 1,
  kMayNotEnd = 2,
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

/*
 * The two sets as Shift-JIS codes.  Built once by the compiler, so a look-up
 * is one load whatever the character.
 */
static constexpr KinsokuTables make_kinsoku_tables() {
  KinsokuTables tables{};
  // 、。，．・：；？！゛゜ヽヾゝゞ々ー’”）〕］｝〉》」』】
  constexpr unsigned char head_81[] = {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a,
                                       0x4b, 0x52, 0x53, 0x54, 0x55, 0x58, 0x5b, 0x66, 0x68, 0x6a,
                                       0x6c, 0x6e, 0x70, 0x72, 0x74, 0x76, 0x78, 0x7a};
  // ぁぃぅぇぉっゃゅょゎ
  constexpr unsigned char head_82[] = {0x9f, 0xa1, 0xa3, 0xa5, 0xa7, 0xc1, 0xe1, 0xe3, 0xe5, 0xec};
  // ァィゥェォッャュョヮヵヶ
  constexpr unsigned char head_83[] = {0x40, 0x42, 0x44, 0x46, 0x48, 0x62,
                                       0x83, 0x85, 0x87, 0x8e, 0x95, 0x96};
  // Half-width ｡｣､･ｧｨｩｪｫｬｭｮｯｰﾞﾟ and ASCII )]},.!?:;
  constexpr unsigned char head_single[] = {0xa1, 0xa3, 0xa4, 0xa5, 0xa7, 0xa8, 0xa9, 0xaa, 0xab,
                                           0xac, 0xad, 0xae, 0xaf, 0xb0, 0xde, 0xdf, ')',  ']',
                                           '}',  ',',  '.',  '!',  '?',  ':',  ';'};
  // ‘“（〔［｛〈《「『【
  constexpr unsigned char tail_81[] = {0x65, 0x67, 0x69, 0x6b, 0x6d, 0x6f,
                                       0x71, 0x73, 0x75, 0x77, 0x79};
  // Half-width ｢ and ASCII ([{
  constexpr unsigned char tail_single[] = {0xa2, '(', '[', '{'};
  for (unsigned char c : head_81) {
    tables.pair[0][c] |= kMayNotBegin;
  }
  for (unsigned char c : head_82) {
    tables.pair[1][c] |= kMayNotBegin;
  }
  for (unsigned char c : head_83) {
    tables.pair[2][c] |= kMayNotBegin;
  }
  for (unsigned char c : head_single) {
    tables.single[c] |= kMayNotBegin;
  }
  for (unsigned char c : tail_81) {
    tables.pair[0][c] |= kMayNotEnd;
  }
  for (unsigned char c : tail_single) {
    tables.single[c] |= kMayNotEnd;
  }
  return tables;
}

static constexpr KinsokuTables kKinsokuTables = make_kinsoku_tables();

static bool is_lead_byte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc);
}

// The class of the character of `size` bytes (1 or 2) at `bytes`.
static unsigned char kinsoku_class(const unsigned char* bytes, int size) {
  if (size == 1) {
    return kKinsokuTables.single[bytes[0]];
  }
  const int row = bytes[0] - kFirstPairLead;
  if (size != 2 || row < 0 || row >= kPairLeads) {
    return 0;
  }
  return kKinsokuTables.pair[row][bytes[1]];
}

bool may_not_begin_line(const unsigned char* bytes, int size) {
  return (kinsoku_class(bytes, size) & kMayNotBegin) != 0;
}

bool may_not_end_line(const unsigned char* bytes, int size) {
  return (kinsoku_class(bytes, size) & kMayNotEnd) != 0;
}

/*
 * True when the line's last character may be one that may not end a line,
 * judged from its last two bytes alone: a single byte of the set, or a pair
 * led by 0x81.  It never says no wrongly, so most breaks are let be without
 * the scan that finds where the characters begin.
 */
static bool may_end_badly(const unsigned char* bytes, int length) {
  const unsigned char last = bytes[length - 1];
  if ((kKinsokuTables.single[last] & kMayNotEnd) != 0) {
    return true;
  }
  return length >= 2 && bytes[length - 2] == kFirstPairLead &&
         (kKinsokuTables.pair[0][last] & kMayNotEnd) != 0;
}

/*
 * The character that follows the line is taken from the bytes after it: two
 * bytes when the first is a lead byte and a second one is there.  The
 * line's characters are found from its first byte by the same lead-byte
 * rule (a lead byte that is the line's last byte stands alone).  Only the
 * characters that begin in the line's last kMostKinsokuMove + 2 bytes are
 * kept: a move reaching further would be too long anyway, and every
 * character is at most two bytes.  While the following character may not
 * begin a line, or the line's last one may not end it, that last character
 * moves over and becomes the following one.  A move past kMostKinsokuMove
 * bytes, or one that leaves less than half the width, moves nothing.
 * Nothing moves when no byte follows or the bytes that follow begin with
 * LF or CR LF: the line then ends right there anyway.
 */
int kinsoku_move(const char* line, int length, const char* next, int next_size, int wrap_column) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(line);
  const auto* after = reinterpret_cast<const unsigned char*>(next);
  if (length <= 0 || next_size <= 0 || after[0] == '\n' ||
      (after[0] == '\r' && next_size >= 2 && after[1] == '\n')) {
    return 0;
  }
  const unsigned char* following = after;
  int following_size = is_lead_byte(after[0]) && next_size >= 2 ? 2 : 1;
  if (!may_not_begin_line(following, following_size) && !may_end_badly(bytes, length)) {
    return 0;
  }

  constexpr int kWindow = kMostKinsokuMove + 2;
  int starts[kWindow];
  int count = 0;
  for (int i = 0; i < length; i += is_lead_byte(bytes[i]) && i + 1 < length ? 2 : 1) {
    if (i >= length - kWindow) {
      starts[count++] = i;
    }
  }

  int end = length;
  int last = count - 1;
  while (may_not_begin_line(following, following_size) ||
         may_not_end_line(bytes + starts[last], end - starts[last])) {
    following = bytes + starts[last];
    following_size = end - starts[last];
    end = starts[last];
    last--;
    if (length - end > kMostKinsokuMove || end < wrap_column / 2 || last < 0) {
      return 0;
    }
  }
  return length - end;
}
