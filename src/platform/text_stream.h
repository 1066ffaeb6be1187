// Text-mode line reading, as the table file is read: every CR is dropped
// wherever it stands, the data end at the first 0x1A, and a line comes in
// pieces that fit the caller's buffer, its line feed kept.
#ifndef RUX_PLATFORM_TEXT_STREAM_H
#define RUX_PLATFORM_TEXT_STREAM_H

constexpr int kTextBlock = 4096;

struct TextStream {
  int handle;              // raw handle on the file, -1 when closed
  char block[kTextBlock];  // bytes of the last read
  int taken;               // bytes of block already handed out
  int filled;              // bytes in block
  bool ended;              // end of file, a read error or a 0x1A was met
  bool failed;             // a read failed (not the end of the file)
};

// Opens `path` for text reading.  False with errno set on failure.  A
// directory fails with errno EISDIR, however it was detected (one that may
// not be listed too).
bool open_text_stream(TextStream* stream, const char* path);

// Reads the next line into `line`, a buffer of `size` bytes, as fgets
// does: at most size - 1 bytes, stopping after a line feed, then a zero.
// Returns the number of bytes stored (zero bytes of the file included), 0
// when nothing is left; `failed` then tells a read error from the end.
int read_text_line(TextStream* stream, char* line, int size);

// Closes the stream; the result is of no use to the reader.
void close_text_stream(TextStream* stream);

// Leaves `stream` closed and empty, with nothing left to read; each
// system's open starts from here.
void clear_text_stream(TextStream* stream);

#endif
