#include "files/work_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/run_settings.h"
#include "platform/error_report.h"
#include "platform/raw_file.h"
#include "support/test_support.h"

// The names and handles of the target under test, its name and its
// directory.
static WorkFiles files;
static TargetName target;
static TargetDirectory directory;

namespace {

// ｵﾜﾘ in UTF-8, as the work suffix puts it after its '.'.
const std::string kOwari = "\xef\xbd\xb5\xef\xbe\x9c\xef\xbe\x98";

// "対象ﾌｧｲﾙがありません. " in Shift-JIS.
const std::string kMissing =
    "\x91\xce\x8f\xdb\xcc\xa7\xb2\xd9\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x2e\x20";

// A temporary directory holding the directory "w" that the test runs in;
// what a refused run prints goes to "stdout" beside it.
class ScratchDir {
 public:
  ScratchDir() : old_(std::filesystem::current_path()) {
    std::filesystem::create_directory(temp_ / "w");
    std::filesystem::current_path(temp_ / "w");
  }
  ~ScratchDir() {
    std::filesystem::current_path(old_);
  }
  std::string stdout_path() const {
    return temp_ / "stdout";
  }

 private:
  rux_test::TempDir temp_;
  std::filesystem::path old_;
};

void put(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
  int handle = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  ASSERT_GE(handle, 0) << path;
  ASSERT_EQ(write(handle, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ASSERT_EQ(fchmod(handle, mode), 0);
  ASSERT_EQ(close(handle), 0);
}

using rux_test::Snapshot;

// Every name in the current directory and what it holds, directories
// not entered.
Snapshot snapshot() {
  Snapshot names;
  DIR* dir = opendir(".");
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") {
      names[name] = rux_test::entry_of(name);
    }
  }
  closedir(dir);
  return names;
}

// Removes everything in the current directory, for the next case of a table.
void clear_current_dir() {
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    std::filesystem::remove_all(entry.path());
  }
}

mode_t mode_of(const std::string& path) {
  struct stat status;
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// Fills the settings as the command line would from `typed` and `ext`.
void set_target(const std::string& typed, const std::string& ext = "", int keep_backup = 1) {
  reset_run_settings();
  ASSERT_LT(typed.size(), sizeof target.typed);
  ASSERT_LT(ext.size(), sizeof run_settings.backup_ext_file);
  std::strcpy(target.typed, typed.c_str());
  target.overlong = nullptr;
  std::strcpy(run_settings.backup_ext_file, ext.c_str());
  for (size_t i = 0; i <= typed.size(); i++) {
    char byte = typed[i];
    target.shown[i] = byte >= 'a' && byte <= 'z' ? byte - 0x20 : byte;
  }
  for (size_t i = 0; i <= ext.size(); i++) {
    char byte = ext[i];
    run_settings.backup_ext[i] = byte >= 'a' && byte <= 'z' ? byte - 0x20 : byte;
  }
  run_settings.keep_backup = keep_backup;
}

// The set-up of the target that the settings name, as a run of one target
// makes it.
FileStep set_up() {
  release_directory(&directory);
  const FileStep step = name_work_files(&files, target, Channel::Output);
  return step == FileStep::Done ? open_work_files(&files, &directory) : step;
}

// One whole run on the target that the settings name: the old bytes are
// read from the work file, `text` is written as the new target.
void run_once(const std::string& text) {
  ASSERT_EQ(set_up(), FileStep::Done);
  ASSERT_GE(files.input_handle, 0);
  ASSERT_GE(files.output_handle, 0);
  EXPECT_TRUE(write_all(files.output_handle, text.data(), static_cast<long>(text.size())));
  EXPECT_EQ(finish_work_files(&files), FileStep::Done);
  EXPECT_EQ(files.input_handle, -1);
  EXPECT_EQ(files.output_handle, -1);
}

// Runs set_up with its standard output into `path`.
FileStep open_with_stdout_to(const std::string& path) {
  std::fflush(stdout);
  const int saved = dup(1);
  int handle = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(handle, 1);
  close(handle);
  const FileStep step = set_up();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  return step;
}

class WorkFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_run_settings();
    files = ::WorkFiles{};
  }
  void TearDown() override {
    files = ::WorkFiles{};
    release_directory(&directory);
  }
  ScratchDir dir_;
};

struct NameCase {
  std::string target;  // as typed
  std::string ext;     // the -E value as typed
  int keep_backup;
  std::string base;
  std::string work;
  std::string backup;
};

// Only the last '.' of the last path component cuts the name, and the
// typed forms are used, so the names stand beside the target.
TEST_F(WorkFiles, FormsNamesFromTheTypedTarget) {
  const NameCase cases[] = {
      {"FILE.TXT", "", 1, "FILE", "FILE." + kOwari, "FILE.)B)"},
      {"README", "", 1, "README", "README." + kOwari, "README.)B)"},
      {"A.B.C", "", 1, "A.B", "A.B." + kOwari, "A.B.)B)"},
      {"FILE.TXT", ".BAK", 1, "FILE", "FILE." + kOwari, "FILE.BAK"},
      {"memo.txt", ".bak", 1, "memo", "memo." + kOwari, "memo.bak"},
      {"FILE.TXT", ".", 1, "FILE", "FILE." + kOwari, "FILE."},
      {"FILE.TXT", "", 0, "FILE", "FILE." + kOwari, ""},
      {"DIR.X/README", "", 1, "DIR.X/README", "DIR.X/README." + kOwari, "DIR.X/README.)B)"},
      {"../README", "", 1, "../README", "../README." + kOwari, "../README.)B)"},
      {"../a.b/c.txt", "", 1, "../a.b/c", "../a.b/c." + kOwari, "../a.b/c.)B)"},
      {".profile", "", 1, "", "." + kOwari, ".)B)"},
      {"dot.d/.profile", "", 1, "dot.d/", "dot.d/." + kOwari, "dot.d/.)B)"},
      {"", "", 1, "", "." + kOwari, ".)B)"},
      {"x." + kOwari, "", 1, "x", "x." + kOwari, "x.)B)"},
  };
  for (const NameCase& c : cases) {
    set_target(c.target, c.ext, c.keep_backup);
    EXPECT_TRUE(form_work_names(&files, c.target.c_str())) << c.target;
    EXPECT_EQ(std::string(files.base_name), c.base) << c.target;
    EXPECT_EQ(std::string(files.work_name), c.work) << c.target;
    if (c.keep_backup) {
      EXPECT_TRUE(form_backup_name(&files, 0)) << c.target;
      EXPECT_EQ(std::string(files.backup_name), c.backup) << c.target;
    }
  }
}

// D27: an extension holding a separator names no backup, and the spares
// follow, each with its own dot whatever -E says.
TEST_F(WorkFiles, FormsTheBackupCandidatesInOrder) {
  set_target("memo.txt", ".a/b");
  ASSERT_TRUE(form_work_names(&files, "memo.txt"));
  EXPECT_FALSE(form_backup_name(&files, 0));
  EXPECT_EQ(std::string(files.backup_name), "");
  const char* const spares[] = {"memo.^o^", "memo.^_^", "memo.-_-", "memo.!_!", "memo.T_T"};
  for (int i = 1; i < kBackupCandidates; i++) {
    EXPECT_TRUE(form_backup_name(&files, i));
    EXPECT_EQ(std::string(files.backup_name), spares[i - 1]);
  }
  // No candidate past the last: the name formed before is not left.
  EXPECT_FALSE(form_backup_name(&files, kBackupCandidates));
  EXPECT_EQ(std::string(files.backup_name), "");
}

// A base of 4085 bytes leaves room for the 10-byte work suffix and the
// zero; one byte more and no name is formed, none cut.
TEST_F(WorkFiles, RefusesNamesThatWouldNotFit) {
  const std::string fits = std::string(4085, 'a') + ".txt";
  EXPECT_TRUE(form_work_names(&files, fits.c_str()));
  EXPECT_EQ(std::strlen(files.work_name), 4095u);
  const std::string too_long = std::string(4086, 'a') + ".txt";
  EXPECT_FALSE(form_work_names(&files, too_long.c_str()));
  EXPECT_EQ(std::string(files.work_name), std::string());
  EXPECT_EQ(std::string(files.backup_name), std::string());
}

struct RunCase {
  std::string target;  // as typed
  std::string ext;     // the -E value as typed
  int keep_backup;
  std::string backup;  // where the old bytes end up; "" for nowhere
};

// The new target holds the new bytes, the old ones are the backup (or are
// gone with -B), and no work file is left.
TEST_F(WorkFiles, KeepsOrDeletesTheOldBytes) {
  const RunCase cases[] = {
      {"FILE.TXT", "", 1, "FILE.)B)"},
      {"memo.txt", ".bak", 1, "memo.bak"},
      {"README", ".", 1, "README."},
      {"FILE.TXT", "", 0, ""},
  };
  for (const RunCase& c : cases) {
    clear_current_dir();
    const char raw[] = "old\r\n\x1a\0\xff tail";
    const std::string old_bytes(raw, sizeof raw - 1);
    put(c.target, old_bytes);
    set_target(c.target, c.ext, c.keep_backup);
    files = ::WorkFiles{};
    ASSERT_EQ(set_up(), FileStep::Done);
    // The set-up read the first block once, for the reader to take; the
    // handle stands after it.
    EXPECT_EQ(std::string(files.head.bytes, static_cast<size_t>(files.head.size)), old_bytes)
        << c.target;
    EXPECT_TRUE(files.head.ended);
    char buffer[64];
    EXPECT_EQ(read_some(files.input_handle, buffer, sizeof buffer), 0);
    EXPECT_EQ(rux_test::entry_of(c.target), old_bytes)
        << "the target is untouched until the finish";
    EXPECT_EQ(rux_test::entry_of(files.work_name), "") << "the work file starts empty";
    EXPECT_TRUE(write_all(files.output_handle, "new\r\n", 5));
    EXPECT_EQ(finish_work_files(&files), FileStep::Done);
    Snapshot expected = {{c.target, "new\r\n"}};
    if (!c.backup.empty()) {
      expected[c.backup] = old_bytes;
    }
    EXPECT_EQ(snapshot(), expected) << c.target;
  }
}

// Each run takes the next free backup name; with all six taken the target
// is refused (M9) and nothing changes.
TEST_F(WorkFiles, TakesSpareBackupNamesInOrder) {
  const char* const backups[] = {"FILE.)B)", "FILE.^o^", "FILE.^_^",
                                 "FILE.-_-", "FILE.!_!", "FILE.T_T"};
  put("FILE.TXT", "text 0");
  set_target("FILE.TXT");
  Snapshot expected;
  for (int run = 0; run < 6; run++) {
    files = ::WorkFiles{};
    run_once("text " + std::to_string(run + 1));
    EXPECT_EQ(std::string(files.backup_name), std::string(backups[run]));
    expected[backups[run]] = "text " + std::to_string(run);
  }
  expected["FILE.TXT"] = "text 6";
  EXPECT_EQ(snapshot(), expected);
}

// A work file left by an earlier run is deleted, and the target takes its place.
TEST_F(WorkFiles, DeletesAStaleWorkFile) {
  put("FILE.TXT", "current");
  put("FILE." + kOwari, "stale");
  set_target("FILE.TXT");
  run_once("new");
  EXPECT_EQ(snapshot(), (Snapshot{{"FILE.TXT", "new"}, {"FILE.)B)", "current"}}));
}

// A work name that holds the work file of a target still waiting for its
// finish (a name that only a case-folding file system makes the same) is
// no stale file: the set-up hands the target back, touching nothing.
TEST_F(WorkFiles, LeavesAWaitingWorkFileAlone) {
  const std::string work = "FILE." + kOwari;
  put("FILE.TXT", "current");
  put(work, "waiting");
  set_target("FILE.TXT");
  release_directory(&directory);
  ASSERT_TRUE(identify_name(work.c_str(), &directory.waiting_work[0]));
  directory.waiting = 1;
  ASSERT_EQ(name_work_files(&files, target, Channel::Output), FileStep::Done);
  EXPECT_EQ(open_work_files(&files, &directory), FileStep::SharesWorkName);
  EXPECT_EQ(files.input_handle, -1);
  EXPECT_EQ(files.output_handle, -1);
  EXPECT_EQ(snapshot(), (Snapshot{{"FILE.TXT", "current"}, {work, "waiting"}}));
  directory.waiting = 0;
  release_directory(&directory);
}

// The new target keeps exactly the old permission bits, however
// restrictive the umask, read-only ones too; the backup keeps its own bits.
TEST_F(WorkFiles, CopiesThePermissionBits) {
  const mode_t cases[][2] = {{0444, 0444}, {0640, 0640}, {0751, 0751}, {0604, 0604}};
  mode_t old_umask = umask(077);
  for (const mode_t* c : cases) {
    clear_current_dir();
    put("FILE.TXT", "old", c[0]);
    set_target("FILE.TXT");
    files = ::WorkFiles{};
    run_once("new");
    EXPECT_EQ(mode_of("FILE.TXT"), c[1]) << std::oct << c[0];
    EXPECT_EQ(mode_of("FILE.)B)"), c[0]) << std::oct << c[0];
  }
  umask(old_umask);
}

// D28: a symlink is formatted through: the file it leads to gets the new
// text and a backup named after it, and the link stays a link.
TEST_F(WorkFiles, FormatsThroughASymlink) {
  put("real.txt", "old", 0640);
  ASSERT_EQ(symlink("real.txt", "link.txt"), 0);
  set_target("link.txt");
  run_once("new");
  EXPECT_EQ(snapshot(),
            (Snapshot{{"link.txt", "<link real.txt>"}, {"real.)B)", "old"}, {"real.txt", "new"}}));
  EXPECT_EQ(mode_of("real.txt"), 0640u);
}

// The roll back leaves the target exactly as it was, with no work file,
// and runs only once; a finish afterwards does nothing.
TEST_F(WorkFiles, RollBackRestoresTheTarget) {
  put("FILE.TXT", "old bytes", 0604);
  put("FILE.^o^", "earlier backup");
  ASSERT_EQ(symlink("real.txt", "link.txt"), 0);
  put("real.txt", "real");
  const Snapshot before = snapshot();
  for (const char* name : {"FILE.TXT", "link.txt"}) {
    set_target(name);
    files = ::WorkFiles{};
    ASSERT_EQ(set_up(), FileStep::Done);
    EXPECT_TRUE(write_all(files.output_handle, "partial", 7));
    roll_back_work_files(&files);
    EXPECT_EQ(files.input_handle, -1);
    EXPECT_EQ(files.output_handle, -1);
    roll_back_work_files(&files);
    finish_work_files(&files);
    EXPECT_EQ(snapshot(), before) << name;
  }
  EXPECT_EQ(mode_of("FILE.TXT"), 0604u);
}

// Before any set-up the roll back and the finish touch nothing.
TEST_F(WorkFiles, DoesNothingBeforeSetUp) {
  put("FILE.TXT", "old");
  put("FILE." + kOwari, "stale");
  set_target("FILE.TXT");
  const Snapshot before = snapshot();
  roll_back_work_files(&files);
  finish_work_files(&files);
  EXPECT_EQ(snapshot(), before);
}

// A failure after set-up, and a close of the work file that fails, are
// reported and leave the directory as it was: the work file deleted, the
// target untouched.
TEST_F(WorkFiles, FailuresRollBack) {
  put("FILE.TXT", "old bytes");
  set_target("FILE.TXT");
  const Snapshot before = snapshot();
  ASSERT_EQ(set_up(), FileStep::Done);
  write_all(files.output_handle, "partial", 7);
  testing::internal::CaptureStderr();
  fail_work_files(&files, "w-err3!\n", ENOSPC);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "w-err3!\n: No space left on device\n");
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(files.input_handle, -1);
  EXPECT_EQ(files.output_handle, -1);

  files = ::WorkFiles{};
  ASSERT_EQ(set_up(), FileStep::Done);
  write_all(files.output_handle, "partial", 7);
  // The capture first: it opens a file, which would take the closed number.
  testing::internal::CaptureStderr();
  close(files.output_handle);
  EXPECT_EQ(finish_work_files(&files), FileStep::Failed);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "w-err3!\n: Bad file descriptor\n");
  EXPECT_EQ(snapshot(), before);
}

// A work name that no longer names this run's file (another run deleted it
// and made its own) is left alone at the finish: "w-err3!" with the text of
// EBUSY, the target untouched.
TEST_F(WorkFiles, WorkFileReplacedByAnotherRun) {
  put("FILE.TXT", "old bytes");
  set_target("FILE.TXT");
  for (bool keep_backup : {true, false}) {
    run_settings.keep_backup = keep_backup;
    files = ::WorkFiles{};
    ASSERT_EQ(set_up(), FileStep::Done);
    write_all(files.output_handle, "mine", 4);
    unlink(files.work_name);
    put(files.work_name, "theirs");
    testing::internal::CaptureStderr();
    EXPECT_EQ(finish_work_files(&files), FileStep::Failed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "w-err3!\n: Device or resource busy\n");
    EXPECT_EQ(snapshot(), (Snapshot{{"FILE.TXT", "old bytes"}, {"FILE." + kOwari, "theirs"}}));
    unlink(("FILE." + kOwari).c_str());
  }
}

struct Entry {
  std::string name;
  std::string kind;  // "file", "dir", "fifo" or "link"
  std::string data;  // a file's bytes or a link's target
};

struct RefusalCase {
  const char* label;
  std::string target;          // as typed
  std::vector<Entry> present;  // what the directory holds before the run
  std::string printed;         // the name the message ends with
  std::string deleted;         // the one name that goes; "" for none
};

// Makes the entry.  A FIFO is held open at both ends until `*held` is
// closed, so a faulty run that opens it fails the test instead of hanging.
void make(const Entry& entry, int* held) {
  if (entry.kind == "file") {
    put(entry.name, entry.data);
  } else if (entry.kind == "dir") {
    ASSERT_EQ(mkdir(entry.name.c_str(), 0755), 0);
  } else if (entry.kind == "fifo") {
    ASSERT_EQ(mkfifo(entry.name.c_str(), 0644), 0);
    *held = open(entry.name.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(*held, 0);
  } else {
    ASSERT_EQ(symlink(entry.data.c_str(), entry.name.c_str()), 0);
  }
}

// Every target that cannot be taken gets the message with its upper-cased
// name and status 1, and nothing changes, a stale work file included.
TEST_F(WorkFiles, RefusesWhatCannotBeTaken) {
  const Entry stale = {"file." + kOwari, "file", "stale"};
  const RefusalCase cases[] = {
      {"missing", "file.txt", {stale}, "FILE.TXT", ""},
      {"empty name", "", {{"." + kOwari, "file", "stale"}}, "", ""},
      {"dangling symlink", "file.txt", {stale, {"file.txt", "link", "nowhere"}}, "FILE.TXT", ""},
      {"own work name", "x." + kOwari, {{"x." + kOwari, "file", "text"}}, "X.\xb5\xdc\xd8", ""},
      {"link to own work file",
       "file.txt",
       {stale, {"file.txt", "link", stale.name}},
       "FILE.TXT",
       ""},
      {"directory", "file.txt", {stale, {"file.txt", "dir", ""}}, "FILE.TXT", ""},
      {"fifo", "file.txt", {stale, {"file.txt", "fifo", ""}}, "FILE.TXT", ""},
      {"link to a directory",
       "file.txt",
       {stale, {"d", "dir", ""}, {"file.txt", "link", "d"}},
       "FILE.TXT",
       ""},
      {"link to a device", "file.txt", {stale, {"file.txt", "link", "/dev/null"}}, "FILE.TXT", ""},
      {"names too long", std::string(4090, 'a'), {}, std::string(4090, 'A'), ""},
  };
  for (const RefusalCase& c : cases) {
    clear_current_dir();
    int held = -1;
    for (const Entry& entry : c.present) {
      make(entry, &held);
    }
    set_target(c.target);
    files = ::WorkFiles{};
    Snapshot expected = snapshot();
    expected.erase(c.deleted);
    EXPECT_EQ(open_with_stdout_to(dir_.stdout_path()), FileStep::Failed) << c.label;
    EXPECT_EQ(rux_test::entry_of(dir_.stdout_path()), kMissing + c.printed + "\n") << c.label;
    EXPECT_EQ(snapshot(), expected) << c.label;
    if (held >= 0) {
      close(held);
    }
  }
}

// The refusals of a target that can be taken but is not to be formatted:
// a binary or a UTF-8 text (M11, M7; -F formats both), every backup name
// taken (M9; -B needs none).  Nothing changes, a stale work file included.
TEST_F(WorkFiles, RefusesUnfitTextsAndFullBackupNames) {
  const std::string kNotText =
      rux_test::hex("c3 b7 bd c4 cc a7 b2 d9 82 c5 82 cd 82 a0 82 e8 82 dc 82 b9 82 f1 2e 20");
  const std::string kNoBackupName = rux_test::hex(
      "ca de af b8 b1 af cc df cc a7 b2 d9 96 bc 82 aa 8e 63 82 c1 82 c4 82 a2 82 dc 82 b9 82 f1 "
      "2e 20");
  const std::string kUtf8 = "UTF-8 " + rux_test::hex("82 cc cc a7 b2 d9 82 c5 82 b7 2e 20");
  const std::vector<Entry> all_taken = {
      {"file.)B)", "file", "0"},          {"file.^o^", "dir", ""},
      {"file.^_^", "link", "nowhere"},    {"file.-_-", "file", "3"},
      {"file.!_!", "link", "file.txt"},   {"file.T_T", "file", "5"},
      {"file." + kOwari, "file", "stale"}};
  struct UnfitCase {
    const char* label;
    std::string text;
    std::string ext;
    std::vector<Entry> present;
    std::string message;  // "" when the target is formatted after all
    bool force;
    bool no_backup;
  };
  const UnfitCase cases[] = {
      {"a zero byte", std::string("ab\0c\n", 5), "", {}, kNotText, false, false},
      {"a zero byte after the end mark", std::string("ab\x1a\0", 4), "", {}, "", false, false},
      {"a zero byte, forced", std::string("ab\0c\n", 5), "", {}, "", true, false},
      {"UTF-8", "\xe3\x81\x82\n", "", {}, kUtf8, false, false},
      {"every backup name taken", "text\n", "", all_taken, kNoBackupName, false, false},
      {"every backup name taken, -B", "text\n", "", all_taken, "", false, true},
      {"the -E name taken and the spares", "text\n", ".bak",
       [&] {
         std::vector<Entry> entries(all_taken.begin() + 1, all_taken.end());
         entries.push_back({"file.bak", "file", "b"});
         return entries;
       }(),
       kNoBackupName, false, false},
      {"the -E name reaching elsewhere, spares taken", "text\n", ".a/b",
       std::vector<Entry>(all_taken.begin() + 1, all_taken.end()), kNoBackupName, false, false},
  };
  for (const UnfitCase& c : cases) {
    clear_current_dir();
    int held = -1;
    put("file.txt", c.text);
    for (const Entry& entry : c.present) {
      make(entry, &held);
    }
    set_target("file.txt", c.ext, c.no_backup ? 0 : 1);
    run_settings.format_utf8 = c.force;
    files = ::WorkFiles{};
    const Snapshot before = snapshot();
    if (c.message.empty()) {
      EXPECT_EQ(set_up(), FileStep::Done) << c.label;
      roll_back_work_files(&files);
      continue;
    }
    EXPECT_EQ(open_with_stdout_to(dir_.stdout_path()), FileStep::Failed) << c.label;
    EXPECT_EQ(rux_test::entry_of(dir_.stdout_path()), c.message + "FILE.TXT\n") << c.label;
    EXPECT_EQ(snapshot(), before) << c.label;
  }
}

// An argument too long for its field is refused before anything is
// deleted, printed upper-cased byte by byte, never converted or cut.
TEST_F(WorkFiles, RefusesAnOverlongArgument) {
  const std::string typed = std::string(5000, 'a') + "\x83\x61.txt";
  put("keep.txt", "bytes");
  put("." + kOwari, "stale");
  reset_run_settings();
  target.shown[0] = '\0';
  target.typed[0] = '\0';
  target.overlong = typed.c_str();
  const Snapshot before = snapshot();
  EXPECT_EQ(open_with_stdout_to(dir_.stdout_path()), FileStep::Failed);
  EXPECT_EQ(rux_test::entry_of(dir_.stdout_path()),
            kMissing + std::string(5000, 'A') + "\x83\x41.TXT\n");
  EXPECT_EQ(snapshot(), before);
}

}  // namespace
