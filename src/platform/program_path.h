// Where the program file itself lies.
#ifndef RUX_PLATFORM_PROGRAM_PATH_H
#define RUX_PLATFORM_PROGRAM_PATH_H

// Puts the full path of the running program file (the target of
// /proc/self/exe; `argv0` as given when that cannot be read) into `out`, a
// field of `size` bytes.  False, with `out` empty, when the path does not
// fit.
bool find_program_path(const char* argv0, char* out, int size);

#endif
