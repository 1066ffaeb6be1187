#include "platform/path_syntax.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct ComponentCase {
  const char* path;
  std::size_t linux_start;    // where the last component begins on Linux
  std::size_t windows_start;  // and on Windows
};

// '/' separates on both systems; '\' and a drive prefix only on Windows,
// where "C:" ends a prefix only as the first two bytes.
TEST(PathSyntax, LastComponentStart) {
  const ComponentCase cases[] = {
      {"", 0, 0},         {"memo.txt", 0, 0},   {"dir.x/memo", 6, 6},
      {"/memo", 1, 1},    {"a/b/", 4, 4},       {"sub\\memo.txt", 0, 4},
      {"a/b\\c", 2, 4},   {"C:memo.txt", 0, 2}, {"C:\\text\\memo.txt", 0, 8},
      {"x/C:memo", 2, 2}, {"1:memo", 0, 0},
  };
  for (const ComponentCase& c : cases) {
#ifdef _WIN32
    const std::size_t expected = c.windows_start;
#else
    const std::size_t expected = c.linux_start;
#endif
    EXPECT_EQ(last_component_start(c.path, std::strlen(c.path)), expected) << c.path;
  }
}

}  // namespace
