// The error-report form for failed system services, the one clean-up that
// runs on such a failure, and how a failure ends: the process, or only the
// target in hand once several targets are formatted in turn.
#ifndef RUX_PLATFORM_ERROR_REPORT_H
#define RUX_PLATFORM_ERROR_REPORT_H

// Thrown by end_failed_target while failures end only their target: the
// target's message is out and its file is back as it was.
struct TargetFailed {};

// Registers the function that a fatal error runs, with `context`, after its
// report and before the failure ends the target; null registers none.  The
// files room uses it to put the user's file back.
void set_fatal_cleanup(void (*cleanup)(void* context), void* context);

// From now on a failure ends only the target in hand (end_failed_target
// throws TargetFailed) instead of the process.  The driver calls it once
// it catches TargetFailed around each target.
void end_only_the_target_on_failure();

// Ends the target in hand after its message: throws TargetFailed once
// end_only_the_target_on_failure was called, else ends the process with
// status 1.
[[noreturn]] void end_failed_target();

// Writes `message`, ": ", the description of errno (or "Unknown error") and
// a line feed to standard error, flushes standard output, runs the
// registered clean-up and ends the target (end_failed_target).  `message`
// is a text that ends in "\n", such as "Read-err!!\n".
[[noreturn]] void report_system_error(const char* message);

#endif
