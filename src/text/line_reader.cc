#include "text/line_reader.h"

#include <cstring>

#include "base/run_settings.h"
#include "base/shift_jis.h"
#include "platform/error_report.h"
#include "platform/raw_file.h"
#include "text/byte_copy.h"

// Bytes asked for by each read of the work file.
static constexpr int kReadBlock = 65536;

// ESC [ 2 J ESC [ 1 ; 1 H, which clears a terminal screen.
static constexpr char kScreenClear[] = "\x1b[2J\x1b[1;1H";
static constexpr int kScreenClearLength = 10;

char line_buffer[kLineBufferSize];

// A line's copy may store past the widest line.
static_assert(kWidestWrap + kCopyOverrun <= kLineBufferSize);

// Bytes delivered by the last read, and room for a copy to read past them.
static char read_buffer[kReadBlock + kCopyOverrun];
static int read_position;     // next byte of read_buffer to take
static int bytes_left;        // bytes of read_buffer not taken yet
static bool last_read_short;  // the last read gave less than asked: no more reads
// Where the next ESC of read_buffer stands, at or after read_position; past
// the buffered bytes when there is none.  Found once per block rather than
// once per line, since ESC is rare in text.
static int next_escape;

void reset_line_reader() {
  read_position = 0;
  bytes_left = 0;
  last_read_short = false;
  next_escape = 0;
  line_buffer[0] = '\0';
}

int is_blank_line(const char* bytes, int length) {
  for (int i = 0; i < length; i++) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == ' ' || c == '\r' || c == '\n') {
      continue;
    }
    if (i + 1 < length && is_full_width_space(bytes + i)) {
      i++;
      continue;
    }
    return 0;
  }
  return 1;
}

// Sets next_escape from read_position on.
static void find_next_escape() {
  const void* escape = std::memchr(read_buffer + read_position, 0x1b, bytes_left);
  next_escape = escape != nullptr ? static_cast<int>(static_cast<const char*>(escape) - read_buffer)
                                  : read_position + bytes_left;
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
  find_next_escape();
  return count > 0;
}

/*
 * True when the last of the `size` bytes of `bytes` begins a double-byte
 * character, counting from a character boundary at `bytes`.
 */
static bool ends_in_lead_byte(const unsigned char* bytes, int size) {
  return is_lead_byte(bytes[size - 1]) && begins_character(bytes, 0, size - 1);
}

/*
 * The line buffer's first `size` bytes are the line, less one CR at its
 * end.  `size` is never outside 0 to wrap_column; the bound is checked all
 * the same, so the terminating zero can never land outside the buffer.
 */
static int close_line(int size) {
  if (size < 0 || size >= kLineBufferSize) {
    size = 0;
  }
  if (size > 0 && line_buffer[size - 1] == '\r') {
    size--;
  }
  line_buffer[size] = '\0';
  return size;
}

/*
 * Ends a line at the width limit.  A lead byte whose second byte would fall
 * on the next line is given back to begin that line.
 */
static int close_wrapped_line(int size, bool split_character) {
  if (split_character) {
    read_position--;
    bytes_left++;
    size--;
  }
  return close_line(size);
}

/*
 * The exact byte-by-byte road, taken only for a line that holds an ESC:
 * the screen-clearing sequence is removed before anything else sees its
 * 'H', a line feed ends the line before the width is tested (so it is
 * never a second byte), and the lead-byte state follows every byte taken,
 * including those of a sequence that is later removed.  The line's first
 * `p` bytes are already in line_buffer and hold no ESC.
 */
static int read_line_byte_by_byte(int handle, int p, int* length, LineKind* kind) {
  const int last_position = run_settings.wrap_column - 1;
  bool lead_pending = p > 0 && ends_in_lead_byte(reinterpret_cast<unsigned char*>(line_buffer), p);
  for (;;) {
    if (bytes_left == 0 && (last_read_short || !fill_read_buffer(handle))) {
      *length = close_line(p);
      *kind = is_blank_line(line_buffer, *length) ? LineKind::Blank : LineKind::Normal;
      return 1;
    }
    unsigned char c = static_cast<unsigned char>(read_buffer[read_position++]);
    bytes_left--;
    line_buffer[p] = static_cast<char>(c);
    if (c == 'H' && p >= kScreenClearLength - 1 &&
        std::memcmp(line_buffer + p - (kScreenClearLength - 1), kScreenClear, kScreenClearLength) ==
            0) {
      p -= kScreenClearLength - 1;
      continue;
    }
    if (c == '\n') {
      *kind = is_blank_line(line_buffer, p + 1) ? LineKind::Blank : LineKind::Normal;
      *length = close_line(p);
      return 0;
    }
    if (lead_pending) {
      lead_pending = false;
    } else if (is_lead_byte(c)) {
      lead_pending = true;
    }
    if (p == last_position) {
      *kind = LineKind::Wrapped;
      *length = close_wrapped_line(p + 1, lead_pending);
      return 0;
    }
    p++;
  }
}

/*
 * Builds one line from whole runs of the read buffer: each run reaches to
 * the next line feed, the width limit or the end of the block, whichever
 * comes first.  A line always begins outside a character (a line feed
 * ends any, and a character the limit would split is given back whole),
 * so the lead-byte state is needed only at the width limit, where it is
 * worked out from the line itself.  A line holding an ESC may hold the
 * screen-clearing sequence and takes the exact byte-by-byte road instead.
 */
int read_line(int handle, int* length, LineKind* kind) {
  const int width = run_settings.wrap_column;
  int p = 0;
  for (;;) {
    if (bytes_left == 0 && (last_read_short || !fill_read_buffer(handle))) {
      *length = close_line(p);
      *kind = is_blank_line(line_buffer, *length) ? LineKind::Blank : LineKind::Normal;
      return 1;
    }
    const char* run = read_buffer + read_position;
    const int room = width - p < bytes_left ? width - p : bytes_left;
    const int feed = copy_until_byte(run, room, line_buffer + p, '\n');
    const bool line_feed = feed < room;
    const int size = line_feed ? feed + 1 : room;
    if (next_escape < read_position) {
      find_next_escape();  // the byte-by-byte road has taken the last one
    }
    if (next_escape < read_position + size) {
      return read_line_byte_by_byte(handle, p, length, kind);
    }
    read_position += size;
    bytes_left -= size;
    p += size;
    if (line_feed) {
      *kind = is_blank_line(line_buffer, p) ? LineKind::Blank : LineKind::Normal;
      *length = close_line(p - 1);
      return 0;
    }
    if (p == width) {
      *kind = LineKind::Wrapped;
      *length = close_wrapped_line(
          p, ends_in_lead_byte(reinterpret_cast<unsigned char*>(line_buffer), p));
      return 0;
    }
  }
}
