// The Shift-JIS byte rules every room shares: which bytes may begin and
// end a double-byte character, where a character begins, the full-width space and
// upper-casing.  Inline, since the line reader and the check use them per
// byte; this header includes nothing of ours, so any room may use it.
#ifndef RUX_BASE_SHIFT_JIS_H
#define RUX_BASE_SHIFT_JIS_H

// True for the bytes that may begin a double-byte character.
inline bool is_lead_byte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9f) || (byte >= 0xe0 && byte <= 0xfc);
}

// True for the bytes that may follow a lead byte in a double-byte
// character.
inline bool is_second_byte(unsigned char byte) {
  return (byte >= 0x40 && byte <= 0x7e) || (byte >= 0x80 && byte <= 0xfc);
}

/*
 * True when a character begins at `at`, given that one begins at `known`
 * (known <= at).  A byte outside the lead-byte ranges always ends a
 * character, so only the run of lead-range bytes just before `at` matters:
 * they pair off, and `at` begins a character when the run is even.  The run
 * is short in real text, so this costs a few bytes however far `at` lies
 * from `known`.
 */
inline bool begins_character(const unsigned char* bytes, int known, int at) {
  int start = at;
  while (start > known && is_lead_byte(bytes[start - 1])) {
    start--;
  }
  return (at - start) % 2 == 0;
}

// True when the full-width space (0x81 0x40) stands at `bytes`; reads the
// second byte only after a 0x81.
inline bool is_full_width_space(const char* bytes) {
  return static_cast<unsigned char>(bytes[0]) == 0x81 && bytes[1] == 0x40;
}

// `byte` with a to z upper-cased.  Applied byte by byte, blind to
// double-byte characters, so a second byte in a to z is upper-cased too.
inline char upper_ascii(char byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 0x20) : byte;
}

#endif
