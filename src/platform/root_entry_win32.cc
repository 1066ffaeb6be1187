#include "platform/root_entry.h"

/*
 * A Windows path begins with a drive, a '\' or a name, never with '/', so
 * an argument that begins with '/' is always an option, as in cmd.exe.
 */
bool is_absolute_path_argument(const char*) {
  return false;
}
