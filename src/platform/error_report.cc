#include "platform/error_report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/console_output.h"
#include "platform/failure_description.h"
#include "platform/interrupts.h"

void write_target_name(Channel channel, const TargetName& name) {
  if (name.overlong != nullptr) {
    (void)write_console_upper_name(channel, name.overlong);
  } else {
    (void)write_console_name(channel, name.shown, name.typed);
  }
}

void report_reason(int error) {
  const char* description = describe_failure(error);
  (void)write_console_text(Channel::Error, ": ");
  (void)write_console_text(Channel::Error, description);
  (void)write_console_text(Channel::Error, "\n");
}

/*
 * The report goes out whether or not standard error can be written: the
 * caller rolls back either way.  The messages written before it go out
 * first, so that where they share a file with standard error (a filter's
 * run, or 2>&1) they come before the report, as they happened.
 */
void report_system_error(const char* message, int error) {
  if (error == EINTR && interrupt_arrived()) {
    return;
  }
  flush_console_messages();
  (void)write_console_text(Channel::Error, message);
  report_reason(error);
}

/*
 * The name goes between the message's text and its line end.
 */
void report_named_system_error(const char* message, int error, const TargetName& name) {
  if (error == EINTR && interrupt_arrived()) {
    return;
  }
  flush_console_messages();
  size_t length = std::strlen(message);
  if (length > 0 && message[length - 1] == '\n') {
    length--;
  }
  (void)write_console(Channel::Error, message, length);
  (void)write_console_text(Channel::Error, " ");
  write_target_name(Channel::Error, name);
  (void)write_console_text(Channel::Error, "\n");
  report_reason(error);
}
