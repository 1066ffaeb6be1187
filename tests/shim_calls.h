// What the preloaded shims share: the C library's own definition of a
// call, and the four open entry points (shim_calls.cc), built into each
// shim.  Each shim defines forward_open and forward_openat: what it does
// with one open before and after making it.
#ifndef RUX_TESTS_SHIM_CALLS_H
#define RUX_TESTS_SHIM_CALLS_H

#include <sys/types.h>

namespace rux_shim {

// The next definition of `name` after the shim: the C library's, or the
// sanitizer runtime's when that is preloaded first.  Aborts when there is
// none, as nothing sensible is left to do.
void* next_definition(const char* name);

// True when an open with `flags` passes a mode after them.
bool takes_mode(int flags);

// One open or open64 (`name` says which, so the same call is made), path
// relative to the working directory; defined by each shim.
int forward_open(const char* name, const char* path, int flags, mode_t mode);

// One openat or openat64, as forward_open; defined by each shim.
int forward_openat(const char* name, int dir_handle, const char* path, int flags, mode_t mode);

using OpenFunction = int (*)(const char*, int, ...);
using OpenAtFunction = int (*)(int, const char*, int, ...);

}  // namespace rux_shim

#endif
