// The error-report form for failed system services, and the one clean-up
// that runs before the process ends on such a failure.
#ifndef RUX_PLATFORM_ERROR_REPORT_H
#define RUX_PLATFORM_ERROR_REPORT_H

// Registers the function that a fatal error runs, with `context`, after its
// report and before the process ends; null registers none.  The files room
// uses it to put the user's file back.
void set_fatal_cleanup(void (*cleanup)(void* context), void* context);

// Writes `message`, ": ", the description of errno (or "Unknown error") and
// a line feed to standard error, flushes standard output, runs the
// registered clean-up and ends the process with status 1.  `message` is a
// text that ends in "\n", such as "Read-err!!\n".  A call broken off by an
// interrupt (EINTR once the interrupt flag is set) is not reported: the
// clean-up runs and the process ends with status 1, as an interrupt ends it.
[[noreturn]] void report_system_error(const char* message);

#endif
