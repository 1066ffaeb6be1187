// What the files room asks about names before it takes a target: what a
// name or an open handle stands for, and whether two names hold one file.
#ifndef RUX_PLATFORM_FILE_STATUS_H
#define RUX_PLATFORM_FILE_STATUS_H

#include "platform/durable_files.h"

// What a name stands for, a symbolic link followed.
enum class NameKind {
  Missing,    // nothing, or nothing that can be looked at
  Regular,    // a regular file
  Directory,  // a directory
  Other,      // a device, a pipe ...
};

// What `path` stands for; Missing, with errno set to the reason, when that
// cannot be read.
NameKind kind_of_name(const char* path);

// What one look at a file tells of it.
struct FileStatus {
  bool known = false;  // a look was taken (Windows takes none while it follows links)
  NameKind kind = NameKind::Missing;
  int error = 0;                // why it is Missing: an errno
  FileIdentity identity;        // which file
  bool more_names = false;      // another hard link names the file too
  unsigned permissions = 0600;  // its permission bits, the 0777 part (Windows: always 0600)
  unsigned owner = 0;           // its owner and group (Linux)
  unsigned group = 0;
};

// The status of the file open on `handle`; false, with errno set, when it
// cannot be read.
bool status_of_handle(int handle, FileStatus* status);

// The status of the target open on `handle`, which was opened by `path`:
// as status_of_handle, but its identity that of what `path` itself names
// (on Linux, where `path` is no link, the handle's own; Windows follows no
// link and keeps the link's).  False, with errno set, when it cannot be
// read.
bool status_of_target(const char* path, int handle, FileStatus* status);

// True when `followed` (a symbolic link followed) and `unfollowed` (a
// symbolic link itself) stand for one and the same file.
bool names_same_file(const char* followed, const char* unfollowed);

// True when anything stands under `path` itself (a file, a directory, a
// symbolic link, a dangling one too); false only when the name is free.
bool name_is_taken(const char* path);

// Where the last component of a typed name leads.
enum class LinkChain {
  Resolved,  // the name, its last component's links followed, is in `out`
  Loop,      // more links than kMostLinks follow each other
  TooLong,   // the name a link leads to does not fit
};

// Links followed one after the other before a chain counts as a loop.
constexpr int kMostLinks = 40;

// Follows the symbolic links of the last component of `typed` and puts the
// name they lead to into `out`, a field of `size` bytes: a link's relative
// target is joined to the directory part of the name that held it, an
// absolute one taken as it is.  A name that is no link (or names nothing)
// is `typed` itself.  `status` gets what that name stands for (Missing,
// with the reason, when nothing can be looked at), from the same look that
// found it is no link.  Windows follows no link here and looks at nothing
// (`status->known` stays false): a look there opens the file, which would
// stand in the way of another run's rename over it.
LinkChain follow_last_links(const char* typed, char* out, int size, FileStatus* status);

// What `path` itself stands for now, from one look; on Linux a symbolic
// link there is no regular file (Other).
void look_at_name(const char* path, FileStatus* status);

#endif
