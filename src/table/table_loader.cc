#include "table/table_loader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/run_settings.h"
#include "base/shift_jis.h"
#include "platform/console_output.h"
#include "platform/path_syntax.h"
#include "platform/program_path.h"
#include "platform/text_stream.h"
#include "table/conversion_table.h"
#include "table/table_header.h"

// Messages, in Shift-JIS.  The first %s%s of the missing-table message is a
// path and what would have been appended to it, so a path too long for its
// field can still be named whole.

// 依存変換テーブル %s%s がありません.\n, in the two parts around the path.
static const char kMissingTableBefore[] =
    "\210\313\221\266\225\317\212\267\203e\201[\203u\203\213 ";
static const char kMissingTableAfter[] = " \202\252\202\240\202\350\202\334\202\271\202\361.\n";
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
// このﾌｧｲﾙ(%s)は依存文字情報ﾃｰﾌﾞﾙでない可能性があります.\n, in the two parts
// around the path.
static const char kNotATableBefore[] = "\202\261\202\314\314\247\262\331(";
static const char kNotATableAfter[] =
    ")\202\315\210\313\221\266\225\266\216\232\217\356\225"
    "\361\303\260\314\336\331\202\305\202\310\202\242\211\302\224\134\220\253\202\252\202\240"
    "\202\350\202\334\202\267.\n";

// The table's name beside the program, and inside a directory.
static const char kTableName[] = "RUX.TBL";
static const char kTableInDirectory[] = "/RUX.TBL";

// A read stores at most 79 bytes and a zero, as table lines are meant.
constexpr int kLineRead = 80;
// The fields that hold a line and a header text.
constexpr int kLineField = 82;
// Data bytes a section can ever hold: two for each of 256 codes.
constexpr int kSectionArea = 512;

// Where the table file is: one path for the file system, one for messages
// (a -T value is opened as typed and printed upper-cased).
struct TablePath {
  char file[kNameField];     // as the file system gets it
  char message[kNameField];  // as messages print it
};

// The reading of one table file.
struct TableParse {
  const char* name;              // the table's path as messages print it
  const char* file;              // the same path as the file system got it
  int current_section = -1;      // slot being filled, -1 before the first good header
  bool in_section = false;       // the current section takes data lines
  long line_number = 0;          // lines read so far, every piece of a long one counted
  char line[kLineField];         // the line in hand
  char header_text[kLineField];  // a header line after its '@'
};

// Ends the process over an error in the table, before the target is touched.
[[noreturn]] static void stop_loading() {
  (void)write_console_text(Channel::Output, kStopping);
  std::exit(1);
}

/*
 * Stopping on an error in the table's content is the -W mode's choice; the
 * other modes go on.
 */
static void stop_if_strict() {
  if (run_settings.table_error_mode == TableErrorMode::Stop) {
    stop_loading();
  }
}

/*
 * A table that cannot be found or opened stops every run, whatever -W says.
 * `shown` and `typed` are the path as messages print it and as the file
 * system got it; a null `shown` means a -T value too long for its field,
 * upper-cased here.  `appended` is the part of the path that did not fit
 * its field, else "".
 */
[[noreturn]] static void report_missing_table(const char* shown, const char* typed,
                                              const char* appended) {
  (void)write_console_text(Channel::Output, kMissingTableBefore);
  if (shown == nullptr) {
    (void)write_console_upper_name(Channel::Output, typed);
  } else {
    (void)write_console_name(Channel::Output, shown, typed);
  }
  (void)write_console_text(Channel::Output, appended);
  (void)write_console_text(Channel::Output, kMissingTableAfter);
  stop_loading();
}

/*
 * Prints a header error with the line as read (its line feed ends the
 * output line) and closes the section before it, so the data lines that
 * follow are stray lines.
 */
static void report_header_error(TableParse* parse, const char* text) {
  if (run_settings.table_error_mode != TableErrorMode::Ignore) {
    (void)print_console(Channel::Output, kHeaderError, parse->line_number, text);
    (void)write_console_text(Channel::Output, parse->line);
  }
  parse->in_section = false;
  stop_if_strict();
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

// Drops one trailing separator from the path in `field`.
static void drop_trailing_slash(char* field) {
  std::size_t length = std::strlen(field);
  if (length > 0 && is_path_separator(field[length - 1])) {
    field[length - 1] = '\0';
  }
}

/*
 * Without -T the table is RUX.TBL in the program's own directory; an own
 * path without a directory part is taken as the table path itself, after a
 * warning.  The own path is the same in messages and on disk.  With -T one
 * trailing separator goes, in both forms of the value, so a directory
 * given as "dir/" takes the retry like "dir".
 */
static void find_table_path(const char* program, TablePath* path) {
  if (run_settings.overlong_table != nullptr) {
    report_missing_table(nullptr, run_settings.overlong_table, "");
  }
  if (run_settings.table_path[0] != '\0') {
    copy_path(path->file, run_settings.table_file, std::strlen(run_settings.table_file));
    copy_path(path->message, run_settings.table_path, std::strlen(run_settings.table_path));
    drop_trailing_slash(path->file);
    drop_trailing_slash(path->message);
    return;
  }
  std::size_t directory_length = last_component_start(program, std::strlen(program));
  if (directory_length == 0) {
    (void)write_console_text(Channel::Output, "Err:read_okng!\n");
    if (!copy_path(path->file, program, std::strlen(program))) {
      report_missing_table(program, program, "");
    }
  } else {
    if (!copy_path(path->file, program, directory_length)) {
      report_missing_table(program, program, "");
    }
    if (!append_path(path->file, kTableName)) {
      report_missing_table(path->file, path->file, kTableName);
    }
  }
  std::memcpy(path->message, path->file, std::strlen(path->file) + 1);
}

/*
 * Opens the table, or RUX.TBL inside it when the path is a directory (also
 * one that may be searched but not listed).  Any failure is the
 * missing-table stop, naming the path last tried.
 */
static void open_table(TablePath* path, TextStream* stream) {
  if (open_text_stream(stream, path->file)) {
    return;
  }
  if (errno != EISDIR) {
    report_missing_table(path->message, path->file, "");
  }
  if (!append_path(path->message, kTableInDirectory) ||
      !append_path(path->file, kTableInDirectory)) {
    report_missing_table(path->message, path->file, kTableInDirectory);
  }
  if (!open_text_stream(stream, path->file)) {
    report_missing_table(path->message, path->file, "");
  }
}

/*
 * Reads the codes of a header text into `first` and `last`.  Returns null
 * for a good header, else the error text that the message shows.  The end
 * byte names only a second byte: the lead byte always comes from the start
 * code.
 */
static const char* parse_header_text(const char* text, std::uint16_t* first, std::uint16_t* last) {
  if (!is_header_text(text)) {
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
 * Opens the next section from the header line in hand.  False when 32
 * sections are held already: the line and the rest of the file are left
 * unread.  A header with neither ';' nor a line feed was cut by the line
 * buffer (or ends the file), so its comment or its end cannot be told:
 * that stops the run in every mode.  A bad header frees its slot again.
 */
static bool take_header_line(TableParse* parse) {
  parse->current_section++;
  if (parse->current_section == kMaxRanges) {
    parse->current_section--;
    return false;
  }
  char* header_text = parse->header_text;
  std::size_t length = strnlen(parse->line + 1, sizeof parse->header_text - 1);
  std::memcpy(header_text, parse->line + 1, length);
  header_text[length] = '\0';
  char* end = std::strpbrk(header_text, ";\n");
  if (end == nullptr) {
    (void)write_console_text(Channel::Output, "READ_LINE_ERR!!\n");
    std::exit(1);
  }
  *end = '\0';
  std::uint16_t first = 0;
  std::uint16_t last = 0;
  const char* error = parse_header_text(header_text, &first, &last);
  if (error != nullptr) {
    report_header_error(parse, error);
    parse->current_section--;
    return true;
  }
  CodeRange* range = &conversion_table.ranges[parse->current_section];
  range->first_code = first;
  range->last_code = last;
  std::memset(range->replacement, 0, sizeof range->replacement);
  conversion_table.lead_bytes[parse->current_section] = static_cast<char>(last >> 8);
  parse->in_section = true;
  return true;
}

/*
 * The overflow message: where the data stop fitting, that pair's code, and
 * the line concerned on a line of its own.
 */
static void report_overflow(const TableParse* parse, const char* format, const char* pair) {
  unsigned code = static_cast<unsigned char>(pair[0]) * 256u + static_cast<unsigned char>(pair[1]);
  (void)print_console(Channel::Output, format, parse->line_number, quote_pair(pair), code);
  (void)write_console_text(Channel::Output, parse->line);
  (void)write_console_text(Channel::Output, "\n\n");
}

/*
 * Appends the data line in hand to the current section.  The line counts
 * up to its first zero byte, and loses its last byte only when that is the
 * line feed, so a last line without one keeps all its data.  What passes
 * the section's capacity is cut off and closes the section; the area test
 * (passing 512 bytes) quotes the line as read, before that cut, which is
 * why its pair is saved first.
 */
static void take_data_line(TableParse* parse) {
  char* line = parse->line;
  CodeRange* range = &conversion_table.ranges[parse->current_section];
  int held = static_cast<int>(strnlen(range->replacement, sizeof range->replacement));
  int length = static_cast<int>(strnlen(line, sizeof parse->line));
  if (line[length - 1] == '\n') {
    length--;
    line[length] = '\0';
  }
  int capacity = 2 * (range->last_code - range->first_code + 1);
  bool over_capacity = held + length > capacity;
  bool over_area = held + length > kSectionArea;
  bool report = run_settings.table_error_mode != TableErrorMode::Ignore;
  char area_pair[2] = {0, 0};
  if (over_area) {
    area_pair[0] = line[kSectionArea - held];
    area_pair[1] = line[kSectionArea - held + 1];
  }
  if (over_capacity) {
    if (report) {
      // capacity - held lies within the line; capacity alone may not.
      report_overflow(parse, kOverCapacity, line + (capacity - held));
    }
    length = capacity - held;
    line[length] = '\0';
    parse->in_section = false;
  }
  if (over_area) {
    if (report) {
      report_overflow(parse, kOverArea, area_pair);
    }
    parse->in_section = false;
  }
  std::memcpy(range->replacement + held, line, static_cast<std::size_t>(length));
}

/*
 * A line outside any section is ignored, but a first line that is neither
 * comment nor header suggests the file is no table at all.
 */
static void take_stray_line(const TableParse* parse) {
  if (parse->line_number != 1 || run_settings.table_error_mode == TableErrorMode::Ignore) {
    return;
  }
  (void)print_console(Channel::Output, kStrayLine, parse->line_number);
  (void)write_console_text(Channel::Output, parse->line);
  (void)write_console_text(Channel::Output, kNotATableBefore);
  (void)write_console_name(Channel::Output, parse->name, parse->file);
  (void)write_console_text(Channel::Output, kNotATableAfter);
  stop_if_strict();
}

/*
 * Reads the open table line by line, each line classified by its first
 * byte, then records how many sections were loaded.  `path` is the
 * table's path in both its forms, for the messages.  A table that cannot
 * be read to its end is a table that cannot be opened: a part of it would
 * convert some characters and silently miss others.
 */
static void read_table(TextStream* stream, const TablePath* path) {
  TableParse parse;
  parse.name = path->message;
  parse.file = path->file;
  conversion_table.lead_bytes[0] = '\0';
  while (read_text_line(stream, parse.line, kLineRead) > 0) {
    parse.line_number++;
    if (parse.line[0] == ';' || parse.line[0] == '\0') {
      continue;
    }
    if (parse.line[0] == '@') {
      if (!take_header_line(&parse)) {
        break;
      }
    } else if (parse.in_section) {
      take_data_line(&parse);
    } else {
      take_stray_line(&parse);
    }
  }
  if (stream->failed) {
    report_missing_table(path->message, path->file, "");
  }
  conversion_table.range_count = parse.current_section + 1;
  conversion_table.lead_bytes[conversion_table.range_count] = '\0';
}

/*
 * A table found either way converts, whatever its content.
 */
void load_conversion_table_from(const char* program) {
  if (run_settings.convert_mode == ConvertMode::Off) {
    return;
  }
  TablePath path;
  TextStream stream;
  find_table_path(program, &path);
  open_table(&path, &stream);
  conversion_table.loaded = true;
  read_table(&stream, &path);
  close_text_stream(&stream);
}

/*
 * An own path too long for its field is as good as none: the default table
 * is then not found, and the missing-table message says so.
 */
void load_conversion_table(const char* argv0) {
  if (run_settings.convert_mode == ConvertMode::Off) {
    return;
  }
  char own_path[kNameField];
  if (!find_program_path(argv0, own_path, sizeof own_path)) {
    own_path[0] = '\0';
  }
  load_conversion_table_from(own_path);
}
