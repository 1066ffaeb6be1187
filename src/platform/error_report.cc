#include "platform/error_report.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/console_output.h"
#include "platform/failure_description.h"
#include "platform/interrupts.h"

// The clean-up that a fatal error runs before the target ends.
static void (*fatal_cleanup)(void*) = nullptr;
static void* fatal_cleanup_context = nullptr;

// Where a failed target's run resumes; null while a failure ends the
// process.
static std::jmp_buf* target_resume = nullptr;

void set_fatal_cleanup(void (*cleanup)(void* context), void* context) {
  fatal_cleanup = cleanup;
  fatal_cleanup_context = context;
}

void end_only_the_target_on_failure(std::jmp_buf* resume) {
  target_resume = resume;
}

/*
 * A failure can arise deep in any room once a target is set up, and every
 * caller relies on the report not returning to it; jumping back to the
 * driver keeps that, while the next target still gets its turn.  The
 * frames jumped over are plain functions that own nothing to destroy or
 * release: handles belong to the target's WorkFiles, which the clean-up
 * and the driver close.  A jump rather than an exception keeps the tool
 * free of the C++ run-time library, whose loading would cost more memory
 * than all of the tool's own buffers.
 */
void end_failed_target() {
  if (target_resume != nullptr) {
    std::longjmp(*target_resume, 1);
  }
  std::exit(1);
}

// Runs the registered clean-up once, then ends the target.
[[noreturn]] static void clean_up_and_end() {
  if (fatal_cleanup != nullptr) {
    void (*cleanup)(void*) = fatal_cleanup;
    fatal_cleanup = nullptr;
    cleanup(fatal_cleanup_context);
  }
  end_failed_target();
}

/*
 * The description is taken before anything else runs, so the clean-up
 * (which closes and deletes files) cannot change the errno reported.  A
 * call broken off by an interrupt is no failure of the system: the target
 * ends as an interrupt ends it, quietly, and the driver then ends the run.  The report goes out
 * whether or not standard error can be written: the clean-up must run
 * either way.
 */
void report_system_error(const char* message) {
  int error = errno;
  if (error == EINTR && interrupt_arrived()) {
    clean_up_and_end();
  }
  const char* description = describe_failure(error);
  (void)write_console_text(Channel::Error, message);
  (void)write_console_text(Channel::Error, ": ");
  (void)write_console_text(Channel::Error, description);
  (void)write_console_text(Channel::Error, "\n");
  std::fflush(stdout);
  clean_up_and_end();
}
