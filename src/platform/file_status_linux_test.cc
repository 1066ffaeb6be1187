#include "platform/file_status.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_support.h"

// Defined beside the readlink stub in program_path_linux_test.cc.
extern const char* readlink_refused;

using rux_test::ScratchDir;
using rux_test::write_file;

namespace {

// A status that no look gives, to see that a look fills every field.
FileStatus stale_status() {
  FileStatus status;
  status.kind = NameKind::Other;
  status.error = EXDEV;
  return status;
}

FileIdentity identity_of(const char* path) {
  struct stat found;
  EXPECT_EQ(stat(path, &found), 0) << path;
  return {static_cast<std::uint64_t>(found.st_dev), static_cast<std::uint64_t>(found.st_ino)};
}

// Two names hold one file only when they are hard links of it; a symbolic
// link is a file of its own, and a second name shows in the status.
TEST(FileStatus, TellsHardLinksApart) {
  ScratchDir dir;
  write_file("f", "text");
  write_file("g", "text");
  FileStatus status = stale_status();
  look_at_name("f", &status);
  EXPECT_FALSE(status.more_names);
  ASSERT_EQ(link("f", "h"), 0);
  ASSERT_EQ(symlink("f", "l"), 0);
  look_at_name("f", &status);
  EXPECT_TRUE(status.more_names);
  EXPECT_TRUE(names_same_file("f", "h"));
  EXPECT_FALSE(names_same_file("f", "g"));
  EXPECT_FALSE(names_same_file("f", "l"));
  EXPECT_FALSE(names_same_file("f", "absent"));
}

// A handle that is not open has no status.
TEST(FileStatus, NoStatusForAClosedHandle) {
  ScratchDir dir;
  write_file("f", "text");
  const int handle = open("f", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(handle, 0);
  FileStatus status = stale_status();
  EXPECT_TRUE(status_of_handle(handle, &status));
  EXPECT_EQ(status.kind, NameKind::Regular);
  ASSERT_EQ(close(handle), 0);
  errno = 0;
  EXPECT_FALSE(status_of_handle(handle, &status));
  EXPECT_EQ(errno, EBADF);
}

struct LinkCase {
  const char* label;
  const char* typed;
  int size;  // the field's size
  LinkChain chain;
  const char* out;  // the name the links lead to, when Resolved
  NameKind kind;
  int error;
};

/*
 * The links of the last component are followed, a relative target joined
 * to the directory of the link that held it; the status is of the name
 * reached.  A name that, with its zero, does not fit the field is too long,
 * and nothing is written past the field.
 */
TEST(FollowLastLinks, EndsWhereOpeningWould) {
  ScratchDir dir;
  ASSERT_EQ(mkdir("d", 0755), 0);
  write_file("d/ff", "text");
  ASSERT_EQ(symlink("ff", "d/l"), 0);
  ASSERT_EQ(symlink("d/l", "top"), 0);
  ASSERT_EQ(symlink("gone", "d/dangling"), 0);
  const LinkCase cases[] = {
      {"a file", "d/ff", 5, LinkChain::Resolved, "d/ff", NameKind::Regular, 0},
      {"a file too long by its zero", "d/ff", 4, LinkChain::TooLong, "", NameKind::Other, 0},
      {"nothing there", "d/absent", 16, LinkChain::Resolved, "d/absent", NameKind::Missing, ENOENT},
      {"a directory", "d", 16, LinkChain::Resolved, "d", NameKind::Directory, 0},
      {"a relative link", "d/l", 5, LinkChain::Resolved, "d/ff", NameKind::Regular, 0},
      {"its target too long by its zero", "d/l", 4, LinkChain::TooLong, "", NameKind::Other, 0},
      {"a chain of two", "top", 16, LinkChain::Resolved, "d/ff", NameKind::Regular, 0},
      {"a dangling link", "d/dangling", 16, LinkChain::Resolved, "d/gone", NameKind::Missing,
       ENOENT},
  };
  const FileIdentity file = identity_of("d/ff");
  for (const LinkCase& c : cases) {
    // The typed name is followed by a byte of its own, which must stay
    // where it is.
    std::vector<char> typed(c.typed, c.typed + std::strlen(c.typed) + 1);
    typed.push_back('Z');
    char out[32];
    std::memset(out, '#', sizeof out);
    FileStatus status = stale_status();
    EXPECT_EQ(follow_last_links(typed.data(), out, c.size, &status), c.chain) << c.label;
    EXPECT_EQ(out[c.size], '#') << c.label;
    if (c.chain != LinkChain::Resolved) {
      continue;
    }
    EXPECT_STREQ(out, c.out) << c.label;
    EXPECT_TRUE(status.known) << c.label;
    EXPECT_EQ(status.kind, c.kind) << c.label;
    EXPECT_EQ(status.error, c.error) << c.label;
    if (c.kind == NameKind::Regular) {
      EXPECT_EQ(status.identity.inode, file.inode) << c.label;
      EXPECT_EQ(status.identity.device, file.device) << c.label;
    }
  }
}

// A link that cannot be read stays the name, and what it leads to is its
// status.
TEST(FollowLastLinks, AnUnreadableLinkStays) {
  ScratchDir dir;
  write_file("ff", "text");
  ASSERT_EQ(symlink("ff", "l"), 0);
  ASSERT_EQ(symlink("gone", "dangling"), 0);
  const struct {
    const char* typed;
    NameKind kind;
    int error;
  } cases[] = {
      {"l", NameKind::Regular, 0},
      {"dangling", NameKind::Missing, ENOENT},
  };
  for (const auto& c : cases) {
    char out[16];
    FileStatus status = stale_status();
    readlink_refused = c.typed;
    EXPECT_EQ(follow_last_links(c.typed, out, sizeof out, &status), LinkChain::Resolved);
    readlink_refused = nullptr;
    EXPECT_STREQ(out, c.typed);
    EXPECT_TRUE(status.known) << c.typed;
    EXPECT_EQ(status.kind, c.kind) << c.typed;
    EXPECT_EQ(status.error, c.error) << c.typed;
  }
}

}  // namespace
