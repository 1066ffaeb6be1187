// Runs in parallel: runs in one directory take turns (they hold the
// directory's lock from set-up to finish), so they never touch each
// other's files; runs in different directories do not wait for each
// other.  A load test kills runs at random moments while 32 run at once.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "run_rux.h"
#include "support/test_support.h"

using namespace rux_test;

namespace {

using Names = std::vector<std::string>;

// A text of a few lines that names `name`, so every file's bytes differ.
std::string text_of(const std::string& name) {
  return "text of " + name + "\nsecond line\n\nlast line\n";
}

// What one run makes of `input`, found by a run alone in a fresh directory.
std::string formatted(const std::string& input) {
  TempDir dir;
  write_file(dir / "ONE.TXT", input);
  RunResult result = run_rux(dir.path(), {"ONE.TXT"});
  EXPECT_EQ(result.status, 0);
  return read_file(dir / "ONE.TXT");
}

// Starts every run at once, then waits for them all.
std::vector<RunResult> run_all_at_once(const std::string& dir, const std::vector<Names>& runs) {
  std::vector<Started> started;
  for (const Names& args : runs) {
    started.push_back(start_rux(dir, args));
  }
  std::vector<RunResult> results;
  for (Started& run : started) {
    results.push_back(wait_program(&run));
  }
  return results;
}

void expect_quiet_success(const std::vector<RunResult>& results) {
  for (const RunResult& result : results) {
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
  }
}

// Eight files that share one base name, and so one work name, formatted
// at once, round after round: each is formatted exactly once and keeps its
// original under its own backup name (-E keeps the eight apart).
TEST(Parallel, EightRunsSharingABaseName) {
  const Names exts = {"TXT", "DOC", "BAK", "MD", "C", "H", "X", "Y"};
  std::vector<std::string> expected;
  for (const std::string& ext : exts) {
    expected.push_back(formatted(text_of(ext)));
  }
  for (int round = 0; round < 12; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir dir;
    std::vector<Names> runs;
    Snapshot after;
    for (size_t i = 0; i < exts.size(); i++) {
      write_file(dir / ("MEMO." + exts[i]), text_of(exts[i]));
      runs.push_back({"-EB" + std::to_string(i), "MEMO." + exts[i]});
      after["MEMO." + exts[i]] = expected[i];
      after["MEMO.B" + std::to_string(i)] = text_of(exts[i]);
    }
    expect_quiet_success(run_all_at_once(dir.path(), runs));
    expect_same(snapshot(dir.path()), after);
  }
}

// Four runs at once on one file take turns: each formats what the one
// before it left and keeps that under the next backup name.
TEST(Parallel, FourRunsOnOneFile) {
  std::vector<std::string> generation = {text_of("FILE")};
  for (int i = 0; i < 4; i++) {
    generation.push_back(formatted(generation.back()));
  }
  const Names backups = {"FILE.)B)", "FILE.^o^", "FILE.^_^", "FILE.-_-"};
  for (int round = 0; round < 8; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir dir;
    write_file(dir / "FILE.TXT", generation[0]);
    expect_quiet_success(run_all_at_once(dir.path(), std::vector<Names>(4, {"FILE.TXT"})));
    Snapshot after = {{"FILE.TXT", generation[4]}};
    for (size_t i = 0; i < backups.size(); i++) {
      after[backups[i]] = generation[i];
    }
    expect_same(snapshot(dir.path()), after);
  }
}

// The rest watches and holds the lock, and kills runs, with Linux's means.
#ifndef _WIN32

// Sleeps for `microseconds`.
void pause_for(long microseconds) {
  struct timespec moment = {microseconds / 1000000, (microseconds % 1000000) * 1000};
  nanosleep(&moment, nullptr);
}

// The number of the system call the process waits in, from /proc; -1 when
// it runs or cannot be seen.
long waiting_in(int pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  file >> number;
  return number;
}

// Waits, within a generous bound, until the run is blocked in flock; true
// when it got there.
bool wait_until_blocked_on_lock(Started* run) {
  for (int i = 0; i < 2000 && !has_exited(run); i++) {
    if (waiting_in(run->pid) == SYS_flock) {
      return true;
    }
    pause_for(5000);
  }
  return false;
}

// The lock another run would hold on `dir`, taken by the test itself.
class HeldLock {
 public:
  explicit HeldLock(const std::string& dir)
      : handle_(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    EXPECT_GE(handle_, 0);
    EXPECT_EQ(flock(handle_, LOCK_EX), 0);
  }
  ~HeldLock() {
    release();
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  void release() {
    if (handle_ >= 0) {
      close(handle_);
      handle_ = -1;
    }
  }

 private:
  int handle_;
};

// M12: sixteen runs at once on files sharing one work name, in a directory
// they may write but not list (0333), where no run can have the lock, as
// an unprivileged user.  No run deletes a work file another may be
// writing: each either formats its file and keeps its original under its
// own backup name, or is refused and changes nothing.  No file ends up
// holding a sibling's text, and no work file is left.
TEST(Parallel, SixteenRunsInAnUnlistableDirectory) {
  const int user = geteuid() == 0 ? 65534 : -1;
  std::vector<std::string> exts;
  std::vector<std::string> expected;
  for (int i = 0; i < 16; i++) {
    exts.push_back("X" + std::to_string(i));
    expected.push_back(formatted(text_of(exts.back())));
  }
  const std::string refusal = work_file_left("MEMO.\xb5\xdc\xd8");
  int refused = 0;
  for (int round = 0; round < 8; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir top;
    chmod(top.path().c_str(), 0755);
    const std::string dir = top / "w";
    mkdir(dir.c_str(), 0755);
    for (const std::string& ext : exts) {
      write_file(dir + "/MEMO." + ext, text_of(ext));
    }
    if (user >= 0) {
      for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        ASSERT_EQ(chown(entry.path().c_str(), 65534, 65534), 0);
      }
      ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
    }
    chmod(dir.c_str(), 0333);
    std::vector<Started> started;
    for (size_t i = 0; i < exts.size(); i++) {
      started.push_back(start_program(
          RUX_BINARY, dir, {"-EB" + std::to_string(i), "MEMO." + exts[i]}, {}, -1, -1, user));
    }
    Snapshot after;
    for (size_t i = 0; i < exts.size(); i++) {
      const RunResult result = wait_program(&started[i]);
      EXPECT_EQ(result.err, "");
      if (result.status == 0) {
        EXPECT_EQ(result.out, "");
        after["w/MEMO." + exts[i]] = expected[i];
        after["w/MEMO.B" + std::to_string(i)] = text_of(exts[i]);
      } else {
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, refusal);
        after["w/MEMO." + exts[i]] = text_of(exts[i]);
        refused++;
      }
    }
    chmod(dir.c_str(), 0755);
    after["w"] = "<dir>";
    expect_same(snapshot(top.path()), after);
  }
  RecordProperty("refused", refused);
}

// A run waits while its directory is locked, touching nothing, and goes on
// once the lock is free; a run in another directory does not wait at all.
TEST(Parallel, RunWaitsForItsDirectoryOnly) {
  TempDir dir;
  std::filesystem::create_directory(dir / "a");
  std::filesystem::create_directory(dir / "b");
  const std::string input = text_of("FILE");
  write_file(dir / "a/FILE.TXT", input);
  write_file(dir / "b/FILE.TXT", input);
  HeldLock lock(dir / "a");
  Started waiting = start_rux(dir / "a", {"FILE.TXT"});
  ASSERT_TRUE(wait_until_blocked_on_lock(&waiting));
  expect_same(snapshot(dir / "a"), Snapshot{{"FILE.TXT", input}});

  RunResult other = run_rux(dir / "b", {"FILE.TXT"});
  EXPECT_EQ(other.status, 0);
  EXPECT_EQ(read_file(dir / "b/FILE.TXT"), formatted(input));
  EXPECT_FALSE(has_exited(&waiting));

  lock.release();
  RunResult result = wait_program(&waiting);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  expect_same(snapshot(dir / "a"), (Snapshot{{"FILE.)B)", input}, {"FILE.TXT", formatted(input)}}));
}

// Where descriptor `handle` of process `pid` leads; "" when it is closed.
std::string descriptor_target(int pid, int handle) {
  std::error_code error;
  const auto target = std::filesystem::read_symlink(
      "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(handle), error);
  return error ? "" : target.string();
}

// How descriptor `handle` of process `pid` was opened: O_RDONLY, O_WRONLY
// or O_RDWR; -1 when it is closed.
int descriptor_access(int pid, int handle) {
  std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(handle));
  for (std::string field; info >> field;) {
    if (field == "flags:") {
      std::string octal;
      info >> octal;
      return static_cast<int>(std::stol(octal, nullptr, 8)) & O_ACCMODE;
    }
  }
  return -1;
}

// A standard handle closed alone is /dev/null while the run works, so no
// file the run opens takes its number and no message can land in a file;
// standard input is read from it and the others are written.  No other
// handle is filled, though the run starts with descriptor 3 closed too.
// The run is watched while it waits for the lock, its files then open.
TEST(StandardHandles, AClosedOneIsTheNullDeviceWhileTheRunWorks) {
  const char* const closings[] = {"<&-", ">&-", "2>&-"};
  for (int handle = 0; handle <= 2; handle++) {
    SCOPED_TRACE(closings[handle]);
    TempDir dir;
    const std::string input = text_of("FILE");
    write_file(dir / "FILE.TXT", input);
    HeldLock lock(dir.path());
    Started run = start_program(
        "/bin/sh", dir.path(),
        {"-c", std::string("exec \"$0\" \"$@\" 3>&- ") + closings[handle], RUX_BINARY, "FILE.TXT"});
    ASSERT_TRUE(wait_until_blocked_on_lock(&run));
    EXPECT_EQ(descriptor_target(run.pid, handle), "/dev/null");
    EXPECT_EQ(descriptor_access(run.pid, handle), handle == 0 ? O_RDONLY : O_WRONLY);
    EXPECT_NE(descriptor_target(run.pid, 3), "/dev/null");
    lock.release();
    const RunResult result = wait_program(&run);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(dir / "FILE.TXT"), formatted(input));
  }
}

// An interrupt while a run waits for the lock ends it quietly with status
// 1, nothing touched.
TEST(Parallel, InterruptWhileWaitingForTheLock) {
  TempDir dir;
  write_file(dir / "FILE.TXT", text_of("FILE"));
  write_file(dir / ("FILE" + kWorkSuffix), "stale\n");
  const Snapshot before = snapshot(dir.path());
  HeldLock lock(dir.path());
  Started waiting = start_rux(dir.path(), {"FILE.TXT"});
  ASSERT_TRUE(wait_until_blocked_on_lock(&waiting));
  kill(waiting.pid, SIGINT);
  RunResult result = wait_program(&waiting);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  expect_same(snapshot(dir.path()), before);
}

// The files of the load test: `per_dir` in each of four directories.
struct LoadFiles {
  std::vector<std::string> dirs;   // relative to the test's directory
  std::vector<std::string> names;  // the same in every directory
};

// 32 runs at a time over every file, each run on one to four files of one
// directory (which share their finish), a quarter of them killed with
// SIGKILL at a random moment.  Afterwards every file holds its old or its
// new text whole, every old text lies under the file's name or its backup
// name, and running again on the files still old completes the job: each
// directory then holds exactly the new texts and the old ones as backups.
// The size is RUX_LOAD_FILES per directory (100 unless set; bench/ runs
// more).
TEST(Parallel, LoadWithRandomKills) {
  const char* size = std::getenv("RUX_LOAD_FILES");
  const int per_dir = size != nullptr && std::atoi(size) > 0 ? std::atoi(size) : 100;
  constexpr int kAtOnce = 32;
  TempDir dir;
  LoadFiles files = {{"d0", "d1", "d2", "d3"}, {}};
  for (int i = 0; i < per_dir; i++) {
    std::string name = std::to_string(i);
    files.names.push_back(name.insert(0, 1, 'F'));
  }
  const std::string old_text = text_of("load");
  const std::string new_text = formatted(old_text);
  struct Job {
    std::string dir;
    std::string base;
  };
  std::vector<Job> jobs;
  std::vector<std::vector<std::string>> runs;  // a directory, then the names of one run
  std::mt19937 random(20261220);
  for (const std::string& sub : files.dirs) {
    std::filesystem::create_directory(dir / sub);
    for (const std::string& base : files.names) {
      write_file(dir / (sub + "/" + base + ".TXT"), old_text);
      jobs.push_back({dir / sub, base});
      if (runs.empty() || runs.back()[0] != dir / sub || runs.back().size() > random() % 4 + 1) {
        runs.push_back({dir / sub});
      }
      runs.back().push_back(base + ".TXT");
    }
  }
  for (size_t first = 0; first < runs.size(); first += kAtOnce) {
    std::vector<Started> batch;
    for (size_t j = first; j < runs.size() && j < first + kAtOnce; j++) {
      batch.push_back(start_rux(runs[j][0], Names(runs[j].begin() + 1, runs[j].end())));
    }
    for (Started& run : batch) {
      if (random() % 4 == 0) {
        pause_for(static_cast<long>(random() % 3000));
        if (!has_exited(&run)) {
          kill(run.pid, SIGKILL);
        }
      }
    }
    for (Started& run : batch) {
      RunResult result = wait_program(&run);
      EXPECT_TRUE(result.status == 0 || result.status == 128 + SIGKILL) << result.status;
    }
  }
  std::vector<Job> again;
  // A run killed after the backup's link and before the rename leaves the
  // old text under two names; the second run then takes the next backup
  // name for it too (M10).
  std::set<std::string> linked;
  for (const Job& job : jobs) {
    const std::string target = entry_of(job.dir + "/" + job.base + ".TXT");
    const std::string backup = entry_of(job.dir + "/" + job.base + ".)B)");
    EXPECT_TRUE(target == old_text || target == new_text) << job.dir << " " << job.base;
    EXPECT_TRUE(target == old_text || backup == old_text) << job.dir << " " << job.base;
    if (target == old_text) {
      again.push_back(job);
      if (backup == old_text) {
        linked.insert(job.dir + "/" + job.base);
      }
    }
  }
  for (const Job& job : again) {
    EXPECT_EQ(run_rux(job.dir, {job.base + ".TXT"}).status, 0);
  }
  for (const std::string& sub : files.dirs) {
    Snapshot expected;
    for (const std::string& base : files.names) {
      expected[base + ".TXT"] = new_text;
      expected[base + ".)B)"] = old_text;
      if (linked.count(dir / (sub + "/" + base)) == 1) {
        expected[base + ".^o^"] = old_text;
      }
    }
    expect_same(snapshot(dir / sub), expected);
  }
}

#endif

}  // namespace
