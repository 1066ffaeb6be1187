#include "shim_calls.h"

#include <dlfcn.h>
#include <fcntl.h>

#include <cstdarg>
#include <cstdlib>

namespace rux_shim {

void* next_definition(const char* name) {
  void* function = dlsym(RTLD_NEXT, name);
  if (function == nullptr) {
    std::abort();
  }
  return function;
}

bool takes_mode(int flags) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

}  // namespace rux_shim

namespace {

/*
 * The mode argument of an open, read from `args` only when the flags say
 * one was passed: reading one that was not is undefined.
 */
mode_t mode_argument(int flags, va_list args) {
  return rux_shim::takes_mode(flags) ? va_arg(args, mode_t) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_argument(flags, args);
  va_end(args);
  return rux_shim::forward_open("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_argument(flags, args);
  va_end(args);
  return rux_shim::forward_open("open64", path, flags, mode);
}

int openat(int dir_handle, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_argument(flags, args);
  va_end(args);
  return rux_shim::forward_openat("openat", dir_handle, path, flags, mode);
}

int openat64(int dir_handle, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_argument(flags, args);
  va_end(args);
  return rux_shim::forward_openat("openat64", dir_handle, path, flags, mode);
}

}  // extern "C"
