// Dependent characters as a whole run meets them: which written lines are
// checked and under which number, the report on standard output in each
// -I mode, and the bytes that reach the file, with a small table of the
// test's own given with -T.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "run_rux.h"
#include "support/test_support.h"

using namespace rux_test;

namespace {

const std::string kCrLf = "\r\n";

// Dependent characters of the test tables, kept apart so that no hex
// escape runs into the text after it.
const std::string k8740 = "\x87\x40";
const std::string k8741 = "\x87\x41";
const std::string k8742 = "\x87\x42";
const std::string k8743 = "\x87\x43";
const std::string k8744 = "\x87\x44";
const std::string kEd41 = "\xed\x41";
const std::string kFc50 = "\xfc\x50";

// The full-width digit 1, which the shipped table gives for 8740.
const std::string kWideOne = "\x82\x50";

// The full-width space, which a table may list like any other code.
const std::string kWideSpace = "\x81\x40";

// 8740 becomes 1) and 8741 becomes 2).
const std::string kTable = "@8740,41\n1)2)\n";

// The heading of line `number` of memo.txt: an empty line, the upper-cased
// name, the number and 行目.
std::string heading(int number) {
  return "\nMEMO.TXT " + std::to_string(number) + " \x8d\x73\x96\xda\n";
}

// The marker row: 78 columns, '^' in the given ones (counted from 1).
std::string marker(const std::vector<int>& columns) {
  std::string row(78, ' ');
  for (int column : columns) {
    row[static_cast<size_t>(column - 1)] = '^';
  }
  return row + "\n";
}

// What -I3 prints for one line: heading, the line as read, the marker row
// and the line as written.
std::string report(int number, const std::string& before, const std::vector<int>& columns,
                   const std::string& after) {
  return heading(number) + before + "\n" + marker(columns) + after + "\n";
}

struct CheckCase {
  std::string name;                  // the test's name
  std::vector<std::string> options;  // given before -T and the file name
  std::string table;                 // t.tbl
  std::string input;                 // memo.txt before the run
  std::string expected;              // memo.txt after the run
  std::string out;                   // standard output
};

// A failing case shows its name, not its bytes.
void PrintTo(const CheckCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<CheckCase> check_cases() {
  // Four lines before the example line, so that it is line 5.
  const std::string four = "1\r\n2\r\n3\r\n4\r\n";
  const std::string example = "A" + k8740 + "B" + k8741;
  const std::string example_report = heading(5) + example + "\n" + marker({2, 3, 5, 6});
  const std::string overlap_line = k8741 + k8742 + k8744;
  const std::string zero_byte_free = "abc     !";
  const std::string wide = text(77) + k8740 + "y" + k8741;
  const std::string numbered =
      text(100) + kCrLf + text(78) + "  \r\n" + k8740 + kCrLf + "\r\n\r\n\r\n" + k8741 + kCrLf;
  const std::string blanks = "a\r\n" + kWideSpace + kCrLf + kWideSpace + kCrLf + "b\r\n" +
                             text(78) + kWideSpace + kCrLf + "c\r\n";
  const std::string rest = text(100).substr(78);  // the second piece of text(100)
  const std::string after_end_mark = "ab\x1a" + k8740 + "cd";
  const std::string shipped_table = read_file(std::string(RUX_SOURCE_DIR) + "/table/RUX.TBL");
  return {
      // The worked example: line 5 holds two characters of one range.
      {"ExampleI0", {"-I0"}, kTable, four + example + kCrLf, four + example + "\r\n\r\n", ""},
      {"ExampleI1",
       {"-I1"},
       kTable,
       four + example + kCrLf,
       four + example + "\r\n\r\n",
       example_report},
      {"ExampleI2", {"-I2"}, kTable, four + example + kCrLf, four + "A1)B2)\r\n\r\n", heading(5)},
      {"ExampleI3",
       {"-I3"},
       kTable,
       four + example + kCrLf,
       four + "A1)B2)\r\n\r\n",
       example_report + "A1)B2)\n"},
      {"ExampleByDefault",
       {},
       kTable,
       four + example + kCrLf,
       four + "A1)B2)\r\n\r\n",
       example_report + "A1)B2)\n"},

      // Two characters of two ranges in one line, then a line with one:
      // one heading each, the first line printed whole before either of
      // its characters is replaced.
      {"TwoCharactersInOneLineThenAnother",
       {},
       kTable + "@ED40,41\nabcd\n",
       kEd41 + "=" + k8740 + "\r\nplain\r\n" + k8741 + kCrLf,
       "cd=1)\r\nplain\r\n2)\r\n\r\n",
       report(1, kEd41 + "=" + k8740, {1, 2, 4, 5}, "cd=1)") + report(3, k8741, {1, 2}, "2)")},

      // 87 as the second byte of 8887 begins no character; the 8741 after
      // the '@' still does.
      {"LeadByteAsSecondByte",
       {},
       kTable,
       "\x88" + k8740 + k8741 + kCrLf,
       "\x88\x87@2)\r\n\r\n",
       report(1, "\x88" + k8740 + k8741, {4, 5}, "\x88\x87@2)")},

      // A candidate that is no dependent character does not end the check:
      // after a code with a table lead byte in no range (FC50 in the shipped
      // table) and after a single byte that leads a range (A of 4140), the
      // 8740 behind it is still reported and replaced by the full-width 1.
      {"CodeInNoRangeThenCharacter",
       {},
       shipped_table,
       kFc50 + k8740 + kCrLf,
       kFc50 + kWideOne + "\r\n\r\n",
       report(1, kFc50 + k8740, {3, 4}, kFc50 + kWideOne)},
      {"SingleByteCandidateThenCharacter",
       {},
       "@4140,40\nZZ\n@8740,40\n" + kWideOne + "\n",
       "A" + k8740 + kCrLf,
       "A" + kWideOne + "\r\n\r\n",
       report(1, "A" + k8740, {2, 3}, "A" + kWideOne)},

      // Where ranges overlap, the one earlier in the file gives the pair.
      {"OverlapFirstInFileWins",
       {"-I2"},
       "@8740,43\naabbccdd\n@8742,45\nCCDDEEFF\n",
       overlap_line,
       "bbccEE\r\n",
       heading(1)},
      {"OverlapOtherOrder",
       {"-I2"},
       "@8742,45\nCCDDEEFF\n@8740,43\naabbccdd\n",
       overlap_line,
       "bbCCEE\r\n",
       heading(1)},

      // Three data bytes for four codes: the odd byte gets a space beside
      // it and the codes without data two spaces; no zero byte reaches the
      // file or the report, and the line keeps its width.
      {"MissingReplacementData",
       {},
       "@8740,43\nabc\n",
       k8740 + k8741 + k8742 + k8743 + "!\r\n",
       zero_byte_free + "\r\n\r\n",
       report(1, k8740 + k8741 + k8742 + k8743 + "!", {1, 2, 3, 4, 5, 6, 7, 8}, zero_byte_free)},

      // A character whose first byte would be the 78th byte moves whole to
      // the next output line and is reported there, at column 1.
      {"CharacterWrappedToTheNextLine",
       {},
       kTable,
       text(77) + k8740 + "z\r\n",
       text(77) + "\r\n1)z\r\n\r\n",
       report(2, k8740 + "z", {1, 2}, "1)z")},
      // On a wider line the marker row still ends at column 78: a
      // character at 78 gets one '^', one further right none, and both are
      // replaced.
      {"CharactersBeyondColumn78",
       {"-C100"},
       kTable,
       wide + kCrLf,
       text(77) + "1)y2)\r\n\r\n",
       report(1, wide, {78}, text(77) + "1)y2)")},

      // Line numbers count the lines written: a long line gives two, the
      // blank rest of a broken line none, and with -L a run of blank lines
      // one.
      {"LineNumbersAfterWrapping",
       {},
       kTable,
       numbered,
       text(78) + kCrLf + rest + kCrLf + text(78) + "\r\n1)\r\n\r\n\r\n\r\n2)\r\n\r\n",
       report(4, k8740, {1, 2}, "1)") + report(8, k8741, {1, 2}, "2)")},
      {"LineNumbersAfterCollapsedBlankLines",
       {"-L"},
       kTable,
       numbered,
       text(78) + kCrLf + rest + kCrLf + text(78) + "\r\n1)\r\n\r\n2)\r\n\r\n",
       report(4, k8740, {1, 2}, "1)") + report(6, k8741, {1, 2}, "2)")},

      // Only lines written with their text are checked: blank lines are,
      // unless -L writes them as a bare line end or drops them; the blank
      // rest of a broken line never is.
      {"BlankLinesAreChecked",
       {},
       "@8140,40\n__\n",
       blanks,
       "a\r\n__\r\n__\r\nb\r\n" + text(78) + "\r\nc\r\n\r\n",
       report(2, kWideSpace, {1, 2}, "__") + report(3, kWideSpace, {1, 2}, "__")},
      {"CollapsedBlankLinesAreNotChecked",
       {"-L"},
       "@8140,40\n__\n",
       blanks,
       "a\r\n\r\nb\r\n" + text(78) + "\r\nc\r\n\r\n",
       ""},

      // The check sees the whole line before the write cuts it after the
      // end mark: the character behind 0x1A is reported but not written,
      // and nothing after that line is read.
      {"CharacterAfterEndMark",
       {},
       kTable,
       after_end_mark + kCrLf + k8741 + kCrLf,
       "ab\x1a",
       report(1, after_end_mark, {4, 5}, "ab\x1a" + std::string("1)cd"))},
  };
}

class Check : public testing::TestWithParam<CheckCase> {};

// The file holds the expected bytes, the backup the input unchanged,
// standard output the report, and nothing else is left or printed.
TEST_P(Check, ReportsAndReplaces) {
  const CheckCase& c = GetParam();
  expect_memo_run(c.options, c.table, c.input, c.expected, c.out);
}

INSTANTIATE_TEST_SUITE_P(Cases, Check, testing::ValuesIn(check_cases()),
                         [](const testing::TestParamInfo<CheckCase>& info) {
                           return info.param.name;
                         });

// A name given in UTF-8 is upper-cased in its ASCII letters only and
// headed in Shift-JIS: メモ.txt is reported as メモ.TXT.
TEST(CheckHeading, Utf8NameIsPrintedInShiftJis) {
  TempDir dir;
  const std::string name = "\xe3\x83\xa1\xe3\x83\xa2.txt";
  write_file(dir / "t.tbl", kTable);
  write_file(dir / name, k8740);
  RunResult result = run_rux(dir.path(), {"-I2", "-Tt.tbl", name});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, message("\n\x83\x81\x83\x82.TXT 1 \x8d\x73\x96\xda\n"));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read_file(dir / name), "1)\r\n");
  EXPECT_EQ(list_dir(dir.path()),
            (std::vector<std::string>{"t.tbl", "\xe3\x83\xa1\xe3\x83\xa2.)B)", name}));
}

}  // namespace
