#include "platform/text_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

/*
 * A directory opens for reading on Linux, so fstat tells it; one that may
 * be searched but not listed refuses the open with EACCES, and stat tells
 * it then.  The caller only ever sees EISDIR for one, however it was
 * found, so it can look for a file inside.
 */
bool open_text_stream(TextStream* stream, const char* path) {
  clear_text_stream(stream);
  int handle = open(path, O_RDONLY | O_CLOEXEC);
  if (handle < 0) {
    struct stat status;
    if (errno == EACCES && stat(path, &status) == 0 && S_ISDIR(status.st_mode)) {
      errno = EISDIR;
    }
    return false;
  }
  struct stat status;
  if (fstat(handle, &status) != 0) {
    int error = errno;
    close(handle);
    errno = error;
    return false;
  }
  if (S_ISDIR(status.st_mode)) {
    close(handle);
    errno = EISDIR;
    return false;
  }
  stream->handle = handle;
  stream->ended = false;
  return true;
}
