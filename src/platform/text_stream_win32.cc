#include "platform/text_stream.h"

#include <cerrno>

#include "platform/file_status.h"
#include "platform/raw_file.h"

/*
 * A directory does not open as a file on Windows; the raw open already
 * reports EISDIR for one.  A device (NUL, CON) is no table either.
 */
bool open_text_stream(TextStream* stream, const char* path) {
  clear_text_stream(stream);
  int handle = open_for_reading(path);
  if (handle < 0) {
    return false;
  }
  FileStatus status;
  if (!status_of_handle(handle, &status) || status.kind != NameKind::Regular) {
    close_handle(handle);
    errno = ENODEV;
    return false;
  }
  stream->handle = handle;
  stream->ended = false;
  return true;
}
