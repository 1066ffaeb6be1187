#include "platform/error_report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

namespace {

struct ReportCase {
  int error;             // errno of the failed call
  const char* expected;  // the whole of standard error
};

// The message, ": ", the description and a line feed; errno 0 has a
// description of its own.  The report returns: the caller rolls back.
TEST(ReportSystemErrorDeathTest, WritesTheMessageAndTheDescription) {
  const ReportCase cases[] = {
      {0, "^Read-err!!\n: Unknown error\n$"},
      {EPERM, "^Read-err!!\n: Operation not permitted\n$"},
      {ENOSPC, "^Read-err!!\n: No space left on device\n$"},
  };
  for (const ReportCase& c : cases) {
    EXPECT_EXIT(
        {
          report_system_error("Read-err!!\n", c.error);
          std::exit(7);
        },
        ::testing::ExitedWithCode(7), c.expected)
        << c.error;
  }
}

}  // namespace
