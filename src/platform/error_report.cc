#include "platform/error_report.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The clean-up that a fatal error runs before the process ends.
static void (*fatal_cleanup)(void*) = nullptr;
static void* fatal_cleanup_context = nullptr;

void set_fatal_cleanup(void (*cleanup)(void* context), void* context) {
  fatal_cleanup = cleanup;
  fatal_cleanup_context = context;
}

/*
 * The description is taken before anything else runs, so the clean-up
 * (which closes and renames files) cannot change the errno reported.
 * errno 0 has no description of its own.
 */
void report_system_error(const char* message) {
  int error = errno;
  const char* description = error == 0 ? "Unknown error" : std::strerror(error);
  std::fputs(message, stderr);
  std::fputs(": ", stderr);
  std::fputs(description, stderr);
  std::fputc('\n', stderr);
  std::fflush(stdout);
  if (fatal_cleanup != nullptr) {
    void (*cleanup)(void*) = fatal_cleanup;
    fatal_cleanup = nullptr;
    cleanup(fatal_cleanup_context);
  }
  std::exit(1);
}
