// Telling a UTF-8 text from a Shift-JIS one by its first block of bytes.
#ifndef RUX_BASE_UTF8_SNIFF_H
#define RUX_BASE_UTF8_SNIFF_H

#include <cstddef>

// How many bytes from the start of a file are examined.
constexpr size_t kUtf8SniffBytes = 65536;

// True when `bytes` (the first `length` bytes of a file, at most
// kUtf8SniffBytes) decode as strict UTF-8 and hold at least one character
// of three or four bytes.  A character cut by the end of a full block
// (length == kUtf8SniffBytes) is allowed when its bytes begin a strict
// character; it does not count as the long one.
bool is_utf8_text(const unsigned char* bytes, size_t length);

#endif
