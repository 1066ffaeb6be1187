/*
 * Runs a body on a second Windows thread and keeps its handle, a slim lock and a condition
 * variable in a Parts inside the caller's storage. start_thread fills that Parts before the thread
 * can run, and the other calls reach it through parts_of. The storage must outlast the thread,
 * whose end join_thread awaits.
 */
#include <windows.h>

#include <new>

#include "platform/thread_signal.h"

namespace {

struct Parts {
  SRWLOCK lock;
  CONDITION_VARIABLE signal;
  HANDLE thread;
  void (*body)(void*);
  void* argument;
};

static_assert(sizeof(Parts) <= sizeof(ThreadSignal::storage));

Parts* parts_of(ThreadSignal* signal) {
  return std::launder(reinterpret_cast<Parts*>(signal->storage));
}

DWORD WINAPI run_body(void* parts) {
  Parts* p = static_cast<Parts*>(parts);
  p->body(p->argument);
  return 0;
}

}  // namespace

/*
 * Windows hands a console's events to a thread of their own, so this one
 * needs nothing blocked.
 */
bool start_thread(ThreadSignal* signal, void (*body)(void*), void* argument) {
  Parts* p = new (signal->storage) Parts;
  p->body = body;
  p->argument = argument;
  InitializeSRWLock(&p->lock);
  InitializeConditionVariable(&p->signal);
  p->thread = CreateThread(nullptr, 0, run_body, p, 0, nullptr);
  return p->thread != nullptr;
}

void join_thread(ThreadSignal* signal) {
  Parts* p = parts_of(signal);
  WaitForSingleObject(p->thread, INFINITE);
  // The handle outlives the thread until closed; the lock and the condition variable need no
  // destroying.
  CloseHandle(p->thread);
}

void lock_signal(ThreadSignal* signal) {
  AcquireSRWLockExclusive(&parts_of(signal)->lock);
}

void unlock_signal(ThreadSignal* signal) {
  ReleaseSRWLockExclusive(&parts_of(signal)->lock);
}

void notify_signal(ThreadSignal* signal) {
  WakeAllConditionVariable(&parts_of(signal)->signal);
}

void wait_for_signal(ThreadSignal* signal, int milliseconds) {
  Parts* p = parts_of(signal);
  // The time is relative, so 50 is passed as it is. The last 0 means the lock is held exclusively,
  // as lock_signal takes it.
  SleepConditionVariableSRW(&p->signal, &p->lock,
                            milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds), 0);
}
