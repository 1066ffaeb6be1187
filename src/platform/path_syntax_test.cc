#include "platform/path_syntax.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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

struct DirectoryCase {
  const char* path;
  const char* linux_part;    // the directory part on Linux
  const char* windows_part;  // and on Windows
};

// The directory part keeps its last separator or drive prefix; a bare
// name lies in the working directory.
TEST(PathSyntax, DirectoryPart) {
  const DirectoryCase cases[] = {
      {"memo.txt", ".", "."},
      {"/memo", "/", "/"},
      {"dir.x/memo", "dir.x/", "dir.x/"},
      {"sub\\memo.txt", ".", "sub\\"},
      {"C:memo.txt", ".", "C:"},
      {"a//b", "a//", "a//"},
  };
  for (const DirectoryCase& c : cases) {
#ifdef _WIN32
    const std::string expected = c.windows_part;
#else
    const std::string expected = c.linux_part;
#endif
    char out[16];
    EXPECT_TRUE(directory_part(c.path, out, sizeof out)) << c.path;
    EXPECT_EQ(std::string(out), expected) << c.path;
  }
}

// A part that would not fit its field is refused, the field left empty.
TEST(PathSyntax, DirectoryPartThatDoesNotFit) {
  char out[4] = "xyz";
  EXPECT_FALSE(directory_part("abc/e", out, sizeof out));
  EXPECT_EQ(out[0], '\0');
  EXPECT_TRUE(directory_part("ab/e", out, sizeof out));
  EXPECT_STREQ(out, "ab/");
}

// D27: an extension that would reach into another directory.
TEST(PathSyntax, DirectorySyntaxInAName) {
  struct SyntaxCase {
    const char* text;
    bool on_linux;
    bool on_windows;
  };
  const SyntaxCase cases[] = {
      {".txt", false, false}, {".a/b", true, true}, {".a\\b", false, true},
      {".c:", false, true},   {"", false, false},   {"/", true, true},
  };
  for (const SyntaxCase& c : cases) {
#ifdef _WIN32
    EXPECT_EQ(holds_directory_syntax(c.text), c.on_windows) << c.text;
#else
    EXPECT_EQ(holds_directory_syntax(c.text), c.on_linux) << c.text;
#endif
  }
}

}  // namespace
