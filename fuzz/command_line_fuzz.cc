// Splits the input at its zero bytes into the arguments of one run and
// parses them, then forms the work names from what they left.  A run that
// asks for the usage screen must end with status 0; every other must leave
// each setting within its range, each name either whole in its field or
// refused, never cut.
//
// The first three bytes stretch one argument: byte 0 picks it (modulo the
// count) and bytes 1 and 2 give a length, up to three name fields, that
// its last byte is repeated to reach, so names longer than the fields come
// without huge inputs.
#include <cstdint>
#include <cstring>

#include "base/run_settings.h"
#include "driver/command_line.h"
#include "files/work_files.h"
#include "fuzz_support.h"
#include "platform/message_name.h"
#include "platform/root_entry.h"

constexpr std::size_t kMaxInput = 65536;
constexpr std::size_t kHeader = 3;
constexpr std::size_t kMaxStretch = 3 * kNameField;
// The program, one argument per input byte and one more, and the end.
constexpr std::size_t kMaxArguments = kMaxInput + 3;

static char argument_bytes[kMaxInput + 1];
static char stretched[kMaxStretch + 1];
static char* arguments[kMaxArguments];
// The arguments as given: the parser gathers the targets at the front of
// its own copy.
static char* given[kMaxArguments];
static char program[] = "rux";

// The usage screen and every other message go to /dev/null.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  silence_tool_output();
  return 0;
}

// The arguments and their count, for the step that parses them.
struct CommandLine {
  int count;
  char** values;
};

// The step run under the exit catch.
static void parse(void* context) {
  CommandLine* line = static_cast<CommandLine*>(context);
  parse_command_line(line->count, line->values);
}

// As the parser tells them, before the "--" that ends the options: a
// leading '-' (a lone one is standard input, a target), or a leading '/'
// that names no entry of the root directory.
static bool is_option(const char* argument) {
  if (std::strcmp(argument, "-") == 0) {
    return false;
  }
  return argument[0] == '-' || (argument[0] == '/' && !is_absolute_path_argument(argument));
}

// a-z upper-cased, every other byte as it is.
static char upper_byte(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c;
}

// The usage screen (or its first row) comes for no argument and for the
// first -?, -H, --help or --version among the options.
static bool asks_for_usage(int count, char** values) {
  if (count <= 1) {
    return true;
  }
  for (int i = 1; i < count; i++) {
    if (!is_option(values[i])) {
      continue;
    }
    if (std::strcmp(values[i], "--") == 0) {
      return false;
    }
    char letter = upper_byte(values[i][1]);
    if (letter == '?' || letter == 'H' || std::strcmp(values[i], "--help") == 0 ||
        std::strcmp(values[i], "--version") == 0) {
      return true;
    }
  }
  return false;
}

/*
 * A name is either kept whole, typed and upper-cased, with no overlong
 * pointer; or refused with both fields empty and the pointer on the
 * argument, which is then too long for the field.
 */
static void check_name(const char* given, const char* upper, const char* typed,
                       const char* overlong) {
  if (strnlen(upper, kNameField) >= kNameField || strnlen(typed, kNameField) >= kNameField) {
    fail_input("a name field is not terminated");
  }
  if (given == nullptr) {
    if (upper[0] != '\0' || typed[0] != '\0' || overlong != nullptr) {
      fail_input("a name was set without an argument");
    }
    return;
  }
  if (std::strlen(given) >= static_cast<std::size_t>(kNameField)) {
    if (overlong != given || upper[0] != '\0' || typed[0] != '\0') {
      fail_input("an overlong name was not refused whole");
    }
    return;
  }
  if (overlong != nullptr || std::strcmp(typed, given) != 0) {
    fail_input("a name was not kept as typed");
  }
  for (std::size_t i = 0; given[i] != '\0'; i++) {
    if (upper[i] != upper_byte(given[i])) {
      fail_input("a name was not upper-cased byte by byte");
    }
  }
  if (upper[std::strlen(given)] != '\0') {
    fail_input("an upper-cased name is longer than the typed one");
  }
}

/*
 * Every number within its range, the extension "." and at most three
 * bytes, every target in the order given with the first one selected,
 * standard input named when a target is "-", a dry run when --dry-run
 * stands among the options, and the -T value as the last given.
 */
static void check_settings(int count, char** values) {
  const RunSettings& s = run_settings;
  const int convert_mode = static_cast<int>(s.convert_mode);
  const int table_error_mode = static_cast<int>(s.table_error_mode);
  if (convert_mode < 0 || convert_mode > 3 || table_error_mode < 0 || table_error_mode > 2) {
    fail_input("a mode is out of its range");
  }
  if (s.wrap_column < 6 || s.wrap_column > 256 || s.wrap_column % 2 != 0) {
    fail_input("the width is out of its range or odd");
  }
  std::size_t ext = strnlen(s.backup_ext, kExtField);
  if (ext >= static_cast<std::size_t>(kExtField) || (ext > 0 && s.backup_ext[0] != '.') ||
      strnlen(s.backup_ext_file, kExtField) != ext) {
    fail_input("the backup extension is malformed");
  }
  const char* target = nullptr;
  const char* table = nullptr;
  bool options_ended = false;
  bool standard_input = false;
  bool dry_run = false;
  int targets = 0;
  for (int i = 1; i < count; i++) {
    if (options_ended || !is_option(values[i])) {
      if (targets >= s.target_count || s.targets[targets] != values[i]) {
        fail_input("a target is missing or out of its order");
      }
      target = target == nullptr ? values[i] : target;
      standard_input = standard_input || std::strcmp(values[i], "-") == 0;
      targets++;
    } else if (std::strcmp(values[i], "--") == 0) {
      options_ended = true;
    } else if (std::strcmp(values[i], "--dry-run") == 0) {
      dry_run = true;
    } else if (upper_byte(values[i][1]) == 'T') {
      table = values[i] + 2;
    }
  }
  if (targets != s.target_count) {
    fail_input("more targets than file arguments");
  }
  if (s.names_standard_input != standard_input || s.dry_run != dry_run) {
    fail_input("standard input or the dry run is not as the arguments ask");
  }
  static TargetName first;
  name_target(s.target_count > 0 ? s.targets[0] : "", &first);
  check_name(target, first.shown, first.typed, first.overlong);
  check_name(table, s.table_path, s.table_file, s.overlong_table);
}

// The work names fit their fields or are not formed at all.
static void check_work_names() {
  static WorkFiles files;
  static TargetName first;
  files = WorkFiles{};
  name_target(run_settings.target_count > 0 ? run_settings.targets[0] : "", &first);
  bool formed = form_work_names(&files, first.typed);
  for (int i = 0; formed && i < kBackupCandidates; i++) {
    (void)form_backup_name(&files, i);
  }
  const char* names[] = {files.target_path, files.base_name, files.work_name, files.backup_name};
  for (const char* name : names) {
    if (strnlen(name, kNameField) >= kNameField) {
      fail_input("a work name is not terminated");
    }
  }
  if (formed && first.overlong == nullptr && files.work_name[0] == '\0') {
    fail_input("a work name was formed empty");
  }
  (void)name_for_message(first.shown);
  (void)name_for_message(files.work_name);
}

/*
 * Splits the bytes after the header into arguments; then lengthens the
 * chosen one into its own buffer.
 */
static int split_arguments(const std::uint8_t* data, std::size_t size) {
  std::memcpy(argument_bytes, data + kHeader, size - kHeader);
  std::size_t length = size - kHeader;
  argument_bytes[length] = '\0';
  int count = 0;
  arguments[count++] = program;
  if (length > 0) {
    arguments[count++] = argument_bytes;
    for (std::size_t i = 0; i < length; i++) {
      if (argument_bytes[i] == '\0') {
        arguments[count++] = argument_bytes + i + 1;
      }
    }
  }
  arguments[count] = nullptr;
  if (count > 1) {
    int chosen = 1 + data[0] % (count - 1);
    std::size_t target = (data[1] | (data[2] << 8)) % (kMaxStretch + 1);
    std::size_t have = std::strlen(arguments[chosen]);
    if (have > 0 && target > have && target <= kMaxStretch) {
      std::memcpy(stretched, arguments[chosen], have);
      std::memset(stretched + have, arguments[chosen][have - 1], target - have);
      stretched[target] = '\0';
      arguments[chosen] = stretched;
    }
  }
  return count;
}

// One command line: parsed, its settings checked, its work names formed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader || size - kHeader > kMaxInput) {
    return 0;
  }
  CommandLine line = {split_arguments(data, size), arguments};
  std::memcpy(given, arguments, sizeof(char*) * static_cast<std::size_t>(line.count + 1));
  bool usage = asks_for_usage(line.count, given);
  reset_run_settings();
  int status;
  bool returned = run_catching_exit(parse, &line, &status);
  if (returned == usage) {
    fail_input(usage ? "the usage screen did not end the run" : "the parser ended the run");
  }
  if (!returned) {
    if (status != 0) {
      fail_input("the usage screen ended with a status other than 0");
    }
    return 0;
  }
  check_settings(line.count, given);
  check_work_names();
  return 0;
}
