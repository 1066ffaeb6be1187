// Where the program file itself lies.
#ifndef RUX_PLATFORM_PROGRAM_PATH_H
#define RUX_PLATFORM_PROGRAM_PATH_H

// Puts the full path of the running program file (as the system records
// the running executable; `argv0` as given when that cannot be read) into
// `out`, a field of `size` bytes.  False, with `out` empty, when the path
// does not fit.
bool find_program_path(const char* argv0, char* out, int size);

// The fallback of each system's find_program_path: `argv0` (a null one as
// "") copied into `out`, a field of `size` bytes.  False, with `out`
// empty, when it does not fit.
bool copy_program_argument(const char* argv0, char* out, int size);

#endif
