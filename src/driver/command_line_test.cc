#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/run_settings.h"
#include "driver/usage.h"

// The arguments and their slots stay alive after the call, as argv does in
// a process: the settings may point into both.
static std::vector<std::string> arguments;
static std::vector<char*> argv;

// A target named as the driver names it; too large for the stack of every
// case.
static TargetName target;

// Puts a program name in front, since the parser starts at argv[1]; an empty list thus gives an
// argc of 1, the case that shows the usage screen.
static void parse(const std::vector<std::string>& args) {
  arguments = args;
  arguments.insert(arguments.begin(), "rux");
  // The pointers are taken only after the insert above, which may move the strings and leave
  // earlier pointers dangling.
  argv.clear();
  for (std::string& arg : arguments) {
    argv.push_back(arg.data());
  }
  // The closing null is not counted in argc, which comes from the number of strings.
  argv.push_back(nullptr);
  parse_command_line(static_cast<int>(arguments.size()), argv.data());
}

// One command line and the settings it must leave. The flags are 0 or 1; a row that touches
// nothing else expects the defaults: backup on, width 78, convert mode 3, table error mode 1.
struct SettingsCase {
  std::vector<std::string> args;
  const char* target_name;
  const char* target_file;
  int keep_backup;
  const char* backup_ext;
  const char* backup_ext_file;
  int wrap_column;
  int squeeze_blank;
  int convert_mode;
  int table_error_mode;
  const char* table_path;
  const char* table_file;
};

TEST(ParseCommandLine, FillsSettings) {
  const SettingsCase cases[] = {
      {{"memo.txt"}, "MEMO.TXT", "memo.txt", 1, "", "", 78, 0, 3, 1, "", ""},
      {{"-B", "memo"}, "MEMO", "memo", 0, "", "", 78, 0, 3, 1, "", ""},
      {{"-B", "f", "/b"}, "F", "f", 1, "", "", 78, 0, 3, 1, "", ""},
      {{"-B", "-Eabc", "f"}, "F", "f", 1, ".ABC", ".abc", 78, 0, 3, 1, "", ""},
      {{"-Eabc", "-B", "f"}, "F", "f", 0, ".ABC", ".abc", 78, 0, 3, 1, "", ""},
      {{"-Eabcd", "f"}, "F", "f", 1, ".ABC", ".abc", 78, 0, 3, 1, "", ""},
      {{"-E", "f"}, "F", "f", 1, ".", ".", 78, 0, 3, 1, "", ""},
      {{"-BL", "f"}, "F", "f", 0, "", "", 78, 0, 3, 1, "", ""},
      {{"-l", "/L", "f"}, "F", "f", 1, "", "", 78, 1, 3, 1, "", ""},
      {{"-I12", "f"}, "F", "f", 1, "", "", 78, 0, 1, 1, "", ""},
      {{"-I0", "-I4", "-Ix", "-I", "f"}, "F", "f", 1, "", "", 78, 0, 0, 1, "", ""},
      {{"/w0", "-W3", "f"}, "F", "f", 1, "", "", 78, 0, 3, 0, "", ""},
      {{"-W2x", "f"}, "F", "f", 1, "", "", 78, 0, 3, 2, "", ""},
      {{"-Tdir/x.tbl", "f"}, "F", "f", 1, "", "", 78, 0, 3, 1, "DIR/X.TBL", "dir/x.tbl"},
      {{"-Tx", "-T", "f"}, "F", "f", 1, "", "", 78, 0, 3, 1, "", ""},
      {{"one", "two"}, "ONE", "one", 1, "", "", 78, 0, 3, 1, "", ""},
      {{"/", "-"}, "-", "-", 1, "", "", 78, 0, 3, 1, "", ""},
      {{"-C", "80"}, "80", "80", 1, "", "", 78, 0, 3, 1, "", ""},
      {{"-Zz", "-x", "f"}, "F", "f", 1, "", "", 78, 0, 3, 1, "", ""},
      // Second bytes in a-z are upper-cased too: byte by byte, blind to
      // double-byte characters.
      {{"\x83\x61.txt"}, "\x83\x41.TXT", "\x83\x61.txt", 1, "", "", 78, 0, 3, 1, "", ""},
  };
  for (const SettingsCase& c : cases) {
    std::string where = ::testing::PrintToString(c.args);
    parse(c.args);
    name_target(run_settings.target_count > 0 ? run_settings.targets[0] : "", &target);
    EXPECT_STREQ(target.shown, c.target_name) << where;
    EXPECT_STREQ(target.typed, c.target_file) << where;
    EXPECT_EQ(target.overlong, nullptr) << where;
    EXPECT_EQ(run_settings.keep_backup, c.keep_backup != 0) << where;
    EXPECT_STREQ(run_settings.backup_ext, c.backup_ext) << where;
    EXPECT_STREQ(run_settings.backup_ext_file, c.backup_ext_file) << where;
    EXPECT_EQ(run_settings.wrap_column, c.wrap_column) << where;
    EXPECT_EQ(run_settings.squeeze_blank, c.squeeze_blank != 0) << where;
    EXPECT_EQ(static_cast<int>(run_settings.convert_mode), c.convert_mode) << where;
    EXPECT_EQ(static_cast<int>(run_settings.table_error_mode), c.table_error_mode) << where;
    EXPECT_STREQ(run_settings.table_path, c.table_path) << where;
    EXPECT_STREQ(run_settings.table_file, c.table_file) << where;
  }
}

// -K in either case, after either prefix, with any value; off without it.
TEST(ParseCommandLine, KinsokuInAnySpelling) {
  // -BK stays off because the K there is part of the value of -B, while -K ignores whatever
  // follows it.
  const struct {
    std::vector<std::string> args;
    bool kinsoku;
  } cases[] = {
      {{"f"}, false},      {{"-K", "f"}, true},  {{"-k", "f"}, true},    {{"/K", "f"}, true},
      {{"f", "/k"}, true}, {{"-K0", "f"}, true}, {{"-Kxyz", "f"}, true}, {{"-BK", "f"}, false},
  };
  for (const auto& c : cases) {
    parse(c.args);
    EXPECT_EQ(run_settings.kinsoku, c.kinsoku) << ::testing::PrintToString(c.args);
  }
}

TEST(ParseCommandLine, ClampsWidth) {
  // Clamping comes first, then the low bit is cleared: 257 is held at 256, 7 becomes 6 and 79
  // becomes 78. The long row of nines stops growing once past the parser's ceiling, so it cannot
  // overflow and ends at 256. -C8X is no whole number and gives 78, not 8.
  const struct {
    const char* value;
    int wrap_column;
  } cases[] = {
      {"-C80", 80},   {"-C0", 6},     {"-C7", 6},     {"-C79", 78},
      {"-C255", 254}, {"-C256", 256}, {"-C257", 256}, {"-C99999999999999999999999", 256},
      {"-C", 78},     {"-C-8", 78},   {"-C8X", 78},   {"/c40", 40},
  };
  for (const auto& c : cases) {
    // The leading -C100 shows that an unusable value sets the width back to 78 instead of keeping
    // the earlier one.
    parse({"-C100", c.value, "f"});
    EXPECT_EQ(run_settings.wrap_column, c.wrap_column) << c.value;
  }
}

// A name that does not fit its field is kept aside for the refusal, never
// cut; selecting a name that fits replaces it.
TEST(ParseCommandLine, KeepsOverlongNamesAside) {
  std::string long_name(kNameField, 'a');
  std::string long_table = "-T" + std::string(kNameField, 'b');
  std::string fitting(kNameField - 1, 'c');
  parse({long_name, long_table});
  name_target(run_settings.targets[0], &target);
  ASSERT_NE(target.overlong, nullptr);
  EXPECT_TRUE(std::string(target.overlong) == long_name);
  EXPECT_STREQ(target.shown, "");
  ASSERT_NE(run_settings.overlong_table, nullptr);
  EXPECT_TRUE(std::string(run_settings.overlong_table) == long_table.substr(2));
  EXPECT_STREQ(run_settings.table_file, "");

  parse({long_name, fitting, long_table, "-Tt"});
  ASSERT_EQ(run_settings.target_count, 2);
  name_target(run_settings.targets[0], &target);
  EXPECT_NE(target.overlong, nullptr);
  name_target(run_settings.targets[1], &target);
  EXPECT_EQ(target.overlong, nullptr);
  EXPECT_TRUE(std::string(target.typed) == fitting);
  EXPECT_EQ(run_settings.overlong_table, nullptr);
  EXPECT_STREQ(run_settings.table_file, "t");
}

// What "/tmp/x /C64 y /TMP/z /TMP /tmp" names: on Linux '/' begins an
// absolute path when a second '/' follows (D26) or the root holds the name
// after it (/tmp, not /TMP); on Windows, whose paths never begin with '/',
// it always begins an option.
#ifdef _WIN32
const std::vector<std::string> kRootEntryTargets = {"y"};
#else
const std::vector<std::string> kRootEntryTargets = {"/tmp/x", "y", "/TMP/z", "/tmp"};
#endif

// Every argument that is no option is a target, in the order given; after
// "--" every argument is.
TEST(ParseCommandLine, GathersEveryTargetInOrder) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> targets;
  } cases[] = {
      {{"-B"}, {}},
      {{"a", "-B", "b", "c"}, {"a", "b", "c"}},
      {{"-", "--", "-n", "--", "/C64", "-"}, {"-", "-n", "--", "/C64", "-"}},
      {{"/tmp/x", "/C64", "y", "/TMP/z", "/TMP", "/tmp"}, kRootEntryTargets},
      {{"--x", "a", "--"}, {"a"}},
  };
  for (const auto& c : cases) {
    std::string where = ::testing::PrintToString(c.args);
    parse(c.args);
    std::vector<std::string> targets;
    for (int i = 0; i < run_settings.target_count; i++) {
      targets.push_back(run_settings.targets[i]);
    }
    EXPECT_EQ(targets, c.targets) << where;
  }
  parse({"/C64", "a"});
  EXPECT_EQ(run_settings.wrap_column, 64);
  EXPECT_FALSE(run_settings.format_utf8);
  parse({"a", "/f"});
  EXPECT_TRUE(run_settings.format_utf8);
}

// F1: "-" is standard input wherever it stands, after "--" too.  F2:
// --dry-run counts spelt exactly so, and only before "--".
TEST(ParseCommandLine, StandardInputAndDryRun) {
  const struct {
    std::vector<std::string> args;
    bool standard_input;
    bool dry_run;
  } cases[] = {
      {{"a"}, false, false},
      {{"a", "-"}, true, false},
      {{"--", "-"}, true, false},
      {{"./-", "--dry-run"}, false, true},
      {{"--dry-run", "-", "a"}, true, true},
      {{"--Dry-Run", "--dry-run=yes", "--dry", "a"}, false, false},
      {{"--", "--dry-run"}, false, false},
  };
  for (const auto& c : cases) {
    std::string where = ::testing::PrintToString(c.args);
    parse(c.args);
    EXPECT_EQ(run_settings.names_standard_input, c.standard_input) << where;
    EXPECT_EQ(run_settings.dry_run, c.dry_run) << where;
  }
}

TEST(ParseDecimal, ReportsHowTheTextRead) {
  const struct {
    const char* text;
    bool whole;
    long value;
  } cases[] = {
      {"", false, 0},   {"0", true, 0},      {"78", true, 78},
      {"007", true, 7}, {"12x4", false, 12}, {"-1", false, 0},
  };
  for (const auto& c : cases) {
    // Starting from -5 shows that the value is set even when the text is refused: "" and "-1"
    // leave 0, and "12x4" leaves the 12 read before the x.
    long value = -5;
    EXPECT_EQ(parse_decimal(c.text, &value), c.whole) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(ParseCommandLineDeathTest, HelpEndsWithTheUsageScreen) {
  for (const char* help : {"-?", "/?", "-H", "-h", "/h"}) {
    // The statement runs in a child process, so the exit does not end the test program. The empty
    // pattern accepts any error output; only the exit status 0 is checked.
    EXPECT_EXIT(parse({"memo.txt", help, "-Bogus"}), ::testing::ExitedWithCode(0), "") << help;
  }
  EXPECT_EXIT(parse({}), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(parse({"memo.txt", "--help", "-Bogus"}), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(parse({"--version", "memo.txt"}), ::testing::ExitedWithCode(0), "");
}

// The rows keep the byte lengths and the blanks they were written with.
TEST(Usage, RowsHaveTheirLengths) {
  // These are counts of bytes, not of characters: a double-byte character counts as two. A 0 marks
  // an empty row.
  const size_t lengths[kUsageRows] = {72, 0,  49, 0,  33, 78, 78, 71, 75, 45, 69,
                                      59, 53, 73, 49, 42, 55, 55, 64, 78, 63};
  for (int i = 0; i < kUsageRows; i++) {
    std::string row = usage_rows[i];
    EXPECT_EQ(row.size(), lengths[i]) << "row " << i;
    // back() on an empty string is undefined, so the empty rows skip the check for a trailing
    // blank.
    if (!row.empty()) {
      EXPECT_NE(row.back(), ' ') << "row " << i;
    }
  }
  const char ditto[] = "\x81\x57";
  for (int i : {10, 11, 12, 16, 17}) {
    EXPECT_NE(std::string(usage_rows[i]).find(ditto), std::string::npos) << "row " << i;
  }
  // Both prefixes fill ten bytes, counting the full-width space 81 40 as two: "  -Inum" is 7 bytes
  // and needs one more plain blank, "  -Tname" is 8 and needs none.
  EXPECT_EQ(std::string(usage_rows[8]).substr(0, 10), "  -Inum\x81\x40 ");
  EXPECT_EQ(std::string(usage_rows[18]).substr(0, 10), "  -Tname\x81\x40");
}

// D33: the notes --help adds keep the screen's limits: at most 78 bytes,
// no blank at the end, an empty row first.
TEST(Usage, NotesKeepTheScreensLimits) {
  EXPECT_STREQ(usage_note_rows[0], "");
  for (int i = 1; i < kUsageNoteRows; i++) {
    std::string row = usage_note_rows[i];
    EXPECT_LE(row.size(), 78u) << "note " << i;
    EXPECT_EQ(row.substr(0, 3), "  -") << "note " << i;
    EXPECT_NE(row.back(), ' ') << "note " << i;
  }
}
