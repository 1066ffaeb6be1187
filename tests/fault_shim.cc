// Preloaded into rux by the fault tests (LD_PRELOAD) to make chosen file
// calls fail as a sick system would make them fail.  Each fault is chosen
// by a variable in rux's environment, N counting from 1:
//   RUX_FAULT_OPEN_READ=N  the Nth open of an existing regular file without
//                          O_CREAT fails with EACCES
//   RUX_FAULT_CREATE=N     the Nth open with O_CREAT fails with EACCES
//   RUX_FAULT_CREATE_FULL=N  the Nth open with O_CREAT fails with ENOSPC
//   RUX_FAULT_READ=N       the Nth read of a regular file fails with EIO
//   RUX_FAULT_WRITE=N      the Nth write to a file this process created
//                          fails with ENOSPC, storing nothing
//   RUX_FAULT_FSYNC=N      the Nth fsync of a file this process created
//                          fails with EIO
//   RUX_FAULT_DIR_FSYNC=N  the Nth fsync of a directory fails with EIO
//   RUX_FAULT_DIR_FSYNC_UNSUPPORTED=N  the Nth fsync of a directory fails
//                          with EINVAL, as where directories cannot be synced
//   RUX_FAULT_CLOSE=N      the Nth close of a file this process created
//                          closes it, then fails with EIO
//   RUX_FAULT_FCHMOD=N     the Nth fchmod fails with EPERM, changing nothing
//   RUX_FAULT_LINK=N       the Nth link fails with EIO, making nothing
//   RUX_FAULT_NO_LINKS=1   every link fails with EPERM, as on a file
//                          system that keeps no second names
//   RUX_FAULT_LINK_TAKEN=1 every link fails with EEXIST, as if another
//                          program had just taken each name
//   RUX_FAULT_RENAME=N     the Nth rename fails with EIO, moving nothing
//   RUX_FAULT_ICONV=N      the Nth iconv_open fails with EINVAL, as on a
//                          system that has no such converter
// Only the calls that rux itself makes pass through here: the C library's
// own streams call the system directly.  Every call is forwarded to the
// next definition of its name, which is the C library's, or the sanitizer
// runtime's when that is preloaded first.
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "shim_calls.h"

using rux_shim::next_definition;

namespace {

// Handles below this number are tracked as created ones; rux opens few.
constexpr int kTrackedHandles = 1024;

// One fault: which call of its kind fails (0: none) and how many were seen.
struct Fault {
  const char* variable;
  long chosen;
  long seen;
  bool read_environment;
};

Fault open_read_fault = {"RUX_FAULT_OPEN_READ", 0, 0, false};
Fault create_fault = {"RUX_FAULT_CREATE", 0, 0, false};
Fault create_full_fault = {"RUX_FAULT_CREATE_FULL", 0, 0, false};
Fault fsync_fault = {"RUX_FAULT_FSYNC", 0, 0, false};
Fault read_fault = {"RUX_FAULT_READ", 0, 0, false};
Fault write_fault = {"RUX_FAULT_WRITE", 0, 0, false};
Fault dir_fsync_fault = {"RUX_FAULT_DIR_FSYNC", 0, 0, false};
Fault dir_fsync_unsupported = {"RUX_FAULT_DIR_FSYNC_UNSUPPORTED", 0, 0, false};
Fault close_fault = {"RUX_FAULT_CLOSE", 0, 0, false};
Fault fchmod_fault = {"RUX_FAULT_FCHMOD", 0, 0, false};
Fault link_fault = {"RUX_FAULT_LINK", 0, 0, false};
Fault rename_fault = {"RUX_FAULT_RENAME", 0, 0, false};
Fault iconv_fault = {"RUX_FAULT_ICONV", 0, 0, false};

// Set for each handle that an open with O_CREAT gave, until it is closed.
bool created[kTrackedHandles];

/*
 * Counts one call of the fault's kind; true when this is the chosen one.
 * The variable is read at the first call, so the shim needs no
 * constructor; a value that is not a positive number chooses none.
 */
bool is_chosen_call(Fault* fault) {
  if (!fault->read_environment) {
    const char* value = std::getenv(fault->variable);
    fault->chosen = value != nullptr ? std::strtol(value, nullptr, 10) : 0;
    fault->read_environment = true;
  }
  fault->seen++;
  return fault->chosen > 0 && fault->seen == fault->chosen;
}

bool is_tracked(int handle) {
  return handle >= 0 && handle < kTrackedHandles;
}

bool is_regular_path(int dir_handle, const char* path) {
  struct stat status;
  return fstatat(dir_handle, path, &status, 0) == 0 && S_ISREG(status.st_mode);
}

// True when the variable `name` is set to 1.
bool is_set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '1';
}

bool is_directory_handle(int handle) {
  struct stat status;
  return fstat(handle, &status) == 0 && S_ISDIR(status.st_mode);
}

bool is_regular_handle(int handle) {
  struct stat status;
  return fstat(handle, &status) == 0 && S_ISREG(status.st_mode);
}

/*
 * Decides the fault of one open before it is made; true with errno set
 * when the open is to fail.
 */
bool open_must_fail(int dir_handle, const char* path, int flags) {
  if ((flags & O_CREAT) != 0) {
    if (is_chosen_call(&create_fault)) {
      errno = EACCES;
      return true;
    }
    if (is_chosen_call(&create_full_fault)) {
      errno = ENOSPC;
      return true;
    }
    return false;
  }
  if (is_regular_path(dir_handle, path) && is_chosen_call(&open_read_fault)) {
    errno = EACCES;
    return true;
  }
  return false;
}

// Remembers a created handle, so writes and closes on it can be counted.
int note_opened(int handle, int flags) {
  if (is_tracked(handle)) {
    created[handle] = (flags & O_CREAT) != 0;
  }
  return handle;
}

}  // namespace

namespace rux_shim {

// Fails the open when it is the chosen one, else makes it and follows the
// handle it gives.
int forward_open(const char* name, const char* path, int flags, mode_t mode) {
  if (open_must_fail(AT_FDCWD, path, flags)) {
    return -1;
  }
  auto real = reinterpret_cast<OpenFunction>(next_definition(name));
  return note_opened(real(path, flags, mode), flags);
}

int forward_openat(const char* name, int dir_handle, const char* path, int flags, mode_t mode) {
  if (open_must_fail(dir_handle, path, flags)) {
    return -1;
  }
  auto real = reinterpret_cast<OpenAtFunction>(next_definition(name));
  return note_opened(real(dir_handle, path, flags, mode), flags);
}

}  // namespace rux_shim

extern "C" {

ssize_t read(int handle, void* buffer, size_t size) {
  if (is_regular_handle(handle) && is_chosen_call(&read_fault)) {
    errno = EIO;
    return -1;
  }
  auto real = reinterpret_cast<ssize_t (*)(int, void*, size_t)>(next_definition("read"));
  return real(handle, buffer, size);
}

ssize_t write(int handle, const void* bytes, size_t size) {
  if (is_tracked(handle) && created[handle] && is_chosen_call(&write_fault)) {
    errno = ENOSPC;
    return -1;
  }
  auto real = reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(next_definition("write"));
  return real(handle, bytes, size);
}

int fsync(int handle) {
  if (is_tracked(handle) && created[handle] && is_chosen_call(&fsync_fault)) {
    errno = EIO;
    return -1;
  }
  if (is_directory_handle(handle) && is_chosen_call(&dir_fsync_fault)) {
    errno = EIO;
    return -1;
  }
  if (is_directory_handle(handle) && is_chosen_call(&dir_fsync_unsupported)) {
    errno = EINVAL;
    return -1;
  }
  return reinterpret_cast<int (*)(int)>(next_definition("fsync"))(handle);
}

/*
 * A failing close still closes, as Linux does: the handle is gone either
 * way, and only the report differs.
 */
int close(int handle) {
  bool was_created = is_tracked(handle) && created[handle];
  if (is_tracked(handle)) {
    created[handle] = false;
  }
  auto real = reinterpret_cast<int (*)(int)>(next_definition("close"));
  int result = real(handle);
  if (result == 0 && was_created && is_chosen_call(&close_fault)) {
    errno = EIO;
    return -1;
  }
  return result;
}

int fchmod(int handle, mode_t mode) {
  if (is_chosen_call(&fchmod_fault)) {
    errno = EPERM;
    return -1;
  }
  return reinterpret_cast<int (*)(int, mode_t)>(next_definition("fchmod"))(handle, mode);
}

int link(const char* from, const char* to) {
  if (is_chosen_call(&link_fault)) {
    errno = EIO;
    return -1;
  }
  if (is_set("RUX_FAULT_NO_LINKS")) {
    errno = EPERM;
    return -1;
  }
  if (is_set("RUX_FAULT_LINK_TAKEN")) {
    errno = EEXIST;
    return -1;
  }
  auto real = reinterpret_cast<int (*)(const char*, const char*)>(next_definition("link"));
  return real(from, to);
}

int rename(const char* from, const char* to) {
  if (is_chosen_call(&rename_fault)) {
    errno = EIO;
    return -1;
  }
  auto real = reinterpret_cast<int (*)(const char*, const char*)>(next_definition("rename"));
  return real(from, to);
}

iconv_t iconv_open(const char* to, const char* from) {
  if (is_chosen_call(&iconv_fault)) {
    errno = EINVAL;
    return reinterpret_cast<iconv_t>(-1);
  }
  auto real =
      reinterpret_cast<iconv_t (*)(const char*, const char*)>(next_definition("iconv_open"));
  return real(to, from);
}

}  // extern "C"
