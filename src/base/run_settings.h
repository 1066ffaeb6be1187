// The option values of this process.  Filled once by parse_command_line,
// then only read.  This header includes nothing of ours but the values and
// sizes, so every room above the platform may read the settings without
// knowing the driver; the text room is handed what it needs instead.
#ifndef RUX_BASE_RUN_SETTINGS_H
#define RUX_BASE_RUN_SETTINGS_H

#include "base/option_values.h"

// Each text comes twice: upper-cased, as every message prints it, and as
// typed, as every file-system call uses it.  An argument too long for its
// field is never cut: the field stays empty and the overlong pointer keeps
// the argument (argv lives as long as the process) for the refusal message.
struct RunSettings {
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
  bool utf8_input;                  // -U: the text is UTF-8, converted to Shift-JIS first
  bool dry_run;               // --dry-run: every target read, checked and reported, none changed
  char* const* targets;       // every file argument, in the order given
  int target_count;           // how many targets holds
  bool names_standard_input;  // some target is "-": standard output carries only its text
};

// The settings of this process.
extern RunSettings run_settings;

// Puts every field of run_settings back to its default.
void reset_run_settings();

#endif
