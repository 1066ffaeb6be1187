// Everything that reaches the new text: lines with their CR LF, bare line
// ends, through fixed output buffers; the count of lines written and the
// progress message.  A write that fails is remembered, not reported: the
// caller reports it once the line loop has stopped.
//
// A text is gathered in the writer's own buffer and written from there
// until that buffer has filled once; a text that goes on is large, and its
// writes are then handed to the write-behind thread, which writes each
// full buffer while the next one is filled.  A small file never makes a
// thread.
#ifndef RUX_TEXT_LINE_WRITER_H
#define RUX_TEXT_LINE_WRITER_H

#include <cstdint>

#include "platform/write_behind.h"
#include "text/scanners/scanners.h"

// Output is gathered and written in large pieces: one system call per line
// would cost more than all the other work on a line.
constexpr int kOutputBlock = 65536;

static_assert(kCopyOverrun <= kWriteBehindOverrun);
static_assert(kOutputBlock <= kWriteBehindBufferSize);

// Lines between two progress messages.
constexpr int kProgressEvery = 1000;

// The output of one stream.  A value made with {} is empty, writes to no
// handle and has counted nothing.  A field added after the buffer is reset
// by restart_line_writer too.
struct LineWriter {
  // Bytes not yet written out, and room for a line's copy to store past
  // them.
  char buffer[kOutputBlock + kCopyOverrun];
  char* out = buffer;                  // the buffer being filled: this one or a write-behind one
  int room = kOutputBlock;             // the bytes `out` takes, the copy's overrun not counted
  int used = 0;                        // how many bytes `out` holds
  bool behind = false;                 // full buffers go to the write-behind thread
  std::int64_t lines_written = 0;      // lines the new text holds, bare line ends included
  const Scanners* scanners = nullptr;  // the road of the copy into the buffer
  int handle = -1;                     // where the bytes go; -1 for nowhere
  bool failed = false;                 // a write failed: nothing more is written
  int error = 0;                       // the failed write's errno
  const char* failure = nullptr;       // the message of the write that failed, as "w-err3!\n"
};

// Empties the writer and its count, as a value made with {} is, and makes
// it write to `handle` (-1 for nowhere) with the copies of `scanners`, but
// leaves the buffer's bytes as they are: only those before `used` are ever
// written out.  The writer of the last stream must have been stopped.
void restart_line_writer(LineWriter* writer, int handle, const Scanners& scanners);

// Announces on standard error that the new text has reached line `lines`.
void announce_progress(std::int64_t lines);

// Counts `lines` (0 or more) lines the new text got; the thousandth is
// announced.  Lines counted at once never pass one.
inline void count_lines(LineWriter* writer, int lines) {
  writer->lines_written += lines;
  if (lines > 0 && writer->lines_written % kProgressEvery == 0) [[unlikely]] {
    announce_progress(writer->lines_written);
  }
}

// Puts the line end, CR LF, after the `length` bytes of a line at `to`.
// Returns the bytes the line takes with it.  Every line end of the new
// text is made here.
inline int end_line(char* to, int length) {
  to[length] = '\r';
  to[length + 1] = '\n';
  return length + 2;
}

/*
 * Room for `size` bytes at the end of the buffer, a line's copy overrun
 * past them included: writes out what the buffer holds first when they do
 * not fit.  Null once a write has failed (`failure` is the message of the
 * write that needed the room).
 */
char* make_room(LineWriter* writer, int size, const char* failure);

/*
 * Writes the `length` (at most kWidestWrap) bytes of `line`: up to and
 * including the first 0x1A, else all of them and CR LF.  Counts the line.
 * True when the line held 0x1A: the text ends there.  A failed write is
 * kept ("w-err3!\n") and the line is then neither written nor counted.
 *
 * The 0x1A search covers the whole line by its length, zero bytes and all:
 * the text ends right after the first end-of-file mark, with no line end.
 * The line is copied into the buffer as it is searched, one pass for both.
 * Inline, with the rare work (a full buffer, the progress message) out of
 * line, since the line loop calls it for every line.
 */
inline bool write_line(LineWriter* writer, const char* line, int length) {
  char* to = writer->out + writer->used;
  if (length + 2 > writer->room - writer->used) [[unlikely]] {
    to = make_room(writer, length + 2, "w-err3!\n");
    if (to == nullptr) {
      return false;
    }
  }
  const int mark = copy_until_byte(*writer->scanners, line, length, to, 0x1a);
  const bool end_mark = mark < length;
  writer->used += end_mark ? mark + 1 : end_line(to, length);
  count_lines(writer, 1);
  return end_mark;
}

// Writes a bare CR LF and counts it.  A failed write is kept ("w-err2!\n").
void write_line_end(LineWriter* writer);

// Writes out what the output buffer holds, or hands it to the thread; the
// thread's writes are known once the writer is stopped.  A failed write is
// kept ("w-err3!\n").
void flush_output(LineWriter* writer);

// Waits until every byte handed to the write-behind thread is written, or
// an interrupt arrives, and ends the thread; the first failure of its
// writes is kept.  Writes nothing itself: what the buffer still holds is
// given up.  Every stream's writing ends here, whatever stopped it.
void stop_line_writer(LineWriter* writer);

#endif
