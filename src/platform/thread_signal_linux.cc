/*
 * Runs a body on a second pthread and gives both threads a mutex and a condition variable to meet
 * on. Their state is a Parts built inside the caller's storage, so the ThreadSignal must stay in
 * place until join_thread returns. After start_thread succeeds, the lock, notify and wait calls
 * reach that same Parts through parts_of.
 */
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <new>

#include "platform/thread_signal.h"

namespace {

struct Parts {
  pthread_mutex_t lock;
  pthread_cond_t signal;
  pthread_t thread;
  void (*body)(void*);
  void* argument;
};

static_assert(sizeof(Parts) <= sizeof(ThreadSignal::storage));

Parts* parts_of(ThreadSignal* signal) {
  return std::launder(reinterpret_cast<Parts*>(signal->storage));
}

void* run_body(void* parts) {
  Parts* p = static_cast<Parts*>(parts);
  p->body(p->argument);
  return nullptr;
}

}  // namespace

/*
 * The interrupts are blocked while the thread is made, so that it starts
 * with them blocked and every one reaches the line loop's thread, which
 * looks for them.  The signal waits on the monotonic clock, which no
 * change of the time of day moves.
 */
bool start_thread(ThreadSignal* signal, void (*body)(void*), void* argument) {
  Parts* p = new (signal->storage) Parts;
  p->body = body;
  p->argument = argument;
  pthread_condattr_t attributes;
  pthread_condattr_init(&attributes);
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  pthread_mutex_init(&p->lock, nullptr);
  pthread_cond_init(&p->signal, &attributes);
  pthread_condattr_destroy(&attributes);
  sigset_t interrupts;
  sigset_t before;
  sigemptyset(&interrupts);
  sigaddset(&interrupts, SIGINT);
  sigaddset(&interrupts, SIGTERM);
  sigaddset(&interrupts, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &interrupts, &before);
  // Body, argument, lock and signal are ready before this, since the new thread may use them at
  // once.
  const bool started = pthread_create(&p->thread, nullptr, run_body, p) == 0;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  // With no thread to join, the pair is unmade here; join_thread is only for a start that returned
  // true.
  if (!started) {
    pthread_cond_destroy(&p->signal);
    pthread_mutex_destroy(&p->lock);
  }
  return started;
}

void join_thread(ThreadSignal* signal) {
  Parts* p = parts_of(signal);
  pthread_join(p->thread, nullptr);
  pthread_cond_destroy(&p->signal);
  pthread_mutex_destroy(&p->lock);
}

void lock_signal(ThreadSignal* signal) {
  pthread_mutex_lock(&parts_of(signal)->lock);
}

void unlock_signal(ThreadSignal* signal) {
  pthread_mutex_unlock(&parts_of(signal)->lock);
}

void notify_signal(ThreadSignal* signal) {
  pthread_cond_broadcast(&parts_of(signal)->signal);
}

void wait_for_signal(ThreadSignal* signal, int milliseconds) {
  Parts* p = parts_of(signal);
  if (milliseconds < 0) {
    pthread_cond_wait(&p->signal, &p->lock);
    return;
  }
  struct timespec until;
  // The deadline is absolute, so it is read from the clock that start_thread set on the signal.
  clock_gettime(CLOCK_MONOTONIC, &until);
  // At 980000000 ns, 50 ms gives 1030000000, carried as one second and 30000000; a timespec's
  // nanoseconds must stay below a second.
  until.tv_nsec += static_cast<long>(milliseconds) * 1000000L;
  until.tv_sec += until.tv_nsec / 1000000000L;
  until.tv_nsec %= 1000000000L;
  pthread_cond_timedwait(&p->signal, &p->lock, &until);
}
