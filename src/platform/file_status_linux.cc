#include "platform/file_status.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/path_syntax.h"

static NameKind kind_of_mode(mode_t mode) {
  if (S_ISREG(mode)) {
    return NameKind::Regular;
  }
  return S_ISDIR(mode) ? NameKind::Directory : NameKind::Other;
}

NameKind kind_of_name(const char* path) {
  struct stat status;
  if (stat(path, &status) != 0) {
    return NameKind::Missing;
  }
  return kind_of_mode(status.st_mode);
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

static void take_status(const struct stat& found, FileStatus* status) {
  status->known = true;
  status->kind = kind_of_mode(found.st_mode);
  status->error = 0;
  status->identity.device = found.st_dev;
  status->identity.inode = found.st_ino;
  status->more_names = found.st_nlink > 1;
  status->permissions = found.st_mode & 0777;
  status->owner = found.st_uid;
  status->group = found.st_gid;
}

// A name that cannot be looked at is Missing, for the reason errno gives.
static void take_failure(FileStatus* status) {
  *status = FileStatus{};
  status->known = true;
  status->error = errno;
}

void look_at_name(const char* path, FileStatus* status) {
  struct stat found;
  if (lstat(path, &found) != 0) {
    take_failure(status);
    return;
  }
  take_status(found, status);
  if (S_ISLNK(found.st_mode)) {
    status->kind = NameKind::Other;
  }
}

bool status_of_handle(int handle, FileStatus* status) {
  struct stat found;
  if (fstat(handle, &found) != 0) {
    return false;
  }
  take_status(found, status);
  return true;
}

bool status_of_target(const char*, int handle, FileStatus* status) {
  return status_of_handle(handle, status);
}

bool name_is_taken(const char* path) {
  struct stat status;
  return lstat(path, &status) == 0 || errno != ENOENT;
}

/*
 * One link at a time, as the system itself follows them, so a chain of
 * relative links that wanders through directories ends where opening the
 * typed name would; the lstat that finds a name no link tells all there is
 * of it.  A link that cannot be read stays as it is, and what it leads to
 * is its status: the checks that follow refuse it as they refuse any other
 * such name.
 */
LinkChain follow_last_links(const char* typed, char* out, int size, FileStatus* status) {
  const size_t typed_length = std::strlen(typed);
  if (size <= 0 || typed_length >= static_cast<size_t>(size)) {
    return LinkChain::TooLong;
  }
  std::memcpy(out, typed, typed_length + 1);
  for (int followed = 0;; followed++) {
    struct stat found;
    if (lstat(out, &found) != 0) {
      take_failure(status);
      return LinkChain::Resolved;
    }
    if (!S_ISLNK(found.st_mode)) {
      take_status(found, status);
      return LinkChain::Resolved;
    }
    if (followed == kMostLinks) {
      return LinkChain::Loop;
    }
    char target[PATH_MAX];
    const ssize_t length = readlink(out, target, sizeof target);
    if (length < 0) {
      if (stat(out, &found) != 0) {
        take_failure(status);
      } else {
        take_status(found, status);
      }
      return LinkChain::Resolved;
    }
    if (length >= static_cast<ssize_t>(sizeof target)) {
      return LinkChain::TooLong;
    }
    const size_t kept = target[0] == '/' ? 0 : last_component_start(out, std::strlen(out));
    if (kept + static_cast<size_t>(length) >= static_cast<size_t>(size)) {
      return LinkChain::TooLong;
    }
    std::memcpy(out + kept, target, static_cast<size_t>(length));
    out[kept + static_cast<size_t>(length)] = '\0';
  }
}
