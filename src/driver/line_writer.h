// Everything that reaches the new text in the work file: lines with their CR LF, bare line
// ends, through one fixed output buffer; the count of lines written and the
// progress message.
#ifndef RUX_DRIVER_LINE_WRITER_H
#define RUX_DRIVER_LINE_WRITER_H

#include <cstdint>

#include "text/scanners/scanners.h"

// Output is gathered and written in large pieces: one system call per line
// would cost more than all the other work on a line.
constexpr int kOutputBlock = 65536;

// The output of one file.  A value made with {} is empty and has counted
// nothing.  A field added after the buffer is reset by restart_line_writer
// too.
struct LineWriter {
  // What copies a line into the buffer; set before the first write.
  const Scanners* scanners = nullptr;
  // Bytes not yet written to the work file, and room for a line's copy to
  // store past them.
  char buffer[kOutputBlock + kCopyOverrun];
  int used = 0;                    // how many bytes buffer holds
  std::int64_t lines_written = 0;  // lines the new text holds, bare line ends included
};

// Empties the writer and its count, as a value made with {} is, but keeps
// its scanners and leaves the buffer's bytes as they are: only those
// before `used` are ever written out.
inline void restart_line_writer(LineWriter* writer) {
  writer->used = 0;
  writer->lines_written = 0;
}

// Writes out what the output buffer holds and empties it.  A failure ends
// the process with `failure`, the message of the write that needed the
// room.
void write_out(LineWriter* writer, int handle, const char* failure);

// Announces on standard error that the new text has reached line `lines`.
void announce_progress(std::int64_t lines);

// Lines between two progress messages.
constexpr int kProgressEvery = 1000;

// Counts `lines` (0 or more) lines the new text got; the thousandth is
// announced.  Lines counted at once never pass one.
inline void count_lines(LineWriter* writer, int lines) {
  writer->lines_written += lines;
  if (lines > 0 && writer->lines_written % kProgressEvery == 0) [[unlikely]] {
    announce_progress(writer->lines_written);
  }
}

// Counts a line the new text gets.
inline void count_line(LineWriter* writer) {
  count_lines(writer, 1);
}

/*
 * Writes the `length` (at most kWidestWrap) bytes of `line` towards
 * `handle`: up to and including the first 0x1A, else all of them and
 * CR LF.  Counts the line.  True when the line held 0x1A: the text ends
 * there.  A failed write ends the target with "w-err3!\n".
 *
 * The 0x1A search covers the whole line by its length, zero bytes and all:
 * the text ends right after the first end-of-file mark, with no line end.
 * The line is copied into the buffer as it is searched, one pass for both.
 * Inline, with the rare work (a full buffer, the progress message) out of
 * line, since the line loop calls it for every line.
 */
inline bool write_line(LineWriter* writer, int handle, const char* line, int length) {
  if (length + 2 > kOutputBlock - writer->used) [[unlikely]] {
    write_out(writer, handle, "w-err3!\n");
  }
  char* to = writer->buffer + writer->used;
  const int mark = copy_until_byte(*writer->scanners, line, length, to, 0x1a);
  const bool end_mark = mark < length;
  if (end_mark) {
    writer->used += mark + 1;
  } else {
    to[length] = '\r';
    to[length + 1] = '\n';
    writer->used += length + 2;
  }
  count_line(writer);
  return end_mark;
}

// Writes a bare CR LF towards `handle` and counts it.  A failed write ends
// the target with "w-err2!\n".
void write_line_end(LineWriter* writer, int handle);

// Writes out what the output buffer holds.  A failure ends the target with
// "w-err3!\n".
void flush_output(LineWriter* writer, int handle);

#endif
