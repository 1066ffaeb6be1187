// The error-report form for failed system services.
#ifndef RUX_PLATFORM_ERROR_REPORT_H
#define RUX_PLATFORM_ERROR_REPORT_H

// Writes `message`, ": ", the description of `error` (an errno value; 0 has
// "Unknown error") and a line feed to standard error, then flushes standard
// output.  `message` is a text that ends in "\n", such as "Read-err!!\n".
// A call broken off by an interrupt (EINTR once the interrupt flag is set)
// is no failure of the system and is not reported: the target then ends as
// an interrupt ends it.
void report_system_error(const char* message, int error);

#endif
