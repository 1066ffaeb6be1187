#include "text/kinsoku.h"

#include "base/shift_jis.h"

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
    tables.pair[0][c] |= kKinsokuMayNotBegin;
  }
  for (unsigned char c : head_82) {
    tables.pair[1][c] |= kKinsokuMayNotBegin;
  }
  for (unsigned char c : head_83) {
    tables.pair[2][c] |= kKinsokuMayNotBegin;
  }
  for (unsigned char c : head_single) {
    tables.single[c] |= kKinsokuMayNotBegin;
  }
  for (unsigned char c : tail_81) {
    tables.pair[0][c] |= kKinsokuMayNotEnd;
    tables.single[c] |= kKinsokuEndsTailPair;
  }
  for (unsigned char c : tail_single) {
    tables.single[c] |= kKinsokuMayNotEnd;
  }
  return tables;
}

constinit const KinsokuTables kinsoku_tables = make_kinsoku_tables();

bool may_not_begin_line(const unsigned char* bytes, int size) {
  return (kinsoku_class(bytes, size) & kKinsokuMayNotBegin) != 0;
}

bool may_not_end_line(const unsigned char* bytes, int size) {
  return (kinsoku_class(bytes, size) & kKinsokuMayNotEnd) != 0;
}

/*
 * Where the character that ends right before `end` (1 or more) begins: two
 * bytes back when a lead byte stands there that begins a character, else
 * one.  Counting back by the lead-byte run finds the same characters as a
 * scan from the line's first byte, at the cost of a few bytes rather than
 * the whole line.
 */
static int character_start(const unsigned char* bytes, int end) {
  if (end >= 2 && is_lead_byte(bytes[end - 2]) && begins_character(bytes, 0, end - 2)) {
    return end - 2;
  }
  return end - 1;
}

/*
 * The character after the line is taken from the bytes that follow it: two
 * bytes when the first is a lead byte and a second one is there.  The
 * line's characters follow the lead-byte rule from its first byte, a lead
 * byte that is its last byte standing alone.  While the character after the
 * break may not begin a line, or the one before it may not end one, that
 * one moves over and becomes the character after.  A move past
 * kMostKinsokuMove bytes, or one that leaves less than half the width,
 * moves nothing.  Nothing moves when the bytes that follow begin with LF
 * or CR LF: the line then ends right there anyway.  The quick test has
 * already said no to an empty line and to one that nothing follows.
 */
int kinsoku_move_back(const char* line, int length, const char* next, int next_size,
                      int wrap_column) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(line);
  const auto* after = reinterpret_cast<const unsigned char*>(next);
  if (after[0] == '\n' || (after[0] == '\r' && next_size >= 2 && after[1] == '\n')) {
    return 0;
  }
  const unsigned char* following = after;
  int following_size = is_lead_byte(after[0]) && next_size >= 2 ? 2 : 1;
  int end = length;
  for (;;) {
    const int start = character_start(bytes, end);
    if (!may_not_begin_line(following, following_size) &&
        !may_not_end_line(bytes + start, end - start)) {
      return length - end;
    }
    following = bytes + start;
    following_size = end - start;
    end = start;
    if (length - end > kMostKinsokuMove || end < wrap_column / 2 || end <= 0) {
      return 0;
    }
  }
}
