// Copying a run of line bytes a group at a time while looking for one byte
// value in it: the line feed as the reader takes a line, 0x1A as the writer
// puts it out.  One pass with no library call, since on the short lines of
// text the calls and their mispredicted branches cost more than the bytes.
// The group is 32, 16 or 8 bytes, as vector_road says.
#ifndef RUX_TEXT_BYTE_COPY_H
#define RUX_TEXT_BYTE_COPY_H

#include "text/vector_road.h"

// How far past the run a copy may read from its source and store into its
// destination: both need this much room after the run.  One group of the
// widest road.
constexpr int kCopyOverrun = 32;

// Returns the position of the first `byte` among the `size` (0 or more)
// bytes at `from`, or `size` when there is none, and copies the bytes to
// `to` up to that one and beyond it, to the end of its group (all `size` of
// them when there is none).  What stands past `size` does not count.
//
// The roads, each with the contract of copy_until_byte: eight bytes a word
// in portable C++, 16 and 32 bytes a vector compare.
int copy_by_words(const char* from, int size, char* to, unsigned char byte);
int copy_by_sse2(const char* from, int size, char* to, unsigned char byte);
int copy_by_avx2(const char* from, int size, char* to, unsigned char byte);

// Inline, so that the choice of road costs the caller one predictable
// branch and no call of its own.
inline int copy_until_byte(const char* from, int size, char* to, unsigned char byte) {
  if (vector_road == VectorRoad::Avx2) {
    return copy_by_avx2(from, size, to, byte);
  }
  if (vector_road == VectorRoad::Sse2) {
    return copy_by_sse2(from, size, to, byte);
  }
  return copy_by_words(from, size, to, byte);
}

#endif
