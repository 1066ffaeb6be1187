/*
 * Asks the kernel afresh on each call and keeps no state, so an answer can go stale.
 */
#include "platform/file_status.h"

#include <sys/stat.h>

NameKind kind_of_name(const char* path) {
  struct stat status;
  if (stat(path, &status) != 0) {
    // A dangling link or an unsearchable directory ends here too.
    return NameKind::Missing;
  }
  return S_ISREG(status.st_mode) ? NameKind::Regular : NameKind::Other;
}

/*
 * A file is its device and inode number, whatever names it has.
 */
bool names_same_file(const char* followed, const char* unfollowed) {
  struct stat first;
  struct stat second;
  // With a link L to F, (L, L) is false: F's inode against L's own.
  if (stat(followed, &first) != 0 || lstat(unfollowed, &second) != 0) {
    return false;
  }
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

NameKind kind_of_handle(int handle) {
  struct stat status;
  // Needs no name, so a rename since the open changes nothing.
  if (fstat(handle, &status) != 0) {
    return NameKind::Missing;
  }
  return S_ISREG(status.st_mode) ? NameKind::Regular : NameKind::Other;
}
