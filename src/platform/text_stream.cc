#include "platform/text_stream.h"

#include "platform/raw_file.h"

/*
 * Reads the next block into the stream.  False once nothing more will
 * come: the end of the file and a read error both end the data, and a read
 * error is kept in `failed` for the caller to tell the two apart.
 */
static bool fill_block(TextStream* stream) {
  if (stream->ended) {
    return false;
  }
  long count = read_some(stream->handle, stream->block, sizeof stream->block);
  if (count <= 0) {
    stream->failed = count < 0;
    stream->ended = true;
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

void clear_text_stream(TextStream* stream) {
  stream->handle = -1;
  stream->taken = 0;
  stream->filled = 0;
  stream->ended = true;
  stream->failed = false;
}

void close_text_stream(TextStream* stream) {
  if (stream->handle >= 0) {
    close_handle(stream->handle);
  }
  clear_text_stream(stream);
}
