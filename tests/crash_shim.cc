// Preloaded into rux by the crash test (LD_PRELOAD) to kill the process
// with SIGKILL just before its Nth file call of interest, as a crash or a
// power cut would stop it between two calls.  Chosen by variables in rux's
// environment:
//   RUX_CRASH_AT=N      the Nth counted call never happens: the process is
//                       killed instead (0 or unset: never)
//   RUX_CRASH_DIR=PATH  the absolute directory that holds the target
//   RUX_CRASH_NOTE=PATH where the killed call's number and name are written
//   RUX_CRASH_INTERRUPT=1  the process is sent SIGINT instead, as by a
//                       Ctrl-C just before the call, and the call is made
// A call is counted when it names a path in that directory (a relative
// path, taken from the working directory, or one under PATH), a path
// relative to a handle that was counted, or works on such a handle.  The
// table and the program's own files lie elsewhere, so counting starts with
// the first call of the target's set-up.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shim_calls.h"

using rux_shim::next_definition;

namespace {

// Handles below this number can be followed; rux opens few.
constexpr int kTrackedHandles = 1024;

long chosen_call = -1;  // -1 until the environment has been read
long calls_seen = 0;
const char* watched_dir = nullptr;
size_t watched_length = 0;

// Set for each handle that a counted open gave, until it is closed.
bool tracked[kTrackedHandles];

void read_environment() {
  if (chosen_call >= 0) {
    return;
  }
  const char* value = std::getenv("RUX_CRASH_AT");
  chosen_call = value != nullptr ? std::strtol(value, nullptr, 10) : 0;
  watched_dir = std::getenv("RUX_CRASH_DIR");
  watched_length = watched_dir != nullptr ? std::strlen(watched_dir) : 0;
}

bool is_tracked(int handle) {
  return handle >= 0 && handle < kTrackedHandles && tracked[handle];
}

// True when `path`, taken relative to `dir_handle`, lies in the watched
// directory.
bool is_watched_path(int dir_handle, const char* path) {
  read_environment();
  if (path == nullptr) {
    return false;
  }
  if (path[0] != '/') {
    return dir_handle == AT_FDCWD || is_tracked(dir_handle);
  }
  return watched_length > 0 && std::strncmp(path, watched_dir, watched_length) == 0 &&
         (path[watched_length] == '/' || path[watched_length] == '\0');
}

/*
 * Writes the note with the C library's own calls, past this library, so
 * the note itself is never counted.
 */
void write_note(const char* name) {
  const char* note = std::getenv("RUX_CRASH_NOTE");
  if (note == nullptr) {
    return;
  }
  auto real_open = reinterpret_cast<int (*)(const char*, int, ...)>(next_definition("open"));
  auto real_write =
      reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(next_definition("write"));
  int handle = real_open(note, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (handle < 0) {
    return;
  }
  char text[128];
  int length = std::snprintf(text, sizeof text, "%ld %s\n", calls_seen, name);
  if (length > 0) {
    real_write(handle, text, static_cast<size_t>(length));
  }
}

// Counts one call of interest; the chosen one never returns, unless it
// is only interrupted.
void count_call(const char* name) {
  read_environment();
  calls_seen++;
  if (chosen_call > 0 && calls_seen == chosen_call) {
    write_note(name);
    const char* interrupt = std::getenv("RUX_CRASH_INTERRUPT");
    kill(getpid(), interrupt != nullptr && interrupt[0] == '1' ? SIGINT : SIGKILL);
  }
}

void count_if_watched(const char* name, int dir_handle, const char* path) {
  if (is_watched_path(dir_handle, path)) {
    count_call(name);
  }
}

void count_if_tracked(const char* name, int handle) {
  if (is_tracked(handle)) {
    count_call(name);
  }
}

int note_opened(int handle, bool watched) {
  if (handle >= 0 && handle < kTrackedHandles) {
    tracked[handle] = watched;
  }
  return handle;
}

}  // namespace

namespace rux_shim {

// Counts an open that names a watched path, and follows the handle it gives.
int forward_open(const char* name, const char* path, int flags, mode_t mode) {
  bool watched = is_watched_path(AT_FDCWD, path);
  if (watched) {
    count_call(name);
  }
  auto real = reinterpret_cast<OpenFunction>(next_definition(name));
  return note_opened(real(path, flags, mode), watched);
}

int forward_openat(const char* name, int dir_handle, const char* path, int flags, mode_t mode) {
  bool watched = is_watched_path(dir_handle, path);
  if (watched) {
    count_call(name);
  }
  auto real = reinterpret_cast<OpenAtFunction>(next_definition(name));
  return note_opened(real(dir_handle, path, flags, mode), watched);
}

}  // namespace rux_shim

extern "C" {

int creat(const char* path, mode_t mode) {
  return rux_shim::forward_open("open", path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

ssize_t read(int handle, void* buffer, size_t size) {
  count_if_tracked("read", handle);
  auto real = reinterpret_cast<ssize_t (*)(int, void*, size_t)>(next_definition("read"));
  return real(handle, buffer, size);
}

ssize_t write(int handle, const void* bytes, size_t size) {
  count_if_tracked("write", handle);
  auto real = reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(next_definition("write"));
  return real(handle, bytes, size);
}

int fsync(int handle) {
  count_if_tracked("fsync", handle);
  return reinterpret_cast<int (*)(int)>(next_definition("fsync"))(handle);
}

int sync_file_range(int handle, off64_t offset, off64_t size, unsigned int flags) {
  count_if_tracked("sync_file_range", handle);
  auto real = reinterpret_cast<int (*)(int, off64_t, off64_t, unsigned int)>(
      next_definition("sync_file_range"));
  return real(handle, offset, size, flags);
}

int fdatasync(int handle) {
  count_if_tracked("fdatasync", handle);
  return reinterpret_cast<int (*)(int)>(next_definition("fdatasync"))(handle);
}

int close(int handle) {
  count_if_tracked("close", handle);
  note_opened(handle, false);
  return reinterpret_cast<int (*)(int)>(next_definition("close"))(handle);
}

int fchmod(int handle, mode_t mode) {
  count_if_tracked("fchmod", handle);
  return reinterpret_cast<int (*)(int, mode_t)>(next_definition("fchmod"))(handle, mode);
}

int fchown(int handle, uid_t owner, gid_t group) {
  count_if_tracked("fchown", handle);
  auto real = reinterpret_cast<int (*)(int, uid_t, gid_t)>(next_definition("fchown"));
  return real(handle, owner, group);
}

int flock(int handle, int operation) {
  count_if_tracked("flock", handle);
  return reinterpret_cast<int (*)(int, int)>(next_definition("flock"))(handle, operation);
}

int unlink(const char* path) {
  count_if_watched("unlink", AT_FDCWD, path);
  return reinterpret_cast<int (*)(const char*)>(next_definition("unlink"))(path);
}

int unlinkat(int dir_handle, const char* path, int flags) {
  count_if_watched("unlinkat", dir_handle, path);
  auto real = reinterpret_cast<int (*)(int, const char*, int)>(next_definition("unlinkat"));
  return real(dir_handle, path, flags);
}

int link(const char* from, const char* to) {
  count_if_watched("link", AT_FDCWD, to);
  auto real = reinterpret_cast<int (*)(const char*, const char*)>(next_definition("link"));
  return real(from, to);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  count_if_watched("linkat", to_dir, to);
  auto real =
      reinterpret_cast<int (*)(int, const char*, int, const char*, int)>(next_definition("linkat"));
  return real(from_dir, from, to_dir, to, flags);
}

int rename(const char* from, const char* to) {
  count_if_watched("rename", AT_FDCWD, to);
  auto real = reinterpret_cast<int (*)(const char*, const char*)>(next_definition("rename"));
  return real(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  count_if_watched("renameat", to_dir, to);
  auto real =
      reinterpret_cast<int (*)(int, const char*, int, const char*)>(next_definition("renameat"));
  return real(from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
  count_if_watched("renameat2", to_dir, to);
  auto real = reinterpret_cast<int (*)(int, const char*, int, const char*, unsigned int)>(
      next_definition("renameat2"));
  return real(from_dir, from, to_dir, to, flags);
}

}  // extern "C"
