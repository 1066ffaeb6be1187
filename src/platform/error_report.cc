#include "platform/error_report.h"

#include <cerrno>
#include <cstdio>

#include "platform/console_output.h"
#include "platform/failure_description.h"
#include "platform/interrupts.h"

/*
 * The report goes out whether or not standard error can be written: the
 * caller rolls back either way.
 */
void report_system_error(const char* message, int error) {
  if (error == EINTR && interrupt_arrived()) {
    return;
  }
  const char* description = describe_failure(error);
  (void)write_console_text(Channel::Error, message);
  (void)write_console_text(Channel::Error, ": ");
  (void)write_console_text(Channel::Error, description);
  (void)write_console_text(Channel::Error, "\n");
  std::fflush(stdout);
}
