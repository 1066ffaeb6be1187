#include "platform/root_entry.h"

#include <limits.h>
#include <sys/stat.h>

#include <cstring>

/*
 * No option value holds a '/' but -E's and -T's, which are written with
 * '-', so a second '/' always makes a path: one whose directory does not
 * exist is then a file that is missing, never an option (/b... is not -B).
 * Without one, the entry is looked up without following it, so a symlink
 * in the root (/lib on a merged system) counts whatever it points to.  A
 * name longer than any entry can be is no entry; it is never copied, so
 * nothing is cut.
 */
bool is_absolute_path_argument(const char* argument) {
  if (argument[0] != '/') {
    return false;
  }
  if (std::strchr(argument + 1, '/') != nullptr) {
    return true;
  }
  char entry[NAME_MAX + 2];
  entry[0] = '/';
  int length = 0;
  for (const char* p = argument + 1; *p != '\0' && *p != '/'; p++) {
    if (length == NAME_MAX) {
      return false;
    }
    entry[1 + length] = *p;
    length++;
  }
  if (length == 0) {
    return false;
  }
  entry[1 + length] = '\0';
  struct stat status;
  return lstat(entry, &status) == 0;
}
