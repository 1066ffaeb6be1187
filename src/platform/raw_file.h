// Raw file handles and files by name.  Every byte passes unchanged and
// nothing here buffers.  Failures return -1 or false with errno set, for the
// caller's error report.
#ifndef RUX_PLATFORM_RAW_FILE_H
#define RUX_PLATFORM_RAW_FILE_H

#include <sys/types.h>

// Opens an existing file for raw reading; -1 on failure.
int open_for_reading(const char* path);

// Creates a new file that must not exist yet (never through a symlink) for
// raw reading and writing, with `permissions` less what the umask takes
// away (a caller that needs them exact sets them after); -1 on failure.
int create_new_file(const char* path, mode_t permissions);

// Reads up to `size` bytes, retrying on EINTR until an interrupt has
// arrived: the count delivered, 0 at the end, -1 on failure.
long read_some(int handle, char* buffer, long size);

// Writes all `size` bytes, going on after partial writes and retrying on
// EINTR until an interrupt has arrived.  False on failure; a write that
// stores nothing counts as ENOSPC.
bool write_all(int handle, const char* bytes, long size);

// How many handles the process may hold open at once.
int most_open_handles();

// Closes a handle; false when the system reports a failure.
bool close_handle(int handle);

// Deletes a file by name; false on failure.
bool delete_file(const char* path);

// Renames `from` to `to`, never replacing a file that exists under `to`.
// False on any failure, EXDEV and EEXIST included.
bool rename_no_replace(const char* from, const char* to);

#endif
