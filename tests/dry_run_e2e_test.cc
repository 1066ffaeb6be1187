// --dry-run through the built binary (F2): every file read, checked and
// reported as a run would, the same messages and status, and the directory
// left exactly as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "run_rux.h"
#include "support/test_support.h"

using namespace rux_test;

namespace {

using Names = std::vector<std::string>;

const std::string kSource = RUX_SOURCE_DIR;

// What a snapshot leaves out: each regular file's permissions and time of
// last change.  A dry run writes nothing, so neither may move.
std::map<std::string, std::string> file_stamps(const std::string& dir) {
  std::map<std::string, std::string> stamps;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(as_path(dir))) {
    if (!entry.is_symlink() && entry.is_regular_file()) {
      const auto status = entry.status();
      const std::u8string name = entry.path().generic_u8string();
      stamps[std::string(name.begin(), name.end())] =
          std::to_string(static_cast<int>(status.permissions())) + " " +
          std::to_string(entry.last_write_time().time_since_epoch().count());
    }
  }
  return stamps;
}

// One directory's entries: a file's bytes, or a directory ("<dir>").
using Layout = std::map<std::string, std::string>;

void lay_out(const TempDir& dir, const Layout& layout) {
  for (const auto& [name, bytes] : layout) {
    if (bytes == "<dir>") {
      std::filesystem::create_directory(as_path(dir / name));
    } else {
      write_file(dir / name, bytes);
    }
  }
}

// F2: a dry run prints, byte for byte, what a run on a copy of the same
// directory prints, with the same status, and leaves every name, byte,
// permission and time as it was: a stale work file too.  The refusals
// (M3, M7, M9, M11, M12's kin: a directory under the work name) and a
// missing file are given as a run gives them; --dry-run counts wherever
// it stands before "--".
TEST(DryRun, PrintsWhatARunPrintsAndChangesNothing) {
  using namespace std::string_literals;
  const std::string memo = read_file(kSource + "/samples/memo.txt");
  const std::string lines = repeat(std::string(77, 'a') + "\n", 900);  // past 64 KiB
  const std::string kanji = "\xe6\xbc\xa2\n";                          // 漢 in UTF-8
  const std::string work = "memo" + kWorkSuffix;
  const struct {
    const char* what;
    Layout layout;
    Names args;  // --dry-run goes first unless given
  } cases[] = {
      {"the report", {{"memo.txt", memo}}, {"memo.txt"}},
      {"only listing", {{"memo.txt", memo}}, {"-I1", "memo.txt"}},
      {"after the names, with -B", {{"memo.txt", memo}}, {"memo.txt", "-B", "--dry-run"}},
      {"progress", {{"memo.txt", repeat("x\n", 2500)}}, {"memo.txt"}},
      {"a missing file among others",
       {{"a.txt", "a\n"}, {"b.txt", memo}},
       {"a.txt", "none.txt", "b.txt"}},
      {"UTF-8 in the first block", {{"memo.txt", "memo " + kanji}}, {"memo.txt"}},
      {"UTF-8 only in the whole text", {{"memo.txt", lines + kanji}}, {"memo.txt"}},
      {"a zero byte first", {{"memo.txt", "a\0b\n"s}}, {"memo.txt"}},
      {"a zero byte late", {{"memo.txt", lines + "a\0b\n"s}}, {"memo.txt"}},
      {"every backup name taken",
       {{"memo.txt", memo},
        {"memo.)B)", "1"},
        {"memo.^o^", "2"},
        {"memo.^_^", "3"},
        {"memo.-_-", "4"},
        {"memo.!_!", "5"},
        {"memo.T_T", "6"}},
       {"memo.txt"}},
      {"a stale work file", {{"memo.txt", memo}, {work, "stale\n"}}, {"memo.txt"}},
      {"a directory under the work name", {{"memo.txt", memo}, {work, "<dir>"}}, {"memo.txt"}},
      {"a directory named", {{"sub", "<dir>"}}, {"sub"}},
      {"named like its own work name", {{work, "stale\n"}}, {work}},
      {"a table error", {{"memo.txt", memo}, {"t.tbl", "@zz\n"}}, {"-Tt.tbl", "memo.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dry;
    TempDir real;
    lay_out(dry, c.layout);
    lay_out(real, c.layout);
    const Snapshot before = snapshot(dry.path());
    const auto stamps = file_stamps(dry.path());
    Names args = c.args;
    if (std::find(args.begin(), args.end(), "--dry-run") == args.end()) {
      args.insert(args.begin(), "--dry-run");
    }
    RunResult dry_run = run_rux(dry.path(), args);
    std::erase(args, std::string("--dry-run"));
    RunResult run = run_rux(real.path(), args);
    EXPECT_EQ(dry_run.status, run.status);
    EXPECT_EQ(dry_run.out, run.out);
    EXPECT_EQ(dry_run.err, run.err);
    expect_same(snapshot(dry.path()), before);
    EXPECT_EQ(file_stamps(dry.path()), stamps);
  }
}

// F2: a dry run leaves standard input's run as it is: the text still goes
// to standard output.  After "--", "--dry-run" is a file's name.
TEST(DryRun, FilterStillWritesItsText) {
  TempDir dir;
  RunResult result = run_rux_on_input(dir.path(), {"--dry-run", "-"}, "abc\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "abc\r\n\r\n");
  EXPECT_EQ(result.err, "");

  write_file(dir / "--dry-run", "x\n");
  result = run_rux(dir.path(), {"-B", "--", "--dry-run"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read_file(dir / "--dry-run"), "x\r\n\r\n");
}

}  // namespace
