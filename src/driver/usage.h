// The usage screen.
#ifndef RUX_DRIVER_USAGE_H
#define RUX_DRIVER_USAGE_H

constexpr int kUsageRows = 21;

// Rows 0 to 20 of the screen, Shift-JIS bytes.
extern const char* const usage_rows[kUsageRows];

// Writes the rows to standard output and ends the process with status 0.
[[noreturn]] void show_usage();

// The lines --help adds below the screen, for what the screen leaves out.
constexpr int kUsageNoteRows = 8;
extern const char* const usage_note_rows[kUsageNoteRows];

// Writes the rows, then the notes, to standard output and ends the process
// with status 0.
[[noreturn]] void show_usage_and_notes();

// Writes row 0, the name and version, to standard output and ends the
// process with status 0.
[[noreturn]] void show_version();

#endif
