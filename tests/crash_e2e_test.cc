// A crash at any moment of a run: rux is stopped dead just before its Nth
// file call (killed by the crash shim on Linux, ended by the fault build on
// Windows), for every N until a run completes.  After each kill the target must hold its old or
// its new text whole, the old text must still have a name, and running
// again must leave exactly what one uninterrupted run leaves.
#include <gtest/gtest.h>

#include <string>

#include "run_rux.h"
#include "support/test_support.h"

using namespace rux_test;

namespace {

using Names = std::vector<std::string>;

const std::string kOld = "first line\nsecond line\n";
const std::string kWork = "FILE" + kWorkSuffix;

// More calls than any run on a small file makes; reaching it means the
// count never ended.
constexpr long kMostCalls = 300;

struct CrashCase {
  const char* label;
  Names options;       // given before FILE.TXT
  Snapshot earlier;    // names beside FILE.TXT before the run
  std::string backup;  // where one run leaves the old text; empty with -B or when refused
  std::string extra;   // the name a second run after a crash between the backup's link and
                       // the rename gives the old text too (M10); empty for none
};

const Snapshot kFiveTaken = {{"FILE.)B)", "b0\n"},
                             {"FILE.^o^", "b1\n"},
                             {"FILE.^_^", "b2\n"},
                             {"FILE.-_-", "b3\n"},
                             {"FILE.!_!", "b4\n"}};

Snapshot with(Snapshot names, const std::string& name, const std::string& bytes) {
  names[name] = bytes;
  return names;
}

const CrashCase kCases[] = {
    {"with a backup", {}, {}, "FILE.)B)", "FILE.^o^"},
    {"without a backup", {"-B"}, {}, "", ""},
    {"default backup name taken", {}, {{"FILE.)B)", "older\n"}}, "FILE.^o^", "FILE.^_^"},
    {"five of six backup names taken", {}, kFiveTaken, "FILE.T_T", ""},
    // M9: refused before anything is made, however far it got.
    {"every backup name taken", {}, with(kFiveTaken, "FILE.T_T", "b5\n"), "", ""},
    {"a stale work file", {}, {{kWork, "stale\n"}}, "FILE.)B)", "FILE.^o^"},
};

// Fills `dir` with the target and the case's other names.
void lay_out(const TempDir& dir, const CrashCase& c) {
  write_file(dir / "FILE.TXT", kOld);
  for (const auto& [name, bytes] : c.earlier) {
    write_file(dir / name, bytes);
  }
}

Names arguments(const CrashCase& c) {
  Names args = c.options;
  args.push_back("FILE.TXT");
  return args;
}

/*
 * What a kill may leave: the target old or new; every earlier name but the
 * work name as it was; with a backup, the old text under the backup name
 * once the target is new.
 */
void expect_whole_state(const Snapshot& after, const Snapshot& done, const CrashCase& c) {
  ASSERT_EQ(after.count("FILE.TXT"), 1u) << "the target has no name";
  const std::string& target = after.at("FILE.TXT");
  EXPECT_TRUE(target == kOld || target == done.at("FILE.TXT"))
      << "the target holds " << target.size() << " bytes, neither text whole";
  for (const auto& [name, bytes] : c.earlier) {
    if (name != kWork) {
      EXPECT_EQ(after.count(name) == 1 ? after.at(name) : "<none>", bytes) << name;
    }
  }
  if (target != kOld && !c.backup.empty()) {
    EXPECT_EQ(after.count(c.backup) == 1 ? after.at(c.backup) : "<none>", kOld)
        << "the old text is not under " << c.backup;
  }
}

/*
 * True when the kill came after the old text got its backup name and
 * before the new text took the target's: the old text has two names.
 */
bool linked_but_not_renamed(const Snapshot& after, const CrashCase& c) {
  return !c.backup.empty() && after.at("FILE.TXT") == kOld && after.count(c.backup) == 1 &&
         after.at(c.backup) == kOld;
}

/*
 * A second run after a kill leaves what one run leaves.  After a kill
 * between the backup's link and the rename the link is a taken name like
 * any other (M10): the second run gives the old text the next backup name
 * too, or, where that link took the last free one, is refused (M9) and
 * changes nothing.
 */
void expect_rerun(const std::string& dir, const Snapshot& after, const Snapshot& done,
                  const RunResult& once, const CrashCase& c) {
  RunResult again = run_rux(dir, arguments(c));
  if (linked_but_not_renamed(after, c) && c.extra.empty()) {
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.out, no_backup_name("FILE.TXT"));
    EXPECT_EQ(again.err, "");
    expect_same(snapshot(dir), after);
    return;
  }
  EXPECT_EQ(again.status, once.status);
  EXPECT_EQ(again.out, once.out);
  EXPECT_EQ(again.err, once.err);
  expect_same(snapshot(dir), linked_but_not_renamed(after, c) ? with(done, c.extra, kOld) : done);
}

// Every N from the first call on, until a run is no longer killed.
TEST(Crash, KilledAtEveryCallLosesNothing) {
  for (const CrashCase& c : kCases) {
    SCOPED_TRACE(c.label);
    TempDir reference;
    lay_out(reference, c);
    const RunResult once = run_rux(reference.path(), arguments(c));
    ASSERT_EQ(once.status, c.backup.empty() && c.options.empty() ? 1 : 0);
    const Snapshot done = snapshot(reference.path());

    TempDir notes;
    bool completed = false;
    for (long n = 1; n <= kMostCalls && !completed; n++) {
      TempDir dir;
      lay_out(dir, c);
      const std::string note = notes / "killed";
      RunResult result = run_rux_crashing(dir.path(), arguments(c), n, note);
      if (result.status != kCrashedStatus) {
        SCOPED_TRACE("run not killed, " + std::to_string(n - 1) + " calls");
        completed = true;
        EXPECT_EQ(result.status, once.status);
        EXPECT_EQ(result.out, once.out);
        EXPECT_EQ(result.err, once.err);
        expect_same(snapshot(dir.path()), done);
        continue;
      }
      SCOPED_TRACE("killed before call " + read_file(note));
      const Snapshot after = snapshot(dir.path());
      expect_whole_state(after, done, c);
      if (after.count("FILE.TXT") == 1 && after.at("FILE.TXT") == kOld) {
        expect_rerun(dir.path(), after, done, once, c);
      } else {
        expect_same(after, done);
      }
    }
    EXPECT_TRUE(completed) << "every run up to " << kMostCalls << " calls was killed";
  }
}

}  // namespace
