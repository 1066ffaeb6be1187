#include "text/line_reader.h"

#include <cstring>

#include "driver/run_settings.h"
#include "platform/error_report.h"
#include "platform/raw_file.h"

// Bytes asked for by each read of the work file.
static constexpr int kReadBlock = 65536;

// ESC [ 2 J ESC [ 1 ; 1 H, which clears a terminal screen.
static constexpr char kScreenClear[] = "\x1b[2J\x1b[1;1H";
static constexpr int kScreenClearLength = 10;

char line_buffer[kLineBufferSize];

static char read_buffer[kReadBlock];  // bytes delivered by the last read
static int read_position;             // next byte of read_buffer to take
static int bytes_left;                // bytes of read_buffer not taken yet
static bool last_read_short;          // the last read gave less than asked: no more reads
static bool lead_pending;             // the last byte taken began a double-byte character

void reset_line_reader() {
  read_position = 0;
  bytes_left = 0;
  last_read_short = false;
  lead_pending = false;
  line_buffer[0] = '\0';
}

static bool is_lead_byte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc);
}

int is_blank_line(const char* bytes, int length) {
  for (int i = 0; i < length; i++) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == ' ' || c == '\r' || c == '\n') {
      continue;
    }
    if (c == 0x81 && i + 1 < length && static_cast<unsigned char>(bytes[i + 1]) == 0x40) {
      i++;
      continue;
    }
    return 0;
  }
  return 1;
}

/*
 * Refills read_buffer.  A read that delivers less than asked ends the input
 * after its bytes, so a regular file is read to its end and never again.
 * False when nothing more comes.
 */
static bool fill_read_buffer(int handle) {
  long count = read_some(handle, read_buffer, kReadBlock);
  if (count < 0) {
    report_system_error("Read-err!!\n");
  }
  if (count < kReadBlock) {
    last_read_short = true;
  }
  read_position = 0;
  bytes_left = static_cast<int>(count);
  return count > 0;
}

/*
 * Builds one line byte by byte.  The order of the tests matters: the
 * screen-clearing sequence is removed before anything else sees its 'H',
 * a line feed ends the line before the width is tested (so it is never
 * a second byte), and at the width limit a lead byte whose second byte
 * would fall on the next line is given back to begin that line.
 */
int read_line(int handle, int* length, LineKind* kind) {
  const int last_position = run_settings.wrap_column - 1;
  int p = 0;
  for (;;) {
    if (bytes_left == 0 && (last_read_short || !fill_read_buffer(handle))) {
      break;
    }
    unsigned char c = static_cast<unsigned char>(read_buffer[read_position++]);
    bytes_left--;
    line_buffer[p] = static_cast<char>(c);
    if (c == 'H' && p >= kScreenClearLength - 1 &&
        std::memcmp(line_buffer + p - (kScreenClearLength - 1), kScreenClear,
                    kScreenClearLength) == 0) {
      p -= kScreenClearLength - 1;
      continue;
    }
    if (c == '\n') {
      // A lone lead byte before a line feed has no second byte to wait for.
      lead_pending = false;
      *kind = is_blank_line(line_buffer, p + 1) ? LineKind::Blank : LineKind::Normal;
      *length = p > 0 && line_buffer[p - 1] == '\r' ? p - 1 : p;
      line_buffer[*length] = '\0';
      return 0;
    }
    if (lead_pending) {
      lead_pending = false;
    } else if (is_lead_byte(c)) {
      lead_pending = true;
    }
    if (p == last_position) {
      int size = p + 1;
      if (lead_pending) {
        read_position--;
        bytes_left++;
        lead_pending = false;
        size = p;
      }
      *kind = LineKind::Wrapped;
      *length = size > 0 && line_buffer[size - 1] == '\r' ? size - 1 : size;
      line_buffer[*length] = '\0';
      return 0;
    }
    p++;
  }
  *length = p > 0 && line_buffer[p - 1] == '\r' ? p - 1 : p;
  line_buffer[*length] = '\0';
  *kind = is_blank_line(line_buffer, *length) ? LineKind::Blank : LineKind::Normal;
  return 1;
}
