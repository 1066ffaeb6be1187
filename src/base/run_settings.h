// The option values of this process.  Filled once by parse_command_line,
// then only read, but for the target's names, which the driver sets for
// each target in turn.  This header includes nothing of ours, so every room may
// read the settings without knowing the driver.
#ifndef RUX_BASE_RUN_SETTINGS_H
#define RUX_BASE_RUN_SETTINGS_H

// Every name field holds a path of up to PATH_MAX - 1 bytes and its zero.
constexpr int kNameField = 4096;

// A backup extension field: "." and at most 3 bytes, and the zero.
constexpr int kExtField = 5;

// The widest line -C allows.
constexpr int kWidestWrap = 256;

// -I: how dependent characters are handled.  The values are the digits the
// option takes.
enum class ConvertMode {
  Off = 0,               // no check at all
  Report = 1,            // report each line with its markers; change nothing
  Replace = 2,           // replace; report only the line numbers
  ReportAndReplace = 3,  // report the line, its markers and the line as replaced
};

// -W: what an error in the table file does.  The values are the digits the
// option takes.
enum class TableErrorMode {
  Stop = 0,    // report it and end the process
  Report = 1,  // report it and go on
  Ignore = 2,  // go on without a word
};

// Each text comes twice: upper-cased, as every message prints it, and as
// typed, as every file-system call uses it.  An argument too long for its
// field is never cut: the field stays empty and the overlong pointer keeps
// the argument (argv lives as long as the process) for the refusal message.
struct RunSettings {
  char target_name[kNameField];     // the file to format, upper-cased
  char target_file[kNameField];     // the same name as typed
  const char* overlong_target;      // the typed name when it did not fit, else null
  bool keep_backup;                 // the work file becomes the backup
  char backup_ext[kExtField];       // "" or "." and up to 3 bytes, upper-cased
  char backup_ext_file[kExtField];  // the same extension as typed
  int wrap_column;                  // even, 6 to kWidestWrap
  bool squeeze_blank;               // runs of blank lines collapse to one
  bool kinsoku;                     // breaks at the width keep closing marks off a line start
  ConvertMode convert_mode;         // how dependent characters are handled
  TableErrorMode table_error_mode;  // what errors in the table file do
  char table_path[kNameField];      // table file or directory, upper-cased
  char table_file[kNameField];      // the same path as typed
  const char* overlong_table;       // the typed -T value when it did not fit, else null
  bool format_utf8;                 // -F: a file that looks like UTF-8 is formatted all the same
  char* const* targets;             // every file argument, in the order given
  int target_count;                 // how many targets holds
};

// The settings of this process.
extern RunSettings run_settings;

// Puts every field of run_settings back to its default.
void reset_run_settings();

#endif
