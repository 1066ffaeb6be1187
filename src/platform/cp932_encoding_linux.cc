#include "platform/cp932_encoding.h"

#include <iconv.h>

// glibc's converter, opened on the first question and kept: the questions
// come in one burst of 63,488 and CP932 carries no state between them, so
// a failed conversion leaves nothing to reset.  The burst stops at the
// first question that finds no converter.
static iconv_t from_utf32 = reinterpret_cast<iconv_t>(-1);

/*
 * The character goes in as UTF-32 little-endian, its byte order written
 * out here so that no host order is assumed.  A character iconv cannot
 * convert fails with EILSEQ; without //TRANSLIT it never stands in a
 * look-alike.
 */
int cp932_bytes_of(char32_t code_point, unsigned char* bytes) {
  if (from_utf32 == reinterpret_cast<iconv_t>(-1)) {
    from_utf32 = iconv_open("CP932", "UTF-32LE");
    if (from_utf32 == reinterpret_cast<iconv_t>(-1)) {
      return -1;
    }
  }
  char in_bytes[4] = {};
  for (int i = 0; i < 4; i++) {
    in_bytes[i] = static_cast<char>((code_point >> (8 * i)) & 0xff);
  }
  char out_bytes[8];
  char* in = in_bytes;
  size_t in_left = sizeof in_bytes;
  char* out = out_bytes;
  size_t out_left = sizeof out_bytes;
  size_t result = iconv(from_utf32, &in, &in_left, &out, &out_left);
  size_t length = sizeof out_bytes - out_left;
  if (result == static_cast<size_t>(-1) || in_left != 0 || length == 0 || length > 2) {
    return 0;
  }
  for (size_t i = 0; i < length; i++) {
    bytes[i] = static_cast<unsigned char>(out_bytes[i]);
  }
  return static_cast<int>(length);
}
