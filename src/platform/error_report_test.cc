#include "platform/error_report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

namespace {

// The registered clean-up, which shows on standard error that it ran and
// with which context.
void announce_cleanup(void* context) {
  std::fputs(static_cast<const char*>(context), stderr);
}

struct ReportCase {
  int error;             // errno when the report is made
  const char* expected;  // the whole of standard error
};

// The message, ": ", the description and a line feed; errno 0 has a
// description of its own.  The clean-up runs after the report, with its
// context, and the process ends with status 1.
TEST(ReportSystemErrorDeathTest, WritesTheMessageAndTheDescription) {
  const ReportCase cases[] = {
      {0, "^Read-err!!\n: Unknown error\n$"},
      {EPERM, "^Read-err!!\n: Operation not permitted\n$"},
      {ENOSPC, "^Read-err!!\n: No space left on device\n$"},
  };
  for (const ReportCase& c : cases) {
    EXPECT_EXIT(
        {
          errno = c.error;
          report_system_error("Read-err!!\n");
        },
        ::testing::ExitedWithCode(1), c.expected)
        << c.error;
  }
  static char context[] = "cleaned up\n";
  EXPECT_EXIT(
      {
        set_fatal_cleanup(announce_cleanup, context);
        errno = EPERM;
        report_system_error("w-err3!\n");
      },
      ::testing::ExitedWithCode(1), "^w-err3!\n: Operation not permitted\ncleaned up\n$");
}

// Once failures end only their target, the report and the clean-up come
// as before and the run resumes at the driver's point instead of the
// process ending.  Run in a child, since the switch is for the process.
TEST(ReportSystemErrorDeathTest, EndsOnlyTheTargetOnceAsked) {
  static char context[] = "cleaned up\n";
  static std::jmp_buf resume;
  EXPECT_EXIT(
      {
        end_only_the_target_on_failure(&resume);
        set_fatal_cleanup(announce_cleanup, context);
        if (setjmp(resume) != 0) {
          std::fputs("resumed\n", stderr);
          std::exit(7);
        }
        errno = ENOSPC;
        report_system_error("w-err3!\n");
      },
      ::testing::ExitedWithCode(7), "^w-err3!\n: No space left on device\ncleaned up\nresumed\n$");
}

}  // namespace
