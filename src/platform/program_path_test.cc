#include "platform/program_path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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

}  // namespace
