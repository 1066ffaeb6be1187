#include "text/dependent_check.h"

#include <cstring>

#include "base/shift_jis.h"
#include "platform/console_output.h"
#include "table/conversion_table.h"
#include "text/scanners/scanners.h"

// Columns of the marker row, whatever the line's width.
constexpr int kMarkerColumns = 78;

/*
 * Returns the first range, in table order, that holds `code`, or null.
 * Earlier ranges win where ranges overlap.
 */
static const CodeRange* find_range(const ConversionTable& table, unsigned code) {
  int count = table.range_count;
  if (count > kMaxRanges) {
    count = kMaxRanges;
  }
  for (int r = 0; r < count; r++) {
    const CodeRange* range = &table.ranges[r];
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
 * The report of one line past its heading's name: the line's number, the
 * line, the marker row and the line replaced, gathered so that they go out
 * at one write.  A write costs more than the check of many lines, and the
 * report of a text full of dependent characters is large.
 */
struct ReportText {
  char bytes[32 + 2 * (kLineBufferSize + 1) + kMarkerColumns + 1];
  int length = 0;
};

// Adds `length` bytes and, when `line_end`, a newline.  The line may hold
// zero bytes, which the report shows like any other byte.
static void add_to_report(ReportText* report, const void* bytes, int length, bool line_end) {
  std::memcpy(report->bytes + report->length, bytes, static_cast<size_t>(length));
  report->length += length;
  if (line_end) {
    report->bytes[report->length++] = '\n';
  }
}

// The report only informs: a failed standard output must not stop the
// rewrite of the file.
static void print_report(Channel channel, const ReportText& report) {
  if (report.length > 0) {
    (void)write_console(channel, report.bytes, static_cast<size_t>(report.length));
  }
}

// The heading of a reported line: an empty line, the target and the number.
// The number is put in decimal by hand: a printf costs more than the
// check of many lines, and every reported line has a heading.
static void print_heading(const CheckRules& rules, std::int64_t line_number, ReportText* report) {
  // 行目 ("line") as Shift-JIS bytes.
  static constexpr char kLineWord[] = " \x8d\x73\x96\xda";
  constexpr int kMostDigits = 20;
  char text[1 + kMostDigits];
  auto value = static_cast<std::uint64_t>(line_number);
  int at = kMostDigits;
  do {
    text[at--] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  text[at] = ' ';
  (void)write_console_text(rules.channel, "\n");
  (void)write_console_name(rules.channel, rules.shown_name, rules.typed_name);
  add_to_report(report, text + at, kMostDigits + 1 - at, false);
  add_to_report(report, kLineWord, sizeof kLineWord - 1, true);
}

/*
 * Reports and replaces the dependent characters of the line from its
 * first candidate, `first`, on: the part of the check that only lines
 * holding a byte of the lead-byte set reach.  Kept out of line: inlined
 * into the line loop, its registers crowd the path every line takes.
 */
__attribute__((noinline)) static void check_from(DependentCheck* check, char* line, int length,
                                                 int first, std::int64_t lines_written) {
  const CheckRules& rules = check->rules;
  const ConvertMode mode = rules.mode;
  unsigned char* bytes = reinterpret_cast<unsigned char*>(line);
  const bool replace = (mode == ConvertMode::Replace || mode == ConvertMode::ReportAndReplace) &&
                       rules.table->loaded;
  char marker_row[kMarkerColumns];
  ReportText report;
  bool marked = false;  // marker_row has been filled with spaces
  int boundary = 0;     // a character begins here
  // The last byte has no second byte after it and begins no character.
  const int end = length - 1;
  for (int i = first; i < end; i = next_candidate(*rules.scanners, bytes, boundary, end)) {
    if (!begins_character(bytes, boundary, i)) {
      boundary = i + 1;  // a second byte, which ends its character
      continue;
    }
    if (!is_lead_byte(bytes[i])) {
      boundary = i + 1;  // a single-byte character
      continue;
    }
    boundary = i + 2;
    const unsigned code = bytes[i] * 256u + bytes[i + 1];
    const CodeRange* range = find_range(*rules.table, code);
    if (range == nullptr) {
      continue;
    }
    if (!marked) {
      std::memset(marker_row, ' ', sizeof marker_row);
      marked = true;
    }
    if (check->last_reported_line != lines_written) {
      check->last_reported_line = lines_written;
      print_heading(rules, lines_written + 1, &report);
      if (mode != ConvertMode::Replace) {
        add_to_report(&report, line, length, true);
      }
    }
    for (int column = i; column < i + 2 && column < kMarkerColumns; column++) {
      marker_row[column] = '^';
    }
    if (replace) {
      replace_character(bytes + i, range, code);
    }
  }

  if (marked && check->last_reported_line == lines_written && mode != ConvertMode::Replace) {
    add_to_report(&report, marker_row, kMarkerColumns, true);
    if (mode == ConvertMode::ReportAndReplace) {
      add_to_report(&report, line, length, true);
    }
  }
  print_report(rules.channel, report);
}

/*
 * Finds the dependent characters of the line, reports the line once under
 * its number and, when the mode replaces and the table is loaded, replaces each
 * character two bytes for two.  A byte of the lead-byte set is a candidate
 * only where a character begins, so a line with no candidate costs the
 * search for one and nothing more.  Every look back stops at the end of
 * the last candidate, so it never reads a byte that a replacement has
 * changed.
 */
void start_dependent_check(DependentCheck* check, const CheckRules& rules) {
  check->rules = rules;
  check->last_reported_line = -1;
}

void check_dependent_characters(DependentCheck* check, char* line, int length,
                                std::int64_t lines_written) {
  // A line of fewer than two bytes holds no double-byte character; text
  // is full of empty lines.
  if (check->rules.mode == ConvertMode::Off || length < 2) {
    return;
  }
  if (length > kLineBufferSize) {
    length = kLineBufferSize;  // the line buffer never holds more
  }
  const int end = length - 1;
  const int first =
      next_candidate(*check->rules.scanners, reinterpret_cast<unsigned char*>(line), 0, end);
  if (first < end) {
    check_from(check, line, length, first, lines_written);
  }
}
