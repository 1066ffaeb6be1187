// The error-report form for failed system services, the one clean-up that
// runs on such a failure, and how a failure ends: the process, or only the
// target in hand once several targets are formatted in turn.
#ifndef RUX_PLATFORM_ERROR_REPORT_H
#define RUX_PLATFORM_ERROR_REPORT_H

#include <csetjmp>

// Registers the function that a fatal error runs, with `context`, after its
// report and before the failure ends the target; null registers none.  The
// files room uses it to delete the work file: the user's file is never
// touched before the finish.
void set_fatal_cleanup(void (*cleanup)(void* context), void* context);

// From now on a failure ends only the target in hand: end_failed_target
// jumps to `resume`, which the driver set with setjmp before the target's
// run, instead of ending the process.
void end_only_the_target_on_failure(std::jmp_buf* resume);

// Ends the target in hand after its message: jumps to the driver's resume
// point once end_only_the_target_on_failure gave one, else ends the
// process with status 1.
[[noreturn]] void end_failed_target();

// Writes `message`, ": ", the description of errno (or "Unknown error") and
// a line feed to standard error, flushes standard output, runs the
// registered clean-up and ends the target (end_failed_target).  `message`
// is a text that ends in "\n", such as "Read-err!!\n".  A call broken off
// by an interrupt (EINTR once the interrupt flag is set) is not reported:
// the clean-up runs and the target ends, as an interrupt ends it.
[[noreturn]] void report_system_error(const char* message);

#endif
