#include "table/table_loader.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/run_settings.h"
#include "platform/message_name.h"
#include "platform/program_path.h"
#include "platform/text_stream.h"
#include "table/conversion_table.h"

// Messages, in Shift-JIS.  The first %s%s of the missing-table message is a
// path and what would have been appended to it, so a path too long for its
// field can still be named whole.

// 依存変換テーブル %s%s がありません.\n
static const char kMissingTable[] =
    "\210\313\221\266\225\317\212\267\203e\201[\203u\203\213 %s%s "
    "\202\252\202\240\202\350\202\334\202\271\202\361.\n";
// 処理を中止します.\n
static const char kStopping[] = "\217\210\227\235\202\360\222\206\216~\202\265\202\334\202\267.\n";
// 文字コード指定誤りです( %ld 行目%s)\n
static const char kHeaderError[] =
    "\225\266\216\232\203R\201[\203h\216w\222\350\214\353\202\350\202\305\202\267"
    "( %ld \215s\226\332%s)\n";
//  : ｺｰﾄﾞでない文字がある
static const char kNotACode[] =
    " : \272\260\304\336\202\305\202\310\202\242\225\266\216\232\202\252\202\240\202\351 ";
//  : 開始ｺｰﾄﾞ
static const char kNoStartCode[] = " : \212J\216n\272\260\304\336 ";
// A missing comma names no cause: the single space closes the message.
static const char kNoComma[] = " ";
//  : 開始ｺｰﾄﾞが終了ｺｰﾄﾞより大きい
static const char kEndBelowStart[] =
    " : \212J\216n\272\260\304\336\202\252\217I\227\271\272\260\304\336\202\346\202\350\221\345"
    "\202\253\202\242 ";
// ｺｰﾄﾞ指定範囲外のﾃﾞｰﾀがあります( %ld 行目). %s(%04xH) からの文字を無視します.\n
static const char kOverCapacity[] =
    "\272\260\304\336\216w\222\350\224\315\210\315\212O\202\314\303\336\260\300\202\252\202\240"
    "\202\350\202\334\202\267( %ld \215s\226\332). %s(%04xH) \202\251\202\347\202\314\225\266"
    "\216\232\202\360\226\263\216\213\202\265\202\334\202\267.\n";
// ｺｰﾄﾞ範囲外のﾃﾞｰﾀがあります( %ld 行目). %s(%04xH) からの文字を無視します.\n
static const char kOverArea[] =
    "\272\260\304\336\224\315\210\315\212O\202\314\303\336\260\300\202\252\202\240\202\350\202"
    "\334\202\267( %ld \215s\226\332). %s(%04xH) \202\251\202\347\202\314\225\266\216\232\202"
    "\360\226\263\216\213\202\265\202\334\202\267.\n";
// 有効でない文字列があります( %ld 行目 ).\n
static const char kStrayLine[] =
    "\227L\214\370\202\305\202\310\202\242\225\266\216\232\227\361\202\252\202\240\202\350\202"
    "\334\202\267( %ld \215s\226\332 ).\n";
// このﾌｧｲﾙ(%s)は依存文字情報ﾃｰﾌﾞﾙでない可能性があります.\n
static const char kNotATable[] =
    "\202\261\202\314\314\247\262\331(%s)\202\315\210\313\221\266\225\266\216\232\217\356\225"
    "\361\303\260\314\336\331\202\305\202\310\202\242\211\302\224\134\220\253\202\252\202\240"
    "\202\350\202\334\202\267.\n";

// The table's name beside the program, and inside a directory.
static const char kTableName[] = "RUX.TBL";
static const char kTableInDirectory[] = "/RUX.TBL";

// Bytes allowed in a header text, besides the full-width space.
static const char kHeaderBytes[] = " 0123456789ABCDEFabcdef,\t";

// A read stores at most 79 bytes and a zero, as table lines are meant.
constexpr int kLineRead = 80;
// The fields that hold a line and a header text.
constexpr int kLineField = 82;
// Data bytes a section can ever hold: two for each of 256 codes.
constexpr int kSectionArea = 512;

static int current_section;            // slot being filled, -1 before the first good header
static int in_section;                 // 1 while the current section takes data lines
static long line_number;               // lines read so far, every piece of a long one counted
static char opened_path[kNameField];   // the open table's path, as messages print it
static char file_path[kNameField];     // the table's path as the file system gets it
static char message_path[kNameField];  // the same path built from the upper-cased settings
static char own_path[kNameField];      // the program file's path
static char line[kLineField];          // the line in hand
static char header_text[kLineField];   // a header line after its '@'
static char quoted[5];                 // quote_pair's text
static TextStream table_stream;        // the table file while it is read

void reset_table_loader() {
  current_section = -1;
  in_section = 0;
  line_number = 0;
  opened_path[0] = '\0';
}

/*
 * Mode 0 makes every content error fatal; the other modes go on.
 */
static void stop_if_strict() {
  if (run_settings.table_error_mode == 0) {
    std::fputs(kStopping, stdout);
    std::exit(1);
  }
}

/*
 * A table that cannot be opened stops every run, whatever -W says: the mode
 * is forced to 0 so the ordinary stop ends the process.  `appended` is the
 * part of the path that did not fit its field, else "".
 */
[[noreturn]] static void report_missing_table(const char* path, const char* appended) {
  std::printf(kMissingTable, name_for_message(path), appended);
  run_settings.table_error_mode = 0;
  stop_if_strict();
  std::exit(1);
}

/*
 * Prints a header error with the line as read (its line feed ends the
 * output line) and closes the section before it, so the data lines that
 * follow are stray lines.
 */
static void report_header_error(const char* text, const char* line_as_read, long number) {
  if (run_settings.table_error_mode != 2) {
    std::printf(kHeaderError, number, text);
    std::fputs(line_as_read, stdout);
  }
  in_section = 0;
  stop_if_strict();
}

/*
 * The quote ends where the bytes do: a zero second byte leaves the closing
 * "'" out, which is how an overflow of one last byte shows.
 */
const char* quote_pair(const char* text) {
  quoted[0] = '\'';
  quoted[1] = text[0];
  quoted[2] = text[0] != '\0' ? text[1] : '\0';
  quoted[3] = '\'';
  quoted[4] = '\0';
  return quoted;
}

/*
 * Runs of single-byte allowed bytes may be broken only by whole full-width
 * spaces; a lone 0x81, or one followed by anything but 0x40, is refused.
 */
int check_header_text(const char* text) {
  const char* p = text;
  for (;;) {
    p += std::strspn(p, kHeaderBytes);
    if (*p == '\0') {
      return 0;
    }
    if (static_cast<unsigned char>(p[0]) != 0x81 || p[1] != 0x40) {
      return -1;
    }
    p += 2;
  }
}

/*
 * The comma form takes one comma only, so a second comma stops it and then
 * stands where the end byte's digits would be.
 */
const char* skip_header_blanks(const char* text, bool comma) {
  const char* p = text;
  bool met_comma = false;
  for (;;) {
    if (*p == ' ' || *p == '\t') {
      p++;
    } else if (static_cast<unsigned char>(p[0]) == 0x81 && p[1] == 0x40) {
      p += 2;
    } else if (comma && !met_comma && *p == ',') {
      met_comma = true;
      p++;
    } else {
      break;
    }
  }
  if (comma && !met_comma) {
    return nullptr;
  }
  return p;
}

/*
 * Reading stops after `max_digits`, so a further digit is left for the
 * caller to meet as the next byte of the text.
 */
const char* parse_hex_field(const char* text, int max_digits, std::uint16_t* result) {
  const char* p = text;
  unsigned value = 0;
  int digits = 0;
  while (digits < max_digits) {
    unsigned digit;
    if (*p >= '0' && *p <= '9') {
      digit = static_cast<unsigned>(*p - '0');
    } else if (*p >= 'A' && *p <= 'F') {
      digit = static_cast<unsigned>(*p - 'A' + 10);
    } else if (*p >= 'a' && *p <= 'f') {
      digit = static_cast<unsigned>(*p - 'a' + 10);
    } else {
      break;
    }
    value = value * 16 + digit;
    digits++;
    p++;
  }
  if (digits == 0) {
    *result = 0xFFFF;
    return nullptr;
  }
  *result = static_cast<std::uint16_t>(value);
  return p;
}

/*
 * Copies `length` bytes of `text` into a path field.  False, with the field
 * untouched, when they would not fit: a path is refused, never cut.
 */
static bool copy_path(char* field, const char* text, std::size_t length) {
  if (length >= static_cast<std::size_t>(kNameField)) {
    return false;
  }
  std::memmove(field, text, length);
  field[length] = '\0';
  return true;
}

/*
 * Appends `tail` to the path in `field`; false, with the field unchanged,
 * when the whole would not fit.
 */
static bool append_path(char* field, const char* tail) {
  std::size_t length = std::strlen(field);
  std::size_t tail_length = std::strlen(tail);
  if (length + tail_length >= static_cast<std::size_t>(kNameField)) {
    return false;
  }
  std::memcpy(field + length, tail, tail_length + 1);
  return true;
}

/*
 * Without -T the table is RUX.TBL in the program's own directory; an own
 * path without a '/' is taken as the table path itself, after a warning.
 * With -T one trailing '/' goes, in both forms of the value, so a directory
 * given as "dir/" takes the retry like "dir".  The own path is the same in
 * messages and on disk; a -T value is opened as typed and printed
 * upper-cased.
 */
static void find_table_path(const char* program) {
  if (run_settings.overlong_table != nullptr) {
    report_missing_table(run_settings.overlong_table, "");
  }
  if (run_settings.table_path[0] == '\0') {
    const char* slash = std::strrchr(program, '/');
    if (slash == nullptr) {
      std::fputs("Err:read_okng!\n", stdout);
      if (!copy_path(file_path, program, std::strlen(program))) {
        report_missing_table(program, "");
      }
    } else {
      std::size_t directory_length = static_cast<std::size_t>(slash - program) + 1;
      if (!copy_path(file_path, program, directory_length)) {
        report_missing_table(program, "");
      }
      if (!append_path(file_path, kTableName)) {
        report_missing_table(file_path, kTableName);
      }
    }
    std::memcpy(message_path, file_path, std::strlen(file_path) + 1);
    return;
  }
  std::size_t length = std::strlen(run_settings.table_path);
  if (run_settings.table_path[length - 1] == '/') {
    run_settings.table_path[length - 1] = '\0';
  }
  std::size_t typed_length = std::strlen(run_settings.table_file);
  if (typed_length > 0 && run_settings.table_file[typed_length - 1] == '/') {
    run_settings.table_file[typed_length - 1] = '\0';
  }
  copy_path(file_path, run_settings.table_file, std::strlen(run_settings.table_file));
  copy_path(message_path, run_settings.table_path, std::strlen(run_settings.table_path));
}

/*
 * Opens the table, or RUX.TBL inside it when the path is a directory.  A
 * table found either way converts.  Any failure is the missing-table stop,
 * naming the path last tried.
 */
static void open_table() {
  if (open_text_stream(&table_stream, file_path) == 0) {
    conversion_table.loaded = 1;
    return;
  }
  if (errno != EISDIR) {
    report_missing_table(message_path, "");
  }
  if (!append_path(message_path, kTableInDirectory) || !append_path(file_path, kTableInDirectory)) {
    report_missing_table(message_path, kTableInDirectory);
  }
  if (open_text_stream(&table_stream, file_path) != 0) {
    report_missing_table(message_path, "");
  }
  conversion_table.loaded = 1;
}

/*
 * Reads the codes of a header text into `first` and `last`.  Returns null
 * for a good header, else the error text that the message shows.  The end
 * byte names only a second byte: the lead byte always comes from the start
 * code.
 */
static const char* parse_header_text(const char* text, std::uint16_t* first, std::uint16_t* last) {
  if (check_header_text(text) != 0) {
    return kNotACode;
  }
  const char* p = skip_header_blanks(text, false);
  p = parse_hex_field(p, 4, first);
  if (p == nullptr) {
    return kNoStartCode;
  }
  p = skip_header_blanks(p, true);
  if (p == nullptr) {
    return kNoComma;
  }
  std::uint16_t end_byte;
  if (parse_hex_field(p, 2, &end_byte) == nullptr) {
    end_byte = 0xFC;
  }
  *last = static_cast<std::uint16_t>((*first & 0xFF00) + end_byte);
  if (*last < *first) {
    return kEndBelowStart;
  }
  return nullptr;
}

/*
 * Opens the next section from the header line in `line`.  False when 32
 * sections are held already: the line and the rest of the file are left
 * unread.  A header with neither ';' nor a line feed was cut by the line
 * buffer (or ends the file), so its comment or its end cannot be told:
 * that stops the run in every mode.  A bad header frees its slot again.
 */
static bool take_header_line() {
  current_section++;
  if (current_section == kMaxRanges) {
    current_section--;
    return false;
  }
  std::size_t length = strnlen(line + 1, sizeof header_text - 1);
  std::memcpy(header_text, line + 1, length);
  header_text[length] = '\0';
  char* end = std::strpbrk(header_text, ";\n");
  if (end == nullptr) {
    std::fputs("READ_LINE_ERR!!\n", stdout);
    std::exit(1);
  }
  *end = '\0';
  std::uint16_t first = 0;
  std::uint16_t last = 0;
  const char* error = parse_header_text(header_text, &first, &last);
  if (error != nullptr) {
    report_header_error(error, line, line_number);
    current_section--;
    return true;
  }
  CodeRange* range = &conversion_table.ranges[current_section];
  range->first_code = first;
  range->last_code = last;
  std::memset(range->replacement, 0, sizeof range->replacement);
  conversion_table.lead_bytes[current_section] = static_cast<char>(last >> 8);
  in_section = 1;
  return true;
}

/*
 * The overflow message: where the data stop fitting, that pair's code, and
 * the line concerned on a line of its own.
 */
static void report_overflow(const char* format, const char* pair, const char* shown) {
  unsigned code = static_cast<unsigned char>(pair[0]) * 256u + static_cast<unsigned char>(pair[1]);
  std::printf(format, line_number, quote_pair(pair), code);
  std::printf("%s\n\n", shown);
}

/*
 * Appends the data line in `line` to the current section.  The line counts
 * up to its first zero byte, and loses its last byte only when that is the
 * line feed, so a last line without one keeps all its data.  What passes
 * the section's capacity is cut off and closes the section; the area test
 * (passing 512 bytes) quotes the line as read, before that cut, which is
 * why its pair is saved first.
 */
static void take_data_line() {
  CodeRange* range = &conversion_table.ranges[current_section];
  int held = static_cast<int>(strnlen(range->replacement, sizeof range->replacement));
  int length = static_cast<int>(strnlen(line, sizeof line));
  if (line[length - 1] == '\n') {
    length--;
    line[length] = '\0';
  }
  int capacity = 2 * (range->last_code - range->first_code + 1);
  bool over_capacity = held + length > capacity;
  bool over_area = held + length > kSectionArea;
  bool report = run_settings.table_error_mode != 2;
  char area_pair[2] = {0, 0};
  if (over_area) {
    area_pair[0] = line[kSectionArea - held];
    area_pair[1] = line[kSectionArea - held + 1];
  }
  if (over_capacity) {
    if (report) {
      // capacity - held lies within the line; capacity alone may not.
      report_overflow(kOverCapacity, line + (capacity - held), line);
    }
    length = capacity - held;
    line[length] = '\0';
    in_section = 0;
  }
  if (over_area) {
    if (report) {
      report_overflow(kOverArea, area_pair, line);
    }
    in_section = 0;
  }
  std::memcpy(range->replacement + held, line, static_cast<std::size_t>(length));
}

/*
 * A line outside any section is ignored, but a first line that is neither
 * comment nor header suggests the file is no table at all.
 */
static void take_stray_line() {
  if (line_number != 1 || run_settings.table_error_mode == 2) {
    return;
  }
  std::printf(kStrayLine, line_number);
  std::fputs(line, stdout);
  std::printf(kNotATable, name_for_message(opened_path));
  stop_if_strict();
}

/*
 * Reads the open table line by line, each line classified by its first
 * byte, then records how many sections were loaded.
 */
static void read_table() {
  current_section = -1;
  in_section = 0;
  line_number = 0;
  conversion_table.lead_bytes[0] = '\0';
  while (read_text_line(&table_stream, line, kLineRead) > 0) {
    line_number++;
    if (line[0] == ';' || line[0] == '\0') {
      continue;
    }
    if (line[0] == '@') {
      if (!take_header_line()) {
        break;
      }
    } else if (in_section) {
      take_data_line();
    } else {
      take_stray_line();
    }
  }
  conversion_table.range_count = current_section + 1;
  conversion_table.lead_bytes[conversion_table.range_count] = '\0';
  close_text_stream(&table_stream);
  index_lead_bytes();
}

void load_conversion_table_from(const char* program) {
  if (run_settings.convert_mode == 0) {
    return;
  }
  find_table_path(program);
  open_table();
  std::memcpy(opened_path, message_path, std::strlen(message_path) + 1);
  read_table();
}

/*
 * An own path too long for its field is as good as none: the default table
 * is then not found, and the missing-table message says so.
 */
void load_conversion_table(const char* argv0) {
  if (run_settings.convert_mode == 0) {
    return;
  }
  if (!find_program_path(argv0, own_path, sizeof own_path)) {
    own_path[0] = '\0';
  }
  load_conversion_table_from(own_path);
}
