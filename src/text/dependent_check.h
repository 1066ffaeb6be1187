// The dependent-character check: finds the double-byte codes that the
// conversion table lists, reports them on standard output and replaces
// them in the line, as convert_mode says.
#ifndef RUX_TEXT_DEPENDENT_CHECK_H
#define RUX_TEXT_DEPENDENT_CHECK_H

#include <cstdint>

#include "base/option_values.h"
#include "platform/console_output.h"
#include "table/conversion_table.h"
#include "text/scanners/scanners.h"

// What the check of one stream works by.
struct CheckRules {
  ConvertMode mode = ConvertMode::ReportAndReplace;
  const ConversionTable* table = nullptr;  // what is dependent and what replaces it
  const Scanners* scanners = nullptr;      // the search for the table's lead bytes
  Channel channel = Channel::Output;       // where the report goes
  const char* shown_name = "";             // the stream's name as the heading prints it
  const char* typed_name = "";             // the same as typed, for a UTF-8 channel
};

// What the check of one stream remembers from line to line.  A value made
// with {} has reported nothing yet.
struct DependentCheck {
  CheckRules rules;
  // lines_written of the line that got the last heading; -1 before the first.
  std::int64_t last_reported_line = -1;
};

// Makes `check` ready for a new stream checked by `rules`.
void start_dependent_check(DependentCheck* check, const CheckRules& rules);

// Checks the `length` bytes of `line` (zero bytes included) and replaces
// dependent characters in place, two bytes for two.  `lines_written` is the
// number of lines the target holds so far; the line in hand is reported as
// that plus 1.  `line` begins a buffer of kLineBufferSize bytes, all of
// them set, as the run's line buffer is: the search may read the bytes
// after the line, and never changes them.
void check_dependent_characters(DependentCheck* check, char* line, int length,
                                std::int64_t lines_written);

#endif
