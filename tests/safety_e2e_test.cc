// Faults provoked for real through the built binary: failing system calls
// (through the preloaded fault shim), a full file system, interrupts, a
// file size limit, a reader that goes away, and targets that are not
// regular files.  Whatever fails, the user's file must end with exactly its
// old bytes under its own name, and no work file may be left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "fault_texts.h"
#include "preload_env.h"
#include "run_rux.h"
#include "support/test_support.h"

using namespace rux_test;

namespace {

using Names = std::vector<std::string>;

// The progress messages "N 行目を処理中です." for N = 1000, 2000, ... up to
// `last`.
std::string progress_up_to(long last) {
  std::string text;
  for (long line = 1000; line <= last; line += 1000) {
    text += progress(line);
  }
  return text;
}

// Standard error of a run that stopped without a report: progress
// messages in order, and nothing else.
void expect_only_progress(const std::string& err) {
  long lines = static_cast<long>(std::count(err.begin(), err.end(), '\n'));
  EXPECT_EQ(err, progress_up_to(lines * 1000));
}

mode_t permissions(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    return 0;
  }
  return info.st_mode & 07777;
}

struct ShimCase {
  const char* label;
  Names options;         // given before the target; -I0 is added
  std::string input;     // the target's bytes
  std::string fault;     // the shim's variable
  std::string err;       // standard error, every byte
  std::string out = "";  // standard output, every byte
};

// Each failing call is reported as it failed (a create that the directory
// refuses as a target that cannot be taken) and leaves the old file as it
// was: the same bytes and permission bits under the target's name, the
// earlier backup untouched, no work file.  The table is not loaded (-I0), so only
// the target's reads and opens are counted.
TEST(Faults, FailingCallsRollBack) {
  const std::string read_error = "Read-err!!\n: Input/output error\n";
  const std::string full = ": No space left on device\n";
  const ShimCase cases[] = {
      {"first read", {"-C256"}, kLong, "RUX_FAULT_READ=1", read_error},
      {"read after blocks were written", {"-C256"}, kLong, "RUX_FAULT_READ=3", read_error},
      {"last read", {"-C256"}, kLong, "RUX_FAULT_READ=7", progress_up_to(1000) + read_error},
      {"open of the target",
       {},
       kSmall,
       "RUX_FAULT_OPEN_READ=1",
       "fd_i err!\n: Permission denied\n"},
      // D29: the reason the system gave follows the refusal.
      {"create of the work file refused",
       {},
       kSmall,
       "RUX_FAULT_CREATE=1",
       ": Permission denied\n",
       missing_target("FILE.TXT")},
      {"create of the work file on a full disk",
       {},
       kSmall,
       "RUX_FAULT_CREATE_FULL=1",
       "fd_o err!\n" + full},
      {"bits of the work file",
       {},
       kSmall,
       "RUX_FAULT_FCHMOD=1",
       "fd_o err!\n: Operation not permitted\n"},
      {"fsync of the work file",
       {},
       kSmall,
       "RUX_FAULT_FSYNC=1",
       "w-err3!\n: Input/output error\n"},
      {"write of the only block", {}, kSmall, "RUX_FAULT_WRITE=1", "w-err3!\n" + full},
      {"write of a later block", {"-C256"}, kLong, "RUX_FAULT_WRITE=3", "w-err3!\n" + full},
      {"write made by a bare line end",
       {"-C256", "-L"},
       kBlockThenBlank,
       "RUX_FAULT_WRITE=1",
       "w-err2!\n" + full},
      {"write after a bare line end that just fits",
       {"-C256", "-L"},
       kBlockLessTwoThenBlank,
       "RUX_FAULT_WRITE=1",
       "w-err3!\n" + full},
      {"close of the work file",
       {},
       kSmall,
       "RUX_FAULT_CLOSE=1",
       "w-err3!\n: Input/output error\n"},
  };
  for (const ShimCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    write_file(dir / "FILE.TXT", c.input);
    chmod((dir / "FILE.TXT").c_str(), 0640);
    write_file(dir / "FILE.)B)", "older backup\n");
    const Snapshot before = snapshot(dir.path());
    Names args = c.options;
    args.push_back("-I0");
    args.push_back("FILE.TXT");
    RunResult result = run_rux(dir.path(), args, preload_env(RUX_FAULT_SHIM, {c.fault}));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, c.out);
    if (c.err.starts_with("w-err")) {
      expect_write_failure(result.err, c.err);
    } else {
      EXPECT_EQ(result.err, c.err);
    }
    expect_same(snapshot(dir.path()), before);
    EXPECT_EQ(permissions(dir / "FILE.TXT"), 0640u);
  }
}

// Three targets in one directory share their finish; when the finish of
// the second fails (its fsync, its backup's link, its rename), that one is
// reported as the batch finishes and rolled back alone: its old text under
// its own name (and, after a link, under the backup name too), no work
// file.  The first and the third are formatted.
TEST(Faults, OneTargetOfABatchFailsAlone) {
  const struct {
    const char* label;
    Names options;
    std::string fault;
    bool linked;  // the second's old text got its backup name before the failure
  } cases[] = {
      {"fsync of the second work file", {}, "RUX_FAULT_FSYNC=2", false},
      {"fsync without backups", {"-B"}, "RUX_FAULT_FSYNC=2", false},
      {"link of the second backup", {}, "RUX_FAULT_LINK=2", false},
      {"rename of the second new text", {}, "RUX_FAULT_RENAME=2", true},
      {"rename without backups", {"-B"}, "RUX_FAULT_RENAME=2", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    Snapshot after;
    // The first name is the longest: the second's must not keep its tail.
    for (const std::string name : {"AAAA", "B", "C"}) {
      write_file(dir / (name + ".TXT"), kSmall);
      after[name + ".TXT"] = name == "B" ? kSmall : kSmallOutput;
      if (c.options.empty() && (name != "B" || c.linked)) {
        after[name + ".)B)"] = kSmall;
      }
    }
    Names args = c.options;
    args.insert(args.end(), {"-I0", "AAAA.TXT", "B.TXT", "C.TXT"});
    RunResult result = run_rux(dir.path(), args, preload_env(RUX_FAULT_SHIM, {c.fault}));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "w-err3! B.TXT\n: Input/output error\n");
    expect_same(snapshot(dir.path()), after);
  }
}

// A failure is told after the messages that came before it, where they
// share a file with standard error: the report of the first of three
// files, whose write then fails, comes before the failure's report, in a
// filter's run (the messages on standard error) and under 2>&1.
TEST(Faults, FailureReportedAfterTheMessagesBeforeIt) {
  const std::string text = "a\x87\x40\n";
  const std::string report =
      "\nA.TXT 1 " + sjis("行目") + "\na\x87\x40\n ^^" + std::string(75, ' ') + "\na\x82\x50\n";
  const std::string failure = "w-err3! A.TXT\n: No space left on device\n";
  const std::vector<std::string> env = preload_env(RUX_FAULT_SHIM, {"RUX_FAULT_WRITE=1"});
  {
    SCOPED_TRACE("a filter's run");
    TempDir dir;
    write_file(dir / "a.txt", text);
    write_file(dir / "c.txt", text);
    RunResult result = run_rux(dir.path(), {"-B", "a.txt", "-", "c.txt"}, env);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "\r\n");
    EXPECT_EQ(result.err, report + failure + "\nC" + report.substr(2));
  }
  {
    SCOPED_TRACE("2>&1");
    TempDir dir;
    write_file(dir / "a.txt", text);
    write_file(dir / "c.txt", text);
    RunResult result =
        run_program("/bin/sh", dir.path(),
                    {"-c", "exec \"$0\" \"$@\" 2>&1", RUX_BINARY, "-B", "a.txt", "c.txt"}, env);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, report + failure + "\nC" + report.substr(2));
    EXPECT_EQ(result.err, "");
  }
  {
    SCOPED_TRACE("2>&1, one file");
    TempDir dir;
    write_file(dir / "a.txt", text);
    RunResult result = run_program(
        "/bin/sh", dir.path(), {"-c", "exec \"$0\" \"$@\" 2>&1", RUX_BINARY, "-B", "a.txt"}, env);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, report + "w-err3!\n: No space left on device\n");
  }
}

// Where the file system keeps no second names, the old text is renamed to
// its backup name before the new text takes the target's; a rename that
// then fails puts the old text back.  Where every backup name is taken
// between the set-up and the finish, the target is rolled back and
// refused.
TEST(Faults, BackupWithoutLinksOrNames) {
  const struct {
    const char* label;
    std::vector<std::string> faults;
    int status;
    Snapshot after;
    std::string out;
    std::string err;
  } cases[] = {
      {"no links",
       {"RUX_FAULT_NO_LINKS=1"},
       0,
       {{"A.TXT", kSmallOutput}, {"A.)B)", kSmall}, {"B.TXT", kSmallOutput}, {"B.)B)", kSmall}},
       "",
       ""},
      {"no links, the second rename fails",
       {"RUX_FAULT_NO_LINKS=1", "RUX_FAULT_RENAME=2"},
       1,
       {{"A.TXT", kSmallOutput}, {"A.)B)", kSmall}, {"B.TXT", kSmall}},
       "",
       "w-err3! B.TXT\n: Input/output error\n"},
      {"every name taken at the finish",
       {"RUX_FAULT_LINK_TAKEN=1"},
       1,
       {{"A.TXT", kSmall}, {"B.TXT", kSmall}},
       no_backup_name("A.TXT") + no_backup_name("B.TXT"),
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    write_file(dir / "A.TXT", kSmall);
    write_file(dir / "B.TXT", kSmall);
    RunResult result =
        run_rux(dir.path(), {"-I0", "A.TXT", "B.TXT"}, preload_env(RUX_FAULT_SHIM, c.faults));
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    expect_same(snapshot(dir.path()), c.after);
  }
}

// A directory whose renames cannot be stored is a failure of every target
// renamed in it: their new texts stay, each is named, the status is 1.  A
// file system that cannot sync a directory at all keeps its renames as well
// as it ever will: no failure.
TEST(Faults, AnUnsyncedDirectoryFailsItsTargets) {
  const struct {
    const char* fault;
    int status;
    std::string err;
  } cases[] = {
      {"RUX_FAULT_DIR_FSYNC=1", 1,
       "w-err3! A.TXT\n: Input/output error\nw-err3! B.TXT\n: Input/output error\n"},
      {"RUX_FAULT_DIR_FSYNC_UNSUPPORTED=1", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    TempDir dir;
    write_file(dir / "A.TXT", kSmall);
    write_file(dir / "B.TXT", kSmall);
    RunResult result =
        run_rux(dir.path(), {"-I0", "A.TXT", "B.TXT"}, preload_env(RUX_FAULT_SHIM, {c.fault}));
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    expect_same(
        snapshot(dir.path()),
        {{"A.TXT", kSmallOutput}, {"A.)B)", kSmall}, {"B.TXT", kSmallOutput}, {"B.)B)", kSmall}});
  }
}

struct PlaceCase {
  const char* label;
  std::string run_in;  // relative to the test's directory
  std::string target;  // as typed, relative to run_in
  std::function<void(const TempDir&)> make;
  Snapshot after;  // the test's directory after a plain run
};

// A target in another directory, reached through a symlink or sharing its
// file with another name is left where it was by the roll back; a plain run
// then leaves the backup beside it (a symlink is formatted through and stays
// a link, the other name of a hard-linked file keeps the old text).
TEST(Faults, RollBackWhereTheTargetLies) {
  const PlaceCase cases[] = {
      {"nested directory",
       "",
       "sub/dir/file.txt",
       [](const TempDir& dir) {
         std::filesystem::create_directories(dir / "sub/dir");
         write_file(dir / "sub/dir/file.txt", kSmall);
       },
       {{"sub", "<dir>"},
        {"sub/dir", "<dir>"},
        {"sub/dir/file.)B)", kSmall},
        {"sub/dir/file.txt", kSmallOutput}}},
      {"sibling directory",
       "run",
       "../x/file.txt",
       [](const TempDir& dir) {
         std::filesystem::create_directories(dir / "run");
         std::filesystem::create_directories(dir / "x");
         write_file(dir / "x/file.txt", kSmall);
       },
       {{"run", "<dir>"}, {"x", "<dir>"}, {"x/file.)B)", kSmall}, {"x/file.txt", kSmallOutput}}},
      {"symlink to a regular file",
       "",
       "link.txt",
       [](const TempDir& dir) {
         write_file(dir / "real.txt", kSmall);
         std::filesystem::create_symlink("real.txt", dir / "link.txt");
       },
       {{"link.txt", "<link real.txt>"}, {"real.)B)", kSmall}, {"real.txt", kSmallOutput}}},
      // D28: a relative link is followed from the link's own directory, and
      // the backup stands beside the file it leads to.
      {"symlink into another directory",
       "",
       "here/link.txt",
       [](const TempDir& dir) {
         std::filesystem::create_directories(dir / "here");
         std::filesystem::create_directories(dir / "real");
         write_file(dir / "real/notes.txt", kSmall);
         std::filesystem::create_symlink("../real/notes.txt", dir / "here/link.txt");
       },
       {{"here", "<dir>"},
        {"here/link.txt", "<link ../real/notes.txt>"},
        {"real", "<dir>"},
        {"real/notes.)B)", kSmall},
        {"real/notes.txt", kSmallOutput}}},
      {"hard-linked target",
       "",
       "file.txt",
       [](const TempDir& dir) {
         write_file(dir / "other.txt", kSmall);
         std::filesystem::create_hard_link(dir / "other.txt", dir / "file.txt");
       },
       {{"file.)B)", kSmall}, {"file.txt", kSmallOutput}, {"other.txt", kSmall}}},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    c.make(dir);
    std::string run_in = c.run_in.empty() ? dir.path() : dir / c.run_in;
    const Snapshot before = snapshot(dir.path());
    RunResult result =
        run_rux(run_in, {"-I0", c.target}, preload_env(RUX_FAULT_SHIM, {"RUX_FAULT_READ=1"}));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Read-err!!\n: Input/output error\n");
    expect_same(snapshot(dir.path()), before);

    result = run_rux(run_in, {"-I0", c.target});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    expect_same(snapshot(dir.path()), c.after);
  }
}

// A tmpfs of its own, mounted for one test and unmounted after it.  Only
// root may mount one; otherwise the test is skipped.
class SmallFileSystem {
 public:
  SmallFileSystem(const std::string& path, const std::string& options) : path_(path) {
    mkdir(path.c_str(), 0755);
    if (geteuid() != 0) {
      skip_reason_ = "mounting a small tmpfs needs root";
      return;
    }
    if (mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      skip_reason_ = std::string("cannot mount a small tmpfs: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~SmallFileSystem() {
    if (mounted_) {
      umount2(path_.c_str(), MNT_DETACH);
    }
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  bool mounted() const {
    return mounted_;
  }
  const std::string& skip_reason() const {
    return skip_reason_;
  }

 private:
  std::string path_;
  std::string skip_reason_;
  bool mounted_ = false;
};

// A file system that fills up mid-run, or has no inode left for the work
// file: the system's ENOSPC text is reported and the old file is as it was.
// 640 lines of 250 bytes fit 256 KiB once but not twice.
TEST(Faults, FullFileSystemRollsBack) {
  const struct {
    const char* label;
    std::string options;  // of the tmpfs
    Names args;
    std::string input;
    std::string err;
  } cases[] = {
      {"no room for the text",
       "size=256k",
       {"-C256", "-I0", "FILE.TXT"},
       repeat(std::string(250, 'x') + "\n", 640),
       "w-err3!\n: No space left on device\n"},
      {"no inode for the new target",
       "size=256k,nr_inodes=2",
       {"-I0", "FILE.TXT"},
       kSmall,
       "fd_o err!\n: No space left on device\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    SmallFileSystem disk(dir / "disk", c.options);
    if (!disk.mounted()) {
      GTEST_SKIP() << disk.skip_reason();
    }
    write_file(dir / "disk/FILE.TXT", c.input);
    const Snapshot before = snapshot(dir / "disk");
    RunResult result = run_rux(dir / "disk", c.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    expect_same(snapshot(dir / "disk"), before);
  }
}

// Writes `count` copies of `line` to `path` without holding them all.
void write_repeat(const std::string& path, const std::string& line, long count) {
  std::string block = repeat(line, 1024);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  for (long done = 0; done < count; done += 1024) {
    file.write(block.data(),
               static_cast<std::streamsize>(line.size() * std::min(1024L, count - done)));
  }
  if (!file) {
    throw std::runtime_error("cannot write " + path);
  }
}

// True when `path` holds exactly `count` copies of `line`.
bool holds_repeat(const std::string& path, const std::string& line, long count) {
  std::ifstream file(path, std::ios::binary);
  std::string got(line.size(), '\0');
  for (long i = 0; i < count; i++) {
    if (!file.read(got.data(), static_cast<std::streamsize>(got.size())) || got != line) {
      return false;
    }
  }
  return file.peek() == std::char_traits<char>::eof();
}

// Sleeps a little while a started run gets on.
void pause_briefly() {
  struct timespec moment = {0, 20000};
  nanosleep(&moment, nullptr);
}

// True once the run has printed something on standard error.
bool has_printed_to_err(const Started& run) {
  struct stat status;
  return fstat(fileno(run.err), &status) == 0 && status.st_size > 0;
}

// An interrupt deletes the work file, prints nothing of its own and ends
// with status 1, the old file as it was: sent as soon as the work file
// exists, or once the first progress message shows that a thousand lines
// went to the work file.  A
// run that ended before the signal came is tried again on a file twice as
// large, so no case depends on how fast the machine is.
TEST(Faults, InterruptRollsBack) {
  const struct {
    int signal_number;
    bool after_progress;  // wait for the first progress message
  } cases[] = {{SIGINT, false}, {SIGINT, true}, {SIGTERM, true}, {SIGHUP, true}};
  const std::string line = std::string(1000, 'x') + "\n";
  const std::string work = "BIG" + kWorkSuffix;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal_number)) +
                 (c.after_progress ? " after progress" : " at once"));
    bool interrupted = false;
    for (long mebibytes = 64; mebibytes <= 512 && !interrupted; mebibytes *= 2) {
      long count = mebibytes * 1024 * 1024 / static_cast<long>(line.size());
      TempDir dir;
      write_repeat(dir / "BIG.TXT", line, count);
      Started run = start_rux(dir.path(), {"-I0", "BIG.TXT"});
      while (!has_exited(&run) &&
             !(file_exists(dir / work) && (!c.after_progress || has_printed_to_err(run)))) {
        pause_briefly();
      }
      if (!has_exited(&run)) {
        kill(run.pid, c.signal_number);
      }
      RunResult result = wait_program(&run);
      if (result.status == 0) {
        continue;  // done before the signal came: try a larger file
      }
      interrupted = true;
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.out, "");
      expect_only_progress(result.err);
      if (c.after_progress) {
        EXPECT_NE(result.err, "");
      }
      EXPECT_EQ(list_dir(dir.path()), Names{"BIG.TXT"});
      EXPECT_TRUE(holds_repeat(dir / "BIG.TXT", line, count));
    }
    EXPECT_TRUE(interrupted) << "every run ended before the signal arrived";
  }
}

// A new target that outgrows the file size limit fails its write as a full
// disk does, instead of ending the process with the work file left behind.
TEST(Faults, FileSizeLimitRollsBack) {
  TempDir dir;
  write_file(dir / "FILE.TXT", kLong);
  const Snapshot before = snapshot(dir.path());
  // 200 blocks of 512 bytes: the new target may not grow past 100 KiB.
  RunResult result = run_program(
      "/bin/sh", dir.path(),
      {"-c", "ulimit -f 200 && exec \"$0\" \"$@\"", RUX_BINARY, "-C256", "-I0", "FILE.TXT"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  expect_write_failure(result.err, "w-err3!\n: File too large\n");
  expect_same(snapshot(dir.path()), before);
}

// A write that fails behind the line loop stops the run soon: the lines
// formatted after the failed piece are at most those of the buffers in
// flight, not the rest of the text, and the message is the piece's.
TEST(Faults, WriteFailedBehindStopsTheRunSoon) {
  TempDir dir;
  write_file(dir / "FILE.TXT", kHuge);
  const Snapshot before = snapshot(dir.path());
  RunResult result = run_rux(dir.path(), {"-C256", "-I0", "FILE.TXT"},
                             preload_env(RUX_FAULT_SHIM, {"RUX_FAULT_WRITE=2"}));
  EXPECT_EQ(result.status, 1);
  expect_write_failure(result.err, "w-err3!\n: No space left on device\n");
  // 252 bytes a line: the own block and four thread buffers hold about
  // 4,400 lines, and the text has 12,000.
  EXPECT_LE(std::count(result.err.begin(), result.err.end(), '\n'), 5 + 2) << result.err;
  expect_same(snapshot(dir.path()), before);
}

// What one plain run, with every standard handle open, leaves in a fresh
// directory holding FILE.TXT with `input`.
struct PlainRun {
  RunResult result;
  Snapshot files;
};

PlainRun plain_run(const std::string& input, const Names& args) {
  TempDir dir;
  write_file(dir / "FILE.TXT", input);
  PlainRun run;
  run.result = run_rux(dir.path(), args);
  run.files = snapshot(dir.path());
  return run;
}

// ① and ② stand in the default table, so every line is reported on
// standard output, and 5000 lines give progress messages on standard error.
const std::string kReported = repeat("\x87\x40 one \x87\x41 two\n", 5000);

// A reader that goes away (rux FILE.TXT | head) only loses the reports:
// the file is formatted and the backup kept, status 0.
TEST(Faults, ClosedOutputStillFormats) {
  const PlainRun expected = plain_run(kReported, {"FILE.TXT"});
  TempDir dir;
  write_file(dir / "FILE.TXT", kReported);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  Started run = start_program(RUX_BINARY, dir.path(), {"FILE.TXT"}, {}, ends[1]);
  close(ends[1]);
  RunResult result = wait_program(&run);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, expected.result.err);
  expect_same(snapshot(dir.path()), expected.files);
}

// With standard input, output and error closed, no message reaches the
// user's file: the run leaves exactly what a run with all three open does.
TEST(Faults, ClosedStandardHandles) {
  const PlainRun expected = plain_run(kReported, {"FILE.TXT"});
  ASSERT_NE(expected.result.out, "");
  ASSERT_NE(expected.result.err, "");
  TempDir dir;
  write_file(dir / "FILE.TXT", kReported);
  RunResult result = run_program("/bin/sh", dir.path(),
                                 {"-c", "exec \"$0\" \"$@\" <&- >&- 2>&-", RUX_BINARY, "FILE.TXT"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  expect_same(snapshot(dir.path()), expected.files);
}

// The state letter of a process in /proc ('S' while it sleeps on a pipe);
// '?' once it cannot be read.
char process_state(int pid) {
  std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat_file, line);
  size_t close_paren = line.rfind(')');
  return close_paren != std::string::npos && close_paren + 2 < line.size() ? line[close_paren + 2]
                                                                           : '?';
}

// Fills a pipe to the brim without blocking; the pipe blocks again after.
void fill_pipe(int write_end) {
  int flags = fcntl(write_end, F_GETFL);
  fcntl(write_end, F_SETFL, flags | O_NONBLOCK);
  const std::string block(4096, 'x');
  while (write(write_end, block.data(), block.size()) > 0) {
  }
  std::string byte = "x";
  while (write(write_end, byte.data(), 1) > 0) {
  }
  fcntl(write_end, F_SETFL, flags);
}

// Waits, ten seconds at most, until the run sleeps (blocked on a pipe)
// with `work`, when one is named, made: only then are interrupts caught and
// a work file at stake.  Returns early when the run ends.
void wait_until_blocked(Started* run, const std::string& work = "") {
  for (int i = 0; i < 2000 && !has_exited(run) &&
                  !((work.empty() || file_exists(work)) && process_state(run->pid) == 'S');
       i++) {
    struct timespec moment = {0, 5000000};
    nanosleep(&moment, nullptr);
  }
}

// Sends SIGINT every 50 ms until the run ends, for ten seconds at most,
// which only a run still blocked reaches; such a run is killed.  True when
// it ended of itself.
bool interrupt_until_ended(Started* run) {
  for (int i = 0; i < 200 && !has_exited(run); i++) {
    kill(run->pid, SIGINT);
    struct timespec moment = {0, 50000000};
    nanosleep(&moment, nullptr);
  }
  const bool ended = has_exited(run);
  if (!ended) {
    kill(run->pid, SIGKILL);
  }
  return ended;
}

// A run blocked on a full standard error (its first progress message) is
// ended by SIGINT without waiting for a reader: the interrupt is sent
// again until the run ends, within a generous bound that only a run still
// blocked can reach.
TEST(Faults, InterruptWhileStandardErrorIsFull) {
  const std::string line = std::string(1000, 'x') + "\n";
  TempDir dir;
  write_repeat(dir / "BIG.TXT", line, 3000);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  fill_pipe(ends[1]);
  const std::string redirect = "exec \"$0\" \"$@\" 2>&" + std::to_string(ends[1]);
  Started run =
      start_program("/bin/sh", dir.path(), {"-c", redirect, RUX_BINARY, "-I0", "BIG.TXT"});
  close(ends[1]);
  // Blocked: the work file exists (so interrupts are caught) and the run sleeps.
  const std::string work = dir / ("BIG" + kWorkSuffix);
  wait_until_blocked(&run, work);
  const bool ended = interrupt_until_ended(&run);
  RunResult result = wait_program(&run);
  close(ends[0]);
  EXPECT_TRUE(ended) << "the run stayed blocked on standard error";
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(list_dir(dir.path()), Names{"BIG.TXT"});
  EXPECT_TRUE(holds_repeat(dir / "BIG.TXT", line, 3000));
}

// M14: one interrupt ends a run whose report is blocked on a full standard
// output at once: the work file goes, the report still waiting in the
// buffer is dropped rather than flushed into the pipe that nobody reads.
TEST(Faults, InterruptWhileStandardOutputIsFull) {
  // Every line holds a dependent character, so the report soon passes what
  // the output buffer holds and a write of it waits on the pipe.
  const std::string line = "\x87\x40" + std::string(60, 'x') + "\n";
  TempDir dir;
  write_repeat(dir / "BIG.TXT", line, 20000);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  fill_pipe(ends[1]);
  Started run = start_program(RUX_BINARY, dir.path(), {"BIG.TXT"}, {}, ends[1]);
  close(ends[1]);
  const std::string work = dir / ("BIG" + kWorkSuffix);
  wait_until_blocked(&run, work);
  kill(run.pid, SIGINT);
  bool ended = false;
  for (int i = 0; i < 400 && !ended; i++) {
    struct timespec moment = {0, 10000000};
    nanosleep(&moment, nullptr);
    ended = has_exited(&run);
  }
  if (!ended) {
    kill(run.pid, SIGKILL);
  }
  RunResult result = wait_program(&run);
  close(ends[0]);
  EXPECT_TRUE(ended) << "one interrupt did not end the run";
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(list_dir(dir.path()), Names{"BIG.TXT"});
  EXPECT_TRUE(holds_repeat(dir / "BIG.TXT", line, 20000));
}

// The filter's text written into a pipe that nobody reads holds no
// interrupt up: the run ends without waiting for the write into the pipe.
// The pipe takes the first block, so the later ones wait in the writing
// thread.
TEST(Faults, InterruptWhileTheFilterWaitsOnAFullPipe) {
  const std::string line = std::string(1000, 'x') + "\n";
  TempDir dir;
  write_repeat(dir / "BIG.TXT", line, 3000);
  const int input = open((dir / "BIG.TXT").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(input, 0);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  Started run = start_program(RUX_BINARY, dir.path(), {"-I0", "-"}, {}, ends[1], -1, -1, input);
  close(ends[1]);
  close(input);
  wait_until_blocked(&run);
  const bool ended = interrupt_until_ended(&run);
  RunResult result = wait_program(&run);
  close(ends[0]);
  EXPECT_TRUE(ended) << "the run waited on the pipe";
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(read_file(dir / "BIG.TXT").size(), line.size() * 3000);
}

// M13: an editor's save made while a run works on the file (here while the
// run waits on a full standard error) is never overwritten: right before
// the final rename the target's name no longer holds the file that was
// read, so the run rolls back with "w-err3!" and EBUSY's text.  The save
// stays, and no backup is made of it.
TEST(Faults, SaveMadeMeanwhileIsKept) {
  const std::string line = std::string(50, 'x') + "\n";
  const std::string saved = "the editor's save\n";
  for (const char* option : {"-I0", "-B"}) {
    SCOPED_TRACE(option);
    TempDir dir;
    write_repeat(dir / "BIG.TXT", line, 3000);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    fill_pipe(ends[1]);
    Started run =
        start_program(RUX_BINARY, dir.path(), {"-I0", option, "BIG.TXT"}, {}, -1, ends[1]);
    close(ends[1]);
    const std::string work = dir / ("BIG" + kWorkSuffix);
    wait_until_blocked(&run, work);
    write_file(dir / "EDIT.TMP", saved);
    ASSERT_EQ(rename((dir / "EDIT.TMP").c_str(), (dir / "BIG.TXT").c_str()), 0);
    std::string err;
    char block[65536];
    for (ssize_t n; (n = read(ends[0], block, sizeof block)) > 0;) {
      err.append(block, static_cast<size_t>(n));
    }
    close(ends[0]);
    RunResult result = wait_program(&run);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(err.ends_with("w-err3!\n: Device or resource busy\n"))
        << err.substr(err.size() - 80);
    EXPECT_EQ(list_dir(dir.path()), Names{"BIG.TXT"});
    EXPECT_EQ(read_file(dir / "BIG.TXT"), saved);
  }
}

// A target that is not a regular file (followed through a symlink) is
// refused before anything is deleted: a stale work file stays too.  D29: a
// directory's refusal says why; a FIFO's or a device's gets no reason.
TEST(Faults, NonRegularTargetRefused) {
  const struct {
    const char* label;
    std::function<void(const TempDir&)> make;
    std::string err;
  } cases[] = {
      {"directory", [](const TempDir& dir) { mkdir((dir / "FILE.TXT").c_str(), 0755); },
       ": Is a directory\n"},
      {"fifo", [](const TempDir& dir) { mkfifo((dir / "FILE.TXT").c_str(), 0644); }, ""},
      {"symlink to a device",
       [](const TempDir& dir) { std::filesystem::create_symlink("/dev/null", dir / "FILE.TXT"); },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    c.make(dir);
    write_file(dir / ("FILE" + kWorkSuffix), "stale\n");
    // A FIFO held open at both ends cannot block a run that opens it.
    int held = open((dir / "FILE.TXT").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    const Snapshot before = snapshot(dir.path());
    RunResult result = run_rux(dir.path(), {"FILE.TXT"});
    if (held >= 0) {
      close(held);
    }
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, missing_target("FILE.TXT"));
    EXPECT_EQ(result.err, c.err);
    expect_same(snapshot(dir.path()), before);
  }
}

// Something that unlink cannot delete under the work name (a directory)
// leaves no room for the work file: the missing-target message and, D29,
// EISDIR's text; nothing changes.
TEST(Faults, DirectoryUnderTheWorkNameRefused) {
  TempDir dir;
  write_file(dir / "FILE.TXT", kSmall);
  mkdir((dir / ("FILE" + kWorkSuffix)).c_str(), 0755);
  const Snapshot before = snapshot(dir.path());
  RunResult result = run_rux(dir.path(), {"FILE.TXT"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, missing_target("FILE.TXT"));
  EXPECT_EQ(result.err, ": Is a directory\n");
  expect_same(snapshot(dir.path()), before);
}

// Run by root, the new text keeps the owner and group of the old file as
// well as its bits, so its owner is not locked out of it.
TEST(Faults, OwnerAndGroupKept) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "giving a file to another user needs root";
  }
  TempDir dir;
  write_file(dir / "FILE.TXT", kSmall);
  ASSERT_EQ(chown((dir / "FILE.TXT").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod((dir / "FILE.TXT").c_str(), 0600), 0);
  RunResult result = run_rux(dir.path(), {"FILE.TXT"});
  EXPECT_EQ(result.status, 0);
  expect_same(snapshot(dir.path()), (Snapshot{{"FILE.)B)", kSmall}, {"FILE.TXT", kSmallOutput}}));
  for (const char* name : {"FILE.TXT", "FILE.)B)"}) {
    struct stat status;
    ASSERT_EQ(stat((dir / name).c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 65534u) << name;
    EXPECT_EQ(status.st_gid, 65534u) << name;
    EXPECT_EQ(status.st_mode & 07777, 0600u) << name;
  }
}

// The user the runs of a test run as: nobody when the tests run as root
// (root may list and lock any directory), else the tests' own.
int unprivileged_user() {
  return geteuid() == 0 ? 65534 : -1;
}

// Gives `path` and all it holds to unprivileged_user() when that is
// another user.
void give_away(const std::string& path) {
  if (unprivileged_user() < 0) {
    return;
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
    ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(lchown(path.c_str(), 65534, 65534), 0);
}

// A snapshot of a directory its owner may not list: opened for the moment.
Snapshot snapshot_unlisted(const std::string& parent, const std::string& unlisted) {
  chmod(unlisted.c_str(), 0755);
  Snapshot entries = snapshot(parent);
  chmod(unlisted.c_str(), 0333);
  return entries;
}

// In a directory the user may not change, no work file can be made: the
// missing-target message, and nothing changes, a stale work file included.
// D29: the reason is the stale file's delete's.
TEST(Faults, ReadOnlyDirectoryRefused) {
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  mkdir((dir / "ro").c_str(), 0755);
  write_file(dir / "ro/FILE.TXT", kSmall);
  write_file(dir / ("ro/FILE" + kWorkSuffix), "stale\n");
  give_away(dir / "ro");
  chmod((dir / "ro").c_str(), 0555);
  const Snapshot before = snapshot(dir.path());
  Started run =
      start_program(RUX_BINARY, dir / "ro", {"FILE.TXT"}, {}, -1, -1, unprivileged_user());
  RunResult result = wait_program(&run);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, missing_target("FILE.TXT"));
  EXPECT_EQ(result.err, ": Permission denied\n");
  expect_same(snapshot(dir.path()), before);
}

// M12: in a directory the run may write but not list (0333), its lock
// cannot be had.  A stale work file there may be another run's, being
// written: it is never deleted, the target is refused and nothing changes.
// With no work file in the way the run goes on without the lock.
TEST(Faults, UnlistableDirectoryKeepsAStaleWorkFile) {
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  const std::string unlisted = dir / "w";
  mkdir(unlisted.c_str(), 0755);
  write_file(unlisted + "/FILE.TXT", kSmall);
  write_file(unlisted + "/FILE" + kWorkSuffix, "stale\n");
  give_away(unlisted);
  chmod(unlisted.c_str(), 0333);
  const Snapshot before = snapshot_unlisted(dir.path(), unlisted);
  Started run =
      start_program(RUX_BINARY, unlisted, {"-I0", "FILE.TXT"}, {}, -1, -1, unprivileged_user());
  RunResult result = wait_program(&run);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, work_file_left("FILE.\xb5\xdc\xd8"));
  EXPECT_EQ(result.err, "");
  expect_same(snapshot_unlisted(dir.path(), unlisted), before);

  ASSERT_EQ(unlink((unlisted + "/FILE" + kWorkSuffix).c_str()), 0);
  run = start_program(RUX_BINARY, unlisted, {"-I0", "FILE.TXT"}, {}, -1, -1, unprivileged_user());
  result = wait_program(&run);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  const Snapshot after = snapshot_unlisted(dir.path(), unlisted);
  EXPECT_EQ(names_of(after), (Names{"w", "w/FILE.)B)", "w/FILE.TXT"}));
  EXPECT_EQ(after.at("w/FILE.)B)"), kSmall);
  EXPECT_EQ(after.at("w/FILE.TXT"), kSmallOutput);
}

// Runs the built rux as unprivileged_user() in `dir`.
RunResult run_unprivileged(const std::string& dir, const Names& args,
                           const std::vector<std::string>& env = {}) {
  Started run = start_program(RUX_BINARY, dir, args, env, -1, -1, unprivileged_user());
  return wait_program(&run);
}

// D29 (a): a target refused with the missing-target message for a reason
// the system gave says it on a line of its own on standard error: a
// directory, a directory on the way that may not be searched, a directory
// that may not be written, a name too long for the system, a loop of
// links.  No such name (ENOENT, ENOTDIR), a FIFO, a target named like its
// own work name (M3) and an empty name say nothing more.
TEST(Reasons, RefusalsSayWhy) {
  const struct {
    const char* what;
    std::function<void(const std::string&)> make;  // in the run's directory
    std::string target;
    std::string err;
  } cases[] = {
      {"a directory", [](const std::string& d) { mkdir((d + "/sub").c_str(), 0755); }, "sub",
       ": Is a directory\n"},
      {"a directory that may not be searched",
       [](const std::string& d) {
         mkdir((d + "/closed").c_str(), 0755);
         write_file(d + "/closed/F.TXT", "x\n");
         chmod((d + "/closed").c_str(), 0600);
       },
       "closed/F.TXT", ": Permission denied\n"},
      {"a directory that may not be written",
       [](const std::string& d) {
         mkdir((d + "/ro").c_str(), 0755);
         write_file(d + "/ro/F.TXT", "x\n");
         chmod((d + "/ro").c_str(), 0555);
       },
       "ro/F.TXT", ": Permission denied\n"},
      {"a name too long for the system", [](const std::string&) {}, std::string(300, 'n') + ".txt",
       ": File name too long\n"},
      {"a loop of links",
       [](const std::string& d) {
         symlink("b.txt", (d + "/a.txt").c_str());
         symlink("a.txt", (d + "/b.txt").c_str());
       },
       "a.txt", ": Too many levels of symbolic links\n"},
      {"no such file", [](const std::string&) {}, "none.txt", ""},
      {"a file as a directory", [](const std::string& d) { write_file(d + "/f", "x\n"); },
       "f/x.txt", ""},
      {"a FIFO", [](const std::string& d) { mkfifo((d + "/p.txt").c_str(), 0644); }, "p.txt", ""},
      {"named like its own work name",
       [](const std::string& d) { write_file(d + "/F" + kWorkSuffix, "x\n"); }, "F" + kWorkSuffix,
       ""},
      {"a directory named like its own work name",
       [](const std::string& d) { mkdir((d + "/F" + kWorkSuffix).c_str(), 0755); },
       "F" + kWorkSuffix, ": Is a directory\n"},
      {"an empty name", [](const std::string&) {}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    chmod(dir.path().c_str(), 0755);
    const std::string run_dir = dir / "run";
    mkdir(run_dir.c_str(), 0755);
    c.make(run_dir);
    give_away(run_dir);
    RunResult result = run_unprivileged(run_dir, {"-I0", c.target});
    std::string shown = c.target;
    std::transform(shown.begin(), shown.end(), shown.begin(), [](char ch) {
      return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch;
    });
    if (c.target == "F" + kWorkSuffix) {  // the work suffix as a message shows it
      shown = "F.\xb5\xdc\xd8";
    }
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, missing_target(shown));
    EXPECT_EQ(result.err, c.err);
    chmod((run_dir + "/closed").c_str(), 0755);
  }
}

// D29 (b): among several files named, each error report names its file
// ("fd_i err! NAME"); a run that names one keeps the report as it was.
TEST(Reasons, ReportsNameTheirFileAmongSeveral) {
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  const std::string run_dir = dir / "run";
  mkdir(run_dir.c_str(), 0755);
  write_file(run_dir + "/own.txt", "a\n");
  write_file(run_dir + "/noread.txt", "b\n");
  write_file(run_dir + "/ro.txt", "c\n");
  give_away(run_dir);
  chmod((run_dir + "/noread.txt").c_str(), 0000);
  chmod((run_dir + "/ro.txt").c_str(), 0444);
  RunResult result = run_unprivileged(run_dir, {"-I0", "-B", "own.txt", "noread.txt", "ro.txt"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "fd_i err! NOREAD.TXT\n: Permission denied\n");
  EXPECT_EQ(read_file(run_dir + "/own.txt"), "a\r\n\r\n");
  EXPECT_EQ(read_file(run_dir + "/ro.txt"), "c\r\n\r\n");

  result = run_unprivileged(run_dir, {"-I0", "noread.txt"});
  EXPECT_EQ(result.err, "fd_i err!\n: Permission denied\n");

  // Three files, the first one's text not stored (a failed fsync).
  TempDir faults;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    write_file(faults / name, "x\n");
  }
  result = run_rux(faults.path(), {"-I0", "a.txt", "b.txt", "c.txt"},
                   preload_env(RUX_FAULT_SHIM, {"RUX_FAULT_FSYNC=1"}));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "w-err3! A.TXT\n: Input/output error\n");
}

// F2: refusals only the create of the work file would meet are not given
// by a dry run (a directory the run may not write), while M12's refusal,
// which a stale work file in a directory that takes no lock meets before
// any create, is.  Nothing changes either way.
TEST(DryRun, RefusalsOnlyACreateMeetsAreNotGiven) {
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  const std::string ro = dir / "ro";
  mkdir(ro.c_str(), 0755);
  write_file(ro + "/FILE.TXT", kSmall);
  give_away(ro);
  chmod(ro.c_str(), 0555);
  Snapshot before = snapshot(dir.path());
  RunResult result = run_unprivileged(ro, {"--dry-run", "-I0", "FILE.TXT"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  expect_same(snapshot(dir.path()), before);

  const std::string unlisted = dir / "w";
  mkdir(unlisted.c_str(), 0755);
  write_file(unlisted + "/FILE.TXT", kSmall);
  write_file(unlisted + "/FILE" + kWorkSuffix, "stale\n");
  give_away(unlisted);
  chmod(unlisted.c_str(), 0333);
  before = snapshot_unlisted(dir.path(), unlisted);
  result = run_unprivileged(unlisted, {"--dry-run", "-I0", "FILE.TXT"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, work_file_left("FILE.\xb5\xdc\xd8"));
  EXPECT_EQ(result.err, "");
  expect_same(snapshot_unlisted(dir.path(), unlisted), before);
}

// D29 (a) and F2 on a read-only file system: a run is refused with EROFS's
// text, a dry run reads and reports as if it could write.
TEST(Reasons, ReadOnlyFileSystem) {
  TempDir dir;
  SmallFileSystem disk(dir / "disk", "size=256k");
  if (!disk.mounted()) {
    GTEST_SKIP() << disk.skip_reason();
  }
  write_file(dir / "disk/FILE.TXT", kSmall);
  ASSERT_EQ(mount("tmpfs", (dir / "disk").c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);
  RunResult result = run_rux(dir / "disk", {"-I0", "FILE.TXT"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, missing_target("FILE.TXT"));
  EXPECT_EQ(result.err, ": Read-only file system\n");
  result = run_rux(dir / "disk", {"--dry-run", "-I0", "FILE.TXT"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read_file(dir / "disk/FILE.TXT"), kSmall);
}

}  // namespace
