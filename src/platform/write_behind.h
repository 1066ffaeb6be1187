// Write-behind: the output of a large stream written out by a thread of
// its own, in order, while the line loop fills the next buffer.  The loop
// hands a full buffer over and goes on at once with an empty one; the
// thread writes each in turn and gives it back.  Only the writing moves to
// the thread: the bytes, their order, the report and the progress stay the
// loop's.  One stream at a time, so one per process.
#ifndef RUX_PLATFORM_WRITE_BEHIND_H
#define RUX_PLATFORM_WRITE_BEHIND_H

// The buffers taken turn about, and the bytes each holds for the loop.
constexpr int kWriteBehindBuffers = 4;
constexpr int kWriteBehindBufferSize = 256 * 1024;

// Room past the bytes of a buffer that a copy into it may store.
constexpr int kWriteBehindOverrun = 64;

// How the writes ended: the first that failed, with its errno and the
// message of the piece it wrote.
struct WriteBehindEnd {
  bool failed = false;
  int error = 0;
  const char* message = nullptr;
};

// Starts the thread that writes to `handle` and returns the first buffer to
// fill; null when no thread can be had (the caller then writes itself).
char* start_write_behind(int handle);

// Hands the first `size` bytes of `buffer` (the one last given out) over
// to be written, `message` the report should their write fail, and returns
// the next buffer to fill, waiting while every buffer is in flight.  Null
// once a write has failed (stop_write_behind then tells which), or when an
// interrupt arrived while waiting.
char* hand_over(char* buffer, int size, const char* message);

// Waits until every buffer handed over is written or a write has failed,
// or an interrupt arrives, and ends the thread.
WriteBehindEnd stop_write_behind();

#endif
