#include "text/dependent_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "table/conversion_table.h"
#include "text/line_reader.h"

// What the check remembers between the lines of one test, and the scanners
// of its table.
static DependentCheck check_state;
static Scanners scanners;

namespace {

// The heading of line `number` for MEMO.TXT: 行目 is 8D 73 96 DA.
std::string heading(const std::string& number) {
  return "\nMEMO.TXT " + number + " \x8d\x73\x96\xda\n";
}

// A 78-column marker row with '^' in the given columns (counted from 1).
std::string marker(const std::vector<int>& columns) {
  std::string row(78, ' ');
  for (int column : columns) {
    row[column - 1] = '^';
  }
  return row + "\n";
}

// What one call printed, and the line it left.
struct CheckResult {
  std::string out;
  std::string line;
};

class DependentCheck : public testing::Test {
 protected:
  void SetUp() override {
    reset_conversion_table();
    check_state = ::DependentCheck{};
    scanners.road = widest_scan_road();
    index_lead_bytes("", &scanners.leads);
  }

  // The mode and the name of the stream the check is told of.
  ConvertMode mode_ = ConvertMode::ReportAndReplace;
  std::string name_ = "MEMO.TXT";

  // Appends a range as the loader would: lead byte from last_code, the data
  // zero-filled, the lead index rebuilt, the table loaded.
  void add_range(std::uint16_t first, std::uint16_t last, const std::string& data) {
    int r = conversion_table.range_count++;
    CodeRange& range = conversion_table.ranges[r];
    range.first_code = first;
    range.last_code = last;
    std::memset(range.replacement, 0, sizeof range.replacement);
    std::memcpy(range.replacement, data.data(), data.size());
    conversion_table.lead_bytes[r] = static_cast<char>(last >> 8);
    conversion_table.lead_bytes[r + 1] = '\0';
    conversion_table.loaded = true;
    index_lead_bytes(conversion_table.lead_bytes, &scanners.leads);
  }

  // The table of the worked example: 8740 becomes 1), 8741 becomes 2).
  void add_example_range() {
    add_range(0x8740, 0x8741, "1)2)");
  }

  // What the check is told of the stream.
  CheckRules rules() const {
    return {mode_, &conversion_table, &scanners, Channel::Output, name_.c_str(), name_.c_str()};
  }

  // Checks `line` in a line buffer of its own and captures what it prints.
  CheckResult check(const std::string& line, std::int64_t lines_written) {
    char buffer[kLineBufferSize] = {};
    std::memcpy(buffer, line.data(), line.size());
    check_state.rules = rules();
    testing::internal::CaptureStdout();
    check_dependent_characters(&check_state, buffer, static_cast<int>(line.size()), lines_written);
    std::fflush(stdout);
    CheckResult result;
    result.out = testing::internal::GetCapturedStdout();
    result.line.assign(buffer, line.size());
    return result;
  }
};

const std::string kExampleLine =
    "A\x87\x40"
    "B\x87\x41";

struct ModeCase {
  int mode;
  std::string out;
  std::string line;
};

// Line 5 of MEMO.TXT holding two dependent characters, in each mode.
TEST_F(DependentCheck, WorkedExampleInEachMode) {
  const std::string report = heading("5") + kExampleLine + "\n" + marker({2, 3, 5, 6});
  const ModeCase cases[] = {
      {0, "", kExampleLine},
      {1, report, kExampleLine},
      {2, heading("5"), "A1)B2)"},
      {3, report + "A1)B2)\n", "A1)B2)"},
  };
  add_example_range();
  for (const ModeCase& c : cases) {
    check_state = ::DependentCheck{};
    mode_ = static_cast<ConvertMode>(c.mode);
    CheckResult result = check(kExampleLine, 4);
    EXPECT_EQ(result.out, c.out) << "mode " << c.mode;
    EXPECT_EQ(result.line, c.line) << "mode " << c.mode;
  }
}

struct ScanCase {
  const char* what;
  std::string line;
  std::vector<int> columns;  // marked columns; none: nothing is reported
  std::string converted;
};

// Which bytes begin a dependent character: lead positions from the start
// of the line, with a second byte, inside a range.
TEST_F(DependentCheck, FindsCharactersAtLeadPositionsOnly) {
  const ScanCase cases[] = {
      {"adjacent", "\x87\x40\x87\x41", {1, 2, 3, 4}, "1)2)"},
      {"second byte of another character", "\x88\x87\x40", {}, "\x88\x87\x40"},
      {"after a character ending in 87",
       "\x81\x87\x87\x40",
       {3, 4},
       "\x81\x87"
       "1)"},
      {"lone lead byte at the end", "AB\x87", {}, "AB\x87"},
      {"character, then a lone lead byte", "\x87\x41\x87", {1, 2}, "2)\x87"},
      {"code outside every range", "\x87\x42\x87\x3f", {}, "\x87\x42\x87\x3f"},
      {"single-byte text", "ABC", {}, "ABC"},
      {"half-width katakana before",
       "\xb1\x87\x40",
       {2, 3},
       "\xb1"
       "1)"},
  };
  add_example_range();
  // The zero after a lone lead byte would read as code 8700.
  add_range(0x8700, 0x8700, "!!");
  for (const ScanCase& c : cases) {
    check_state = ::DependentCheck{};
    CheckResult result = check(c.line, 0);
    std::string expected;
    if (!c.columns.empty()) {
      expected = heading("1") + c.line + "\n" + marker(c.columns) + c.converted + "\n";
    }
    EXPECT_EQ(result.out, expected) << c.what;
    EXPECT_EQ(result.line, c.converted) << c.what;
  }
}

// The search passes over a long line several bytes at a time; a character
// is found wherever it stands among them, a lead byte of the set as the
// second byte of another character nowhere.
TEST_F(DependentCheck, FindsACharacterAtEveryOffsetOfALongLine) {
  add_example_range();
  mode_ = static_cast<ConvertMode>(2);
  for (int offset = 0; offset < 40; offset++) {
    const std::string before(static_cast<size_t>(offset), 'a');
    const std::string after(static_cast<size_t>(39 - offset), 'b');
    check_state = ::DependentCheck{};
    CheckResult found = check(before + "\x87\x40" + after, 0);
    EXPECT_EQ(found.line, before + "1)" + after) << offset;
    check_state = ::DependentCheck{};
    CheckResult hidden = check(before + "\x88\x87\x40" + after, 0);
    EXPECT_EQ(hidden.out, "") << offset;
  }
}

// The search may look at the buffer past the line; what stands there, left
// over from a longer line, is never reported or changed.
TEST_F(DependentCheck, BytesAfterTheLineAreNotPartOfIt) {
  add_example_range();
  std::string left_over;
  while (left_over.size() < static_cast<size_t>(kLineBufferSize)) {
    left_over += "\x87\x40";
  }
  for (int length = 0; length < 20; length++) {
    char buffer[kLineBufferSize];
    std::memcpy(buffer, left_over.data(), sizeof buffer);
    std::memset(buffer, 'a', static_cast<size_t>(length));
    check_state = ::DependentCheck{};
    check_state.rules = rules();
    testing::internal::CaptureStdout();
    check_dependent_characters(&check_state, buffer, length, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << length;
    EXPECT_EQ(std::string(buffer + length, sizeof buffer - static_cast<size_t>(length)),
              left_over.substr(static_cast<size_t>(length)))
        << length;
  }
  // A one-byte line that is a lead byte, its would-be second byte past it.
  char buffer[kLineBufferSize];
  std::memcpy(buffer, left_over.data(), sizeof buffer);
  check_state = ::DependentCheck{};
  check_state.rules = rules();
  testing::internal::CaptureStdout();
  check_dependent_characters(&check_state, buffer, 1, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(std::string(buffer, sizeof buffer), left_over.substr(0, sizeof buffer));
}

// Where ranges overlap the one earlier in the table gives the pair.
TEST_F(DependentCheck, FirstRangeInTableOrderWins) {
  add_range(0x8742, 0x8745, "ccddeeff");
  add_range(0x8740, 0x8743, "aabbCCDD");
  mode_ = static_cast<ConvertMode>(2);
  CheckResult result = check("\x87\x40\x87\x42\x87\x43", 0);
  EXPECT_EQ(result.line, "aaccdd");
}

// Only the table's first range_count ranges are looked at, whatever the
// slots after them hold.
TEST_F(DependentCheck, RangesPastTheCountAreNotLookedAt) {
  add_example_range();
  add_range(0x8742, 0x8742, "ZZ");
  conversion_table.range_count = 1;
  const std::string line = "\x87\x42";
  CheckResult result = check(line, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.line, line);
}

// The longest line the buffer holds, under the largest line number, is
// reported whole: the line, the marker row and the line replaced.
TEST_F(DependentCheck, ReportsTheLongestLineWhole) {
  add_example_range();
  const std::string middle(kLineBufferSize - 4, 'x');
  const std::string line = "\x87\x40" + middle + "\x87\x41";
  const std::string converted = "1)" + middle + "2)";
  CheckResult result = check(line, INT64_MAX - 1);
  EXPECT_EQ(result.out,
            heading("9223372036854775807") + line + "\n" + marker({1, 2}) + converted + "\n");
  EXPECT_EQ(result.line, converted);
}

// A replacement may put a lead-range byte where a character ends; finding
// the next character must still go by the bytes as they were read.
TEST_F(DependentCheck, ReplacedBytesDoNotShiftLaterCharacters) {
  add_range(0xED40, 0xED40, "A\x88");
  mode_ = static_cast<ConvertMode>(2);
  CheckResult result = check("\xED\x40\xED\x40\x88\x40\xED\x40", 0);
  EXPECT_EQ(result.line,
            "A\x88"
            "A\x88"
            "\x88\x40"
            "A\x88");
}

// Three data bytes for four codes: the odd byte keeps a space beside it,
// codes with no data become two spaces, and the line keeps its length.
TEST_F(DependentCheck, MissingReplacementBytesBecomeSpaces) {
  add_range(0x8740, 0x8743, "abc");
  mode_ = static_cast<ConvertMode>(2);
  CheckResult result = check("\x87\x40\x87\x41\x87\x42\x87\x43!", 0);
  EXPECT_EQ(result.line, "abc     !");
  EXPECT_EQ(result.out, heading("1"));
}

struct ColumnCase {
  int first_byte;            // the character's first byte, counted from 1
  std::vector<int> columns;  // marked columns
};

// The marker row stays 78 columns wide on wider lines; characters beyond
// it are still reported and replaced.
TEST_F(DependentCheck, MarkerRowEndsAtColumn78) {
  const ColumnCase cases[] = {
      {77, {77, 78}},
      {78, {78}},
      {79, {}},
      {99, {}},
  };
  add_example_range();
  for (const ColumnCase& c : cases) {
    check_state = ::DependentCheck{};
    const std::string before = std::string(c.first_byte - 1, 'x');
    const std::string line = before +
                             "\x87\x40"
                             "y";
    CheckResult result = check(line, 0);
    EXPECT_EQ(result.out, heading("1") + line + "\n" + marker(c.columns) + before + "1)y\n")
        << c.first_byte;
    EXPECT_EQ(result.line, before + "1)y") << c.first_byte;
  }
}

// A table that was not loaded still finds the characters but replaces none.
TEST_F(DependentCheck, UnloadedTableReportsWithoutReplacing) {
  const std::string report = heading("5") + kExampleLine + "\n" + marker({2, 3, 5, 6});
  const ModeCase cases[] = {
      {1, report, kExampleLine},
      {2, heading("5"), kExampleLine},
      {3, report + kExampleLine + "\n", kExampleLine},
  };
  add_example_range();
  conversion_table.loaded = false;
  for (const ModeCase& c : cases) {
    check_state = ::DependentCheck{};
    mode_ = static_cast<ConvertMode>(c.mode);
    CheckResult result = check(kExampleLine, 4);
    EXPECT_EQ(result.out, c.out) << "mode " << c.mode;
    EXPECT_EQ(result.line, c.line) << "mode " << c.mode;
  }
}

// Zero bytes are part of the line: the scan goes past them and the report
// prints the whole line both times.
TEST_F(DependentCheck, ZeroBytesAreCarriedThrough) {
  add_example_range();
  const std::string line(
      "A\0\x87\x40"
      "B\0",
      6);
  const std::string converted(
      "A\0"
      "1)B\0",
      6);
  CheckResult result = check(line, 0);
  EXPECT_EQ(result.out, heading("1") + line + "\n" + marker({3, 4}) + converted + "\n");
  EXPECT_EQ(result.line, converted);
}

// One heading per line number; the number is the lines written plus 1, in
// full 64 bits, and the name is printed in Shift-JIS.
TEST_F(DependentCheck, HeadsEachLineNumberOnce) {
  add_example_range();
  const std::string line = "\x87\x40";
  const std::string tail = marker({1, 2}) + "1)\n";
  EXPECT_EQ(check(line, 0).out, heading("1") + line + "\n" + tail);
  EXPECT_EQ(check(line, 0).out, tail);
  EXPECT_EQ(check("plain", 1).out, "");
  EXPECT_EQ(check(line, 4999999999).out, heading("5000000000") + line + "\n" + tail);

  check_state = ::DependentCheck{};
  name_ = "\xe3\x83\xa1\xe3\x83\xa2.TXT";  // メモ.TXT
  EXPECT_EQ(check(line, 0).out, "\n\x83\x81\x83\x82.TXT 1 \x8d\x73\x96\xda\n" + line + "\n" + tail);
}

struct LeadSetCase {
  const char* what;
  std::vector<std::uint16_t> bounds;  // first and last code of each range
  std::string converted;
};

// A range whose lead byte is 0 ends the lead-byte set: the ranges after it
// are searched only for lead bytes an earlier range brought into the set.
TEST_F(DependentCheck, ZeroLeadByteHidesLaterLeadBytes) {
  const LeadSetCase cases[] = {
      {"hidden", {0x0040, 0x007e, 0x8740, 0x8741}, "\x87\x40"},
      {"brought in earlier", {0x8750, 0x8760, 0x0040, 0x007e, 0x8740, 0x8741}, "ZZ"},
  };
  mode_ = static_cast<ConvertMode>(2);
  for (const LeadSetCase& c : cases) {
    reset_conversion_table();
    for (size_t i = 0; i < c.bounds.size(); i += 2) {
      add_range(c.bounds[i], c.bounds[i + 1], "ZZZZ");
    }
    EXPECT_EQ(check("\x87\x40", 0).line, c.converted) << c.what;
  }
}

}  // namespace
