// The CP932 form of one character, as this system's own converter gives
// it.  Asked once for each character of the Basic Multilingual Plane when
// UTF-8 input is to be converted; CP932 has nothing beyond that plane.
#ifndef RUX_PLATFORM_CP932_ENCODING_H
#define RUX_PLATFORM_CP932_ENCODING_H

// Stores the CP932 bytes of `code_point` (below U+10000, not a surrogate)
// in `bytes`, room for two, and returns how many: 1 or 2, or 0 when the
// character has no CP932 form (no look-alike is ever given for it).
// Returns -1 when this system cannot convert to CP932 at all.
int cp932_bytes_of(char32_t code_point, unsigned char* bytes);

#endif
