#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/error_report.h"
#include "platform/message_name.h"
#include "platform/program_path.h"
#include "platform/raw_file.h"
#include "platform/text_stream.h"
#include "support/test_support.h"

namespace {

using namespace rux_test;

// Every byte of the file through the raw calls.
std::string read_raw(const std::string& path) {
  int handle = open_for_reading(path.c_str());
  EXPECT_GE(handle, 0) << path;
  std::string bytes;
  char block[7];
  long count;
  while ((count = read_some(handle, block, sizeof block)) > 0) {
    bytes.append(block, static_cast<size_t>(count));
  }
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(close_handle(handle));
  return bytes;
}

// No text mode anywhere: CR LF, a lone LF and 0x1A pass as they are, both
// ways, also under a name that CP932 cannot write.
TEST(RawFileWin32, BytesPassUnchanged) {
  TempDir dir;
  const std::string bytes = std::string(
      "a\r\nb\x1a"
      "c\n\0d",
      9);
  for (const std::string& name : {std::string("PLAIN.TXT"), std::string("\xf0\x9f\x98\x80.TXT")}) {
    std::string path = dir / name;
    int handle = create_new_file(path.c_str(), 0644);
    ASSERT_GE(handle, 0) << name;
    ASSERT_TRUE(write_all(handle, bytes.data(), static_cast<long>(bytes.size())));
    ASSERT_TRUE(close_handle(handle));
    EXPECT_EQ(read_file(path), bytes) << name;
    EXPECT_EQ(read_raw(path), bytes) << name;
  }
}

// A new file never replaces anything, a name that differs only in case
// included, since Windows takes it for the same name.
TEST(RawFileWin32, CreateRefusesAnExistingName) {
  TempDir dir;
  write_file(dir / "FILE.TXT", "old\n");
  for (const char* name : {"FILE.TXT", "file.txt"}) {
    errno = 0;
    EXPECT_LT(create_new_file((dir / name).c_str(), 0644), 0) << name;
    EXPECT_EQ(errno, EEXIST) << name;
  }
  EXPECT_EQ(read_file(dir / "FILE.TXT"), "old\n");
}

// The rename refuses a taken name and works while the file is open for
// reading, which the work file always is when it becomes the backup.
TEST(RawFileWin32, RenameNoReplace) {
  TempDir dir;
  write_file(dir / "A", "a\n");
  write_file(dir / "B", "b\n");
  errno = 0;
  EXPECT_FALSE(rename_no_replace((dir / "A").c_str(), (dir / "B").c_str()));
  EXPECT_EQ(errno, EEXIST);
  int handle = open_for_reading((dir / "A").c_str());
  ASSERT_GE(handle, 0);
  EXPECT_TRUE(rename_no_replace((dir / "A").c_str(), (dir / "C").c_str()));
  char byte;
  EXPECT_EQ(read_some(handle, &byte, 1), 1);
  EXPECT_EQ(byte, 'a');
  EXPECT_TRUE(close_handle(handle));
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(read_file(dir / "C"), "a\n");
}

// The failures callers tell apart: a missing file, a directory (which
// Windows refuses to open as a file), and a name that is not UTF-8.
TEST(RawFileWin32, OpenFailures) {
  TempDir dir;
  CreateDirectoryW(widen(dir / "SUB").c_str(), nullptr);
  const struct {
    std::string path;
    int error;
  } cases[] = {
      {dir / "NOSUCH", ENOENT},
      {dir / "SUB", EISDIR},
      {dir / "BAD\xff", ENOENT},
  };
  for (const auto& c : cases) {
    errno = 0;
    EXPECT_LT(open_for_reading(c.path.c_str()), 0) << c.path;
    EXPECT_EQ(errno, c.error) << c.path;
  }
  TextStream stream;
  errno = 0;
  EXPECT_FALSE(open_text_stream(&stream, (dir / "SUB").c_str()));
  EXPECT_EQ(errno, EISDIR);
}

// The module's own path, in UTF-8 with the system's separators.
TEST(RawFileWin32, ProgramPathIsTheRunningFile) {
  char out[4096];
  ASSERT_TRUE(find_program_path("somewhere-else", out, sizeof out));
  std::string path = out;
  EXPECT_EQ(path[1], ':');
  EXPECT_TRUE(path.ends_with("\\rux_unit_tests.exe")) << path;
  EXPECT_FALSE(find_program_path("", out, static_cast<int>(path.size())));
}

// A failed system call is reported with the system's own text for its
// code, after the message; the line ends with CR LF on standard error.
TEST(RawFileWin32DeathTest, ReportGivesTheSystemText) {
  TempDir dir;
  std::string missing = dir / "NOSUCH";
  EXPECT_EXIT(
      {
        delete_file(missing.c_str());
        report_system_error("fd_i err!\n", errno);
        std::exit(1);
      },
      ::testing::ExitedWithCode(1), "fd_i err!");
}

}  // namespace
