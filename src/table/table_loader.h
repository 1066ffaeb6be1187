// The table-file loader: finds the table, reads it once into
// conversion_table and reports what is wrong in it as table_error_mode says.
#ifndef RUX_TABLE_TABLE_LOADER_H
#define RUX_TABLE_TABLE_LOADER_H

#include <cstdint>

// Clears the loader's state (no section open).
void reset_table_loader();

// Loads the table named by run_settings (or the RUX.TBL beside the program
// file, found from `argv0` and /proc/self/exe).  Does nothing when
// convert_mode is 0.  May end the process with status 1, before the target
// is touched.
void load_conversion_table(const char* argv0);

// The same with the program's own path already found: the default table is
// the RUX.TBL in its directory.  load_conversion_table passes the path it
// found (empty when it did not fit); tests pass any path.
void load_conversion_table_from(const char* own_path);

// The pieces of a header line, each on the text after the '@'.

// 0 when every byte of `text` is allowed in a header, else -1.
int check_header_text(const char* text);

// Skips spaces, tabs and full-width spaces, and with `comma` also the first
// comma met.  Returns the position reached; null when `comma` is set and no
// comma was met.
const char* skip_header_blanks(const char* text, bool comma);

// Reads 1 to `max_digits` hexadecimal digits into `result` and returns the
// position after them; with no digit stores 0xFFFF and returns null.
const char* parse_hex_field(const char* text, int max_digits, std::uint16_t* result);

// "'", the byte at `text`, the byte after it, "'", as a zero-terminated text
// in a static buffer; a zero second byte ends the text after the first.
const char* quote_pair(const char* text);

#endif
