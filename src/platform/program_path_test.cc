#include "platform/program_path.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

// Set to play a system without /proc: the kernel's record of the running
// file cannot be read.
static bool proc_self_exe_missing = false;

// Stands in for glibc's, for the whole test binary, as raw_file_test's
// stubs do.
extern "C" ssize_t readlink(const char* path, char* out, size_t size) noexcept {
  if (proc_self_exe_missing && std::strcmp(path, "/proc/self/exe") == 0) {
    errno = ENOENT;
    return -1;
  }
  return syscall(SYS_readlinkat, AT_FDCWD, path, out, size);
}

namespace {

// The kernel's record wins over whatever argv[0] says.
TEST(ProgramPath, TakesTheRunningFileNotArgv0) {
  char out[4096];
  ASSERT_TRUE(find_program_path("somewhere-else", out, sizeof out));
  std::string path = out;
  EXPECT_EQ(path.front(), '/');
  EXPECT_TRUE(path.ends_with("/rux_unit_tests")) << path;
}

// A field one byte too small for the path and its zero is refused, not cut,
// and nothing is written past it.
TEST(ProgramPath, RefusesAFieldTooSmall) {
  char out[4096];
  ASSERT_TRUE(find_program_path("", out, sizeof out));
  int length = static_cast<int>(std::strlen(out));
  char small[4096];
  std::memset(small, 'x', sizeof small);
  EXPECT_FALSE(find_program_path("", small, length));
  EXPECT_EQ(small[0], '\0');
  EXPECT_EQ(small[length], 'x');  // nothing past the field
  EXPECT_TRUE(find_program_path("", small, length + 1));
  EXPECT_STREQ(small, out);
}

struct ArgvCase {
  const char* argv0;
  int size;              // the field's size
  bool found;            // find_program_path succeeds
  const char* expected;  // what the field holds
};

// Without /proc the path is argv[0] as given: a path for a program started
// by its path, the bare name for one found through PATH (the table loader
// then takes that name itself), nothing for no argv[0].  One that does not
// fit is refused whole.
TEST(ProgramPath, FallsBackToArgv0WithoutProc) {
  const ArgvCase cases[] = {
      {"/opt/rux/libexec/rux", 4096, true, "/opt/rux/libexec/rux"},
      {"bin/rux", 4096, true, "bin/rux"},
      {"rux", 4096, true, "rux"},
      {nullptr, 4096, true, ""},
      {"rux", 3, false, ""},
      {"rux", 4, true, "rux"},
  };
  proc_self_exe_missing = true;
  for (const ArgvCase& c : cases) {
    char out[4096];
    std::memset(out, 'x', sizeof out);
    const char* where = c.argv0 != nullptr ? c.argv0 : "(null)";
    EXPECT_EQ(find_program_path(c.argv0, out, c.size), c.found) << where;
    EXPECT_STREQ(out, c.expected) << where;
  }
  proc_self_exe_missing = false;
}

}  // namespace
