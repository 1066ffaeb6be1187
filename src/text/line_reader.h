// The line reader: turns the bytes of the work file into lines of at most
// wrap_column bytes, broken without splitting a double-byte character, with
// the screen-clearing sequence removed and one CR before each line end
// dropped.
#ifndef RUX_TEXT_LINE_READER_H
#define RUX_TEXT_LINE_READER_H

// The reader's verdict on a line.
enum class LineKind {
  Normal = 0,   // ended by LF, or the final line, and not blank
  Blank = 2,    // ended by LF, or the final line, and holding only blanks
  Wrapped = 3,  // ended by the width limit; never examined for blanks
};

// Room for a line of 256 bytes, a CR LF and a zero, with space to spare.
constexpr int kLineBufferSize = 512;

// The current line, zero-terminated, without its line end.  Checked and
// changed in place by the dependent-character check, then written.
extern char line_buffer[kLineBufferSize];

// Puts the reader back to its start: no bytes buffered, no short read seen,
// no lead byte pending.
void reset_line_reader();

// Reads the next line from `handle` into line_buffer.  Sets `length` (0 to
// wrap_column) and `kind`; returns 1 with the final line (the input is
// exhausted), else 0.  A failed read is reported as "Read-err!!\n" and ends
// the process.
int read_line(int handle, int* length, LineKind* kind);

// 1 when each of the `length` bytes is a space, CR, LF or part of a
// full-width space (0x81 0x40, both bytes within the length), else 0.
int is_blank_line(const char* bytes, int length);

#endif
