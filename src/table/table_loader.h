// The table-file loader: finds the table, reads it once into
// conversion_table and reports what is wrong in it as table_error_mode says.
#ifndef RUX_TABLE_TABLE_LOADER_H
#define RUX_TABLE_TABLE_LOADER_H

// Loads the table named by run_settings (or the RUX.TBL beside the program
// file, found from `argv0` and /proc/self/exe).  Does nothing when
// convert_mode is Off.  May end the process with status 1, before the
// target is touched.
void load_conversion_table(const char* argv0);

// The same with the program's own path already found: the default table is
// the RUX.TBL in its directory.  load_conversion_table passes the path it
// found (empty when it did not fit); tests pass any path.
void load_conversion_table_from(const char* own_path);

#endif
