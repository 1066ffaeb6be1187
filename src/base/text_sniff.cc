#include "base/text_sniff.h"

#include <cstdint>
#include <cstring>

bool holds_zero_byte(const unsigned char* bytes, size_t length) {
  const void* mark = std::memchr(bytes, kEndMark, length);
  const size_t text = mark != nullptr
                          ? static_cast<size_t>(static_cast<const unsigned char*>(mark) - bytes)
                          : length;
  return std::memchr(bytes, 0, text) != nullptr;
}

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
 * 32 bytes at a time while they are all ASCII, which most text is: a whole
 * ASCII file is looked at to its end.  The copies keep the loads
 * aligned-safe.
 */
static size_t skip_ascii(const unsigned char* bytes, size_t at, size_t length) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  while (at + 32 <= length) {
    std::uint64_t words[4];
    std::memcpy(words, bytes + at, sizeof words);
    if (((words[0] | words[1] | words[2] | words[3]) & kHighBits) != 0) {
      break;
    }
    at += 32;
  }
  while (at < length && bytes[at] < 0x80) {
    at++;
  }
  return at;
}

/*
 * True when the `count` bytes of a character that `character[0]` begins
 * are right so far: the second against the lead's range, the rest 80-BF.
 */
static bool continues_strictly(const unsigned char* character, int count, unsigned char low,
                               unsigned char high) {
  for (int i = 1; i < count; i++) {
    const unsigned char byte = character[i];
    if (i == 1 ? (byte < low || byte > high) : (byte < 0x80 || byte > 0xBF)) {
      return false;
    }
  }
  return true;
}

/*
 * Finishes a character that the end of the last piece cut, from the first
 * bytes of this one.  Returns how many bytes of `bytes` it took.
 */
static size_t finish_pending(Utf8Validator* validator, const unsigned char* bytes, size_t length) {
  unsigned char low;
  unsigned char high;
  const int size = sequence_length(validator->pending[0], &low, &high);
  size_t taken = 0;
  while (validator->pending_size < size && taken < length) {
    validator->pending[validator->pending_size++] = bytes[taken++];
  }
  if (!continues_strictly(validator->pending, validator->pending_size, low, high)) {
    validator->failed = true;
  } else if (validator->pending_size == size) {
    validator->long_character = validator->long_character || size >= 3;
    validator->pending_size = 0;
  }
  return taken;
}

/*
 * Each character is checked whole: its lead byte, its second byte against
 * the lead's range, the rest against 80-BF.  A character that runs past
 * the end of the piece is kept, once its bytes are right so far, to be
 * finished by the next piece.
 */
void feed_utf8_validator(Utf8Validator* validator, const unsigned char* bytes, size_t length) {
  size_t at = 0;
  if (!validator->failed && validator->pending_size > 0) {
    at = finish_pending(validator, bytes, length);
  }
  while (!validator->failed) {
    at = skip_ascii(bytes, at, length);
    if (at >= length) {
      break;
    }
    unsigned char low;
    unsigned char high;
    const int size = sequence_length(bytes[at], &low, &high);
    const size_t available = length - at;
    const int checked = static_cast<size_t>(size) < available ? size : static_cast<int>(available);
    if (size == 0 || !continues_strictly(bytes + at, checked, low, high)) {
      validator->failed = true;
      break;
    }
    if (checked < size) {
      std::memcpy(validator->pending, bytes + at, static_cast<size_t>(checked));
      validator->pending_size = checked;
      break;
    }
    validator->long_character = validator->long_character || size >= 3;
    at += static_cast<size_t>(size);
  }
}

bool is_utf8_whole(const Utf8Validator& validator) {
  return !validator.failed && validator.long_character && validator.pending_size == 0;
}

bool is_strict_utf8(const unsigned char* bytes, size_t length) {
  Utf8Validator validator;
  feed_utf8_validator(&validator, bytes, length);
  return !validator.failed && (validator.pending_size == 0 || length == kSniffBytes);
}

bool is_utf8_text(const unsigned char* bytes, size_t length) {
  Utf8Validator validator;
  feed_utf8_validator(&validator, bytes, length);
  const bool cut_allowed = length == kSniffBytes;
  return !validator.failed && validator.long_character &&
         (validator.pending_size == 0 || cut_allowed);
}
