#include "platform/error_report.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/interrupts.h"

// The clean-up that a fatal error runs before the process ends.
static void (*fatal_cleanup)(void*) = nullptr;
static void* fatal_cleanup_context = nullptr;

void set_fatal_cleanup(void (*cleanup)(void* context), void* context) {
  fatal_cleanup = cleanup;
  fatal_cleanup_context = context;
}

// Runs the registered clean-up once, then ends the process with status 1.
[[noreturn]] static void clean_up_and_end() {
  if (fatal_cleanup != nullptr) {
    void (*cleanup)(void*) = fatal_cleanup;
    fatal_cleanup = nullptr;
    cleanup(fatal_cleanup_context);
  }
  std::exit(1);
}

/*
 * The description is taken before anything else runs, so the clean-up
 * (which closes and deletes files) cannot change the errno reported.
 * errno 0 has no description of its own.  A call broken off by an
 * interrupt is no failure of the system: the run ends as an interrupt
 * ends it, quietly.
 */
void report_system_error(const char* message) {
  int error = errno;
  if (error == EINTR && interrupt_arrived()) {
    clean_up_and_end();
  }
  const char* description = error == 0 ? "Unknown error" : std::strerror(error);
  std::fputs(message, stderr);
  std::fputs(": ", stderr);
  std::fputs(description, stderr);
  std::fputc('\n', stderr);
  std::fflush(stdout);
  clean_up_and_end();
}
