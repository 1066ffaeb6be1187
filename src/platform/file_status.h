// What the files room asks about names before it takes a target: what a
// name stands for, whether two names hold one file, and the permission
// bits of an open file.
#ifndef RUX_PLATFORM_FILE_STATUS_H
#define RUX_PLATFORM_FILE_STATUS_H

// What a name stands for, a symbolic link followed.
enum class NameKind {
  Missing,  // nothing, or nothing that can be looked at
  Regular,  // a regular file
  Other,    // a directory, a device, a pipe ...
};

NameKind kind_of_name(const char* path);

// True when `followed` (a symbolic link followed) and `unfollowed` (a
// symbolic link itself) stand for one and the same file.
bool names_same_file(const char* followed, const char* unfollowed);

// The permission bits (the 0777 part) of the file open on `handle`; false
// with errno set when they cannot be read.  Windows keeps only the
// read-only attribute, which reads as 0444, else 0666.
bool permission_bits(int handle, unsigned* bits);

#endif
