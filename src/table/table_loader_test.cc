#include "table/table_loader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/run_settings.h"
#include "support/test_support.h"
#include "table/conversion_table.h"
#include "table/table_header.h"

namespace {

using namespace std::string_literals;
using rux_test::read_file;
using rux_test::sjis;
using rux_test::write_file;

std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 0x20);
    }
  }
  return text;
}

std::string missing_table(const std::string& path) {
  return sjis("依存変換テーブル ") + path + sjis(" がありません.\n処理を中止します.\n");
}

std::string header_error(int line, const std::string& text, const std::string& line_as_read) {
  return sjis("文字コード指定誤りです( " + std::to_string(line) + " 行目" + text + ")\n") +
         line_as_read;
}

// The worked example of the table format, with the output it gives in -W1.
const std::string kExampleTable =
    ";sample table\n"
    "@8740,42 ;three codes\n"
    "010203\n"
    "@8790, 92\n"
    "\x81\xe0\x81\xdf\n"
    "@8780,81\n"
    "ABCDEF\n"
    "@8740,3F\n"
    "XY\n";

std::string example_output() {
  return sjis("ｺｰﾄﾞ指定範囲外のﾃﾞｰﾀがあります( 7 行目). 'EF'(4546H) からの文字を無視します.\n") +
         "ABCDEF\n\n" + header_error(8, " : 開始ｺｰﾄﾞが終了ｺｰﾄﾞより大きい ", "@8740,3F\n");
}

// Runs the loader with standard output going to `out_path`; the caller
// expects it to end the process.
void load_to_file(const std::string& out_path, const char* own_path) {
  std::fflush(stdout);
  int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || dup2(fd, 1) < 0) {
    std::_Exit(98);
  }
  load_conversion_table_from(own_path);
  std::exit(99);
}

class TableLoaderTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.path();
    table_ = dir_ + "/t.tbl";
    reset_run_settings();
    reset_conversion_table();
  }

  // Names `typed` with -T: opened as typed, printed upper-cased.
  void use_table(const std::string& typed) {
    ASSERT_LT(typed.size(), static_cast<size_t>(kNameField));
    std::strcpy(run_settings.table_file, typed.c_str());
    std::strcpy(run_settings.table_path, upper(typed).c_str());
  }

  // Writes `bytes` as the table named with -T and loads it in `mode`.
  std::string load(const std::string& bytes, int mode) {
    write_file(table_, bytes);
    use_table(table_);
    run_settings.table_error_mode = static_cast<TableErrorMode>(mode);
    return capture_load("rux");
  }

  std::string capture_load(const char* own_path) {
    testing::internal::CaptureStdout();
    load_conversion_table_from(own_path);
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }

  // What the loader printed before it ended the process with status 1.
  std::string load_until_stop(const char* own_path = "rux") {
    std::string out = dir_ + "/stdout";
    EXPECT_EXIT(load_to_file(out, own_path), testing::ExitedWithCode(1), "");
    return read_file(out);
  }

  std::string stop_on(const std::string& bytes, int mode) {
    write_file(table_, bytes);
    use_table(table_);
    run_settings.table_error_mode = static_cast<TableErrorMode>(mode);
    return load_until_stop();
  }

  rux_test::TempDir temp_;
  std::string dir_;
  std::string table_;
};

// One loaded range: its codes and its data, zero-filled to the end.
void expect_range(int index, std::uint16_t first, std::uint16_t last, const std::string& data) {
  const CodeRange& range = conversion_table.ranges[index];
  EXPECT_EQ(range.first_code, first) << "range " << index;
  EXPECT_EQ(range.last_code, last) << "range " << index;
  std::string padded = data + std::string(kReplacementSize - data.size(), '\0');
  EXPECT_EQ(std::string(range.replacement, kReplacementSize), padded) << "range " << index;
}

std::string lead_bytes() {
  return std::string(conversion_table.lead_bytes, kMaxRanges + 1);
}

void expect_example_table() {
  EXPECT_EQ(conversion_table.range_count, 3);
  expect_range(0, 0x8740, 0x8742, "010203");
  expect_range(1, 0x8790, 0x8792, "\x81\xe0\x81\xdf");
  expect_range(2, 0x8780, 0x8781, "ABCD");
  EXPECT_EQ(lead_bytes(), std::string("\x87\x87\x87") + std::string(kMaxRanges - 2, '\0'));
  EXPECT_TRUE(conversion_table.loaded);
}

TEST_F(TableLoaderTest, WorkedExampleReportsAndGoesOn) {
  EXPECT_EQ(load(kExampleTable, 1), example_output());
  expect_example_table();
}

TEST_F(TableLoaderTest, WorkedExampleIsSilentInMode2) {
  EXPECT_EQ(load(kExampleTable, 2), "");
  expect_example_table();
}

TEST_F(TableLoaderTest, WorkedExampleStopsAtTheHeaderErrorInMode0) {
  EXPECT_EQ(stop_on(kExampleTable, 0), example_output() + sjis("処理を中止します.\n"));
}

// CR bytes vanish wherever they stand, and nothing after 0x1A is read.
TEST_F(TableLoaderTest, CrLfAndTheEndMarkReadAsText) {
  std::string crlf;
  for (char c : kExampleTable) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  EXPECT_EQ(load(crlf + "\x1a@8800,01\nZZ\n@8740,9C", 1), example_output());
  expect_example_table();
}

struct HeaderCase {
  std::string line;   // the header line, line feed included
  const char* error;  // the error text shown, null for a good header
  std::uint16_t first;
  std::uint16_t last;
};

// Each header as the only line of a table, then one data line.
TEST_F(TableLoaderTest, HeaderSyntax) {
  const char* not_code = " : ｺｰﾄﾞでない文字がある ";
  const char* no_start = " : 開始ｺｰﾄﾞ ";
  const char* below = " : 開始ｺｰﾄﾞが終了ｺｰﾄﾞより大きい ";
  const HeaderCase cases[] = {
      {"@8740,9C\n", nullptr, 0x8740, 0x879C},
      {"@\t\x81\x40 8740\t\x81\x40,\x81\x40 9C\t;comment, not examined: -@\n", nullptr, 0x8740,
       0x879C},
      {"@8740,9c\n", nullptr, 0x8740, 0x879C},
      {"@87a0,af\n", nullptr, 0x87A0, 0x87AF},
      {"@8740,9C5\n", nullptr, 0x8740, 0x879C},
      {"@8740,\n", nullptr, 0x8740, 0x87FC},
      {"@8740,,9C\n", nullptr, 0x8740, 0x87FC},
      {"@8740,40\n", nullptr, 0x8740, 0x8740},
      {"@40,7E\n", nullptr, 0x0040, 0x007E},
      {"@8A,FF\n", nullptr, 0x008A, 0x00FF},
      {"@8740\n", " ", 0, 0},
      {"@8740;,9C\n", " ", 0, 0},
      {"@87409C,FC\n", " ", 0, 0},
      {"@8740-9C\n", not_code, 0, 0},
      {"@8740\x81,9C\n", not_code, 0, 0},
      {"@8740,9C\x81\n", not_code, 0, 0},
      {"@ ;no code\n", no_start, 0, 0},
      {"@,9C\n", no_start, 0, 0},
      {"@8740,3F\n", below, 0, 0},
      {"@FFFF,\n", below, 0, 0},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.line);
    reset_conversion_table();
    std::string out = load(c.line + "AB\n", 1);
    if (c.error == nullptr) {
      EXPECT_EQ(out, "");
      ASSERT_EQ(conversion_table.range_count, 1);
      expect_range(0, c.first, c.last, "AB");
    } else {
      EXPECT_EQ(out, header_error(1, c.error, c.line));
      EXPECT_EQ(conversion_table.range_count, 0);
    }
  }
}

// A bad header closes the section before it and frees its slot; the data
// lines after it are ignored without a message.
TEST_F(TableLoaderTest, BadHeaderClosesTheSectionAndFreesItsSlot) {
  const std::string table = "@8740,41\nAB\n@8750-\nCD\n@8760,61\nEF\n";
  EXPECT_EQ(load(table, 1), header_error(3, " : ｺｰﾄﾞでない文字がある ", "@8750-\n"));
  ASSERT_EQ(conversion_table.range_count, 2);
  expect_range(0, 0x8740, 0x8741, "AB");
  expect_range(1, 0x8760, 0x8761, "EF");
  reset_conversion_table();
  EXPECT_EQ(load(table, 2), "");
  EXPECT_EQ(conversion_table.range_count, 2);
  expect_range(1, 0x8760, 0x8761, "EF");
}

// A range with lead byte 0 ends the lead-byte string early: it stands there
// as the zero, and the check's set is the lead bytes before it.
TEST_F(TableLoaderTest, LeadByteZeroHidesLaterLeadBytes) {
  EXPECT_EQ(load("@8740,41\n@40,7E\n@8750,51\n@ED40,41\n", 1), "");
  EXPECT_EQ(conversion_table.range_count, 4);
  EXPECT_EQ(lead_bytes().substr(0, 5), "\x87\0\x87\xED\0"s);
}

// Comment lines, lines that begin with a zero byte and empty lines add
// nothing and leave the section open.
TEST_F(TableLoaderTest, SkippedAndEmptyLinesKeepTheSectionOpen) {
  EXPECT_EQ(load("@8740,43\nAB\n;CD\n\0EF\n\nGH\n"s, 1), "");
  ASSERT_EQ(conversion_table.range_count, 1);
  expect_range(0, 0x8740, 0x8743, "ABGH");
}

// A data line loses its last byte only when that is the line feed, and
// counts up to its first zero byte.
TEST_F(TableLoaderTest, DataLinesKeepEveryByteButTheLineFeed) {
  EXPECT_EQ(load("@8740,4F\nA\tB \n@8840,4F\nAB\0CD\n@8940,4F\nXY"s, 1), "");
  ASSERT_EQ(conversion_table.range_count, 3);
  expect_range(0, 0x8740, 0x874F, "A\tB ");
  expect_range(1, 0x8840, 0x884F, "AB");
  expect_range(2, 0x8940, 0x894F, "XY");
  reset_conversion_table();
  EXPECT_EQ(load("@8740,4F\nAB\x1a"
                 "CD\n",
                 1),
            "");
  expect_range(0, 0x8740, 0x874F, "AB");
}

std::string capacity_message(int line, const std::string& pair, const char* code) {
  return sjis("ｺｰﾄﾞ指定範囲外のﾃﾞｰﾀがあります( " + std::to_string(line) + " 行目). " + pair + "(" +
              code + "H) からの文字を無視します.\n");
}

std::string area_message(int line, const std::string& pair, const char* code) {
  return sjis("ｺｰﾄﾞ範囲外のﾃﾞｰﾀがあります( " + std::to_string(line) + " 行目). " + pair + "(" +
              code + "H) からの文字を無視します.\n");
}

// Six 78-byte data lines: 468 bytes.
std::string filler_lines() {
  std::string lines;
  for (int i = 0; i < 6; i++) {
    lines += std::string(78, 'f') + "\n";
  }
  return lines;
}

// 256 codes hold 512 bytes: both tests fail at the same byte pair.
TEST_F(TableLoaderTest, OverflowOf256Codes) {
  std::string last = std::string(44, 'p') + "Qr" + std::string(32, 'p');
  std::string table = "@8700,FF\n" + filler_lines() + last + "\nlate\n";
  EXPECT_EQ(load(table, 1), capacity_message(8, "'Qr'", "5172") + last + "\n\n" +
                                area_message(8, "'Qr'", "5172") + std::string(44, 'p') + "\n\n");
  ASSERT_EQ(conversion_table.range_count, 1);
  expect_range(0, 0x8700, 0x87FF, std::string(468, 'f') + std::string(44, 'p'));
}

// 250 codes hold 500 bytes; the area test quotes the line as read.
TEST_F(TableLoaderTest, OverflowOf250Codes) {
  std::string last =
      std::string(10, 'p') + "Kz" + std::string(10, 'p') + "Wm" + std::string(54, 'p');
  std::string table = "@8700,F9\n" + filler_lines() + std::string(22, 'f') + "\n" + last + "\n";
  EXPECT_EQ(load(table, 1), capacity_message(9, "'Kz'", "4b7a") + last + "\n\n" +
                                area_message(9, "'Wm'", "576d") + std::string(10, 'p') + "\n\n");
  expect_range(0, 0x8700, 0x87F9, std::string(490, 'f') + std::string(10, 'p'));
}

// A capacity far past the line's field (128 bytes against 82) still cuts
// the line within it, at the first pair that does not fit.
TEST_F(TableLoaderTest, CapacityPastTheLineFieldCutsWithinTheLine) {
  std::string last = std::string(50, 'p') + "Qr" + std::string(8, 'p');
  std::string table = "@8740,7F\n" + std::string(78, 'f') + "\n" + last + "\n";
  EXPECT_EQ(load(table, 1), capacity_message(3, "'Qr'", "5172") + last + "\n\n");
  ASSERT_EQ(conversion_table.range_count, 1);
  expect_range(0, 0x8740, 0x877F, std::string(78, 'f') + std::string(50, 'p'));
}

// Only the last byte does not fit: no closing quote, the code is that byte
// times 256.  Overflows never stop, and mode 2 keeps them quiet.
TEST_F(TableLoaderTest, OverflowOfTheLastByteOnly) {
  const std::string table = "@8740,41\nABCDE\nFG\n";
  const std::string message = capacity_message(2, "'E", "4500") + "ABCDE\n\n";
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    reset_conversion_table();
    EXPECT_EQ(load(table, mode), mode == 2 ? "" : message);
    ASSERT_EQ(conversion_table.range_count, 1);
    expect_range(0, 0x8740, 0x8741, "ABCD");
  }
}

// A header whose end or comment the line buffer cannot see stops every mode.
TEST_F(TableLoaderTest, HeaderWithoutSemicolonOrLineFeedStops) {
  const std::string tables[] = {
      "@8740,41\nAB\n@8740,9C",
      "@8740,9C" + std::string(71, ' ') + ";comment\n",
  };
  for (const std::string& table : tables) {
    for (int mode : {0, 1, 2}) {
      SCOPED_TRACE(table + " mode " + std::to_string(mode));
      EXPECT_EQ(stop_on(table, mode), "READ_LINE_ERR!!\n");
    }
  }
}

// With a ';' in its first 79 bytes the header is good, and the rest of the
// line is a data line of its own.
TEST_F(TableLoaderTest, LongHeaderWithEarlyCommentGoesOn) {
  EXPECT_EQ(load("@8740,41;" + std::string(70, 'x') + "ABCD\n", 1), "");
  ASSERT_EQ(conversion_table.range_count, 1);
  expect_range(0, 0x8740, 0x8741, "ABCD");
}

// 32 sections are kept; from the 33rd header on nothing is examined, not even
// a header that would stop the run.  A bad header uses no slot.
TEST_F(TableLoaderTest, ThirtyTwoSectionsAtMost) {
  std::string table;
  for (int i = 0; i < 33; i++) {
    char header[32];
    std::snprintf(header, sizeof header, "@87%02X,%02X\nd%c\n", 0x40 + i, 0x40 + i, 'A' + i);
    table += header;
    if (i == 5) {
      table += "@87-\n";
    }
  }
  table += "@8740,9C";
  EXPECT_EQ(load(table, 1), header_error(13, " : ｺｰﾄﾞでない文字がある ", "@87-\n"));
  ASSERT_EQ(conversion_table.range_count, 32);
  expect_range(31, 0x875F, 0x875F, "d`");
  EXPECT_EQ(lead_bytes(), std::string(32, '\x87') + '\0');
}

// A first line that is neither comment nor header warns that the file may be
// no table; the same line later on is ignored.
TEST_F(TableLoaderTest, StrayFirstLine) {
  auto warning = [this](const std::string& line) {
    return sjis("有効でない文字列があります( 1 行目 ).\n") + line + sjis("このﾌｧｲﾙ(") +
           upper(table_) + sjis(")は依存文字情報ﾃｰﾌﾞﾙでない可能性があります.\n");
  };
  for (const std::string first : {"ABC\n", "\n"}) {
    SCOPED_TRACE(first);
    const std::string table = first + "@8740,41\nXY\n";
    reset_conversion_table();
    EXPECT_EQ(load(table, 1), warning(first));
    expect_range(0, 0x8740, 0x8741, "XY");
    reset_conversion_table();
    EXPECT_EQ(load(table, 2), "");
    expect_range(0, 0x8740, 0x8741, "XY");
    EXPECT_EQ(stop_on(table, 0), warning(first) + sjis("処理を中止します.\n"));
    EXPECT_EQ(load(";c\n" + table, 0), "");
  }
}

TEST_F(TableLoaderTest, EmptyTableLoadsNothingButConverts) {
  EXPECT_EQ(load("", 0), "");
  EXPECT_EQ(conversion_table.range_count, 0);
  EXPECT_TRUE(conversion_table.loaded);
  EXPECT_EQ(lead_bytes(), std::string(kMaxRanges + 1, '\0'));
}

// Without conversion no table is looked for, not even a missing one.
TEST_F(TableLoaderTest, ConvertMode0OpensNothing) {
  run_settings.convert_mode = static_cast<ConvertMode>(0);
  use_table(dir_ + "/missing.tbl");
  EXPECT_EQ(capture_load("rux"), "");
  run_settings.table_path[0] = '\0';
  run_settings.table_file[0] = '\0';
  EXPECT_EQ(capture_load(""), "");
  testing::internal::CaptureStdout();
  load_conversion_table("rux");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(conversion_table.range_count, 0);
  EXPECT_FALSE(conversion_table.loaded);
}

// A directory, named with or without its trailing '/', or holding the
// default table beside the program, gives its RUX.TBL, which converts.
TEST_F(TableLoaderTest, DirectoryGivesItsRuxTbl) {
  write_file(dir_ + "/RUX.TBL", "@8740,41\nAB\n");
  for (const std::string& typed : {dir_, dir_ + "/"}) {
    SCOPED_TRACE(typed);
    reset_conversion_table();
    use_table(typed);
    EXPECT_EQ(capture_load("rux"), "");
    EXPECT_TRUE(conversion_table.loaded);
    expect_range(0, 0x8740, 0x8741, "AB");
  }
  reset_conversion_table();
  run_settings.table_path[0] = '\0';
  run_settings.table_file[0] = '\0';
  EXPECT_EQ(capture_load((dir_ + "/rux").c_str()), "");
  EXPECT_TRUE(conversion_table.loaded);
  expect_range(0, 0x8740, 0x8741, "AB");
}

struct MissingCase {
  const char* name;
  std::string typed;     // the -T value, "" for none
  std::string own_path;  // the program's own path
  std::string shown;     // the path the message names
};

// A table that cannot be opened stops every mode, naming the path last tried.
TEST_F(TableLoaderTest, MissingTableStops) {
  const std::string memo = "\xe3\x83\xa1\xe3\x83\xa2";  // メモ in UTF-8
  ASSERT_EQ(mkdir((dir_ + "/sub").c_str(), 0700), 0);
  const MissingCase cases[] = {
      {"missing file", dir_ + "/missing.tbl", "rux", upper(dir_) + "/MISSING.TBL"},
      {"directory without RUX.TBL", dir_ + "/sub", "rux", upper(dir_) + "/SUB/RUX.TBL"},
      {"same, trailing slash", dir_ + "/sub/", "rux", upper(dir_) + "/SUB/RUX.TBL"},
      {"name converted for the message", dir_ + "/" + memo + "/a.tbl", "rux",
       upper(dir_) + "/\x83\x81\x83\x82/A.TBL"},
      {"own directory, never upper-cased", "", dir_ + "/sub/rux", dir_ + "/sub/RUX.TBL"},
  };
  for (const MissingCase& c : cases) {
    for (int mode : {0, 1, 2}) {
      SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(mode));
      run_settings.table_error_mode = static_cast<TableErrorMode>(mode);
      use_table(c.typed);
      EXPECT_EQ(load_until_stop(c.own_path.c_str()), missing_table(c.shown));
    }
  }
}

// An own path without a '/' is itself the table path, after a warning.
TEST_F(TableLoaderTest, OwnPathWithoutSlash) {
  EXPECT_EQ(load_until_stop(""), "Err:read_okng!\n" + missing_table(""));
  EXPECT_EQ(load_until_stop("no-such-rux-program"),
            "Err:read_okng!\n" + missing_table("no-such-rux-program"));
  rux_test::ScratchDir scratch;
  write_file("rux-here", "@8740,41\nAB\n");
  EXPECT_EQ(capture_load("rux-here"), "Err:read_okng!\n");
  expect_range(0, 0x8740, 0x8741, "AB");
}

// The lowest descriptor free, the one the next open gets.
int next_descriptor() {
  const int probe = open("/dev/null", O_RDONLY);
  close(probe);
  return probe;
}

// The table's file is closed once it is read, not held through the run.
TEST_F(TableLoaderTest, TheTableIsClosedOnceRead) {
  write_file(table_, "@8740,41\nAB\n");
  use_table(table_);
  const int free_before = next_descriptor();
  // Not caught: catching the output opens and closes descriptors of its own.
  load_conversion_table_from("rux");
  EXPECT_EQ(next_descriptor(), free_before);
  expect_range(0, 0x8740, 0x8741, "AB");
}

// Creates the directory `path`, and every directory above it.
void make_directories(const std::string& path) {
  std::filesystem::create_directories(path);
  ASSERT_TRUE(std::filesystem::is_directory(path)) << path.size();
}

// A directory path of exactly `length` bytes under `base`.
std::string long_directory(const std::string& base, size_t length) {
  std::string path = base;
  while (path.size() + 201 < length) {
    path += "/" + std::string(200, 'd');
  }
  path += '/';
  path.append(length - path.size(), 'e');
  make_directories(path);
  return path;
}

// A path that would not fit its field, as given or with RUX.TBL appended, is
// refused by name, never cut.
TEST_F(TableLoaderTest, PathsTooLongAreRefusedWhole) {
  const std::string fits = long_directory(dir_, kNameField - 1 - 8);
  write_file(fits + "/RUX.TBL", "@8740,41\nAB\n");
  use_table(fits);
  EXPECT_EQ(capture_load("rux"), "");
  expect_range(0, 0x8740, 0x8741, "AB");

  const std::string too_long = long_directory(dir_ + "/x", kNameField - 8);
  use_table(too_long);
  EXPECT_EQ(load_until_stop(), missing_table(upper(too_long) + "/RUX.TBL"));

  std::string own = "/";
  own.append(kNameField - 9, 'a').append("/rux");
  use_table("");
  EXPECT_EQ(load_until_stop(own.c_str()), missing_table(own.substr(0, own.size() - 3) + "RUX.TBL"));
  // An own path, or its directory, that is longer than the field itself.
  const std::string own_directory = "/" + std::string(kNameField, 'a') + "/rux";
  EXPECT_EQ(load_until_stop(own_directory.c_str()), missing_table(own_directory));
  const std::string own_name(kNameField, 'r');
  EXPECT_EQ(load_until_stop(own_name.c_str()), "Err:read_okng!\n" + missing_table(own_name));

  // A value too long for its field is printed as every name is: upper-cased.
  const std::string overlong(kNameField + 100, 't');
  run_settings.overlong_table = overlong.c_str();
  EXPECT_TRUE(load_until_stop() == missing_table(upper(overlong)));
}

// The pieces of a header, where their contracts say more than a loaded
// table shows.
TEST(HeaderPieces, EdgesOfTheirContracts) {
  std::uint16_t value = 0;
  EXPECT_EQ(parse_hex_field("zz", 4, &value), nullptr);
  EXPECT_EQ(value, 0xFFFF);
  const char* digits = "fC9b7";
  EXPECT_EQ(parse_hex_field(digits, 4, &value), digits + 4);
  EXPECT_EQ(value, 0xFC9B);
  EXPECT_EQ(parse_hex_field(digits, 2, &value), digits + 2);
  EXPECT_EQ(value, 0xFC);

  const char* blanks = " \t\x81\x40,\x81\x40,9";
  EXPECT_EQ(skip_header_blanks(blanks, false), blanks + 4);
  EXPECT_EQ(skip_header_blanks(blanks, true), blanks + 7);
  EXPECT_EQ(skip_header_blanks(" 9", true), nullptr);
  const char* only_blanks = " \t";
  EXPECT_EQ(skip_header_blanks(only_blanks, false), only_blanks + 2);

  EXPECT_TRUE(is_header_text(""));
  EXPECT_TRUE(is_header_text("\x81\x40\x81\x40"));
  EXPECT_FALSE(is_header_text("\x81\x41"));
  EXPECT_FALSE(is_header_text("\x81"));

  EXPECT_STREQ(quote_pair("EF"), "'EF'");
  EXPECT_STREQ(quote_pair("E"), "'E");
  EXPECT_STREQ(quote_pair("\x81\xe0!"), "'\x81\xe0'");
}

}  // namespace
