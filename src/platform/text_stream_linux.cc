#include "platform/text_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

/*
 * A directory opens for reading on Linux, so fstat tells it; one that may
 * be searched but not listed refuses the open with EACCES, and stat tells
 * it then.  The caller only ever sees EISDIR for one, however it was
 * found, so it can look for a file inside.  Anything else that is no
 * regular file (a device that never ends, a FIFO that would wait for a
 * writer) is refused as a file that cannot be opened; the open itself does
 * not wait.
 */
bool open_text_stream(TextStream* stream, const char* path) {
  clear_text_stream(stream);
  int handle = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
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
  if (!S_ISREG(status.st_mode)) {
    close(handle);
    errno = S_ISDIR(status.st_mode) ? EISDIR : ENODEV;
    return false;
  }
  stream->handle = handle;
  stream->ended = false;
  return true;
}
