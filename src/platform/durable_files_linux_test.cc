#include "platform/durable_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/file_status.h"
#include "platform/raw_file.h"
#include "support/test_support.h"

using rux_test::ScratchDir;

namespace {

TEST(DurableFiles, LinkNeverReplaces) {
  ScratchDir dir;
  rux_test::write_file("a", "old\n");
  rux_test::write_file("taken", "other\n");
  EXPECT_EQ(link_no_replace("a", "b"), LinkResult::Linked);
  EXPECT_EQ(rux_test::entry_of("b"), "old\n");
  EXPECT_EQ(link_no_replace("a", "taken"), LinkResult::NameTaken);
  EXPECT_EQ(rux_test::entry_of("taken"), "other\n");
  // A missing source gives ENOENT, which is neither a taken name nor a lack of links, so it falls
  // through to Failed.
  EXPECT_EQ(link_no_replace("missing", "c"), LinkResult::Failed);
  EXPECT_FALSE(std::filesystem::exists("c"));
}

TEST(DurableFiles, RenameOver) {
  ScratchDir dir;
  rux_test::write_file("new", "new\n");
  rux_test::write_file("target", "old\n");
  EXPECT_TRUE(rename_over("new", "target"));
  EXPECT_EQ(rux_test::entry_of("target"), "new\n");
  EXPECT_FALSE(std::filesystem::exists("new"));
  EXPECT_FALSE(rename_over("new", "target"));
}

// A name holds the file of a handle only while it is that very file: a
// second link does, a copy and a symlink to it do not.
TEST(DurableFiles, NameHoldsFile) {
  ScratchDir dir;
  rux_test::write_file("a", "text\n");
  rux_test::write_file("copy", "text\n");
  ASSERT_EQ(link("a", "hard"), 0);
  ASSERT_EQ(symlink("a", "soft"), 0);
  int handle = open_for_reading("a");
  ASSERT_GE(handle, 0);
  FileIdentity identity;
  ASSERT_TRUE(identify_handle(handle, &identity));
  EXPECT_TRUE(name_holds_file("a", identity));
  EXPECT_TRUE(name_holds_file("hard", identity));
  EXPECT_FALSE(name_holds_file("copy", identity));
  // lstat reads the symlink's own inode, not that of "a".
  EXPECT_FALSE(name_holds_file("soft", identity));
  EXPECT_FALSE(name_holds_file("missing", identity));
  close_handle(handle);
}

// The directory of a name is the part before its last '/', the working
// directory without one, and the root for "/NAME".
TEST(DurableFiles, DirectoryOfAName) {
  ScratchDir dir;
  std::filesystem::create_directories("sub/inner");
  const struct {
    const char* path;
    const char* directory;
  } cases[] = {{"FILE", "."}, {"sub/FILE", "sub"}, {"sub/inner/FILE", "sub/inner"}, {"/FILE", "/"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    int handle = open_directory_of(c.path);
    ASSERT_GE(handle, 0);
    struct stat got;
    struct stat expected;
    ASSERT_EQ(fstat(handle, &got), 0);
    ASSERT_EQ(stat(c.directory, &expected), 0);
    EXPECT_EQ(got.st_ino, expected.st_ino);
    EXPECT_TRUE(sync_directory(handle));
    EXPECT_EQ(lock_directory(handle, kWaitForever), DirectoryLock::Held);
    close_handle(handle);
  }
  EXPECT_LT(open_directory_of("missing/FILE"), 0);
}

// A directory another handle holds is waited for no shorter than the
// patience given; once let go it is taken at once.
TEST(DurableFiles, LockWaitsOutItsPatience) {
  ScratchDir dir;
  const int holder = open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  const int handle = open_directory_of("FILE");
  ASSERT_GE(handle, 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(lock_directory(handle, 300), DirectoryLock::StillWaiting);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  close(holder);
  EXPECT_EQ(lock_directory(handle, 300), DirectoryLock::Held);
  close_handle(handle);
}

// The bits come over exactly, whatever the umask took from those the new
// file was made with, read-only ones too; bits already alike are left.
TEST(DurableFiles, ModeGiven) {
  ScratchDir dir;
  const struct {
    mode_t mode;   // the old file's
    mode_t umask;  // while the new one is made with the old one's owner bits
  } cases[] = {{0444, 022}, {0600, 077}, {0751, 0777}, {0000, 0}, {0644, 022}, {0666, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    rux_test::write_file("old", "x");
    int from = open("old", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(from, 0);
    chmod("old", c.mode);
    mode_t old_umask = umask(c.umask);
    int to = create_new_file("new", c.mode & 0700);
    umask(old_umask);
    ASSERT_GE(to, 0);
    FileStatus from_status;
    FileStatus to_status;
    ASSERT_TRUE(status_of_handle(from, &from_status));
    ASSERT_TRUE(status_of_handle(to, &to_status));
    EXPECT_EQ(to_status.permissions, c.mode & 0700 & ~c.umask);
    EXPECT_TRUE(give_mode_and_owner(to, to_status, from, from_status));
    struct stat status;
    ASSERT_EQ(fstat(to, &status), 0);
    EXPECT_EQ(status.st_mode & 07777, c.mode);
    close_handle(from);
    close_handle(to);
    unlink("old");
    unlink("new");
  }
}

}  // namespace
