// The values the options take and the sizes of the fields that hold names:
// what every room shares of the command line without reading the settings
// themselves.  This header includes nothing of ours.
#ifndef RUX_BASE_OPTION_VALUES_H
#define RUX_BASE_OPTION_VALUES_H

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

#endif
