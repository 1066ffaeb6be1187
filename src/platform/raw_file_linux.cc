#include "platform/raw_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/interrupts.h"

/*
 * EINTR is retried: a signal that arrives while a slow open waits must not
 * end the run as a failure to open.
 */
int open_for_reading(const char* path) {
  int handle;
  do {
    handle = open(path, O_RDONLY | O_CLOEXEC);
  } while (handle < 0 && errno == EINTR);
  return handle;
}

/*
 * O_EXCL refuses any existing name, a symlink included, so the new file is
 * never one that somebody else placed there.
 */
int create_new_file(const char* path, mode_t permissions) {
  int handle;
  do {
    handle = open(path, O_CREAT | O_EXCL | O_NOFOLLOW | O_RDWR | O_CLOEXEC, permissions);
  } while (handle < 0 && errno == EINTR);
  return handle;
}

/*
 * A read broken off by a signal is taken up again, unless the signal was
 * an interrupt: then the run is to stop, and waiting on would keep it.
 */
long read_some(int handle, char* buffer, long size) {
  if (size < 0) {
    errno = EINVAL;
    return -1;
  }
  ssize_t count;
  do {
    count = read(handle, buffer, static_cast<size_t>(size));
  } while (count < 0 && errno == EINTR && !interrupt_arrived());
  return count;
}

/*
 * A partial write is normal (a pipe, a signal after some bytes), so the
 * rest is written next; a write broken off by an interrupt is not.  A write that stores nothing at
 * all will not store more on a retry: it is the full disk.
 */
bool write_all(int handle, const char* bytes, long size) {
  if (size < 0) {
    errno = EINVAL;
    return false;
  }
  long done = 0;
  while (done < size) {
    ssize_t count = write(handle, bytes + done, static_cast<size_t>(size - done));
    if (count < 0) {
      if (errno == EINTR && !interrupt_arrived()) {
        continue;
      }
      return false;
    }
    if (count == 0) {
      errno = ENOSPC;
      return false;
    }
    done += count;
  }
  return true;
}

// The soft limit, which is the one that refuses an open.
int most_open_handles() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur > 1000000) {
    return 1000000;
  }
  return static_cast<int>(limit.rlim_cur);
}

/*
 * On Linux the handle is gone even when close fails, so it is never closed
 * twice; the failure still counts, since it may mean lost data.
 */
bool close_handle(int handle) {
  return close(handle) == 0;
}

bool delete_file(const char* path) {
  return unlink(path) == 0;
}

/*
 * Answers that mean "this file system cannot do that", not "no".
 */
static bool is_unsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

/*
 * The last resort, for a file system that has neither the no-replace flag
 * nor hard links: refuse when anything (a dangling symlink too) holds the
 * new name, else rename.  Another process could take the name between the
 * two calls; nothing better exists there.
 */
static bool rename_if_free(const char* from, const char* to) {
  struct stat status;
  if (lstat(to, &status) == 0) {
    errno = EEXIST;
    return false;
  }
  if (errno != ENOENT) {
    return false;
  }
  return rename(from, to) == 0;
}

/*
 * renameat2 with RENAME_NOREPLACE refuses atomically.  Where the file
 * system lacks the flag, link refuses an existing name just as atomically
 * and unlink then drops the old name; should that unlink fail, the new
 * name is taken back, so the file never ends with two names.  A file
 * system without hard links (EPERM) gets the checked rename.
 */
bool rename_no_replace(const char* from, const char* to) {
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (!is_unsupported(errno)) {
    return false;
  }
  if (link(from, to) == 0) {
    if (unlink(from) == 0) {
      return true;
    }
    int error = errno;
    unlink(to);
    errno = error;
    return false;
  }
  if (errno != EPERM && !is_unsupported(errno)) {
    return false;
  }
  return rename_if_free(from, to);
}
