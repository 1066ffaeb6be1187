#include "driver/command_line.h"

#include <cstring>

#include "base/run_settings.h"
#include "base/shift_jis.h"
#include "driver/usage.h"
#include "platform/root_entry.h"

// A parsed number is held here once it passes every width there is.
static constexpr long kDecimalCeiling = 1000000;

// The width when -C gives no usable number.
static constexpr int kDefaultWrap = 78;

/*
 * Copies `text` into both forms of a name field: as typed, and with a-z
 * upper-cased byte by byte (second bytes of double-byte characters too).
 * False, with both fields empty, when the text does not fit.
 */
static bool store_name(const char* text, char* upper, char* typed) {
  size_t length = std::strlen(text);
  if (length >= static_cast<size_t>(kNameField)) {
    upper[0] = '\0';
    typed[0] = '\0';
    return false;
  }
  for (size_t i = 0; i <= length; i++) {
    typed[i] = text[i];
    upper[i] = upper_ascii(text[i]);
  }
  return true;
}

bool parse_decimal(const char* text, long* value) {
  *value = 0;
  if (*text == '\0') {
    return false;
  }
  for (; *text != '\0'; text++) {
    if (*text < '0' || *text > '9') {
      return false;
    }
    if (*value < kDecimalCeiling) {
      *value = *value * 10 + (*text - '0');
    }
  }
  return true;
}

/*
 * -C: no number (empty, a sign, any other byte) gives 78; the number is
 * then held within 6 to 256 and made even.
 */
static void set_wrap_column(const char* value) {
  long number;
  if (!parse_decimal(value, &number)) {
    number = kDefaultWrap;
  }
  if (number < 6) {
    number = 6;
  }
  if (number > kWidestWrap) {
    number = kWidestWrap;
  }
  run_settings.wrap_column = static_cast<int>(number & ~1L);
}

/*
 * -E: at most three bytes of the value follow the dot, and asking for an
 * extension asks for a backup.
 */
static void set_backup_ext(const char* value) {
  int i = 0;
  run_settings.backup_ext[0] = '.';
  run_settings.backup_ext_file[0] = '.';
  for (; i < 3 && value[i] != '\0'; i++) {
    run_settings.backup_ext_file[i + 1] = value[i];
    run_settings.backup_ext[i + 1] = upper_ascii(value[i]);
  }
  run_settings.backup_ext_file[i + 1] = '\0';
  run_settings.backup_ext[i + 1] = '\0';
  run_settings.keep_backup = true;
}

/*
 * One option argument: the letter is its second byte, the value the rest,
 * glued to it.  An unknown letter, or a lone '/', does nothing; so does
 * the letter '-' of any long option but the three there are, which are
 * matched exactly as typed.
 */
static void apply_option(const char* argument) {
  if (std::strcmp(argument, "--help") == 0) {
    show_usage_and_notes();
  }
  if (std::strcmp(argument, "--version") == 0) {
    show_version();
  }
  if (std::strcmp(argument, "--dry-run") == 0) {
    run_settings.dry_run = true;
    return;
  }
  char letter = upper_ascii(argument[1]);
  if (letter == '\0') {
    return;
  }
  const char* value = argument + 2;
  switch (letter) {
    case '?':
    case 'H':
      show_usage();
    case 'B':
      run_settings.keep_backup = !run_settings.keep_backup;
      break;
    case 'C':
      set_wrap_column(value);
      break;
    case 'E':
      set_backup_ext(value);
      break;
    case 'F':
      run_settings.format_utf8 = true;
      break;
    case 'I':
      if (value[0] >= '0' && value[0] <= '3') {
        run_settings.convert_mode = static_cast<ConvertMode>(value[0] - '0');
      }
      break;
    case 'K':
      run_settings.kinsoku = true;
      break;
    case 'U':
      run_settings.utf8_input = true;
      break;
    case 'L':
      run_settings.squeeze_blank = true;
      break;
    case 'T':
      run_settings.overlong_table =
          store_name(value, run_settings.table_path, run_settings.table_file) ? nullptr : value;
      break;
    case 'W':
      if (value[0] >= '0' && value[0] <= '2') {
        run_settings.table_error_mode = static_cast<TableErrorMode>(value[0] - '0');
      }
      break;
    default:
      break;
  }
}

/*
 * An argument that begins with '/' is an absolute path, not an option, when
 * its first part names an entry of the root directory: "/h" stays the
 * help option, "/home/taro/memo.txt" names a file.  A lone '-' is standard
 * input, a target like a file.
 */
static bool is_option(const char* argument) {
  if (names_standard_input(argument)) {
    return false;
  }
  return argument[0] == '-' || (argument[0] == '/' && !is_absolute_path_argument(argument));
}

void name_target(const char* argument, TargetName* name) {
  name->overlong = store_name(argument, name->shown, name->typed) ? nullptr : argument;
}

/*
 * Every argument that is no option names a target, and so does every one
 * after the first "--".  A target's slot moves forward to the end of those
 * gathered so far, which never passes the argument in hand, so no argument
 * is overwritten before it is read.  Nothing is checked here: a missing or
 * unusable name is refused when its target is taken.
 */
void parse_command_line(int argc, char** argv) {
  if (argc <= 1) {
    show_usage();
  }
  reset_run_settings();
  bool options_ended = false;
  int count = 0;
  for (int i = 1; i < argc; i++) {
    char* argument = argv[i];
    if (!options_ended && is_option(argument)) {
      if (std::strcmp(argument, "--") == 0) {
        options_ended = true;
      } else {
        apply_option(argument);
      }
    } else {
      argv[1 + count] = argument;
      count++;
      run_settings.names_standard_input =
          run_settings.names_standard_input || names_standard_input(argument);
    }
  }
  run_settings.targets = argv + 1;
  run_settings.target_count = count;
}
