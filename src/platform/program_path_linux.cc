#include "platform/program_path.h"

#include <unistd.h>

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
  return copy_program_argument(argv0, out, size);
}
