// What the files room asks about names before it takes a target: what a
// name or an open handle stands for, and whether two names hold one file.
#ifndef RUX_PLATFORM_FILE_STATUS_H
#define RUX_PLATFORM_FILE_STATUS_H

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

// What the file open on `handle` is; Missing, with errno set, when that
// cannot be read.
NameKind kind_of_handle(int handle);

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
// is `typed` itself.  Windows follows no link here.
LinkChain follow_last_links(const char* typed, char* out, int size);

#endif
