#include "platform/interrupts.h"

#include <signal.h>

#include <cstdlib>

// Set by the handler; read between lines and after a broken-off call.
static volatile sig_atomic_t interrupted = 0;

static void note_interrupt(int) {
  interrupted = 1;
}

/*
 * The handler does nothing but set the flag, so a line is never half
 * handled and no stdio or file call runs inside a handler.  Without
 * SA_RESTART a read or write that waits (standard error on a full pipe, a
 * slow device) returns EINTR, and the callers give up once the flag is
 * set, so a blocked run rolls back at once instead of waiting for its
 * reader.  Left to its default action, SIGXFSZ (the new text past the file
 * size limit) would end the process mid-run; ignored, the write fails with
 * EFBIG and is reported.
 */
void catch_interrupts() {
  struct sigaction action = {};  // no flags: no SA_RESTART
  action.sa_handler = note_interrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  action.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &action, nullptr);
}

bool interrupt_arrived() {
  return interrupted != 0;
}

void end_process(int status) {
  if (interrupt_arrived()) {
    std::_Exit(status);
  }
  std::exit(status);
}
