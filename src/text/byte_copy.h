// Copying a run of line bytes eight at a time while looking for one byte
// value in it: the line feed as the reader takes a line, 0x1A as the writer
// puts it out.  One pass with no library call, since on the short lines of
// text the calls and their mispredicted branches cost more than the bytes.
#ifndef RUX_TEXT_BYTE_COPY_H
#define RUX_TEXT_BYTE_COPY_H

// How far past the run a copy may read from its source and store into its
// destination: both need this much room after the run.
constexpr int kCopyOverrun = 8;

// Returns the position of the first `byte` among the `size` (0 or more)
// bytes at `from`, or `size` when there is none, and copies the bytes to
// `to` up to that one and beyond it, to the end of its group of eight (all
// `size` of them when there is none).  What stands past `size` does not
// count.
int copy_until_byte(const char* from, int size, char* to, unsigned char byte);

#endif
