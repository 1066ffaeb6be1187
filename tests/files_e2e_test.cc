// The work file and the backup through the built binary: the names they
// take, the spare backup names, a stale work file, the refusals, and the
// permission bits of the new file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "run_rux.h"
#include "support/test_support.h"

using namespace rux_test;

namespace {

using Names = std::vector<std::string>;

// A small text and what one run makes of it.
const std::string kInput = "line\n";
const std::string kOutput = "line\r\n\r\n";

// A run that succeeds quietly.
void expect_quiet_success(const RunResult& result) {
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

struct NameCase {
  std::string target;  // the name given, relative to the directory run in
  std::string run_in;  // that directory, relative to the test's own
  std::string backup;  // where the backup lands, relative to the test's own
  Names files;         // everything left, relative to the test's own
};

// The backup takes the target's name up to the last '.' of its last
// component; a '.' in a directory part does not count, so the backup stays
// beside the target.  No work file is left behind.
TEST(WorkFiles, BackupBesideTheTarget) {
  const NameCase cases[] = {
      {"FILE.TXT", "", "FILE.)B)", {"FILE.)B)", "FILE.TXT"}},
      {"README", "", "README.)B)", {"README", "README.)B)"}},
      {"A.B.C", "", "A.B.)B)", {"A.B.)B)", "A.B.C"}},
      {".profile", "", ".)B)", {".)B)", ".profile"}},
      {"DIR.X/README", "", "DIR.X/README.)B)", {"DIR.X", "DIR.X/README", "DIR.X/README.)B)"}},
      {"DIR.X/FILE.TXT", "", "DIR.X/FILE.)B)", {"DIR.X", "DIR.X/FILE.)B)", "DIR.X/FILE.TXT"}},
      {"../README", "SUB", "README.)B)", {"README", "README.)B)", "SUB"}},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.target);
    TempDir dir;
    std::string run_in = c.run_in.empty() ? dir.path() : dir / c.run_in;
    std::filesystem::create_directory(dir / "DIR.X");
    std::filesystem::create_directory(dir / "SUB");
    write_file(run_in + "/" + c.target, kInput);
    RunResult result = run_rux(run_in, {c.target});
    expect_quiet_success(result);
    EXPECT_EQ(read_file(run_in + "/" + c.target), kOutput);
    EXPECT_EQ(read_file(dir / c.backup), kInput);
    Names files = c.files;
    // The directories made for other cases stay, empty.
    for (const char* spare : {"DIR.X", "SUB"}) {
      if (std::find(files.begin(), files.end(), spare) == files.end()) {
        files.push_back(spare);
      }
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(names_of(snapshot(dir.path())), files);
  }
}

// Two files in one dotted directory keep a backup each.
TEST(WorkFiles, FilesInADottedDirectoryKeepTheirOwnBackups) {
  TempDir dir;
  std::filesystem::create_directory(dir / "DIR.X");
  write_file(dir / "DIR.X/README", "readme\n");
  write_file(dir / "DIR.X/NOTES", "notes\n");
  expect_quiet_success(run_rux(dir.path(), {"DIR.X/README"}));
  expect_quiet_success(run_rux(dir.path(), {"DIR.X/NOTES"}));
  EXPECT_EQ(read_file(dir / "DIR.X/README.)B)"), "readme\n");
  EXPECT_EQ(read_file(dir / "DIR.X/NOTES.)B)"), "notes\n");
  EXPECT_EQ(names_of(snapshot(dir.path())),
            (Names{"DIR.X", "DIR.X/NOTES", "DIR.X/NOTES.)B)", "DIR.X/README", "DIR.X/README.)B)"}));
}

// Without a backup the work file is deleted; every byte of the old content
// otherwise survives in the backup, end mark and the zero byte after it
// included.
TEST(WorkFiles, BackupHoldsEveryByteOrIsNotKept) {
  using namespace std::string_literals;
  const std::string input = "ab\r\n\x1a\0\xff\x81\r\n"s;
  TempDir dir;
  write_file(dir / "FILE.TXT", input);
  expect_quiet_success(run_rux(dir.path(), {"FILE.TXT"}));
  EXPECT_EQ(read_file(dir / "FILE.)B)"), input);
  EXPECT_EQ(read_file(dir / "FILE.TXT"), "ab\r\n\x1a"s);

  TempDir other;
  write_file(other / "FILE.TXT", input);
  expect_quiet_success(run_rux(other.path(), {"-B", "FILE.TXT"}));
  EXPECT_EQ(list_dir(other.path()), Names{"FILE.TXT"});
}

// A work file left by an earlier run is deleted before the target takes its
// name; the backup then holds the target's content, not the stale one.
TEST(WorkFiles, StaleWorkFileDeletedFirst) {
  TempDir dir;
  write_file(dir / "FILE.TXT", kInput);
  write_file(dir / ("FILE" + kWorkSuffix), "stale\n");
  expect_quiet_success(run_rux(dir.path(), {"FILE.TXT"}));
  EXPECT_EQ(read_file(dir / "FILE.TXT"), kOutput);
  EXPECT_EQ(read_file(dir / "FILE.)B)"), kInput);
  EXPECT_EQ(list_dir(dir.path()), (Names{"FILE.)B)", "FILE.TXT"}));
}

// A missing target, or none named: the missing-target message and status 1,
// and nothing changes, not even a work file left by an earlier run.
TEST(WorkFiles, MissingTarget) {
  const struct {
    std::vector<std::string> args;
    std::string stale;    // a work file the run leaves alone
    std::string message;  // the name the message prints
  } cases[] = {
      {{"NOSUCH.TXT"}, "NOSUCH" + kWorkSuffix, "NOSUCH.TXT"},
      {{"nosuch.txt"}, "nosuch" + kWorkSuffix, "NOSUCH.TXT"},
      {{"-L"}, kWorkSuffix, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    TempDir dir;
    write_file(dir / c.stale, "stale\n");
    write_file(dir / "KEEP.TXT", kInput);
    RunResult result = run_rux(dir.path(), c.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, missing_target(c.message));
    EXPECT_EQ(result.err, "");
    Names left = {"KEEP.TXT", c.stale};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(list_dir(dir.path()), left);
    EXPECT_EQ(read_file(dir / "KEEP.TXT"), kInput);
    EXPECT_EQ(read_file(dir / c.stale), "stale\n");
  }
}

// Each run keeps the content before it: first under FILE.)B), then under
// the spare names in order.  With all six taken the target is refused
// (M9) and nothing changes: the old text never stays under the work name,
// where a later run would delete it.  Each run adds one line end, so every
// generation can be told apart.
TEST(WorkFiles, SpareBackupNamesInOrder) {
  TempDir dir;
  std::vector<std::string> generation = {"abc\r\n"};
  for (int i = 1; i <= 6; i++) {
    generation.push_back(generation.back() + "\r\n");
  }
  write_file(dir / "FILE.TXT", generation[0]);
  const char* const backups[] = {"FILE.)B)", "FILE.^o^", "FILE.^_^",
                                 "FILE.-_-", "FILE.!_!", "FILE.T_T"};
  for (int run = 1; run <= 6; run++) {
    SCOPED_TRACE(run);
    expect_quiet_success(run_rux(dir.path(), {"FILE.TXT"}));
    EXPECT_EQ(read_file(dir / "FILE.TXT"), generation[static_cast<size_t>(run)]);
  }
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(read_file(dir / backups[i]), generation[static_cast<size_t>(i)]) << backups[i];
  }
  const Snapshot before = snapshot(dir.path());
  RunResult refused = run_rux(dir.path(), {"FILE.TXT"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, no_backup_name("FILE.TXT"));
  EXPECT_EQ(refused.err, "");
  expect_same(snapshot(dir.path()), before);
  expect_quiet_success(run_rux(dir.path(), {"-B", "FILE.TXT"}));
  EXPECT_EQ(read_file(dir / "FILE.TXT"), generation[6] + "\r\n");
}

// The spare names take "." and the spare entry also when -E is given.
TEST(WorkFiles, SpareNamesIgnoreTheExtension) {
  TempDir dir;
  write_file(dir / "FILE.TXT", kInput);
  write_file(dir / "FILE.BAK", "older\n");
  expect_quiet_success(run_rux(dir.path(), {"-EBAK", "FILE.TXT"}));
  EXPECT_EQ(read_file(dir / "FILE.BAK"), "older\n");
  EXPECT_EQ(read_file(dir / "FILE.^o^"), kInput);
  EXPECT_EQ(list_dir(dir.path()), (Names{"FILE.BAK", "FILE.TXT", "FILE.^o^"}));
}

// M10: a backup name that anything stands under is taken, also when it is
// the target itself (`rux *` after a run formats memo.)B) too, whose backup
// name is its own) or its -E name: the old text goes to the next free name.
// D27: an -E extension that holds a separator names no backup at all (it
// would put the backup outside the target's directory).
TEST(WorkFiles, ATakenNameIsTakenWhateverItIs) {
  const struct {
    const char* label;
    std::vector<std::string> args;
    std::string backup;
  } cases[] = {
      {"the target's own name as -E", {"-Etxt", "memo.txt"}, "memo.^o^"},
      {"a backup as the target", {"memo.)B)"}, "memo.^o^"},
      {"a separator in -E", {"-Ea/b", "memo.txt"}, "memo.^o^"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string target = c.args.back();
    write_file(dir / target, kInput);
    std::filesystem::create_directory(dir / "memo.a");
    const Snapshot before = snapshot(dir.path());
    expect_quiet_success(run_rux(dir.path(), c.args));
    Snapshot after = before;
    after[target] = kOutput;
    after[c.backup] = kInput;
    expect_same(snapshot(dir.path()), after);
  }
}

#ifndef _WIN32
// D28: a chain of 40 links is followed to its file, which gets the new
// text while every link stays; one link more is a loop, refused as a
// missing target.
TEST(WorkFiles, ChainsOfLinksFollowedToForty) {
  for (int links : {40, 41}) {
    SCOPED_TRACE(links);
    TempDir dir;
    write_file(dir / "real.txt", kInput);
    std::string to = "real.txt";
    for (int i = links; i >= 1; i--) {
      std::string name = std::to_string(i);
      name.insert(0, 1, 'l');
      name.append(".txt");
      std::filesystem::create_symlink(to, dir / name);
      to = name;
    }
    const Snapshot before = snapshot(dir.path());
    RunResult result = run_rux(dir.path(), {"l1.txt"});
    Snapshot after = before;
    if (links == 40) {
      expect_quiet_success(result);
      after["real.txt"] = kOutput;
      after["real.)B)"] = kInput;
    } else {
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.out, missing_target("L1.TXT"));
    }
    expect_same(snapshot(dir.path()), after);
  }
}
#endif

// A target named with its own work name would be deleted as a stale work
// file: it is refused before anything happens.
TEST(WorkFiles, TargetWithTheWorkSuffixRefused) {
  TempDir dir;
  write_file(dir / ("x" + kWorkSuffix), kInput);
  RunResult result = run_rux(dir.path(), {"x" + kWorkSuffix});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, missing_target("X.\xb5\xdc\xd8"));  // X.ｵﾜﾘ in Shift-JIS
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(list_dir(dir.path()), Names{"x" + kWorkSuffix});
  EXPECT_EQ(read_file(dir / ("x" + kWorkSuffix)), kInput);
}

// Mode bits are Linux's; Windows keeps only the read-only attribute, which
// its own tests follow.
#ifndef _WIN32

mode_t permissions(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    return 0;
  }
  return info.st_mode & 07777;
}

// The new file gets exactly the old file's permission bits, whatever the
// umask: a read-only file stays read-only.  The backup keeps the old bits.
TEST(WorkFiles, NewFileKeepsThePermissions) {
  const struct {
    mode_t before;
    mode_t after;
  } cases[] = {{0600, 0600}, {0444, 0444}, {0664, 0664}, {0755, 0755}, {0640, 0640}, {0400, 0400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    TempDir dir;
    write_file(dir / "FILE.TXT", kInput);
    chmod((dir / "FILE.TXT").c_str(), c.before);
    mode_t saved = umask(077);
    RunResult result = run_rux(dir.path(), {"FILE.TXT"});
    umask(saved);
    expect_quiet_success(result);
    EXPECT_EQ(read_file(dir / "FILE.TXT"), kOutput);
    EXPECT_EQ(permissions(dir / "FILE.TXT"), c.after);
    EXPECT_EQ(permissions(dir / "FILE.)B)"), c.before);
  }
}

#endif

// A name whose work name would not fit a path of 4095 bytes is refused with
// the missing-target message and nothing is touched; one byte shorter it
// fits and the run goes through.  "./" steps lengthen the name of a file
// that exists.
TEST(WorkFiles, OverlongNamesRefused) {
  std::string steps;
  for (int i = 0; i < 2040; i++) {
    steps += "./";
  }
  // Work names of 4095 bytes (fits) and 4097 bytes (does not).
  const std::string fits = steps + "FILEX.TXT";
  const std::string too_long = "./" + fits;

  TempDir dir;
  write_file(dir / "FILEX.TXT", kInput);
  RunResult result = run_rux(dir.path(), {too_long});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, missing_target(too_long));
  EXPECT_EQ(result.err, reason(kNameTooLong));  // D29
  EXPECT_EQ(list_dir(dir.path()), Names{"FILEX.TXT"});
  EXPECT_EQ(read_file(dir / "FILEX.TXT"), kInput);

  expect_quiet_success(run_rux(dir.path(), {fits}));
  EXPECT_EQ(read_file(dir / "FILEX.TXT"), kOutput);
  EXPECT_EQ(read_file(dir / "FILEX.)B)"), kInput);
  EXPECT_EQ(list_dir(dir.path()), (Names{"FILEX.)B)", "FILEX.TXT"}));

  // A name longer than any path.
  const std::string huge = std::string(5000, 'A') + ".TXT";
  result = run_rux(dir.path(), {huge});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, missing_target(huge));
  EXPECT_EQ(result.err, reason(kNameTooLong));
  EXPECT_EQ(list_dir(dir.path()), (Names{"FILEX.)B)", "FILEX.TXT"}));
}

// A name is shown in Shift-JIS whole, up to the longest a target may be,
// 4,095 bytes, and beyond it too; a half-width katakana, three bytes in
// UTF-8 and one in Shift-JIS, shows the conversion.  None of these names
// can be a file's, so each is a missing target.
TEST(WorkFiles, LongNamesInMessages) {
  const std::string katakana = "\xef\xbd\xb1";  // ｱ
  const struct {
    int length;      // of the name given, in bytes
    bool converted;  // shown in Shift-JIS
  } cases[] = {{4090, true}, {4095, true}, {4096, true}, {9000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string rest(static_cast<size_t>(c.length) - katakana.size(), 'A');
    TempDir dir;
    RunResult result = run_rux(dir.path(), {katakana + rest});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, missing_target((c.converted ? sjis("ｱ") : katakana) + rest));
    EXPECT_EQ(result.err, reason(kNameTooLong));
    EXPECT_EQ(list_dir(dir.path()), Names{});
  }
}

}  // namespace
