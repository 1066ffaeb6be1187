#include "platform/program_path.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/test_support.h"

// Set to play a system without /proc: the kernel's record of the running
// file cannot be read.
static bool proc_self_exe_missing = false;

// The one link that cannot be read here, with EACCES; null refuses none.
// file_status_linux_test plays a link it may not read with it.
const char* readlink_refused = nullptr;

// Stands in for glibc's, for the whole test binary, as raw_file_test's
// stubs do.
extern "C" ssize_t readlink(const char* path, char* out, size_t size) noexcept {
  if (proc_self_exe_missing && std::strcmp(path, "/proc/self/exe") == 0) {
    errno = ENOENT;
    return -1;
  }
  if (readlink_refused != nullptr && std::strcmp(path, readlink_refused) == 0) {
    errno = EACCES;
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
  std::memset(small, 'x', sizeof small);
  EXPECT_FALSE(find_program_path("", small, 1));
  EXPECT_EQ(small[0], '\0');
  EXPECT_EQ(small[1], 'x');
  EXPECT_FALSE(find_program_path("", small, 0));
  EXPECT_EQ(small[0], '\0');
  EXPECT_EQ(small[1], 'x');
}

struct ArgvCase {
  const char* argv0;
  int size;              // the field's size
  bool found;            // find_program_path succeeds
  const char* expected;  // what the field holds
};

// Without /proc the path is argv[0] as given: a path for a program started
// by its path, the bare name for one that PATH does not hold (the table
// loader then takes that name itself), nothing for no argv[0].  One that
// does not fit is refused whole.
TEST(ProgramPath, FallsBackToArgv0WithoutProc) {
  rux_test::TempDir empty;
  const std::string old_path = getenv("PATH") != nullptr ? getenv("PATH") : "";
  setenv("PATH", empty.path().c_str(), 1);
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
    char out[4097];
    std::memset(out, 'x', sizeof out);
    const char* where = c.argv0 != nullptr ? c.argv0 : "(null)";
    EXPECT_EQ(find_program_path(c.argv0, out, c.size), c.found) << where;
    EXPECT_STREQ(out, c.expected) << where;
    EXPECT_EQ(out[c.size], 'x') << where;  // nothing past the field
  }
  proc_self_exe_missing = false;
  setenv("PATH", old_path.c_str(), 1);
}

// D31: a bare argv[0] is looked for along PATH as a shell looks: the first
// entry holding a file that may be run, an empty entry meaning the working
// directory; a link found there is followed to the real file, beside which
// the table stands.
TEST(ProgramPath, SearchesPathForABareNameWithoutProc) {
  rux_test::TempDir dir;
  const std::string real = dir / "real";
  const std::string first = dir / "first";
  const std::string second = dir / "second";
  for (const std::string& directory : {real, first, second}) {
    ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
  }
  rux_test::write_file(real + "/rux", "#!/bin/sh\n");
  ASSERT_EQ(chmod((real + "/rux").c_str(), 0755), 0);
  rux_test::write_file(first + "/rux", "not a program\n");  // may not be run
  ASSERT_EQ(symlink((real + "/rux").c_str(), (second + "/rux").c_str()), 0);
  const std::string old_path = getenv("PATH") != nullptr ? getenv("PATH") : "";
  const std::string old_dir = std::filesystem::current_path();
  const struct {
    std::string path;
    std::string expected;
  } cases[] = {
      {first + ":" + second + ":" + real, real + "/rux"},
      {first + "::" + second, real + "/rux"},  // the working directory, real, comes first
      {first + "/a-longer-name-first:" + real, real + "/rux"},
      {std::string(4092, 'd') + ":" + real, real + "/rux"},  // with its zero, one too long
      {first, "rux"},
  };
  std::filesystem::current_path(real);
  proc_self_exe_missing = true;
  for (const auto& c : cases) {
    setenv("PATH", c.path.c_str(), 1);
    char out[4096];
    EXPECT_TRUE(find_program_path("rux", out, sizeof out)) << c.path;
    EXPECT_EQ(std::string(out), c.expected) << c.path;
  }
  proc_self_exe_missing = false;
  setenv("PATH", old_path.c_str(), 1);
  std::filesystem::current_path(old_dir);
}

}  // namespace
