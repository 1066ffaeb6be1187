// The conversion table as a run meets it: where the table is looked for,
// what a missing or faulty table does to the run, and that the target is
// never touched when the table stops it.
#include <gtest/gtest.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "run_rux.h"
#include "support/test_support.h"

using namespace rux_test;

namespace {

using namespace std::string_literals;

// One dependent character, 0x8740, and the line that holds it.
const std::string kLine =
    "A\x87\x40"
    "B";

// A table that turns 0x8740 into "1)".
const std::string kTable = ";test table\n@8740,40\n1)\n";

// 依存変換テーブル %s がありません.\n処理を中止します.\n
std::string missing_table(const std::string& path) {
  return message("\x88\xcb\x91\xb6\x95\xcf\x8a\xb7\x83\x65\x81\x5b\x83\x75\x83\x8b "s + path +
                 " \x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1.\n"
                 "\x8f\x88\x97\x9d\x82\xf0\x92\x86\x8e\x7e\x82\xb5\x82\xdc\x82\xb7.\n");
}

// The heading -I2 prints for a converted line 1 of F.TXT: "\nF.TXT 1 行目\n".
const std::string kHeading = message("\nF.TXT 1 \x8d\x73\x96\xda\n");

// 処理を中止します.\n
const std::string kStopping =
    message("\x8f\x88\x97\x9d\x82\xf0\x92\x86\x8e\x7e\x82\xb5\x82\xdc\x82\xb7.\n");

// The warning for a first line that is no comment and no header, naming
// the table as messages print it.
std::string stray_first_line(const std::string& line, const std::string& table) {
  return message(
      "\x97\x4c\x8c\xf8\x82\xc5\x82\xc8\x82\xa2\x95\xb6\x8e\x9a\x97\xf1\x82\xaa\x82\xa0\x82\xe8"
      "\x82\xdc\x82\xb7( 1 \x8d\x73\x96\xda ).\n"s +
      line + "\x82\xb1\x82\xcc\xcc\xa7\xb2\xd9(" + table +
      ")\x82\xcd\x88\xcb\x91\xb6\x95\xb6\x8e\x9a\x8f\xee\x95\xf1\xc3\xb0\xcc\xde\xd9\x82\xc5"
      "\x82\xc8\x82\xa2\x89\xc2\x94\x5c\x90\xab\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7.\n");
}

// The run stopped before the target was taken: F.TXT as it was, no work
// file and no backup, nothing on standard error.
void expect_untouched(const RunResult& result, const TempDir& dir,
                      const std::vector<std::string>& names) {
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read_file(dir / "F.TXT"), kLine);
  EXPECT_EQ(list_dir(dir.path()), names);
}

// The run converted the one line of F.TXT and kept the backup.
void expect_converted(const RunResult& result, const TempDir& dir,
                      const std::vector<std::string>& names) {
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kHeading);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read_file(dir / "F.TXT"), "A1)B\r\n");
  EXPECT_EQ(read_file(dir / "F.)B)"), kLine);
  EXPECT_EQ(list_dir(dir.path()), names);
}

struct MissingCase {
  std::vector<std::string> args;  // before the target's name
  std::string shown;              // the path the message names
};

// A table that cannot be opened or read stops every -W mode, naming the
// path last tried, upper-cased as messages print it.
TEST(TableRun, MissingTableStopsBeforeTheTarget) {
  const MissingCase cases[] = {
      {{"-Tnosuch.tbl"}, "NOSUCH.TBL"},
      {{"-W2", "-Tnosuch/"}, "NOSUCH"},
      {{"-W0", "-Tsub"}, "SUB/RUX.TBL"},
      {{"-Tsub/"}, "SUB/RUX.TBL"},
      // Opens, but every read fails (EIO): a table that cannot be read.
      {{"-W2", "-T/proc/self/mem"}, "/PROC/SELF/MEM"},
#ifndef _WIN32
      // D30: a table is a regular file: a device that never ends, a FIFO
      // that waits for a writer, also as RUX.TBL in a directory, is none.
      {{"-T/dev/zero"}, "/DEV/ZERO"},
      {{"-Tpipe"}, "PIPE"},
      {{"-Tfifo"}, "FIFO/RUX.TBL"},
#endif
  };
  for (const MissingCase& c : cases) {
    SCOPED_TRACE(c.args[0]);
    TempDir dir;
    write_file(dir / "F.TXT", kLine);
    std::filesystem::create_directory(dir / "sub");
#ifndef _WIN32
    std::filesystem::create_directory(dir / "fifo");
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((dir / "fifo/RUX.TBL").c_str(), 0644), 0);
    const std::vector<std::string> entries = {"F.TXT", "fifo", "pipe", "sub"};
#else
    const std::vector<std::string> entries = {"F.TXT", "sub"};
#endif
    std::vector<std::string> args = c.args;
    args.push_back("F.TXT");
    RunResult result = run_rux(dir.path(), args);
    EXPECT_EQ(result.out, missing_table(c.shown));
    expect_untouched(result, dir, entries);
  }
}

// A directory given with -T, as typed (its name is not upper-cased on disk),
// with or without a trailing '/', gives its RUX.TBL, and that table converts;
// also a directory that may be searched but not listed.
TEST(TableRun, DirectoryGivesItsRuxTbl) {
  const struct {
    std::string value;
    std::filesystem::perms mode;
  } cases[] = {
      {"-TTbl", std::filesystem::perms::owner_all},
      {"-TTbl/", std::filesystem::perms::owner_all},
      {"-TTbl", std::filesystem::perms::owner_write | std::filesystem::perms::owner_exec |
                    std::filesystem::perms::group_exec | std::filesystem::perms::others_exec}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    TempDir dir;
    write_file(dir / "F.TXT", kLine);
    std::filesystem::create_directory(dir / "Tbl");
    write_file(dir / "Tbl/RUX.TBL", kTable);
    std::filesystem::permissions(dir / "Tbl", c.mode);
    expect_converted(run_rux(dir.path(), {"-I2", c.value, "F.TXT"}), dir,
                     {"F.)B)", "F.TXT", "Tbl"});
  }
}

// Without conversion no table is looked for: a missing one does not matter.
TEST(TableRun, ConvertMode0OpensNoTable) {
  TempDir dir;
  write_file(dir / "F.TXT", kLine);
  RunResult result = run_rux(dir.path(), {"-I0", "-Tnosuch.tbl", "F.TXT"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read_file(dir / "F.TXT"), kLine + "\r\n");
  EXPECT_EQ(read_file(dir / "F.)B)"), kLine);
}

// -W0 makes a fault in the table stop the run; -W1 reports it and goes on.
TEST(TableRun, StrictModeStopsAtAFaultyTable) {
  TempDir dir;
  write_file(dir / "F.TXT", kLine);
  write_file(dir / "t.tbl", "stray\n" + kTable);
  RunResult strict = run_rux(dir.path(), {"-W0", "-I2", "-Tt.tbl", "F.TXT"});
  EXPECT_EQ(strict.out, stray_first_line("stray\n", "T.TBL") + kStopping);
  expect_untouched(strict, dir, {"F.TXT", "t.tbl"});

  RunResult lenient = run_rux(dir.path(), {"-I2", "-Tt.tbl", "F.TXT"});
  EXPECT_EQ(lenient.status, 0);
  EXPECT_EQ(lenient.out, stray_first_line("stray\n", "T.TBL") + kHeading);
  EXPECT_EQ(read_file(dir / "F.TXT"), "A1)B\r\n");
}

// Without -T the table is the RUX.TBL beside the program file itself, named
// as the system gives the program's path (never upper-cased); a symlink to
// the program still finds the table beside the real file.  (Windows names
// its programs .exe and has its own case for this.)
#ifndef _WIN32
TEST(TableRun, DefaultTableStandsBesideTheProgram) {
  TempDir dir;
  std::filesystem::create_directory(dir / "bin");
  std::filesystem::copy_file(RUX_BINARY, dir / "bin/rux");
  write_file(dir / "F.TXT", kLine);

  RunResult missing = run_program(dir / "bin/rux", dir.path(), {"F.TXT"});
  EXPECT_EQ(missing.out, missing_table(dir / "bin/RUX.TBL"));
  expect_untouched(missing, dir, {"F.TXT", "bin"});

  write_file(dir / "bin/RUX.TBL", kTable);
  std::filesystem::create_directory(dir / "link");
  std::filesystem::create_symlink(dir / "bin/rux", dir / "link/rux");
  expect_converted(run_program(dir / "link/rux", dir.path(), {"-I2", "F.TXT"}), dir,
                   {"F.)B)", "F.TXT", "bin", "link"});
}
#endif

}  // namespace
