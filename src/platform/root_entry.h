// Whether an argument that begins with '/' is an absolute path.
#ifndef RUX_PLATFORM_ROOT_ENTRY_H
#define RUX_PLATFORM_ROOT_ENTRY_H

// True when `argument` begins with '/' and is a path rather than an option:
// it holds a second '/' ("/data/memo.txt", "//x"), or the bytes after its
// '/' name an existing entry of the root directory ("/tmp", as typed: case
// matters).  "/" alone is none.  Always false on Windows, where '/' begins
// an option.
bool is_absolute_path_argument(const char* argument);

#endif
