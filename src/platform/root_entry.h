// Whether an argument that begins with '/' is an absolute path.
#ifndef RUX_PLATFORM_ROOT_ENTRY_H
#define RUX_PLATFORM_ROOT_ENTRY_H

// True when `argument` begins with '/' and the bytes after it, up to the
// next '/' or the end, name an existing entry of the root directory (as
// typed: case matters).  "/" alone and "//..." name none.
bool names_root_entry(const char* argument);

#endif
