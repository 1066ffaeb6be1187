#include "base/utf8_sniff.h"

#include <cstdint>
#include <cstring>

/*
 * The number of bytes of the character that `lead` begins (1 to 4), and
 * the range its second byte must lie in; 0 for a byte that begins no
 * strict character (a continuation byte, C0, C1, F5 and above).  The
 * narrowed second-byte ranges shut out overlong forms (E0, F0), the
 * surrogates (ED) and code points past U+10FFFF (F4).
 */
static int sequence_length(unsigned char lead, unsigned char* low, unsigned char* high) {
  *low = 0x80;
  *high = 0xBF;
  if (lead < 0x80) {
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    return 2;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (lead == 0xE0) {
      *low = 0xA0;
    } else if (lead == 0xED) {
      *high = 0x9F;
    }
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (lead == 0xF0) {
      *low = 0x90;
    } else if (lead == 0xF4) {
      *high = 0x8F;
    }
    return 4;
  }
  return 0;
}

/*
 * Eight bytes at a time while they are all ASCII, which most text is; the
 * copy keeps the load aligned-safe.
 */
static size_t skip_ascii(const unsigned char* bytes, size_t at, size_t length) {
  while (at + 8 <= length) {
    uint64_t word;
    std::memcpy(&word, bytes + at, sizeof word);
    if ((word & 0x8080808080808080ULL) != 0) {
      break;
    }
    at += 8;
  }
  return at;
}

/*
 * Each character is checked whole: its lead byte, its second byte against
 * the lead's range, the rest against 80-BF.  A character that runs past
 * the end is a cut one: allowed only at the end of a full block, and only
 * when the bytes there are right so far.
 */
bool is_utf8_text(const unsigned char* bytes, size_t length) {
  const bool full_block = length == kUtf8SniffBytes;
  bool long_character = false;
  size_t at = 0;
  while (at < length) {
    at = skip_ascii(bytes, at, length);
    if (at >= length) {
      break;
    }
    unsigned char low;
    unsigned char high;
    int size = sequence_length(bytes[at], &low, &high);
    if (size == 0) {
      return false;
    }
    size_t available = length - at;
    size_t checked = static_cast<size_t>(size) < available ? static_cast<size_t>(size) : available;
    for (size_t i = 1; i < checked; i++) {
      unsigned char byte = bytes[at + i];
      if (i == 1 ? (byte < low || byte > high) : (byte < 0x80 || byte > 0xBF)) {
        return false;
      }
    }
    if (checked < static_cast<size_t>(size)) {
      return full_block && long_character;
    }
    if (size >= 3) {
      long_character = true;
    }
    at += static_cast<size_t>(size);
  }
  return long_character;
}
