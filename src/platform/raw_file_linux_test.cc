#include "platform/raw_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/durable_files.h"
#include "platform/file_status.h"
#include "support/test_support.h"

// The errno that renameat2 and link answer with here, to play a file system
// that lacks the no-replace flag or hard links; 0 makes the real call.
static int renameat2_answer = 0;
static int link_answer = 0;

// These stand in for glibc's, for the whole test binary: rux_core is linked
// statically, so its calls reach them.
extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to,
                         unsigned int flags) noexcept {
  if (renameat2_answer != 0) {
    errno = renameat2_answer;
    return -1;
  }
  return static_cast<int>(syscall(SYS_renameat2, from_dir, from, to_dir, to, flags));
}

extern "C" int link(const char* from, const char* to) noexcept {
  if (link_answer != 0) {
    errno = link_answer;
    return -1;
  }
  return static_cast<int>(syscall(SYS_linkat, AT_FDCWD, from, AT_FDCWD, to, 0));
}

// How the next writes to write_stub_handle answer, in turn, before writes
// go through whole again: a count stores at most that many bytes, 0 stores
// nothing, -1 fails with EINTR.
static int write_steps[4];
static int write_step_count = 0;
static int write_stub_handle = -1;
// The errno that fchmod answers with here; 0 makes the real call.
static int fchmod_answer = 0;
// The one name that unlink refuses here, with EACCES; null refuses none.
static const char* unlink_refused = nullptr;

extern "C" ssize_t write(int handle, const void* bytes, size_t size) {
  if (handle == write_stub_handle && write_step_count > 0) {
    int step = write_steps[0];
    std::memmove(write_steps, write_steps + 1, sizeof write_steps - sizeof write_steps[0]);
    write_step_count--;
    if (step < 0) {
      errno = EINTR;
      return -1;
    }
    if (static_cast<size_t>(step) < size) {
      size = static_cast<size_t>(step);
    }
    if (size == 0) {
      return 0;
    }
  }
  return syscall(SYS_write, handle, bytes, size);
}

extern "C" int fchmod(int handle, mode_t mode) noexcept {
  if (fchmod_answer != 0) {
    errno = fchmod_answer;
    return -1;
  }
  return static_cast<int>(syscall(SYS_fchmod, handle, mode));
}

extern "C" int unlink(const char* path) noexcept {
  if (unlink_refused != nullptr && std::strcmp(path, unlink_refused) == 0) {
    errno = EACCES;
    return -1;
  }
  return static_cast<int>(syscall(SYS_unlinkat, AT_FDCWD, path, 0));
}

// The next read of read_stub_handle finds the end of the file, whatever
// the file holds; reads after it go through.
static int read_stub_handle = -1;
static bool read_ends_once = false;

extern "C" ssize_t read(int handle, void* out, size_t size) {
  if (handle == read_stub_handle && read_ends_once) {
    read_ends_once = false;
    return 0;
  }
  return syscall(SYS_read, handle, out, size);
}

// The soft limit getrlimit answers with here, and whether it answers at
// all; the real call while rlimit_stubbed is false.
static bool rlimit_stubbed = false;
static bool rlimit_fails = false;
static rlim_t rlimit_soft = 0;

// The sanitizer runtime asks for limits before it can check memory, so the
// stand-in is not checked.
extern "C" __attribute__((no_sanitize("address"))) int getrlimit(__rlimit_resource_t resource,
                                                                 struct rlimit* limit) noexcept {
  if (rlimit_stubbed) {
    if (rlimit_fails) {
      errno = EPERM;
      return -1;
    }
    limit->rlim_cur = rlimit_soft;
    limit->rlim_max = RLIM_INFINITY;
    return 0;
  }
  return static_cast<int>(syscall(SYS_prlimit64, 0, resource, nullptr, limit));
}

using rux_test::ScratchDir;

namespace {

// How the file system under test answers renameat2 and link.
struct FileSystemKind {
  const char* label;
  int renameat2_errno;
  int link_errno;
};

void PrintTo(const FileSystemKind& kind, std::ostream* out) {
  *out << kind.label;
}

const FileSystemKind kKinds[] = {
    {"native no-replace rename", 0, 0},
    {"no flag: link and unlink", EINVAL, 0},
    {"no flag: link and unlink (ENOSYS)", ENOSYS, 0},
    {"no flag, no hard links: checked rename", EOPNOTSUPP, EPERM},
    {"no flag, no hard links (EOPNOTSUPP)", EINVAL, EOPNOTSUPP},
};

class RenameNoReplace : public ::testing::TestWithParam<FileSystemKind> {
 protected:
  void SetUp() override {
    renameat2_answer = GetParam().renameat2_errno;
    link_answer = GetParam().link_errno;
  }
  void TearDown() override {
    renameat2_answer = 0;
    link_answer = 0;
  }
  ScratchDir dir_;
};

// An existing name, a dangling symlink included, is never replaced, and
// both files stay as they were.
TEST_P(RenameNoReplace, RefusesAnExistingName) {
  rux_test::write_file("old", "old bytes");
  rux_test::write_file("new", "new bytes");
  ASSERT_EQ(symlink("nowhere", "dangling"), 0);
  errno = 0;
  EXPECT_FALSE(rename_no_replace("old", "new"));
  EXPECT_EQ(errno, EEXIST);
  errno = 0;
  EXPECT_FALSE(rename_no_replace("old", "dangling"));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(rux_test::entry_of("old"), "old bytes");
  EXPECT_EQ(rux_test::entry_of("new"), "new bytes");
  EXPECT_EQ(rux_test::entry_of("dangling"), "<link nowhere>");
  EXPECT_EQ(rux_test::entry_of("nowhere"), "<none>");
}

// A missing source fails with its own errno and creates nothing.
TEST_P(RenameNoReplace, FailsForAMissingSource) {
  errno = 0;
  EXPECT_FALSE(rename_no_replace("absent", "new"));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(rux_test::entry_of("new"), "<none>");
}

// The work file is renamed while open for reading, and may move into
// another directory of the same file system; the old name is gone after.
TEST_P(RenameNoReplace, MovesAnOpenFileIntoAnotherDirectory) {
  ASSERT_EQ(mkdir("sub", 0755), 0);
  rux_test::write_file("old", "abc\x1a\r\n");
  int handle = open_for_reading("old");
  ASSERT_GE(handle, 0);
  EXPECT_TRUE(rename_no_replace("old", "sub/new"));
  EXPECT_EQ(rux_test::entry_of("old"), "<none>");
  EXPECT_EQ(rux_test::entry_of("sub/new"), "abc\x1a\r\n");
  char buffer[16];
  EXPECT_EQ(read_some(handle, buffer, sizeof buffer), 6);
  EXPECT_EQ(std::string(buffer, 6), "abc\x1a\r\n");
  EXPECT_EQ(read_some(handle, buffer, sizeof buffer), 0);
  EXPECT_TRUE(close_handle(handle));
}

// A symlink moves as itself, never as the file it points to.
TEST_P(RenameNoReplace, MovesASymlinkItself) {
  rux_test::write_file("real", "bytes");
  ASSERT_EQ(symlink("real", "link"), 0);
  EXPECT_TRUE(rename_no_replace("link", "moved"));
  EXPECT_EQ(rux_test::entry_of("moved"), "<link real>");
  EXPECT_EQ(rux_test::entry_of("link"), "<none>");
  EXPECT_EQ(rux_test::entry_of("real"), "bytes");
}

// Another file system is a failure (EXDEV), and the file stays.
TEST_P(RenameNoReplace, RefusesAnotherFileSystem) {
  struct stat here;
  struct stat there;
  ASSERT_EQ(stat(".", &here), 0);
  if (stat("/dev/shm", &there) != 0 || there.st_dev == here.st_dev ||
      access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no writable /dev/shm on another file system";
  }
  rux_test::write_file("old", "bytes");
  std::string far = "/dev/shm/rux_raw_" + std::to_string(getpid());
  errno = 0;
  EXPECT_FALSE(rename_no_replace("old", far.c_str()));
  EXPECT_EQ(errno, EXDEV);
  EXPECT_EQ(rux_test::entry_of("old"), "bytes");
  EXPECT_EQ(rux_test::entry_of(far), "<none>");
}

INSTANTIATE_TEST_SUITE_P(FileSystems, RenameNoReplace, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<FileSystemKind>& info) {
                           return "Kind" + std::to_string(info.index);
                         });

// A full disk is reported as ENOSPC, not taken as written.
TEST(WriteAll, FailsOnAFullDisk) {
  int handle = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (handle < 0) {
    GTEST_SKIP() << "no /dev/full";
  }
  errno = 0;
  EXPECT_FALSE(write_all(handle, "abc\r\n", 5));
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_TRUE(close_handle(handle));
}

// Every byte value goes out unchanged, in pieces larger than a pipe holds.
TEST(WriteAll, WritesEveryByteUnchanged) {
  ScratchDir dir;
  std::string bytes;
  for (int i = 0; i < 300000; i++) {
    bytes.push_back(static_cast<char>(i * 7));
  }
  int handle = create_new_file("out", 0600);
  ASSERT_GE(handle, 0);
  EXPECT_TRUE(write_all(handle, bytes.data(), 0));
  EXPECT_TRUE(write_all(handle, bytes.data(), static_cast<long>(bytes.size())));
  EXPECT_TRUE(close_handle(handle));
  EXPECT_EQ(rux_test::entry_of("out"), bytes);
}

struct WriteCase {
  const char* label;
  int steps[4];  // how the first writes answer, as write_steps
  int step_count;
  bool written;      // write_all succeeds
  const char* kept;  // what the file holds after
};

// A partial write goes on with the rest and an EINTR is retried; a write
// that stores nothing is a full disk, and nothing more is tried.
TEST(WriteAll, GoesOnAfterShortWritesAndInterrupts) {
  const WriteCase cases[] = {
      {"short write", {3, 0, 0, 0}, 1, true, "abcdefgh"},
      {"two short writes", {1, 2, 0, 0}, 2, true, "abcdefgh"},
      {"interrupted", {-1, 0, 0, 0}, 1, true, "abcdefgh"},
      {"interrupted after a short write", {5, -1, 0, 0}, 2, true, "abcdefgh"},
      {"stores nothing", {0, 0, 0, 0}, 1, false, ""},
      {"stores nothing after a short write", {2, 0, 0, 0}, 2, false, "ab"},
  };
  ScratchDir dir;
  for (const WriteCase& c : cases) {
    int handle = create_new_file("out", 0600);
    ASSERT_GE(handle, 0);
    std::memcpy(write_steps, c.steps, sizeof write_steps);
    write_step_count = c.step_count;
    write_stub_handle = handle;
    errno = 0;
    EXPECT_EQ(write_all(handle, "abcdefgh", 8), c.written) << c.label;
    if (!c.written) {
      EXPECT_EQ(errno, ENOSPC) << c.label;
    }
    EXPECT_EQ(write_step_count, 0) << c.label;
    write_stub_handle = -1;
    write_step_count = 0;
    EXPECT_TRUE(close_handle(handle));
    EXPECT_EQ(rux_test::entry_of("out"), c.kept) << c.label;
    EXPECT_TRUE(delete_file("out"));
  }
}

// Bits that cannot be set fail with fchmod's errno, the file as it was.
TEST(GiveModeAndOwner, KeepsFchmodsErrno) {
  ScratchDir dir;
  rux_test::write_file("old", "x");
  chmod("old", 0644);
  int from = open("old", O_RDONLY | O_CLOEXEC);
  int to = create_new_file("new", 0600);
  ASSERT_GE(from, 0);
  ASSERT_GE(to, 0);
  FileStatus from_status;
  FileStatus to_status;
  ASSERT_TRUE(status_of_handle(from, &from_status));
  ASSERT_TRUE(status_of_handle(to, &to_status));
  fchmod_answer = EPERM;
  errno = 0;
  EXPECT_FALSE(give_mode_and_owner(to, to_status, from, from_status));
  int error = errno;
  fchmod_answer = 0;
  EXPECT_EQ(error, EPERM);
  struct stat status;
  ASSERT_EQ(fstat(to, &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  close(from);
  close(to);
}

// Without the no-replace flag the file is linked to the new name and the
// old name dropped; when the old name cannot be dropped, the new one is
// taken back, so the file never ends with two names.
TEST(RenameNoReplaceFallback, TakesTheLinkBackWhenTheOldNameStays) {
  ScratchDir dir;
  rux_test::write_file("old", "old bytes");
  renameat2_answer = EINVAL;
  unlink_refused = "old";
  errno = 0;
  bool renamed = rename_no_replace("old", "new");
  int error = errno;
  renameat2_answer = 0;
  unlink_refused = nullptr;
  EXPECT_FALSE(renamed);
  EXPECT_EQ(error, EACCES);
  EXPECT_EQ(rux_test::entry_of("old"), "old bytes");
  EXPECT_EQ(rux_test::entry_of("new"), "<none>");
}

struct ModeCase {
  mode_t umask_bits;   // the process's umask while creating
  mode_t permissions;  // the bits asked for
};

// The bits are those asked for, less what the umask takes away.
TEST(CreateNewFile, TakesTheBitsTheUmaskLeaves) {
  const ModeCase cases[] = {
      {077, 0644}, {0, 0600}, {022, 0666}, {0777, 0200}, {027, 0751}, {0, 0604},
  };
  ScratchDir dir;
  for (const ModeCase& c : cases) {
    mode_t old_umask = umask(c.umask_bits);
    int handle = create_new_file("new", c.permissions);
    umask(old_umask);
    ASSERT_GE(handle, 0);
    struct stat status;
    ASSERT_EQ(fstat(handle, &status), 0);
    EXPECT_EQ(status.st_mode & 07777, c.permissions & ~c.umask_bits) << std::oct << c.permissions;
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_size, 0);
    EXPECT_TRUE(close_handle(handle));
    EXPECT_TRUE(delete_file("new"));
  }
}

// An existing file or any symlink under the name is refused and left alone;
// nothing is created where a symlink points.
TEST(CreateNewFile, RefusesAnExistingNameOrSymlink) {
  ScratchDir dir;
  rux_test::write_file("file", "old bytes");
  ASSERT_EQ(symlink("file", "to_file"), 0);
  ASSERT_EQ(symlink("nowhere", "dangling"), 0);
  for (const char* name : {"file", "to_file", "dangling"}) {
    errno = 0;
    EXPECT_EQ(create_new_file(name, 0644), -1) << name;
    EXPECT_EQ(errno, EEXIST) << name;
  }
  EXPECT_EQ(rux_test::entry_of("file"), "old bytes");
  EXPECT_EQ(rux_test::entry_of("to_file"), "<link file>");
  EXPECT_EQ(rux_test::entry_of("dangling"), "<link nowhere>");
  EXPECT_EQ(rux_test::entry_of("nowhere"), "<none>");
}

// Failures carry errno; a second close of a handle is a failure.
TEST(RawFile, FailuresSetErrno) {
  ScratchDir dir;
  errno = 0;
  EXPECT_EQ(open_for_reading("absent"), -1);
  EXPECT_EQ(errno, ENOENT);
  errno = 0;
  EXPECT_FALSE(delete_file("absent"));
  EXPECT_EQ(errno, ENOENT);
  int handle = create_new_file("file", 0644);
  ASSERT_GE(handle, 0);
  EXPECT_TRUE(close_handle(handle));
  errno = 0;
  EXPECT_FALSE(close_handle(handle));
  EXPECT_EQ(errno, EBADF);
  char buffer[4];
  errno = 0;
  EXPECT_EQ(read_some(handle, buffer, sizeof buffer), -1);
  EXPECT_EQ(errno, EBADF);
  errno = 0;
  EXPECT_EQ(read_some(handle, buffer, -1), -1);
  EXPECT_EQ(errno, EINVAL);
  errno = 0;
  EXPECT_FALSE(write_all(handle, buffer, -1));
  EXPECT_EQ(errno, EINVAL);
}

// The end of the file is the end, even while errno still holds the EINTR of
// an earlier call that was taken up again.
TEST(ReadSome, EndsAtTheEndWhateverErrnoHeld) {
  ScratchDir dir;
  int handle = create_new_file("file", 0600);
  ASSERT_GE(handle, 0);
  ASSERT_TRUE(write_all(handle, "abc", 3));
  ASSERT_EQ(lseek(handle, 0, SEEK_SET), 0);
  read_stub_handle = handle;
  read_ends_once = true;
  errno = EINTR;
  char buffer[4];
  EXPECT_EQ(read_some(handle, buffer, sizeof buffer), 0);
  read_stub_handle = -1;
  read_ends_once = false;
  EXPECT_TRUE(close_handle(handle));
}

struct LimitCase {
  const char* label;
  bool fails;  // getrlimit answers nothing
  rlim_t soft;
  int expected;
};

// The soft limit is the count, held to a million; with no answer the count
// is a million too.
TEST(MostOpenHandles, IsTheSoftLimitHeldToAMillion) {
  const LimitCase cases[] = {
      {"a small limit", false, 200, 200},    {"a million", false, 1000000, 1000000},
      {"one more", false, 1000001, 1000000}, {"no limit", false, RLIM_INFINITY, 1000000},
      {"no answer", true, 200, 1000000},
  };
  for (const LimitCase& c : cases) {
    rlimit_stubbed = true;
    rlimit_fails = c.fails;
    rlimit_soft = c.soft;
    const int count = most_open_handles();
    rlimit_stubbed = false;
    EXPECT_EQ(count, c.expected) << c.label;
  }
}

}  // namespace
