#include "text/dependent_check.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "driver/run_settings.h"
#include "platform/message_name.h"
#include "table/conversion_table.h"
#include "text/line_reader.h"

// Columns of the marker row, whatever the line's width.
constexpr int kMarkerColumns = 78;

// lines_written of the line that got the last heading; -1 before the first.
static std::int64_t last_reported_line = -1;

void reset_dependent_check() {
  last_reported_line = -1;
}

// 1 for the bytes that may begin a double-byte character.
static int is_lead_byte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9f) || (byte >= 0xe0 && byte <= 0xfc);
}

/*
 * Marks in `map` the bytes of the line at which a double-byte character
 * begins.  Worked out from the first byte on, since the byte after a lead
 * byte is its second byte whatever its value.
 */
static void build_lead_map(const unsigned char* bytes, int length, unsigned char* map) {
  unsigned char after_lead = 0;
  for (int i = 0; i < length; i++) {
    map[i] = !after_lead && is_lead_byte(bytes[i]);
    after_lead = map[i];
  }
}

/*
 * Returns the first range, in table order, that holds `code`, or null.
 * Earlier ranges win where ranges overlap.
 */
static const CodeRange* find_range(unsigned code) {
  int count = conversion_table.range_count;
  if (count > kMaxRanges) {
    count = kMaxRanges;
  }
  for (int r = 0; r < count; r++) {
    const CodeRange* range = &conversion_table.ranges[r];
    if (range->first_code <= code && code <= range->last_code) {
      return range;
    }
  }
  return nullptr;
}

/*
 * Puts the range's pair for `code` in place of the character at `at`.  A
 * zero byte of the pair (the data ran out before this code) becomes a space,
 * so the table never brings a zero byte into the line: no data gives two
 * spaces, an odd last byte gives that byte and a space.
 */
static void replace_character(unsigned char* at, const CodeRange* range, unsigned code) {
  // At most 255 codes past first_code, so the pair ends within the field.
  const char* pair = range->replacement + 2 * (code - range->first_code);
  at[0] = pair[0] != '\0' ? static_cast<unsigned char>(pair[0]) : ' ';
  at[1] = pair[1] != '\0' ? static_cast<unsigned char>(pair[1]) : ' ';
}

/*
 * Prints `length` bytes and a newline.  The line may hold zero bytes,
 * which the report shows like any other byte.  The report only informs:
 * a failed standard output must not stop the rewrite of the file.
 */
static void print_bytes(const void* bytes, int length) {
  (void)std::fwrite(bytes, 1, static_cast<size_t>(length), stdout);
  (void)std::fputc('\n', stdout);
}

// The heading of a reported line: an empty line, the target and the number.
static void print_heading(std::int64_t line_number) {
  // 行目 ("line") as Shift-JIS bytes.
  std::printf("\n%s %" PRId64 " \x8d\x73\x96\xda\n", name_for_message(run_settings.target_name),
              line_number);
}

/*
 * Finds the dependent characters of the line, reports the line once under
 * its number and, in modes 2 and 3 with a loaded table, replaces each
 * character two bytes for two.  Characters are found at the places they
 * had before any replacement: the lead map is built once, and replacing
 * never moves a byte.  A line with no byte of the lead-byte set costs one
 * look-up per byte and nothing more.
 */
void check_dependent_characters(char* line, int length, std::int64_t lines_written) {
  const int mode = run_settings.convert_mode;
  if (mode == 0 || length <= 0) {
    return;
  }
  if (length > kLineBufferSize) {
    length = kLineBufferSize;  // the line buffer never holds more
  }
  unsigned char* bytes = reinterpret_cast<unsigned char*>(line);
  const unsigned char* in_set = conversion_table.is_table_lead;
  int i = 0;
  while (i < length && !in_set[bytes[i]]) {
    i++;
  }
  if (i == length) {
    return;
  }

  unsigned char lead_map[kLineBufferSize];
  char marker_row[kMarkerColumns];
  build_lead_map(bytes, length, lead_map);
  std::memset(marker_row, ' ', sizeof marker_row);
  const int replace = (mode == 2 || mode == 3) && conversion_table.loaded;

  for (; i < length; i++) {
    if (!in_set[bytes[i]] || !lead_map[i] || i + 1 >= length) {
      continue;
    }
    const unsigned code = bytes[i] * 256u + bytes[i + 1];
    const CodeRange* range = find_range(code);
    if (range == nullptr) {
      continue;
    }
    if (last_reported_line != lines_written) {
      last_reported_line = lines_written;
      print_heading(lines_written + 1);
      if (mode != 2) {
        print_bytes(line, length);
      }
    }
    for (int column = i; column < i + 2 && column < kMarkerColumns; column++) {
      marker_row[column] = '^';
    }
    if (replace) {
      replace_character(bytes + i, range, code);
    }
  }

  if (last_reported_line == lines_written && mode != 2) {
    print_bytes(marker_row, kMarkerColumns);
    if (mode == 3) {
      print_bytes(line, length);
    }
  }
}
