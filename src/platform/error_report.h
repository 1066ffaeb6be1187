// The error-report form for failed system services.
#ifndef RUX_PLATFORM_ERROR_REPORT_H
#define RUX_PLATFORM_ERROR_REPORT_H

#include "base/target_name.h"
#include "platform/console_output.h"

// Writes out the messages of standard output, then `message`, ": ", the
// description of `error` (an errno value; 0 has "Unknown error") and a line
// feed to standard error.  `message` is a text that ends in "\n",
// such as "Read-err!!\n".  A call broken off by an interrupt (EINTR once
// the interrupt flag is set) is no failure of the system and is not
// reported: the target then ends as an interrupt ends it.
void report_system_error(const char* message, int error);

// report_system_error with the name of the target it befell after the
// message's text, before its line end: "fd_i err! NAME\n: ...\n".  NAME is
// written as every message writes a target's name.
void report_named_system_error(const char* message, int error, const TargetName& name);

// Writes ": ", the description of `error` and a line feed to standard
// error: the reason the system gave, as a line of its own after a message.
void report_reason(int error);

// Writes a target's name as every message does: upper-cased, and as typed
// on a UTF-8 channel; an argument too long for its field has only its
// typed form, which is upper-cased here.
void write_target_name(Channel channel, const TargetName& name);

#endif
