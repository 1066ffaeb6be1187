// What a crash-safe finish needs of the system: storing a file and a
// directory for good, names that change atomically or not at all, the
// identity of a file, its mode and owner, and a lock per directory.  Every
// function keeps errno as the system left it on failure, for the caller's
// error report.
#ifndef RUX_PLATFORM_DURABLE_FILES_H
#define RUX_PLATFORM_DURABLE_FILES_H

#include <cstdint>

// Which file a handle or a name stands for.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// The identity of the file open on `handle`; false when it cannot be read.
bool identify_handle(int handle, FileIdentity* identity);

// The identity of the file that `path` itself names (a symlink not
// followed); false when it cannot be read.
bool identify_name(const char* path, FileIdentity* identity);

// True when `path` itself (a symlink not followed) names the file
// `identity` describes.
bool name_holds_file(const char* path, const FileIdentity& identity);

// True when the last failure (errno) was a want of resources: a full disk
// or quota, no handle or memory left, an I/O error.
bool failed_for_want_of_resources();

// Starts writing the file's data to the disk and returns without waiting,
// so that the fsync_handle of many files in a row waits for writes already
// under way; where the system has no such call it does nothing.
void start_write_back(int handle);

// Stores the file's data and size on the disk before it returns; false
// when the system cannot promise that.
bool fsync_handle(int handle);

// The outcomes of link_no_replace.
enum class LinkResult {
  Linked,     // `new_name` now names the file too
  NameTaken,  // something stands under `new_name`; nothing changed
  NoLinks,    // the file system keeps no second names; nothing changed
  Failed,     // any other refusal; nothing changed
};

// Gives the file named `existing` the second name `new_name`; never
// replaces anything.
LinkResult link_no_replace(const char* existing, const char* new_name);

// Renames `from` to `to` in one step, replacing what `to` named: at every
// moment `to` names either the old file or the new one.
bool rename_over(const char* from, const char* to);

// A handle on the directory that holds `path` (its directory_part: the
// part before its last component, else the working directory), for
// sync_directory and
// lock_directory; -1 when it cannot be opened.  Closed with close_handle,
// which also releases the lock.
int open_directory_of(const char* path);

// Stores the directory's entries (the renames and links made in it) on the
// disk; false when the system cannot promise that.
bool sync_directory(int directory_handle);

// The outcomes of lock_directory.
enum class DirectoryLock {
  Held,          // this process holds the lock until the handle is closed
  NotSupported,  // the file system cannot lock it: go on without
  Interrupted,   // an interrupt arrived while waiting; nothing is held
  StillWaiting,  // another process held it all the time given; nothing is held
};

// How long lock_directory waits when told to wait as long as it takes.
constexpr int kWaitForever = -1;

// Takes the exclusive lock on a directory, waiting while another process
// holds it, for at most `patience_ms` milliseconds (kWaitForever: as long
// as it takes).  Cooperating runs take turns per directory.
DirectoryLock lock_directory(int directory_handle, int patience_ms);

// True unless `directory_handle`, as open_directory_of gave it, is known
// to take no lock (a directory that may be searched but not read); asks
// without locking.
bool directory_takes_lock(int directory_handle);

struct FileStatus;

// Gives the file on `to_handle`, whose status is `to`, the permission bits
// (the 0777 part) of the file on `from_handle`, whose status is `from`,
// and its owner and group as far as the system allows (a refusal of the
// owner is ignored); changes only what differs.  False when the bits could
// not be set.
bool give_mode_and_owner(int to_handle, const FileStatus& to, int from_handle,
                         const FileStatus& from);

#endif
