// What a text is made of, told before and while it is formatted: a zero
// byte (a binary file), or strict UTF-8 with kana or kanji in it (a file
// that formatting as Shift-JIS would cut up).
#ifndef RUX_BASE_TEXT_SNIFF_H
#define RUX_BASE_TEXT_SNIFF_H

#include <cstddef>

// How many bytes from the start of a file the set-up examines.
constexpr size_t kSniffBytes = 65536;

// The end-of-file mark: a text ends at its first one.
constexpr unsigned char kEndMark = 0x1a;

// True when a zero byte stands among `length` bytes before the first end
// mark.
bool holds_zero_byte(const unsigned char* bytes, size_t length);

// True when `bytes` (the first `length` bytes of a file, at most
// kSniffBytes) decode as strict UTF-8 and hold at least one character of
// three or four bytes.  A character cut by the end of a full block
// (length == kSniffBytes) is allowed when its bytes begin a strict
// character; it does not count as the long one.
bool is_utf8_text(const unsigned char* bytes, size_t length);

// True when `bytes` (the first `length` bytes of a file, at most
// kSniffBytes) are strict UTF-8, kana or no kana; a character cut by the
// end of a full block is allowed when its bytes begin a strict character.
bool is_strict_utf8(const unsigned char* bytes, size_t length);

// A whole text checked for UTF-8 piece by piece, as it is read.  A value
// made with {} has seen nothing.  Once a byte fails, the rest is not
// looked at, so a Shift-JIS text costs its first double-byte character.
struct Utf8Validator {
  bool failed = false;          // a byte no strict UTF-8 text holds was met
  bool long_character = false;  // a character of three or four bytes was seen
  int pending_size = 0;         // bytes of a character cut by the end of the last piece
  unsigned char pending[4] = {0, 0, 0, 0};
};

// Checks the next `length` bytes of the text, going on from the last piece.
void feed_utf8_validator(Utf8Validator* validator, const unsigned char* bytes, size_t length);

// True when everything fed, as a whole text, is strict UTF-8 with a
// character of three or four bytes and no character cut at its end.
bool is_utf8_whole(const Utf8Validator& validator);

#endif
