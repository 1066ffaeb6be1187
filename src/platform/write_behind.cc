#include "platform/write_behind.h"

#include <cerrno>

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
  int handle = -1;
  int filling = 0;    // the buffer the loop fills
  int writing = 0;    // the next buffer the thread writes
  int in_flight = 0;  // buffers handed over and not yet written
  bool stopping = false;
  WriteBehindEnd end;
  ThreadSignal signal;
};

WriteBehind behind;

// How long a wait lasts before it looks for an interrupt again.
constexpr int kWaitMilliseconds = 50;

}  // namespace

/*
 * The thread's whole work: the next piece, written whole, then given back.
 * After a failed write the rest are given back unwritten: the new text is
 * given up, and the loop must not wait for room.
 */
static void write_pieces(void*) {
  lock_signal(&behind.signal);
  for (;;) {
    while (behind.in_flight == 0 && !behind.stopping) {
      wait_for_signal(&behind.signal, -1);
    }
    if (behind.in_flight == 0) {
      break;
    }
    const int index = behind.writing;
    const Piece piece = behind.pieces[index];
    const bool write = !behind.end.failed;
    unlock_signal(&behind.signal);
    const bool written = !write || write_all(behind.handle, behind.buffers[index], piece.size);
    const int error = errno;
    lock_signal(&behind.signal);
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
  notify_signal(&behind.signal);
  while (behind.in_flight == kWriteBehindBuffers && !behind.end.failed && !interrupt_arrived()) {
    wait_for_signal(&behind.signal, kWaitMilliseconds);
  }
  const bool go_on = !behind.end.failed && !interrupt_arrived();
  unlock_signal(&behind.signal);
  return go_on ? behind.buffers[behind.filling] : nullptr;
}

WriteBehindEnd stop_write_behind() {
  lock_signal(&behind.signal);
  behind.stopping = true;
  notify_signal(&behind.signal);
  while (behind.in_flight > 0 && !interrupt_arrived()) {
    wait_for_signal(&behind.signal, kWaitMilliseconds);
  }
  const bool interrupted = behind.in_flight > 0;
  WriteBehindEnd end = behind.end;
  unlock_signal(&behind.signal);
  if (interrupted) {
    // The thread may be waiting on a write that never ends; the process
    // ends soon, and with it the thread.
    end = {true, EINTR, nullptr};
    return end;
  }
  join_thread(&behind.signal);
  return end;
}
