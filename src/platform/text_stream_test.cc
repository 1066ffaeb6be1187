#include "platform/text_stream.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A fresh directory for the files of one test, removed with them.
class TextStreamTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.path();
  }

  std::string write(const std::string& bytes) {
    std::string path = dir_ + "/t";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    EXPECT_EQ(std::fclose(file), 0);
    return path;
  }

  // Every line the stream delivers into an 80-byte buffer, by its count.
  std::vector<std::string> read_all(const std::string& bytes) {
    static TextStream stream;
    std::vector<std::string> lines;
    EXPECT_TRUE(open_text_stream(&stream, write(bytes).c_str()));
    char line[82];
    int count;
    while ((count = read_text_line(&stream, line, 80)) > 0) {
      EXPECT_EQ(line[count], '\0');
      lines.emplace_back(line, count);
    }
    close_text_stream(&stream);
    return lines;
  }

  rux_test::TempDir temp_;
  std::string dir_;
};

struct StreamCase {
  const char* name;
  std::string bytes;                // the file
  std::vector<std::string> pieces;  // what reading delivers
};

// The pieces are what an fgets with an 80-byte buffer gives on a stream that
// drops CR and ends at 0x1A.
TEST_F(TextStreamTest, DeliversTextModePieces) {
  const std::string x79(79, 'x');
  const StreamCase cases[] = {
      {"crlf and lf read alike", "AB\r\nCD\n", {"AB\n", "CD\n"}},
      {"cr dropped anywhere", "\rA\rB\r\r\nC\r", {"AB\n", "C"}},
      {"0x1a ends the data",
       "AB\n@C\x1a"
       "D\nEF\n",
       {"AB\n", "@C"}},
      {"0x1a first",
       "\x1a"
       "AB\n",
       {}},
      {"empty file", "", {}},
      {"one byte", "x", {"x"}},
      {"only a cr", "\r", {}},
      {"last line without lf", "AB\nCD", {"AB\n", "CD"}},
      {"78 bytes fit with the lf", std::string(78, 'x') + "\n", {std::string(78, 'x') + "\n"}},
      {"79 bytes leave the lf alone", x79 + "\n", {x79, "\n"}},
      {"long line in 79-byte pieces", x79 + x79 + "yz\n", {x79, x79, "yz\n"}},
      {"a cr takes no room in a piece",
       std::string(78, 'x') + "\ry\n",
       {std::string(78, 'x') + "y", "\n"}},
      {"zero bytes kept",
       std::string("A\0B\n\0\n", 6),
       {std::string("A\0B\n", 4), std::string("\0\n", 2)}},
  };
  for (const StreamCase& c : cases) {
    EXPECT_EQ(read_all(c.bytes), c.pieces) << c.name;
  }
}

// Lines that straddle the stream's read blocks come out whole.
TEST_F(TextStreamTest, LinesCrossReadBlocks) {
  std::string bytes;
  std::vector<std::string> expected;
  for (int i = 0; i < 2000; i++) {
    std::string text = "line " + std::to_string(i);
    bytes += text + "\r\n";
    expected.push_back(text + "\n");
  }
  ASSERT_GT(bytes.size(), 3u * kTextBlock);
  EXPECT_EQ(read_all(bytes), expected);
}

TEST_F(TextStreamTest, OpenFailuresTellDirectories) {
  TextStream stream;
  errno = 0;
  EXPECT_FALSE(open_text_stream(&stream, dir_.c_str()));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(stream.handle, -1);
  errno = 0;
  EXPECT_FALSE(open_text_stream(&stream, (dir_ + "/missing").c_str()));
  EXPECT_EQ(errno, ENOENT);
}

// A buffer of one byte takes only the zero and a buffer of none takes
// nothing; neither uses up the line.
TEST_F(TextStreamTest, TinyBuffersTakeNoByte) {
  TextStream stream;
  ASSERT_TRUE(open_text_stream(&stream, write("AB\n").c_str()));
  char line[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(read_text_line(&stream, line, 0), 0);
  EXPECT_EQ(line[0], 'x');
  EXPECT_EQ(read_text_line(&stream, line, 1), 0);
  EXPECT_EQ(line[0], '\0');
  EXPECT_EQ(read_text_line(&stream, line, 4), 3);
  EXPECT_STREQ(line, "AB\n");
  close_text_stream(&stream);
}

// Modes, users and /proc are Linux's.
#ifndef _WIN32

// A refused open keeps no handle, and a stream closed twice closes nothing
// the second time, even a handle that has the same number by then.
TEST_F(TextStreamTest, ClosesEachHandleOnce) {
  const int free_number = dup(0);
  ASSERT_GE(free_number, 0);
  close(free_number);
  TextStream stream;
  EXPECT_FALSE(open_text_stream(&stream, dir_.c_str()));
  EXPECT_FALSE(open_text_stream(&stream, "/dev/null"));
  EXPECT_EQ(errno, ENODEV);
  ASSERT_TRUE(open_text_stream(&stream, write("AB\n").c_str()));
  EXPECT_EQ(stream.handle, free_number);
  close_text_stream(&stream);
  const int reopened = dup(0);
  EXPECT_EQ(reopened, free_number);
  close_text_stream(&stream);
  EXPECT_NE(fcntl(reopened, F_GETFD), -1);
  close(reopened);
}

// A directory that may be searched but not listed refuses the open with
// EACCES, and is still told as a directory.  Root may list any directory,
// so the open is made by a child that has given root up.
TEST_F(TextStreamTest, UnlistableDirectoryIsADirectory) {
  const std::string unlisted = dir_ + "/unlisted";
  ASSERT_EQ(mkdir(unlisted.c_str(), 0311), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
          std::_Exit(2);
        }
        TextStream stream;
        errno = 0;
        bool opened = open_text_stream(&stream, unlisted.c_str());
        std::_Exit(!opened && errno == EISDIR ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// A file that opens but cannot be read ends its lines as the end of a file
// would, and says that it failed.
TEST_F(TextStreamTest, ReadErrorIsKept) {
  TextStream stream;
  ASSERT_TRUE(open_text_stream(&stream, "/proc/self/mem"));
  char line[80];
  EXPECT_EQ(read_text_line(&stream, line, sizeof line), 0);
  EXPECT_TRUE(stream.failed);
  close_text_stream(&stream);
  ASSERT_TRUE(open_text_stream(&stream, write("one\n").c_str()));
  EXPECT_EQ(read_text_line(&stream, line, sizeof line), 4);
  EXPECT_EQ(read_text_line(&stream, line, sizeof line), 0);
  EXPECT_FALSE(stream.failed);
  close_text_stream(&stream);
}

#endif

}  // namespace
