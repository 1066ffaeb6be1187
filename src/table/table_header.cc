#include "table/table_header.h"

#include <cstring>

#include "base/shift_jis.h"

// Bytes allowed in a header text, besides the full-width space.
static const char kHeaderBytes[] = " 0123456789ABCDEFabcdef,\t";

/*
 * The quote ends where the bytes do: a zero second byte leaves the closing
 * "'" out, which is how an overflow of one last byte shows.
 */
const char* quote_pair(const char* text) {
  static char quoted[5];
  quoted[0] = '\'';
  quoted[1] = text[0];
  quoted[2] = text[0] != '\0' ? text[1] : '\0';
  quoted[3] = '\'';
  quoted[4] = '\0';
  return quoted;
}

/*
 * Runs of single-byte allowed bytes may be broken only by whole full-width
 * spaces; a lone 0x81, or one followed by anything but 0x40, is refused.
 */
bool is_header_text(const char* text) {
  const char* p = text;
  for (;;) {
    p += std::strspn(p, kHeaderBytes);
    if (*p == '\0') {
      return true;
    }
    if (!is_full_width_space(p)) {
      return false;
    }
    p += 2;
  }
}

/*
 * The comma form takes one comma only, so a second comma stops it and then
 * stands where the end byte's digits would be.
 */
const char* skip_header_blanks(const char* text, bool comma) {
  const char* p = text;
  bool met_comma = false;
  for (;;) {
    if (*p == ' ' || *p == '\t') {
      p++;
    } else if (is_full_width_space(p)) {
      p += 2;
    } else if (comma && !met_comma && *p == ',') {
      met_comma = true;
      p++;
    } else {
      break;
    }
  }
  if (comma && !met_comma) {
    return nullptr;
  }
  return p;
}

/*
 * Reading stops after `max_digits`, so a further digit is left for the
 * caller to meet as the next byte of the text.
 */
const char* parse_hex_field(const char* text, int max_digits, std::uint16_t* result) {
  const char* p = text;
  unsigned value = 0;
  int digits = 0;
  while (digits < max_digits) {
    unsigned digit;
    if (*p >= '0' && *p <= '9') {
      digit = static_cast<unsigned>(*p - '0');
    } else if (*p >= 'A' && *p <= 'F') {
      digit = static_cast<unsigned>(*p - 'A' + 10);
    } else if (*p >= 'a' && *p <= 'f') {
      digit = static_cast<unsigned>(*p - 'a' + 10);
    } else {
      break;
    }
    value = value * 16 + digit;
    digits++;
    p++;
  }
  if (digits == 0) {
    *result = 0xFFFF;
    return nullptr;
  }
  *result = static_cast<std::uint16_t>(value);
  return p;
}
