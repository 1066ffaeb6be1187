#include "driver/line_writer.h"

#include <cstdio>
#include <cstring>

#include "files/work_files.h"
#include "platform/error_report.h"
#include "platform/raw_file.h"
#include "text/byte_copy.h"
#include "text/line_reader.h"

// Output is gathered here and written in large pieces: one system call per
// line would cost more than all the other work on a line.
static constexpr int kOutputBlock = 65536;

std::int64_t output_line_counter;
bool end_mark_seen;

// Bytes not yet written to the target, and room for a line's copy to
// store past them.
static char output_buffer[kOutputBlock + kCopyOverrun];
static int output_used;  // how many bytes output_buffer holds

void reset_line_writer() {
  output_line_counter = 0;
  end_mark_seen = false;
  output_used = 0;
}

/*
 * Writes out the buffer; `failure` names the call whose bytes needed the
 * room, for the error report.
 */
static void write_out(const char* failure) {
  if (output_used > 0 && !write_all(output_handle, output_buffer, output_used)) {
    report_system_error(failure);
  }
  output_used = 0;
}

static void append_output(const char* bytes, int size, const char* failure) {
  if (size > kOutputBlock - output_used) {
    write_out(failure);
  }
  std::memcpy(output_buffer + output_used, bytes, static_cast<size_t>(size));
  output_used += size;
}

/*
 * Lines are counted as the target gets them; every thousandth one is
 * announced on standard error, which is unbuffered.
 */
static void count_line() {
  output_line_counter++;
  if (output_line_counter % 1000 == 0) {
    // "%lld 行目を処理中です." ("now at line %lld")
    std::fprintf(stderr, "%lld \x8ds\x96\xda\x82\xf0\x8f\x88\x97\x9d\x92\x86\x82\xc5\x82\xb7.\n",
                 static_cast<long long>(output_line_counter));
  }
}

/*
 * The 0x1A search covers the whole line by its length, zero bytes and all:
 * the text ends right after the first end-of-file mark, with no line end.
 * The line is copied into the buffer as it is searched, one pass for both.
 */
void write_line(int length) {
  if (length + 2 > kOutputBlock - output_used) {
    write_out("w-err3!\n");
  }
  char* to = output_buffer + output_used;
  const int mark = copy_until_byte(line_buffer, length, to, 0x1a);
  if (mark < length) {
    output_used += mark + 1;
    end_mark_seen = true;
  } else {
    to[length] = '\r';
    to[length + 1] = '\n';
    output_used += length + 2;
  }
  count_line();
}

void write_line_end() {
  append_output("\r\n", 2, "w-err2!\n");
  count_line();
}

void flush_output() {
  write_out("w-err3!\n");
}
