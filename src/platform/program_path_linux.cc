#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/program_path.h"

// Where a shell looks for a program when PATH is not set.
static const char kDefaultSearchPath[] = "/bin:/usr/bin";

// True when `path` names a regular file that may be run.
static bool is_program_file(const char* path) {
  struct stat status;
  return stat(path, &status) == 0 && S_ISREG(status.st_mode) && access(path, X_OK) == 0;
}

/*
 * A bare name was found along PATH as a shell finds it: each entry in
 * turn, an empty one meaning the working directory, the first file that
 * may be run winning.  False when none holds it (or PATH is too long to
 * join), `found` then unchanged.
 */
static bool search_path(const char* name, char* found, size_t size) {
  const char* path = getenv("PATH");
  if (path == nullptr) {
    path = kDefaultSearchPath;
  }
  const size_t name_length = std::strlen(name);
  for (const char* entry = path;; entry++) {
    const char* end = std::strchr(entry, ':');
    const size_t entry_length =
        end != nullptr ? static_cast<size_t>(end - entry) : std::strlen(entry);
    const char* directory = entry_length > 0 ? entry : ".";
    const size_t directory_length = entry_length > 0 ? entry_length : 1;
    if (directory_length + 1 + name_length < size) {
      std::memcpy(found, directory, directory_length);
      found[directory_length] = '/';
      std::memcpy(found + directory_length + 1, name, name_length + 1);
      if (is_program_file(found)) {
        return true;
      }
    }
    if (end == nullptr) {
      return false;
    }
    entry = end;
  }
}

/*
 * Without /proc the program is what argv[0] names: a bare name is looked
 * for along PATH, as the shell that started it did, and a file found is
 * taken with its links followed, since the table stands beside the real
 * file, not beside a link to it on PATH.
 */
static bool program_from_argument(const char* argv0, char* out, int size) {
  if (argv0 == nullptr || argv0[0] == '\0') {
    return copy_program_argument(argv0, out, size);
  }
  char found[PATH_MAX];
  const char* program = argv0;
  if (std::strchr(argv0, '/') == nullptr && search_path(argv0, found, sizeof found)) {
    program = found;
  }
  char real[PATH_MAX];
  if (program == found && realpath(found, real) != nullptr) {
    program = real;
  }
  return copy_program_argument(program, out, size);
}

/*
 * argv[0] is whatever the caller chose (often a bare name found through
 * PATH, or a symlink), so the kernel's record of the executable comes
 * first.  readlink does not terminate and silently truncates, so a result
 * that fills the whole field counts as not fitting.
 */
bool find_program_path(const char* argv0, char* out, int size) {
  if (size <= 0) {
    return false;
  }
  ssize_t length = readlink("/proc/self/exe", out, static_cast<size_t>(size));
  if (length >= 0) {
    if (length < size) {
      out[length] = '\0';
      return true;
    }
    out[0] = '\0';
    return false;
  }
  return program_from_argument(argv0, out, size);
}
