#include "text/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/run_settings.h"
#include "platform/raw_file.h"
#include "support/test_support.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

using rux_test::sjis;

// The reader and the line of the file under test.
static LineReader reader;
static char line[kLineBufferSize];

// The scanners of the readings: the widest road, no table.
static Scanners scanners = [] {
  Scanners built;
  built.road = widest_scan_road();
  index_lead_bytes("", &built.leads);
  return built;
}();

struct ReadResult {
  std::string bytes;
  LineKind kind;
  int status;
  bool operator==(const ReadResult& other) const {
    return bytes == other.bytes && kind == other.kind && status == other.status;
  }
};

static void PrintTo(const ReadResult& line, std::ostream* os) {
  *os << ::testing::PrintToString(line.bytes) << "/" << static_cast<int>(line.kind) << "/"
      << line.status;
}

// Reads `input` through a real file, opened as the work file is opened,
// line by line to the final one.
static std::vector<ReadResult> read_all(const std::string& input, int wrap_column,
                                        bool kinsoku = false) {
  reader = LineReader{};
  rux_test::TempDir dir;
  rux_test::write_file(dir / "input", input);
  int handle = open_for_reading((dir / "input").c_str());
  EXPECT_GE(handle, 0);
  ReaderRules rules;
  rules.wrap_column = wrap_column;
  rules.kinsoku = kinsoku;
  restart_line_reader(&reader, handle, rules, scanners);
  std::vector<ReadResult> lines;
  int status = 0;
  while (status == 0) {
    Line read;
    status = read_line(&reader, line, &read) ? 1 : 0;
    lines.push_back({std::string(read.bytes, static_cast<size_t>(read.length)), read.kind, status});
  }
  close_handle(handle);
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
  std::vector<ReadResult> lines;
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
      {"empty lines, LF and CR LF",
       "\n\r\n\nx\r\n\r\n",
       6,
       {{"", B, 0}, {"", B, 0}, {"", B, 0}, {"x", N, 0}, {"", B, 0}, {"", B, 1}}},
      {"CR CR x is no empty line", "\r\rx\n", 8, {{"\r\rx", N, 0}, {"", B, 1}}},
      {"a lone CR at the end", "ab\n\r", 6, {{"ab", N, 0}, {"", B, 1}}},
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

// Lines run across the 64 KiB read blocks, an empty line's CR LF too, and
// a file that fills its last block exactly still ends with its final line.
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
  std::vector<ReadResult> lines = read_all(input, 256);
  ASSERT_EQ(lines.size(), static_cast<size_t>(block / 100 + 2));
  EXPECT_EQ(lines[block / 100], (ReadResult{std::string(36, 'x') + "yz", N, 0}));
  EXPECT_EQ(lines.back(), (ReadResult{"", B, 1}));

  // An empty CR LF line whose LF begins the next block.
  std::string split = input.substr(0, static_cast<size_t>(block - 2)) + "\n\r\nz\n";
  std::vector<ReadResult> split_lines = read_all(split, 256);
  ASSERT_EQ(split_lines.size(), static_cast<size_t>(block / 100 + 4));
  EXPECT_EQ(split_lines[block / 100 + 1], (ReadResult{"", B, 0}));
  EXPECT_EQ(split_lines[block / 100 + 2], (ReadResult{"z", N, 0}));

  std::vector<ReadResult> exact = read_all(std::string(block - 1, 'a') + "\n", 256);
  EXPECT_EQ(exact.back(), (ReadResult{"", B, 1}));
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
  std::vector<ReadResult> lines = read_all(input, 78);
  ASSERT_EQ(lines.size(), lines_before + 51);
  for (size_t i = 0; i + 1 < lines.size(); i++) {
    const std::string& bytes = lines[i].bytes;
    EXPECT_TRUE(bytes == "abcd" || bytes == "plain" || bytes == "x\x1by" ||
                bytes.find_first_not_of('-') == std::string::npos)
        << "line " << i << ": " << ::testing::PrintToString(bytes);
  }
  EXPECT_EQ(lines[lines_before - 1].bytes, "abcd");
}

TEST(ReadLine, KinsokuMovesTheBreakBack) {
  const std::string s19 = "abcdefghijklmnopqrs";
  const ReaderCase cases[] = {
      {"a sentence mark after the width",
       sjis("かきくけこさしすせそ。たち"),
       20,
       {{sjis("かきくけこさしすせ"), W, 0}, {sjis("そ。たち"), N, 1}}},
      {"a small kana after the width",
       sjis("あいうえおかきくけこッー"),
       20,
       {{sjis("あいうえおかきくけ"), W, 0}, {sjis("こッー"), N, 1}}},
      {"an opening bracket at the width",
       sjis("あいうえおかきくけ『こ』"),
       20,
       {{sjis("あいうえおかきくけ"), W, 0}, {sjis("『こ』"), N, 1}}},
      {"ASCII and half-width",
       sjis("abcdefghijklmnopqrs(t)｡"),
       20,
       {{s19, W, 0}, {sjis("(t)｡"), N, 1}}},
      {"a line feed after the width",
       sjis("あいうえおかきくけこ\n。"),
       20,
       {{sjis("あいうえおかきくけこ"), W, 0}, {"", B, 0}, {sjis("。"), N, 1}}},
      {"CR LF after the width",
       sjis("あいうえおかきくけこ\r\n。"),
       20,
       {{sjis("あいうえおかきくけこ"), W, 0}, {"", B, 0}, {sjis("。"), N, 1}}},
      {"fifteen commas: the move would pass 8 bytes",
       sjis("、、、、、、、、、、、、、、、\n"),
       20,
       {{sjis("、、、、、、、、、、"), W, 0}, {sjis("、、、、、"), N, 0}, {"", B, 1}}},
      {"a lead byte at the width, then a mark",
       sjis("abcdefghijklmnopqrs。x\n"),
       20,
       {{"abcdefghijklmnopqr", W, 0}, {sjis("s。x"), N, 0}, {"", B, 1}}},
      {"a CR moves and is kept on the next line",
       s19 + "\r)\n",
       20,
       {{s19, W, 0}, {"\r)", N, 0}, {"", B, 1}}},
      {"the shortened line drops a CR at its new end",
       "abcdefghijklmnopqr\r(x\n",
       20,
       {{"abcdefghijklmnopqr", W, 0}, {"(x", N, 0}, {"", B, 1}}},
      {"nothing follows", s19 + "(", 20, {{s19 + "(", W, 0}, {"", B, 1}}},
      {"a lone CR follows at the end", s19 + "(\r", 20, {{s19, W, 0}, {"(", N, 1}}},
      {"an ESC follows: a screen-clearing sequence is no mark",
       s19 + "t" + kClear + sjis("。\n"),
       20,
       {{s19 + "t", W, 0}, {sjis("。"), N, 0}, {"", B, 1}}},
      {"a moved character, then a sequence the next line removes",
       s19 + "(" + kClear + "t)\n",
       20,
       {{s19, W, 0}, {"(t)", N, 0}, {"", B, 1}}},
      {"the moved bytes push a sequence across the next limit",
       "abcdefghijklmnop((((0123456" + kClear + "\n",
       20,
       {{"abcdefghijklmnop", W, 0},
        {"((((0123456" + kClear.substr(0, 9), W, 0},
        {"H", N, 0},
        {"", B, 1}}},
      {"a sequence removed from the line before the move",
       "abc" + kClear + "defghijklmnopqrs(t\n",
       20,
       {{s19, W, 0}, {"(t", N, 0}, {"", B, 1}}},
      {"an ESC that moves",
       s19 + sjis("\x1b。\n"),
       20,
       {{s19, W, 0}, {sjis("\x1b。"), N, 0}, {"", B, 1}}},
      {"width 6 after a give-back", sjis("abc「あ"), 6, {{"abc", W, 0}, {sjis("「あ"), N, 1}}},
      {"width 6: never below half", "ab((((x", 6, {{"ab((((", W, 0}, {"x", N, 1}}},
      {"width 256",
       std::string(255, 'x') + "(y",
       256,
       {{std::string(255, 'x'), W, 0}, {"(y", N, 1}}},
  };
  for (const ReaderCase& c : cases) {
    EXPECT_EQ(read_all(c.input, c.wrap_column, true), c.lines) << c.name;
  }
  // Without kinsoku the same bytes break at the width.
  EXPECT_EQ(read_all(sjis("かきくけこさしすせそ。"), 20),
            (std::vector<ReadResult>{{sjis("かきくけこさしすせそ"), W, 0}, {sjis("。"), N, 1}}));
}

// The lines of `bytes`, each ended by LF and shorter than the width, as the
// reader gives them.
static std::vector<ReadResult> short_lines(const std::string& bytes) {
  std::vector<ReadResult> lines;
  size_t start = 0;
  for (size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', start)) {
    lines.push_back({bytes.substr(start, at - start), at == start ? B : N, 0});
    start = at + 1;
  }
  return lines;
}

// The break moves back however the line, the character after it and the
// bytes that move fall about the end of a 64 KiB read block: the line may
// end at the block's end (everything after it, and the moved bytes' new
// place, lie past a refill), a byte before it (the mark after it is split
// by the refill) or further in.  The same holds on the byte-by-byte road,
// taken for a line that holds an ESC.
TEST(ReadLine, KinsokuAcrossReadBlocks) {
  const size_t block = 65536;
  for (const std::string head : {"ab", "\x1b_"}) {
    for (size_t before_end = 0; before_end <= 4; before_end++) {
      const std::string wrapped = head + sjis("きくけこさしすせそ");  // 20 bytes
      std::string filler;
      while (filler.size() + 10 < block - before_end - wrapped.size()) {
        filler += "fffffffff\n";
      }
      filler += std::string(block - before_end - wrapped.size() - filler.size() - 1, 'g') + "\n";
      std::vector<ReadResult> expected = short_lines(filler);
      expected.push_back({head + sjis("きくけこさしすせ"), W, 0});
      expected.push_back({sjis("そ。た"), N, 0});
      expected.push_back({"", B, 1});
      const std::string where = ::testing::PrintToString(head) + " " + std::to_string(before_end);
      ASSERT_EQ(filler.size() + wrapped.size() + before_end, block) << where;
      EXPECT_EQ(read_all(filler + wrapped + sjis("。た\n"), 20, true), expected) << where;
    }
  }
}

TEST(IsBlankLine, CountsOnlyWholeFullWidthSpaces) {
  EXPECT_TRUE(is_blank_line("", 0));
  EXPECT_TRUE(is_blank_line(" \r\n", 3));
  EXPECT_TRUE(is_blank_line("\x81\x40", 2));
  EXPECT_FALSE(is_blank_line("\x81\x40", 1));
  EXPECT_FALSE(is_blank_line(" \t", 2));
  EXPECT_FALSE(is_blank_line("\x40\x81", 2));
}

// A directory opened as a file: Linux alone lets one open.
#ifndef _WIN32
TEST(ReadLine, ReadFailureEndsTheInput) {
  reader = LineReader{};
  int handle = open("/", O_RDONLY | O_DIRECTORY);
  restart_line_reader(&reader, handle, ReaderRules{}, scanners);
  Line read;
  EXPECT_TRUE(read_line(&reader, line, &read));
  EXPECT_TRUE(reader.failed);
  EXPECT_EQ(reader.error, EISDIR);
  close(handle);
}
#endif

/*
 * A read that gives less than it was asked for ends the input: the bytes
 * that come after it are never read.  The pipe gives the first part alone;
 * a second read of the empty, non-blocking pipe would fail with EAGAIN and
 * end the test with "Read-err!!", and the second part must still be in it.
 */
#ifndef _WIN32
TEST(ReadLine, ShortReadEndsTheInput) {
  reader = LineReader{};
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
  ASSERT_EQ(write(ends[1], "ab\ncd", 5), 5);
  restart_line_reader(&reader, ends[0], ReaderRules{}, scanners);
  std::vector<ReadResult> lines;
  bool final_line = false;
  while (!final_line) {
    Line read;
    final_line = read_line(&reader, line, &read);
    lines.push_back(
        {std::string(read.bytes, static_cast<size_t>(read.length)), read.kind, final_line ? 1 : 0});
  }
  EXPECT_EQ(lines, (std::vector<ReadResult>{{"ab", N, 0}, {"cd", N, 1}}));
  ASSERT_EQ(write(ends[1], "ef\n", 3), 3);
  char rest[8];
  EXPECT_EQ(read(ends[0], rest, sizeof rest), 3);
  close(ends[0]);
  close(ends[1]);
}
#endif
