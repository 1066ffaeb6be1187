// What the files room asks about names before it takes a target: what a
// name or an open handle stands for, and whether two names hold one file.
#ifndef RUX_PLATFORM_FILE_STATUS_H
#define RUX_PLATFORM_FILE_STATUS_H

// What a name stands for, a symbolic link followed.
enum class NameKind {
  Missing,  // nothing, or nothing that can be looked at
  Regular,  // a regular file
  Other,    // a directory, a device, a pipe ...
};

NameKind kind_of_name(const char* path);

// What the file open on `handle` is; Missing, with errno set, when that
// cannot be read.
NameKind kind_of_handle(int handle);

// True when `followed` (a symbolic link followed) and `unfollowed` (a
// symbolic link itself) stand for one and the same file.
bool names_same_file(const char* followed, const char* unfollowed);

#endif
