#include "driver/line_writer.h"

#include <cstring>

#include "platform/console_output.h"
#include "platform/error_report.h"
#include "platform/raw_file.h"

/*
 * `failure` names the call whose bytes needed the room, for the error
 * report.
 */
void write_out(LineWriter* writer, int handle, const char* failure) {
  if (writer->used > 0 && !write_all(handle, writer->buffer, writer->used)) {
    report_system_error(failure);
  }
  writer->used = 0;
}

static void append_output(LineWriter* writer, int handle, const char* bytes, int size,
                          const char* failure) {
  if (size > kOutputBlock - writer->used) {
    write_out(writer, handle, failure);
  }
  std::memcpy(writer->buffer + writer->used, bytes, static_cast<size_t>(size));
  writer->used += size;
}

// Standard error is unbuffered, so the message shows at once.
void announce_progress(std::int64_t lines) {
  // "%lld 行目を処理中です." ("now at line %lld")
  (void)print_console(Channel::Error,
                      "%lld \x8ds\x96\xda\x82\xf0\x8f\x88\x97\x9d\x92\x86\x82\xc5\x82\xb7.\n",
                      static_cast<long long>(lines));
}

void write_line_end(LineWriter* writer, int handle) {
  append_output(writer, handle, "\r\n", 2, "w-err2!\n");
  count_line(writer);
}

void flush_output(LineWriter* writer, int handle) {
  write_out(writer, handle, "w-err3!\n");
}
