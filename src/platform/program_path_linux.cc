#include "platform/program_path.h"

#include <unistd.h>

#include <cstring>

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
  const char* given = argv0 != nullptr ? argv0 : "";
  size_t given_length = std::strlen(given);
  if (given_length >= static_cast<size_t>(size)) {
    out[0] = '\0';
    return false;
  }
  std::memcpy(out, given, given_length + 1);
  return true;
}
