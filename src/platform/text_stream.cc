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
  stream->handle = -1;
  stream->taken = 0;
  stream->filled = 0;
  stream->ended = true;
  stream->failed = false;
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

/*
 * Reads the next block into the stream.  False once nothing more will
 * come: the end of the file and a read error both end the data, and a read
 * error is kept in `failed` for the caller to tell the two apart.
 */
static bool fill_block(TextStream* stream) {
  if (stream->ended) {
    return false;
  }
  ssize_t count;
  do {
    count = read(stream->handle, stream->block, sizeof stream->block);
  } while (count < 0 && errno == EINTR);
  if (count <= 0) {
    stream->ended = true;
    stream->failed = count < 0;
    return false;
  }
  stream->taken = 0;
  stream->filled = static_cast<int>(count);
  return true;
}

/*
 * CR bytes are dropped before they are counted, so they never take room in
 * a piece; 0x1A ends the data for good, also in the middle of a line, which
 * then comes without its line feed.  Zero bytes are stored like any other,
 * so only the count tells where the line ends.
 */
int read_text_line(TextStream* stream, char* line, int size) {
  if (size < 1) {
    return 0;
  }
  int stored = 0;
  while (stored < size - 1) {
    if (stream->taken == stream->filled && !fill_block(stream)) {
      break;
    }
    char byte = stream->block[stream->taken++];
    if (byte == '\r') {
      continue;
    }
    if (byte == '\x1a') {
      stream->ended = true;
      stream->taken = stream->filled;
      break;
    }
    line[stored++] = byte;
    if (byte == '\n') {
      break;
    }
  }
  line[stored] = '\0';
  return stored;
}

void close_text_stream(TextStream* stream) {
  if (stream->handle >= 0) {
    close(stream->handle);
  }
  stream->handle = -1;
  stream->taken = 0;
  stream->filled = 0;
  stream->ended = true;
  stream->failed = false;
}
