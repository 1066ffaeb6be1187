// The search for the bytes of a line that may begin a dependent character:
// the lead bytes of the conversion table's ranges.  Most lines hold none,
// so the search is the whole cost of the check for them.
#ifndef RUX_TEXT_CANDIDATE_SEARCH_H
#define RUX_TEXT_CANDIDATE_SEARCH_H

#include "text/vector_road.h"

// The roads, each with the contract of next_candidate: the portable one
// looks up two bytes at a time, the AVX2 one tests 32 bytes with two
// nibble look-ups.  The AVX2 road takes the portable one for a table with
// a lead byte below 0x80.
int next_candidate_by_pairs(const unsigned char* bytes, int from, int end);
int next_candidate_by_avx2(const unsigned char* bytes, int from, int end);

// Returns the position of the first byte of bytes[from, end) that
// is_table_lead holds, or `end`.  `bytes` begins a buffer of
// kLineBufferSize bytes, all of them set: a group may be read past `end`
// (a hit there is no candidate) but never past the buffer.  Inline, so the
// choice of road costs one predictable branch.
inline int next_candidate(const unsigned char* bytes, int from, int end) {
  if (vector_road == VectorRoad::Avx2) {
    return next_candidate_by_avx2(bytes, from, end);
  }
  return next_candidate_by_pairs(bytes, from, end);
}

#endif
