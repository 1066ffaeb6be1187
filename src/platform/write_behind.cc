#include "platform/write_behind.h"

#include <cerrno>

#include "platform/file_status.h"
#include "platform/interrupts.h"
#include "platform/raw_file.h"
#include "platform/thread_signal.h"

/*
 * The buffers go round in order: the loop fills buffer `filling`, the
 * thread writes those from `writing` up to it.  A buffer is the thread's
 * from its hand-over to the end of its write, and `in_flight` counts them;
 * everything shared is read and changed under the signal's lock.
 */
namespace {

struct Piece {
  int size;
  const char* message;
};

struct WriteBehind {
  char buffers[kWriteBehindBuffers][kWriteBehindBufferSize + kWriteBehindOverrun];
  Piece pieces[kWriteBehindBuffers];
  // All set by start_write_behind.
  int handle;
  int filling;    // the buffer the loop fills
  int writing;    // the next buffer the thread writes
  int in_flight;  // buffers handed over and not yet written
  bool stopping;
  bool working;  // the thread is inside a write, of a piece still in flight
  bool regular;  // the handle is a regular file's, whose writes end on their own
  WriteBehindEnd end;
  ThreadSignal signal;
};

WriteBehind behind;

// How long a wait lasts before it looks for an interrupt again.
constexpr int kWaitMilliseconds = 50;

// The thread writes faster than the loop fills, so it would sleep after
// every buffer, and waking it costs the loop a system call that can take
// as long as formatting tens of kilobytes.  Once asleep it is woken only
// when all buffers but one wait, and it then writes them in a row while
// the loop fills the last.
constexpr int kWakeAt = kWriteBehindBuffers - 1;
static_assert(kWakeAt >= 1);

}  // namespace

/*
 * The thread's whole work: the next piece, written whole, then given back.
 * After a failed write or an interrupt the rest are given back unwritten:
 * the new text is given up, and the loop must not wait for room.
 */
static void write_pieces(void*) {
  lock_signal(&behind.signal);
  for (;;) {
    if (behind.in_flight == 0) {
      while (behind.in_flight < kWakeAt && !behind.stopping) {
        wait_for_signal(&behind.signal, -1);
      }
    }
    if (behind.in_flight == 0) {
      break;
    }
    const int index = behind.writing;
    const Piece piece = behind.pieces[index];
    const bool write = !behind.end.failed && !interrupt_arrived();
    behind.working = write;
    unlock_signal(&behind.signal);
    const bool written = !write || write_all(behind.handle, behind.buffers[index], piece.size);
    const int error = errno;
    lock_signal(&behind.signal);
    behind.working = false;
    if (!written && !behind.end.failed) {
      behind.end = {true, error, piece.message};
    }
    behind.writing = (index + 1) % kWriteBehindBuffers;
    behind.in_flight--;
    notify_signal(&behind.signal);
  }
  unlock_signal(&behind.signal);
}

char* start_write_behind(int handle) {
  behind.handle = handle;
  behind.filling = 0;
  behind.writing = 0;
  behind.in_flight = 0;
  behind.stopping = false;
  behind.working = false;
  FileStatus status;
  behind.regular = status_of_handle(handle, &status) && status.kind == NameKind::Regular;
  behind.end = WriteBehindEnd{};
  if (!start_thread(&behind.signal, write_pieces, nullptr)) {
    return nullptr;
  }
  return behind.buffers[0];
}

/*
 * The wait for room is cut into short pieces, so that an interrupt ends it
 * even while the thread waits on a reader that has stopped reading.
 */
char* hand_over(char* buffer, int size, const char* message) {
  lock_signal(&behind.signal);
  const int index = behind.filling;
  (void)buffer;
  behind.pieces[index] = {size, message};
  behind.in_flight++;
  behind.filling = (index + 1) % kWriteBehindBuffers;
  if (behind.in_flight == kWakeAt) {
    notify_signal(&behind.signal);
  }
  while (behind.in_flight == kWriteBehindBuffers && !behind.end.failed && !interrupt_arrived()) {
    wait_for_signal(&behind.signal, kWaitMilliseconds);
  }
  const bool go_on = !behind.end.failed && !interrupt_arrived();
  unlock_signal(&behind.signal);
  return go_on ? behind.buffers[behind.filling] : nullptr;
}

/*
 * After an interrupt the thread writes no further piece, but a write it is
 * inside is waited for when it goes to a regular file: the caller closes
 * that handle next, and its number must not pass to another file while the
 * thread may still write through it.  A pipe's write may never end;
 * nothing closes that handle before the process ends, and the thread ends
 * with it.
 */
WriteBehindEnd stop_write_behind() {
  lock_signal(&behind.signal);
  behind.stopping = true;
  notify_signal(&behind.signal);
  while (behind.in_flight > 0 && (!interrupt_arrived() || (behind.regular && behind.working))) {
    wait_for_signal(&behind.signal, kWaitMilliseconds);
  }
  const bool left_running = behind.working;
  WriteBehindEnd end = behind.end;
  unlock_signal(&behind.signal);
  if (left_running) {
    return {true, EINTR, nullptr};
  }
  join_thread(&behind.signal);
  if (interrupt_arrived() && !end.failed) {
    end = {true, EINTR, nullptr};
  }
  return end;
}
