#include "platform/write_behind.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/raw_file.h"
#include "support/test_support.h"

namespace {

// Pieces of every size up to a full buffer, each of its own byte, come out
// whole and in order, however far the writing lags.
TEST(WriteBehind, WritesEveryPieceInOrder) {
  rux_test::TempDir dir;
  const std::string path = dir / "out";
  const int handle = create_new_file(path.c_str(), 0600);
  ASSERT_GE(handle, 0);
  char* buffer = start_write_behind(handle);
  ASSERT_NE(buffer, nullptr);
  std::string expected;
  for (int piece = 0; piece < 40; piece++) {
    const int size =
        piece % 7 == 0 ? kWriteBehindBufferSize : (piece * 977) % kWriteBehindBufferSize;
    std::memset(buffer, 'a' + piece % 26, static_cast<size_t>(size));
    expected.append(static_cast<size_t>(size), static_cast<char>('a' + piece % 26));
    buffer = hand_over(buffer, size, "w-err3!\n");
    ASSERT_NE(buffer, nullptr) << piece;
  }
  const WriteBehindEnd end = stop_write_behind();
  EXPECT_FALSE(end.failed);
  close_handle(handle);
  EXPECT_TRUE(rux_test::read_file(path) == expected);
}

#ifndef _WIN32
// The first write that fails is kept with its errno and the message of its
// piece, and no buffer is waited for after it.
TEST(WriteBehind, KeepsTheFirstFailure) {
  const int handle = open("/dev/full", O_WRONLY);
  ASSERT_GE(handle, 0);
  char* buffer = start_write_behind(handle);
  ASSERT_NE(buffer, nullptr);
  const char* const messages[] = {"w-err2!\n", "w-err3!\n"};
  for (int piece = 0; piece < 20 && buffer != nullptr; piece++) {
    std::memset(buffer, 'x', 100);
    buffer = hand_over(buffer, 100, messages[piece == 0 ? 0 : 1]);
  }
  const WriteBehindEnd end = stop_write_behind();
  close_handle(handle);
  EXPECT_TRUE(end.failed);
  EXPECT_EQ(end.error, ENOSPC);
  EXPECT_STREQ(end.message, "w-err2!\n");
}

// The memory mappings of this process, one a line.
int count_mappings() {
  std::ifstream maps("/proc/self/maps");
  int count = 0;
  for (std::string line; std::getline(maps, line);) {
    count++;
  }
  return count;
}

// Each stop ends its thread, so that a run over many files holds no more
// threads, and their stacks, than one at a time.
TEST(WriteBehind, EachStopEndsItsThread) {
  const int handle = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(handle, 0);
  int before = 0;
  for (int round = 0; round < 40; round++) {
    if (round == 8) {
      before = count_mappings();
    }
    char* buffer = start_write_behind(handle);
    ASSERT_NE(buffer, nullptr);
    std::memset(buffer, 'x', 10);
    ASSERT_NE(hand_over(buffer, 10, "w-err2!\n"), nullptr);
    EXPECT_FALSE(stop_write_behind().failed);
  }
  // A thread left behind keeps a mapping for its stack; the allocator may
  // map a few more meanwhile.
  EXPECT_LT(count_mappings() - before, 16);
  close_handle(handle);
}
#endif

}  // namespace
