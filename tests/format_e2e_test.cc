// The rewritten text, byte for byte: line ends, breaks at the width, the
// screen-clearing sequence, blank lines with and without -L, the end mark,
// zero bytes, the 64 KiB read blocks and the progress messages, all through
// the built binary on a real file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "run_rux.h"
#include "support/test_support.h"

using namespace rux_test;

namespace {

using namespace std::string_literals;

const std::string kCrLf = "\r\n";

// The screen-clearing sequence ESC [ 2 J ESC [ 1 ; 1 H.
const std::string kClear = "\x1b[2J\x1b[1;1H";

// A double-byte character that no conversion table lists: あ.
const std::string kA = "\x82\xa0";

// A double-byte character whose second byte lies in the lead-byte range: ｂ.
const std::string kB = "\x82\x82";

// `line` (single-byte text only) as the tool writes it at `width`: pieces
// of `width` bytes, each with CR LF.
std::string broken(const std::string& line, int width) {
  std::string bytes;
  for (size_t at = 0; at < line.size(); at += static_cast<size_t>(width)) {
    bytes += line.substr(at, static_cast<size_t>(width)) + kCrLf;
  }
  return bytes;
}

// `count` numbered lines of 62 bytes and CR LF, 64 bytes each, which the
// tool leaves as they are at the default width.
std::string filler(int count) {
  std::string bytes;
  for (int i = 0; i < count; i++) {
    char number[16];
    std::snprintf(number, sizeof number, "%06d", i);
    bytes += number + text(56) + kCrLf;
  }
  return bytes;
}

// Equal bytes; otherwise the first difference with the bytes around it in
// hexadecimal, since the texts here are long and mostly unprintable.
testing::AssertionResult same_bytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) {
    return testing::AssertionSuccess();
  }
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) {
    at++;
  }
  auto around = [at](const std::string& bytes) {
    std::string shown;
    size_t from = at < 16 ? 0 : at - 16;
    for (size_t i = from; i < bytes.size() && i < at + 16; i++) {
      char pair[4];
      std::snprintf(pair, sizeof pair, "%02x%s", static_cast<unsigned char>(bytes[i]),
                    i + 1 == at ? "|" : " ");
      shown += pair;
    }
    return shown;
  };
  return testing::AssertionFailure()
         << "lengths " << actual.size() << " and " << expected.size() << ", first difference at "
         << at << "\n  actual:   " << around(actual) << "\n  expected: " << around(expected);
}

struct FormatCase {
  std::string name;                  // the test's name
  std::vector<std::string> options;  // given before the file name
  std::string input;                 // the file before the run
  std::string expected;              // the file after the run
  std::string err = "";              // standard error: progress on long files
};

// A failing case shows its name, not its bytes.
void PrintTo(const FormatCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<FormatCase> format_cases() {
  const std::string w = text(78);  // a line as wide as the default width
  const std::string long_line = text(200);
  const std::string wide_line = "a" + repeat(kA, 100);
  std::vector<FormatCase> cases = {
      // Line ends: every line gets CR LF, and the empty final line after the
      // last line end is written too.
      {"Empty", {}, "", "\r\n"},
      {"EmptySqueezed", {"-L"}, "", "\r\n"},
      {"NoLineEnd", {}, "abc", "abc\r\n"},
      {"LfEnd", {}, "abc\n", "abc\r\n\r\n"},
      {"LfEndSqueezed", {"-L"}, "abc\n", "abc\r\n\r\n"},
      {"CrLfEnd", {}, "abc\r\n", "abc\r\n\r\n"},
      {"CrLfEndSqueezed", {"-L"}, "abc\r\n", "abc\r\n\r\n"},
      {"AlreadyFormatted", {}, "abc\r\n\r\n", "abc\r\n\r\n\r\n"},
      {"AlreadyFormattedSqueezed", {"-L"}, "abc\r\n\r\n", "abc\r\n\r\n"},
      {"LfLines", {}, "a\nb\n\nc", "a\r\nb\r\n\r\nc\r\n"},
      {"CrCrLf", {}, "ab\r\r\nc\r\n", "ab\r\r\nc\r\n\r\n"},
      {"CrInsideLine", {}, "a\rb\r\n", "a\rb\r\n\r\n"},

      // The width limit.
      {"WidthLineThenLine", {}, w + "\r\nxyz\r\n", w + "\r\nxyz\r\n\r\n"},
      {"WidthLineNoLineEnd", {}, w, w + "\r\n"},
      {"WidthLineThenSpaces", {}, w + "   \r\nnext\r\n", w + "\r\nnext\r\n\r\n"},
      {"WidthMinusOneLf", {}, text(77) + "\n", text(77) + "\r\n\r\n"},
      {"WidthMinusOneCrLf", {}, text(77) + "\r\nx\r\n", text(77) + "\r\nx\r\n\r\n"},
      {"CrAtWidthMidLine", {}, text(77) + "\rxyz\r\n", text(77) + "\r\nxyz\r\n\r\n"},
      {"WidthPlusOne", {}, text(79) + "\r\n", w + "\r\n" + text(79).substr(78) + "\r\n\r\n"},
      {"LongLine", {}, long_line + "\r\n", broken(long_line, 78) + "\r\n"},
      {"LongRunOfSpaces",
       {},
       std::string(170, ' ') + "\r\nx\r\n",
       std::string(78, ' ') + "\r\n" + std::string(78, ' ') + "\r\nx\r\n\r\n"},

      // Double-byte characters at the width limit.
      {"LeadByteAtWidth", {}, text(77) + kA + "b\r\n", text(77) + "\r\n" + kA + "b\r\n\r\n"},
      {"SecondByteAtWidth", {}, text(76) + kB + "c\r\n", text(76) + kB + "\r\nc\r\n\r\n"},
      // 0xE0, the first lead byte of the upper range, at the narrowest width.
      {"UpperRangeLeadByteAtWidth", {"-C6"}, "abcde\xe0\x40\r\n", "abcde\r\n\xe0\x40\r\n\r\n"},
      {"RunOfDoubleBytes",
       {},
       wide_line + "\r\n",
       "a" + repeat(kA, 38) + "\r\n" + repeat(kA, 39) + "\r\n" + repeat(kA, 23) + "\r\n\r\n"},
      // A lone lead byte before LF: the LF still ends the line, and the
      // next line starts afresh, its first byte a lead byte again.
      {"LoneLeadByteBeforeLf",
       {},
       "x\x82\n" + repeat(kB, 50) + "\r\n",
       "x\x82\r\n" + repeat(kB, 39) + "\r\n" + repeat(kB, 11) + "\r\n\r\n"},

      // The screen-clearing sequence, removed only when whole in one line.
      {"ClearAlone", {}, kClear + "\n", "\r\n\r\n"},
      {"ClearAloneSqueezed", {"-L"}, kClear + "\n", "\r\n"},
      {"ClearInLine", {}, "abc" + kClear + "\r\n", "abc\r\n\r\n"},
      {"ClearTwice", {}, "a" + kClear + kClear + "b\r\n", "ab\r\n\r\n"},
      {"ClearInsideClear",
       {},
       "x" + kClear.substr(0, 5) + kClear + kClear.substr(5) + "y\n",
       "xy\r\n\r\n"},
      {"ClearEndingAtWidth", {}, text(68) + kClear + "bc\r\n", text(68) + "bc\r\n\r\n"},
      {"ClearSplitByWidth",
       {},
       text(69) + kClear + "bc\r\n",
       text(69) + kClear.substr(0, 9) + "\r\n" + "Hbc\r\n\r\n"},
      {"ClearNeverWhole6", {"-C6"}, kClear + "\n", "\x1b[2J\x1b[\r\n1;1H\r\n\r\n"},
      {"ClearNeverWhole8", {"-C8"}, kClear + "\n", "\x1b[2J\x1b[1;\r\n1H\r\n\r\n"},

      // Blank lines: spaces, CR, LF and full-width spaces; a tab is text.
      {"BlankLines",
       {},
       "a\r\n\r\n  \r\n\x81\x40\r\nb\r\n",
       "a\r\n\r\n  \r\n\x81\x40\r\nb\r\n\r\n"},
      {"BlankLinesSqueezed", {"-L"}, "a\r\n\r\n  \r\n\x81\x40\r\nb\r\n", "a\r\n\r\nb\r\n\r\n"},
      {"SpacesOfFirstBlankDropped", {"-L"}, "a\r\n  \r\nb\r\n", "a\r\n\r\nb\r\n\r\n"},
      {"FinalSpacesKept", {}, "a\r\n  ", "a\r\n  \r\n"},
      {"FinalSpacesSqueezed", {"-L"}, "a\r\n  ", "a\r\n\r\n"},
      {"TabIsNotBlank", {"-L"}, "a\r\n\r\n\t\r\n\r\nb\r\n", "a\r\n\r\n\t\r\n\r\nb\r\n\r\n"},
      {"LoneLeadAfterFullWidthSpace",
       {"-L"},
       "a\r\n\r\n\x81\x40\x81\r\nb",
       "a\r\n\r\n\x81\x40\x81\r\nb\r\n"},
      // The rest of a broken line is dropped and is no blank line of a run.
      {"BlankAfterWrapStartsNoRun", {}, w + "  \r\n\r\n\r\nx\r\n", w + "\r\n\r\n\r\nx\r\n\r\n"},
      {"BlankAfterWrapStartsNoRunSqueezed",
       {"-L"},
       w + "  \r\n\r\n\r\nx\r\n",
       w + "\r\n\r\nx\r\n\r\n"},

      // The end mark 0x1A: the text ends right after it.
      {"EndMarkInLine",
       {},
       "ab\x1a"
       "cd\r\nmore\r\n",
       "ab\x1a"},
      {"EndMarkAlone", {}, "abc\r\n\x1a", "abc\r\n\x1a"},
      {"EndMarkAloneWithLineEnd", {}, "abc\r\n\x1a\r\nmore", "abc\r\n\x1a"},
      {"EndMarkOnly", {}, "\x1a", "\x1a"},
      {"EndMarkBeyondWidth",
       {},
       text(90) + "\x1a" + text(20) + "\r\n",
       w + "\r\n" + text(90).substr(78) + "\x1a"},

      // Zero bytes make a binary file, which -F formats all the same: they
      // are text like any other byte then.
      {"ZeroBytes", {"-F"}, "a\0b\r\n\0\r\n"s, "a\0b\r\n\0\r\n\r\n"s},
      {"ZeroLineIsNotBlank", {"-F", "-L"}, "a\r\n\0\r\n"s, "a\r\n\0\r\n\r\n"s},
      {"ZeroBytesCountToWidth",
       {"-F"},
       std::string(80, '\0') + "\r\n",
       std::string(78, '\0') + "\r\n" + std::string(2, '\0') + "\r\n\r\n"},
      {"EndMarkAfterZero",
       {"-F"},
       "a\0\x1a"
       "b\r\nc"s,
       "a\0\x1a"s},
      {"ZeroAfterEndMark", {}, "a\x1a\0b"s, "a\x1a"},
  };

  // The width from -C: clamped to 6..256, made even, 78 when not a number.
  const std::string line = text(300) + "\r\n";
  const struct {
    const char* name;
    std::vector<std::string> options;
    int width;
  } widths[] = {
      {"Width6", {"-C6"}, 6},
      {"Width0", {"-C0"}, 6},
      {"Width7", {"-C7"}, 6},
      {"Width79", {"-C79"}, 78},
      {"Width100", {"-C100"}, 100},
      {"Width255", {"-C255"}, 254},
      {"Width256", {"-C256"}, 256},
      {"Width257", {"-C257"}, 256},
      {"WidthHuge", {"-C99999999999999999999"}, 256},
      {"WidthEmpty", {"-C"}, 78},
      {"WidthNegative", {"-C-8"}, 78},
      {"WidthPlusSign", {"-C+8"}, 78},
      {"WidthTrailingLetter", {"-C8X"}, 78},
      {"WidthLowerCaseOption", {"-c12"}, 12},
      {"WidthSlashOption", {"/C20"}, 20},
      {"WidthLaterWins", {"-C10", "-C30"}, 30},
  };
  for (const auto& width : widths) {
    cases.push_back({width.name, width.options, line, broken(text(300), width.width) + "\r\n"});
  }

  // File sizes that end exactly at a read block, and lines, characters, a
  // CR LF and the screen-clearing sequence that straddle the first 64 KiB
  // block boundary (filler(1023) ends 64 bytes before it).  Past 1000
  // lines the progress messages come too.
  const std::string tail = repeat("z", 64);
  const std::string before_boundary = filler(1023);
  const std::string one = progress(1000);
  const std::string two = progress(1000) + progress(2000);
  const FormatCase sizes[] = {
      {"Size1024", {}, filler(16), filler(16) + "\r\n"},
      {"Size1024NoLineEnd", {}, filler(15) + tail, filler(15) + tail + "\r\n"},
      {"Size65536", {}, filler(1024), filler(1024) + "\r\n", one},
      {"Size65536NoLineEnd", {}, before_boundary + tail, before_boundary + tail + "\r\n", one},
      // The last line ends at the block's end without a line feed and holds
      // an ESC, so it is read byte by byte: the empty read after the full
      // block adds nothing to it.
      {"Size65536EscapeInLastLineNoLineEnd",
       {"-I0"},
       before_boundary + text(61) +
           "A\x1b"
           "B",
       before_boundary + text(61) +
           "A\x1b"
           "B\r\n",
       one},
      {"Size131072", {}, filler(2048), filler(2048) + "\r\n", two},
      {"Size66560", {}, filler(1040), filler(1040) + "\r\n", one},
      {"LineAcrossBlocks",
       {},
       before_boundary + text(70) + "\r\n" + filler(3),
       before_boundary + text(70) + "\r\n" + filler(3) + "\r\n",
       one},
      {"CharacterAcrossBlocks",
       {},
       before_boundary + text(63) + kA + "c\r\n",
       before_boundary + text(63) + kA + "c\r\n\r\n",
       one},
      {"CharacterGivenBackAtBlockEnd",
       {"-C64"},
       before_boundary + text(63) + kA + "\r\n",
       before_boundary + text(63) + "\r\n" + kA + "\r\n\r\n",
       one},
      {"CrLfAcrossBlocks",
       {},
       before_boundary + text(63) + "\r\nx",
       before_boundary + text(63) + "\r\nx\r\n",
       one},
      {"ClearAcrossBlocks",
       {},
       before_boundary + text(60) + kClear + "z\r\n",
       before_boundary + text(60) + "z\r\n\r\n",
       one},
  };
  cases.insert(cases.end(), std::begin(sizes), std::end(sizes));
  return cases;
}

class Format : public testing::TestWithParam<FormatCase> {};

// The target holds the expected bytes, the backup the input unchanged, and
// nothing is printed.
TEST_P(Format, RewritesTheFile) {
  const FormatCase& c = GetParam();
  TempDir dir;
  write_file(dir / "F.TXT", c.input);
  std::vector<std::string> args = c.options;
  args.push_back("F.TXT");
  RunResult result = run_rux(dir.path(), args);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, c.err);
  EXPECT_TRUE(same_bytes(read_file(dir / "F.TXT"), c.expected));
  EXPECT_TRUE(same_bytes(read_file(dir / "F.)B)"), c.input));
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"F.)B)", "F.TXT"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, Format, testing::ValuesIn(format_cases()),
                         [](const testing::TestParamInfo<FormatCase>& info) {
                           return info.param.name;
                         });

// Every thousandth line written gets a progress message on standard error,
// and nothing else is printed: 2500 lines and the empty final line.
TEST(Progress, EveryThousandLinesWritten) {
  TempDir dir;
  const std::string input = repeat("x\r\n", 2500);
  write_file(dir / "F.TXT", input);
  RunResult result = run_rux(dir.path(), {"F.TXT"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, progress(1000) + progress(2000));
  EXPECT_TRUE(same_bytes(read_file(dir / "F.TXT"), input + "\r\n"));
}

// With -L a bare line end counts as a line written; the rest of a broken
// line and the further blank lines of a run are dropped and do not count.
// Each group writes two lines (the wide line and one bare line end) and
// drops two; 1250 groups write 2500 lines.
TEST(Progress, CountsBareLineEndsNotDroppedLines) {
  TempDir dir;
  const std::string w = text(78);
  write_file(dir / "F.TXT", repeat(w + " \r\n\r\n\r\n", 1250));
  RunResult result = run_rux(dir.path(), {"-L", "F.TXT"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, progress(1000) + progress(2000));
  EXPECT_TRUE(same_bytes(read_file(dir / "F.TXT"), repeat(w + "\r\n\r\n", 1250)));
}

}  // namespace
