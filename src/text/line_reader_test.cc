#include "text/line_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/run_settings.h"

// The reader and the line of the file under test.
static LineReader reader;
static char line[kLineBufferSize];

struct Line {
  std::string bytes;
  LineKind kind;
  int status;
  bool operator==(const Line& other) const {
    return bytes == other.bytes && kind == other.kind && status == other.status;
  }
};

static void PrintTo(const Line& line, std::ostream* os) {
  *os << ::testing::PrintToString(line.bytes) << "/" << static_cast<int>(line.kind) << "/"
      << line.status;
}

// Reads `input` through a real file, as the work file is read, line by line
// to the final one.
static std::vector<Line> read_all(const std::string& input, int wrap_column) {
  reset_run_settings();
  run_settings.wrap_column = wrap_column;
  reader = LineReader{};
  FILE* file = std::tmpfile();
  std::fwrite(input.data(), 1, input.size(), file);
  std::fflush(file);
  int handle = dup(fileno(file));
  std::fclose(file);
  lseek(handle, 0, SEEK_SET);
  std::vector<Line> lines;
  int status = 0;
  while (status == 0) {
    int length = -1;
    LineKind kind;
    status = read_line(&reader, handle, line, &length, &kind) ? 1 : 0;
    EXPECT_EQ(line[length], '\0');
    lines.push_back({std::string(line, static_cast<size_t>(length)), kind, status});
  }
  close(handle);
  return lines;
}

constexpr LineKind N = LineKind::Normal;
constexpr LineKind B = LineKind::Blank;
constexpr LineKind W = LineKind::Wrapped;

static const std::string kClear = "\x1b[2J\x1b[1;1H";

struct ReaderCase {
  const char* name;
  std::string input;
  int wrap_column;
  std::vector<Line> lines;
};

TEST(ReadLine, SplitsAndClassifiesLines) {
  const std::string six = "abcdef";
  const ReaderCase cases[] = {
      {"empty file", "", 6, {{"", B, 1}}},
      {"no line end", "abc", 6, {{"abc", N, 1}}},
      {"CR LF", "abc\r\n", 6, {{"abc", N, 0}, {"", B, 1}}},
      {"LF", "abc\n", 6, {{"abc", N, 0}, {"", B, 1}}},
      {"exactly W then CR LF",
       six + "\r\nxyz\r\n",
       6,
       {{six, W, 0}, {"", B, 0}, {"xyz", N, 0}, {"", B, 1}}},
      {"exactly W, no line end", six, 6, {{six, W, 0}, {"", B, 1}}},
      {"W - 1 then LF", "abcde\n", 6, {{"abcde", N, 0}, {"", B, 1}}},
      {"W - 1 then CR LF: the CR is the W-th byte",
       "abcde\r\n",
       6,
       {{"abcde", W, 0}, {"", B, 0}, {"", B, 1}}},
      {"W + 1", "abcdefg\r\n", 6, {{six, W, 0}, {"g", N, 0}, {"", B, 1}}},
      {"W + spaces",
       six + "   \r\nnext\r\n",
       6,
       {{six, W, 0}, {"   ", B, 0}, {"next", N, 0}, {"", B, 1}}},
      {"lead byte at the limit goes to the next line",
       "abcde\x82\xa0z\n",
       6,
       {{"abcde", W, 0}, {"\x82\xa0z", N, 0}, {"", B, 1}}},
      {"second byte in lead range at the limit stays",
       "abcd\x82\x82xy\n",
       6,
       {{"abcd\x82\x82", W, 0}, {"xy", N, 0}, {"", B, 1}}},
      {"one byte then double-byte run",
       "a\x82\xa0\x82\xa0\x82\xa0\x82\xa0\x82\xa0",
       6,
       {{"a\x82\xa0\x82\xa0", W, 0}, {"\x82\xa0\x82\xa0\x82\xa0", W, 0}, {"", B, 1}}},
      {"blanks", "  \x81\x40 \r\n\t\n", 8, {{"  \x81\x40 ", B, 0}, {"\t", N, 0}, {"", B, 1}}},
      {"a lone 0x81 is not a full-width space", "\x81\n", 8, {{"\x81", N, 0}, {"", B, 1}}},
      {"lone lead byte before LF",
       "ab\x82\ncdefgh\n",
       6,
       {{"ab\x82", N, 0}, {"cdefgh", W, 0}, {"", B, 0}, {"", B, 1}}},
      {"CR CR LF keeps one CR", "ab\r\r\n", 8, {{"ab\r", N, 0}, {"", B, 1}}},
      {"CR inside the line stays", "a\rb\n", 8, {{"a\rb", N, 0}, {"", B, 1}}},
      {"0x1A and 0x00 are bytes",
       std::string("a\x1a\0b\n", 5),
       8,
       {{std::string("a\x1a\0b", 4), N, 0}, {"", B, 1}}},
      {"clear screen alone", kClear + "\n", 78, {{"", B, 0}, {"", B, 1}}},
      {"clear screen inside", "abc" + kClear + "\n", 78, {{"abc", N, 0}, {"", B, 1}}},
      {"two in a row", kClear + kClear + "x\n", 78, {{"x", N, 0}, {"", B, 1}}},
      {"one inside another",
       kClear.substr(0, 5) + kClear + kClear.substr(5) + "x",
       78,
       {{"x", N, 1}}},
      {"ending exactly at the limit is removed",
       "ab" + kClear + "cd\n",
       12,
       {{"abcd", N, 0}, {"", B, 1}}},
      {"split by the limit is kept",
       "abc" + kClear + "\n",
       12,
       {{"abc" + kClear.substr(0, 9), W, 0}, {"H", N, 0}, {"", B, 1}}},
      {"never whole within 8 bytes",
       kClear,
       8,
       {{kClear.substr(0, 8), W, 0}, {kClear.substr(8), N, 1}}},
  };
  for (const ReaderCase& c : cases) {
    EXPECT_EQ(read_all(c.input, c.wrap_column), c.lines) << c.name;
  }
}

// Lines run across the 64 KiB read blocks, and a file that fills its last
// block exactly still ends with its final line.
TEST(ReadLine, CrossesReadBlocks) {
  const int block = 65536;
  std::string line(99, 'x');
  line += '\n';
  std::string input;
  while (input.size() < static_cast<size_t>(block)) {
    input += line;
  }
  input.resize(block);  // the last line is cut short by the block
  input += "yz\n";
  std::vector<Line> lines = read_all(input, 256);
  ASSERT_EQ(lines.size(), static_cast<size_t>(block / 100 + 2));
  EXPECT_EQ(lines[block / 100], (Line{std::string(36, 'x') + "yz", N, 0}));
  EXPECT_EQ(lines.back(), (Line{"", B, 1}));

  std::vector<Line> exact = read_all(std::string(block - 1, 'a') + "\n", 256);
  EXPECT_EQ(exact.back(), (Line{"", B, 1}));
  // 255 wrapped lines of 256 bytes, the 255-byte rest, the final line.
  EXPECT_EQ(exact.size(), 257u);
}

// Every screen-clearing sequence is removed however the lines holding one
// fall among plain lines and read blocks, one straddling two blocks too.
TEST(ReadLine, RemovesEveryScreenClearAcrossBlocks) {
  const int block = 65536;
  const std::string cleared = "ab" + kClear + "cd\n";
  std::string input;
  while (input.size() + cleared.size() + 5 < static_cast<size_t>(block)) {
    input += input.size() % 3 == 0 ? cleared : "plain\n";
  }
  input += std::string(block - 5 - input.size(), '-') + "\n";
  input += "ab" + kClear + "cd\n";  // the block ends inside the sequence
  const size_t lines_before = std::count(input.begin(), input.end(), '\n');
  for (int i = 0; i < 50; i++) {
    input += i % 2 == 0 ? cleared : "x\x1by\n";
  }
  std::vector<Line> lines = read_all(input, 78);
  ASSERT_EQ(lines.size(), lines_before + 51);
  for (size_t i = 0; i + 1 < lines.size(); i++) {
    const std::string& bytes = lines[i].bytes;
    EXPECT_TRUE(bytes == "abcd" || bytes == "plain" || bytes == "x\x1by" ||
                bytes.find_first_not_of('-') == std::string::npos)
        << "line " << i << ": " << ::testing::PrintToString(bytes);
  }
  EXPECT_EQ(lines[lines_before - 1].bytes, "abcd");
}

TEST(IsBlankLine, CountsOnlyWholeFullWidthSpaces) {
  EXPECT_TRUE(is_blank_line("", 0));
  EXPECT_TRUE(is_blank_line(" \r\n", 3));
  EXPECT_TRUE(is_blank_line("\x81\x40", 2));
  EXPECT_FALSE(is_blank_line("\x81\x40", 1));
  EXPECT_FALSE(is_blank_line(" \t", 2));
  EXPECT_FALSE(is_blank_line("\x40\x81", 2));
}

TEST(ReadLineDeathTest, ReadFailureIsReported) {
  reset_run_settings();
  reader = LineReader{};
  int handle = open("/", O_RDONLY | O_DIRECTORY);
  int length;
  LineKind kind;
  EXPECT_EXIT(read_line(&reader, handle, line, &length, &kind), ::testing::ExitedWithCode(1),
              "^Read-err!!\n: Is a directory\n$");
  close(handle);
}
