// The dependent-character check: finds the double-byte codes that the
// conversion table lists, reports them on standard output and replaces
// them in the line, as convert_mode says.
#ifndef RUX_TEXT_DEPENDENT_CHECK_H
#define RUX_TEXT_DEPENDENT_CHECK_H

#include <cstdint>

// Forgets which line was reported last.
void reset_dependent_check();

// Checks the `length` bytes of `line` (zero bytes included) and replaces
// dependent characters in place, two bytes for two.  `lines_written` is the
// number of lines the target holds so far; the line in hand is reported as
// that plus 1.  `line` begins a buffer of kLineBufferSize bytes, all of
// them set, as line_buffer is: the search may read the bytes after the
// line, and never changes them.
void check_dependent_characters(char* line, int length, std::int64_t lines_written);

#endif
