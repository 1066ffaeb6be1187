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
 * handled and no stdio or file call runs inside a handler.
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
}

bool interrupt_arrived() {
  return interrupted != 0;
}
