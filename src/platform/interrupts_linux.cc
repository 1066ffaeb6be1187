#include "platform/interrupts.h"

#include <signal.h>

#include <cstring>

// Set by the handler; read between lines.
static volatile sig_atomic_t interrupted = 0;

static void note_interrupt(int) {
  interrupted = 1;
}

/*
 * The handler does nothing but set the flag, so a line is never half
 * handled and no stdio or file call runs inside a handler.  Left to their
 * default actions, SIGPIPE (standard output or error read by a pipe whose
 * reader quit) and SIGXFSZ (the new target past the file size limit)
 * would end the process mid-run with the old content under the work name,
 * which the next run deletes.  A lost reader stops the run like an
 * interrupt, since the reports can no longer be seen; the size limit is
 * left to the write, which then fails with EFBIG and is reported.
 */
void catch_interrupts() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = note_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGPIPE, &action, nullptr);
  action.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &action, nullptr);
}

bool interrupt_arrived() {
  return interrupted != 0;
}
