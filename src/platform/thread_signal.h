// A second thread, and the lock and the signal that two threads hand work
// over with.  What the system keeps of them lies in the storage, which only
// the platform's files read.
#ifndef RUX_PLATFORM_THREAD_SIGNAL_H
#define RUX_PLATFORM_THREAD_SIGNAL_H

struct ThreadSignal {
  alignas(16) unsigned char storage[256];
};

// Makes the lock and the signal and starts a thread that runs `body` with
// `argument`.  The thread gets no interrupt: those stay the line loop's.
// False when no thread can be had.
bool start_thread(ThreadSignal* signal, void (*body)(void*), void* argument);

// Waits for the thread to end, then unmakes the lock and the signal.
void join_thread(ThreadSignal* signal);

void lock_signal(ThreadSignal* signal);
void unlock_signal(ThreadSignal* signal);

// Wakes every thread waiting on the signal; the lock is held.
void notify_signal(ThreadSignal* signal);

// Waits, the lock held (and let go while waiting), until the signal is
// notified or `milliseconds` (-1: no bound) have passed.  May return
// early, so the caller tests what it waits for again.
void wait_for_signal(ThreadSignal* signal, int milliseconds);

#endif
