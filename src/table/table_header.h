// The pieces of a table header line, each on the text after the '@'.  Only
// the loader and its test include this header.
#ifndef RUX_TABLE_TABLE_HEADER_H
#define RUX_TABLE_TABLE_HEADER_H

#include <cstdint>

// True when every byte of `text` is allowed in a header.
bool is_header_text(const char* text);

// Skips spaces, tabs and full-width spaces, and with `comma` also the first
// comma met.  Returns the position reached; null when `comma` is set and no
// comma was met.
const char* skip_header_blanks(const char* text, bool comma);

// Reads 1 to `max_digits` hexadecimal digits into `result` and returns the
// position after them; with no digit stores 0xFFFF and returns null.
const char* parse_hex_field(const char* text, int max_digits, std::uint16_t* result);

// "'", the byte at `text`, the byte after it, "'", as a zero-terminated text
// in a static buffer that the next call reuses; a zero second byte ends the
// text after the first.
const char* quote_pair(const char* text);

#endif
