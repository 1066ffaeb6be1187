// Everything that reaches the new text in the work file: lines with their CR LF, bare line
// ends, through one fixed output buffer; the count of lines written and the
// progress message.
#ifndef RUX_DRIVER_LINE_WRITER_H
#define RUX_DRIVER_LINE_WRITER_H

#include <cstdint>

#include "text/byte_copy.h"

// Output is gathered and written in large pieces: one system call per line
// would cost more than all the other work on a line.
constexpr int kOutputBlock = 65536;

// The output of one file.  A value made with {} is empty and has counted
// nothing.
struct LineWriter {
  // Bytes not yet written to the work file, and room for a line's copy to
  // store past them.
  char buffer[kOutputBlock + kCopyOverrun];
  int used = 0;                    // how many bytes buffer holds
  std::int64_t lines_written = 0;  // lines the new text holds, bare line ends included
};

// Writes the `length` (at most kWidestWrap) bytes of `line` towards
// `handle`: up to and including the first 0x1A, else all of them and
// CR LF.  Counts the line.  True when the line held 0x1A: the text ends
// there.  A failed write ends the process with "w-err3!\n".
bool write_line(LineWriter* writer, int handle, const char* line, int length);

// Writes a bare CR LF towards `handle` and counts it.  A failed write ends
// the process with "w-err2!\n".
void write_line_end(LineWriter* writer, int handle);

// Writes out what the output buffer holds.  A failure ends the process with
// "w-err3!\n".
void flush_output(LineWriter* writer, int handle);

#endif
