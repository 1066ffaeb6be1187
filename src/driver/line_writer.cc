#include "driver/line_writer.h"

#include <cstring>

#include "platform/console_output.h"
#include "platform/error_report.h"
#include "platform/raw_file.h"

/*
 * Writes out the buffer; `failure` names the call whose bytes needed the
 * room, for the error report.
 */
static void write_out(LineWriter* writer, int handle, const char* failure) {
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

/*
 * Lines are counted as the new text gets them; every thousandth one is
 * announced on standard error, which is unbuffered.
 */
static void count_line(LineWriter* writer) {
  writer->lines_written++;
  if (writer->lines_written % 1000 == 0) {
    // "%lld 行目を処理中です." ("now at line %lld")
    (void)print_console(Channel::Error,
                        "%lld \x8ds\x96\xda\x82\xf0\x8f\x88\x97\x9d\x92\x86\x82\xc5\x82\xb7.\n",
                        static_cast<long long>(writer->lines_written));
  }
}

/*
 * The 0x1A search covers the whole line by its length, zero bytes and all:
 * the text ends right after the first end-of-file mark, with no line end.
 * The line is copied into the buffer as it is searched, one pass for both.
 */
bool write_line(LineWriter* writer, int handle, const char* line, int length) {
  if (length + 2 > kOutputBlock - writer->used) {
    write_out(writer, handle, "w-err3!\n");
  }
  char* to = writer->buffer + writer->used;
  const int mark = copy_until_byte(line, length, to, 0x1a);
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

void write_line_end(LineWriter* writer, int handle) {
  append_output(writer, handle, "\r\n", 2, "w-err2!\n");
  count_line(writer);
}

void flush_output(LineWriter* writer, int handle) {
  write_out(writer, handle, "w-err3!\n");
}
