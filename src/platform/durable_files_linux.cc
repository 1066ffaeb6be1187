#include "platform/durable_files.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_status.h"
#include "platform/interrupts.h"
#include "platform/path_syntax.h"

bool identify_handle(int handle, FileIdentity* identity) {
  struct stat status;
  if (fstat(handle, &status) != 0) {
    return false;
  }
  identity->device = status.st_dev;
  identity->inode = status.st_ino;
  return true;
}

bool identify_name(const char* path, FileIdentity* identity) {
  struct stat status;
  if (lstat(path, &status) != 0) {
    return false;
  }
  identity->device = status.st_dev;
  identity->inode = status.st_ino;
  return true;
}

bool name_holds_file(const char* path, const FileIdentity& identity) {
  struct stat status;
  return lstat(path, &status) == 0 && status.st_dev == identity.device &&
         status.st_ino == identity.inode;
}

bool failed_for_want_of_resources() {
  return errno == ENOSPC || errno == EDQUOT || errno == EMFILE || errno == ENFILE || errno == EIO ||
         errno == ENOMEM;
}

/*
 * SYNC_FILE_RANGE_WRITE only queues the writes; whatever it answers, the
 * fsync that follows is what stores the file and tells of a failure.
 */
void start_write_back(int handle) {
  (void)sync_file_range(handle, 0, 0, SYNC_FILE_RANGE_WRITE);
}

/*
 * fsync, not fdatasync: the size must be stored too, or a power loss could
 * leave the renamed file short.
 */
bool fsync_handle(int handle) {
  return fsync(handle) == 0;
}

/*
 * A link never replaces: EEXIST is the name taken.  EPERM (vfat and kin
 * answer so), EOPNOTSUPP and EMLINK (no more links to this file) all mean
 * that no second name can be had here.
 */
LinkResult link_no_replace(const char* existing, const char* new_name) {
  if (link(existing, new_name) == 0) {
    return LinkResult::Linked;
  }
  if (errno == EEXIST) {
    return LinkResult::NameTaken;
  }
  if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK) {
    return LinkResult::NoLinks;
  }
  return LinkResult::Failed;
}

bool rename_over(const char* from, const char* to) {
  return rename(from, to) == 0;
}

/*
 * A directory that may be searched but not read (mode 0311) cannot be
 * opened for reading; a path handle still names it, and the lock and the
 * sync then answer EBADF, which their callers take as "not here".
 */
int open_directory_of(const char* path) {
  char directory[4096];
  if (!directory_part(path, directory, sizeof directory)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  int handle = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0 && errno == EACCES) {
    handle = open(directory, O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  return handle;
}

/*
 * File systems that cannot sync a directory answer EINVAL (or EBADF for a
 * path handle); their renames are as durable as they will ever be.
 */
bool sync_directory(int directory_handle) {
  if (fsync(directory_handle) == 0) {
    return true;
  }
  return errno == EINVAL || errno == EBADF;
}

// Does nothing: SIGALRM is only to break a waiting flock off.
static void wake_from_lock_wait(int) {}

// Milliseconds on a clock that never goes back.
static long long monotonic_ms() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

/*
 * A timer breaks a waiting flock off every tenth of a second while the
 * patience lasts (a wake-up that comes just before flock waits is not
 * lost: the next one follows), and is put away again after, with the
 * action SIGALRM had before.
 */
class LockTimer {
 public:
  explicit LockTimer(bool wanted) : armed_(wanted) {
    if (!armed_) {
      return;
    }
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = wake_from_lock_wait;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &before_);
    struct itimerval timer = {{0, 100000}, {0, 100000}};
    setitimer(ITIMER_REAL, &timer, nullptr);
  }
  ~LockTimer() {
    if (armed_) {
      struct itimerval off = {{0, 0}, {0, 0}};
      setitimer(ITIMER_REAL, &off, nullptr);
      sigaction(SIGALRM, &before_, nullptr);
    }
  }
  LockTimer(const LockTimer&) = delete;
  LockTimer& operator=(const LockTimer&) = delete;

 private:
  bool armed_;
  struct sigaction before_;
};

/*
 * The wait is broken off by an interrupt (no SA_RESTART); any other
 * signal's EINTR waits on, until the patience runs out.  An interrupt that
 * came just before the call is seen before waiting starts.
 */
DirectoryLock lock_directory(int directory_handle, int patience_ms) {
  const long long deadline = monotonic_ms() + patience_ms;
  LockTimer timer(patience_ms >= 0);
  for (;;) {
    if (interrupt_arrived()) {
      return DirectoryLock::Interrupted;
    }
    if (flock(directory_handle, LOCK_EX) == 0) {
      return DirectoryLock::Held;
    }
    if (errno != EINTR) {
      return DirectoryLock::NotSupported;
    }
    if (patience_ms >= 0 && monotonic_ms() >= deadline) {
      return DirectoryLock::StillWaiting;
    }
  }
}

/*
 * A path handle (O_PATH), all open_directory_of can give for a directory
 * that may not be read, takes no flock.
 */
bool directory_takes_lock(int directory_handle) {
  const int flags = fcntl(directory_handle, F_GETFL);
  return flags != -1 && (flags & O_PATH) == 0;
}

/*
 * The owner first: a change of owner may clear mode bits, so the bits are
 * set after one and come out exact.  A user who may not give the file away
 * may still be allowed the group; either refusal is ignored.
 */
bool give_mode_and_owner(int to_handle, const FileStatus& to, int, const FileStatus& from) {
  bool set_bits = to.permissions != from.permissions;
  if (to.owner != from.owner || to.group != from.group) {
    if (fchown(to_handle, from.owner, from.group) != 0 &&
        fchown(to_handle, static_cast<uid_t>(-1), from.group) != 0) {
      // Neither could be given: the file stays this user's own.
    }
    set_bits = true;
  }
  return !set_bits || fchmod(to_handle, from.permissions) == 0;
}
