#include "platform/thread_signal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>

namespace {

// Which interrupts the thread found blocked, in the order of kInterrupts.
const int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};
bool blocked_in_thread[3];

void note_blocked_interrupts(void*) {
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  for (int i = 0; i < 3; i++) {
    blocked_in_thread[i] = sigismember(&mask, kInterrupts[i]) == 1;
  }
}

// Every interrupt reaches the thread that started the other, whose mask
// is as it was.
TEST(ThreadSignal, TheThreadGetsNoInterrupt) {
  static ThreadSignal signal;
  ASSERT_TRUE(start_thread(&signal, note_blocked_interrupts, nullptr));
  join_thread(&signal);
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  for (int i = 0; i < 3; i++) {
    EXPECT_TRUE(blocked_in_thread[i]) << kInterrupts[i];
    EXPECT_EQ(sigismember(&mask, kInterrupts[i]), 0) << kInterrupts[i];
  }
}

void do_nothing(void*) {}

double seconds_now() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

/*
 * A wait that nobody notifies lasts its time: waits of 20 ms fill 60 ms in
 * about three turns, a few more where one returns early.  So it does when
 * the signal is made again after a thread was joined.
 */
TEST(ThreadSignal, AnUnnotifiedWaitLastsItsTime) {
  static ThreadSignal signal;
  for (int round = 0; round < 2; round++) {
    ASSERT_TRUE(start_thread(&signal, do_nothing, nullptr));
    lock_signal(&signal);
    int waits = 0;
    for (const double start = seconds_now(); seconds_now() - start < 0.06 && waits < 1000;) {
      wait_for_signal(&signal, 20);
      waits++;
    }
    unlock_signal(&signal);
    join_thread(&signal);
    EXPECT_LE(waits, 8) << "round " << round;
  }
}

}  // namespace
