#include "text/line_writer.h"

#include <cerrno>
#include <cstring>

#include "platform/console_output.h"
#include "platform/raw_file.h"

void restart_line_writer(LineWriter* writer, int handle, const Scanners& scanners) {
  writer->scanners = &scanners;
  writer->used = 0;
  writer->lines_written = 0;
  writer->handle = handle;
  writer->failed = false;
  writer->error = 0;
  writer->failure = nullptr;
}

/*
 * The first failure is the one reported; after it the new text is given
 * up, so nothing more is written.  No handle is a dry run: the bytes go
 * nowhere.
 */
bool write_out(LineWriter* writer, const char* failure) {
  if (writer->failed) {
    return false;
  }
  if (writer->used > 0 && writer->handle >= 0 &&
      !write_all(writer->handle, writer->buffer, writer->used)) {
    writer->failed = true;
    writer->error = errno;
    writer->failure = failure;
    return false;
  }
  writer->used = 0;
  return true;
}

char* make_room(LineWriter* writer, int size, const char* failure) {
  if (size > kOutputBlock - writer->used && !write_out(writer, failure)) {
    return nullptr;
  }
  return writer->failed ? nullptr : writer->buffer + writer->used;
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
  (void)write_out(writer, "w-err3!\n");
}
