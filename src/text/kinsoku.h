// Kinsoku: the characters that may not begin a line (closing brackets,
// sentence marks, small kana, prolonged-sound marks ...) and those that may
// not end one (opening brackets), and how far back a break at the width
// moves to keep both.  A break only ever moves earlier, never past the
// width.
#ifndef RUX_TEXT_KINSOKU_H
#define RUX_TEXT_KINSOKU_H

// The most bytes a break moves back; a longer move leaves it at the width.
constexpr int kMostKinsokuMove = 8;

// The most bytes of the input after a line that kinsoku_move looks at.
constexpr int kKinsokuLookAhead = 2;

// True when the character of `size` bytes (1, or 2 for a lead byte and its
// second byte) at `bytes` may not begin a line.
bool may_not_begin_line(const unsigned char* bytes, int size);

// True when the character of `size` bytes (1 or 2) at `bytes` may not end a
// line.
bool may_not_end_line(const unsigned char* bytes, int size);

// How many bytes at the end of a line broken at the width move to the
// start of the next line; 0 leaves the break where it is.  `line` holds the
// line's `length` bytes; `next` the `next_size` bytes that follow it in the
// input, kKinsokuLookAhead of them or, where the input ends sooner, fewer.
int kinsoku_move(const char* line, int length, const char* next, int next_size, int wrap_column);

#endif
