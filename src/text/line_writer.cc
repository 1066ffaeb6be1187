#include "text/line_writer.h"

#include <cerrno>
#include <cstring>

#include "platform/console_output.h"
#include "platform/raw_file.h"

void restart_line_writer(LineWriter* writer, int handle, const Scanners& scanners) {
  writer->scanners = &scanners;
  writer->out = writer->buffer;
  writer->room = kOutputBlock;
  writer->used = 0;
  writer->behind = false;
  writer->lines_written = 0;
  writer->handle = handle;
  writer->failed = false;
  writer->error = 0;
  writer->failure = nullptr;
}

// Keeps the first failure; nothing is written after it.
static void fail(LineWriter* writer, int error, const char* failure) {
  if (!writer->failed) {
    writer->failed = true;
    writer->error = error;
    writer->failure = failure;
  }
}

/*
 * A hand-over that finds the thread's writes failed, or an interrupt, ends
 * the thread at once, so that its failure (an interrupt's is EINTR with no
 * message) is known.
 */
static void hand_over_buffer(LineWriter* writer, const char* failure) {
  char* next = hand_over(writer->out, writer->used, failure);
  if (next == nullptr) {
    stop_line_writer(writer);
    return;
  }
  writer->out = next;
  writer->used = 0;
}

/*
 * Writes out what the buffer holds, or hands it to the thread, and empties
 * it.  The first failure is the one reported; after it the new text is
 * given up, so nothing more is written.  No handle is a dry run: the bytes
 * go nowhere.
 */
static void write_out(LineWriter* writer, const char* failure) {
  if (writer->failed) {
    return;
  }
  if (writer->behind) {
    hand_over_buffer(writer, failure);
    return;
  }
  if (writer->used > 0 && writer->handle >= 0 &&
      !write_all(writer->handle, writer->buffer, writer->used)) {
    fail(writer, errno, failure);
    return;
  }
  writer->used = 0;
}

// The own buffer has filled and more is to come: the text is large, and
// the next buffers are the thread's, unless no thread can be had.
static void start_writing_behind(LineWriter* writer) {
  if (writer->handle < 0) {
    return;
  }
  if (char* first = start_write_behind(writer->handle)) {
    writer->out = first;
    writer->room = kWriteBehindBufferSize;
    writer->behind = true;
  }
}

char* make_room(LineWriter* writer, int size, const char* failure) {
  if (size > writer->room - writer->used) {
    const bool first_full = !writer->behind;
    write_out(writer, failure);
    if (first_full && !writer->failed) {
      start_writing_behind(writer);
    }
  }
  return writer->failed ? nullptr : writer->out + writer->used;
}

// Standard error is unbuffered, so the message shows at once; a terminal
// shows each one over the last.
void announce_progress(std::int64_t lines) {
  // "%lld 行目を処理中です." ("now at line %lld")
  (void)print_progress("%lld \x8ds\x96\xda\x82\xf0\x8f\x88\x97\x9d\x92\x86\x82\xc5\x82\xb7.\n",
                       static_cast<long long>(lines));
}

void write_line_end(LineWriter* writer) {
  char* to = make_room(writer, 2, "w-err2!\n");
  if (to == nullptr) {
    return;
  }
  writer->used += end_line(to, 0);
  count_lines(writer, 1);
}

void flush_output(LineWriter* writer) {
  write_out(writer, "w-err3!\n");
}

void stop_line_writer(LineWriter* writer) {
  if (!writer->behind) {
    return;
  }
  writer->behind = false;
  const WriteBehindEnd end = stop_write_behind();
  if (end.failed) {
    fail(writer, end.error, end.message);
  }
  writer->out = writer->buffer;
  writer->room = kOutputBlock;
  writer->used = 0;
}
