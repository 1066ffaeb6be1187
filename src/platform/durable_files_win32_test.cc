#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <string>

#include "platform/durable_files.h"
#include "platform/file_status.h"
#include "platform/raw_file.h"
#include "support/test_support.h"

namespace {

using namespace rux_test;

bool is_read_only(const std::string& path) {
  DWORD attributes = GetFileAttributesW(widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// A second name never replaces anything, and both names are one file.
TEST(DurableFilesWin32, LinkNoReplace) {
  TempDir dir;
  write_file(dir / "A", "a\n");
  write_file(dir / "TAKEN", "taken\n");
  EXPECT_EQ(link_no_replace((dir / "A").c_str(), (dir / "B").c_str()), LinkResult::Linked);
  EXPECT_EQ(link_no_replace((dir / "A").c_str(), (dir / "TAKEN").c_str()), LinkResult::NameTaken);
  EXPECT_EQ(read_file(dir / "TAKEN"), "taken\n");
  FileIdentity identity;
  ASSERT_TRUE(identify_name((dir / "A").c_str(), &identity));
  EXPECT_TRUE(name_holds_file((dir / "B").c_str(), identity));
  EXPECT_FALSE(name_holds_file((dir / "TAKEN").c_str(), identity));
  EXPECT_TRUE(names_same_file((dir / "A").c_str(), (dir / "B").c_str()));
  EXPECT_FALSE(names_same_file((dir / "A").c_str(), (dir / "TAKEN").c_str()));
}

// The rename replaces a read-only target too (Windows would refuse it
// as it is), and the attribute stays with the name when the move fails.
TEST(DurableFilesWin32, RenameOverReadOnlyTarget) {
  TempDir dir;
  write_file(dir / "NEW", "new\n");
  write_file(dir / "TARGET", "old\n");
  ASSERT_TRUE(SetFileAttributesW(widen(dir / "TARGET").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(rename_over((dir / "NEW").c_str(), (dir / "TARGET").c_str()));
  EXPECT_EQ(read_file(dir / "TARGET"), "new\n");
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"TARGET"});

  ASSERT_TRUE(SetFileAttributesW(widen(dir / "TARGET").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(rename_over((dir / "MISSING").c_str(), (dir / "TARGET").c_str()));
  EXPECT_TRUE(is_read_only(dir / "TARGET"));
}

// The work file takes the read-only attribute of the target through its
// handle, and a read-only file can still be deleted by name.
TEST(DurableFilesWin32, ReadOnlyAttributeCopiedAndDeletable) {
  TempDir dir;
  write_file(dir / "TARGET", "old\n");
  ASSERT_TRUE(SetFileAttributesW(widen(dir / "TARGET").c_str(), FILE_ATTRIBUTE_READONLY));
  int from = open_for_reading((dir / "TARGET").c_str());
  ASSERT_GE(from, 0);
  int to = create_new_file((dir / "WORK").c_str(), 0600);
  ASSERT_GE(to, 0);
  FileStatus from_status;
  FileStatus to_status;
  ASSERT_TRUE(status_of_handle(from, &from_status));
  ASSERT_TRUE(status_of_handle(to, &to_status));
  EXPECT_TRUE(give_mode_and_owner(to, to_status, from, from_status));
  EXPECT_TRUE(write_all(to, "new\n", 4));
  EXPECT_TRUE(fsync_handle(to));
  EXPECT_TRUE(close_handle(to));
  EXPECT_TRUE(close_handle(from));
  EXPECT_TRUE(is_read_only(dir / "WORK"));
  EXPECT_EQ(read_file(dir / "WORK"), "new\n");
  EXPECT_TRUE(delete_file((dir / "WORK").c_str()));
  EXPECT_FALSE(file_exists(dir / "WORK"));
}

// What names stand for: a file, a directory, a device, nothing.
TEST(DurableFilesWin32, KindOfName) {
  TempDir dir;
  write_file(dir / "FILE", "x");
  EXPECT_EQ(kind_of_name((dir / "FILE").c_str()), NameKind::Regular);
  EXPECT_EQ(kind_of_name(dir.path().c_str()), NameKind::Directory);
  EXPECT_EQ(kind_of_name("NUL"), NameKind::Other);
  EXPECT_EQ(kind_of_name((dir / "NONE").c_str()), NameKind::Missing);
}

// The lock of a directory is held until its handle is closed, and the
// handle names the directory of a path's last component.
TEST(DurableFilesWin32, DirectoryLockHeldUntilClosed) {
  TempDir dir;
  int handle = open_directory_of((dir / "FILE.TXT").c_str());
  ASSERT_GE(handle, 0);
  FileIdentity of_handle;
  FileIdentity of_name;
  ASSERT_TRUE(identify_handle(handle, &of_handle));
  ASSERT_TRUE(identify_name(dir.path().c_str(), &of_name));
  EXPECT_EQ(of_handle.device, of_name.device);
  EXPECT_EQ(of_handle.inode, of_name.inode);
  EXPECT_EQ(lock_directory(handle, kWaitForever), DirectoryLock::Held);
  EXPECT_TRUE(sync_directory(handle));
  EXPECT_TRUE(close_handle(handle));
}

}  // namespace
