// A crash at any moment of a run: rux is stopped dead just before its Nth
// file call (killed by the crash shim on Linux, ended by the fault build on
// Windows), for every N until a run completes.  After each kill every
// target must hold its old or its new text whole, every old text must
// still have a name, and running again on the targets still old must
// leave exactly what one uninterrupted run leaves.  Several targets in one
// directory share their finish, so a kill may fall between their renames.
// On Linux a Ctrl-C is also sent before each call in turn.
#include <gtest/gtest.h>

#include <string>

#include "run_rux.h"
#include "support/test_support.h"

using namespace rux_test;

namespace {

using Names = std::vector<std::string>;

// More calls than any run on a few small files makes; reaching it means
// the count never ended.
constexpr long kMostCalls = 400;

// A target of a case: where one run leaves its old text (empty with -B or
// when refused), and the name a second run after a crash between the
// backup's link and the rename gives the old text too (M10; empty for
// none).
struct Kept {
  std::string name;
  std::string backup;
  std::string extra;
};

struct CrashCase {
  const char* label;
  Names options;              // given before the targets
  Snapshot earlier;           // names beside the targets before the run
  std::vector<Kept> targets;  // named in this order
};

// The old text of a target, its name in it, so no two are alike.
std::string old_text(const std::string& name) {
  return "first line of " + name + "\nsecond line\n";
}

const std::string kWork = "FILE" + kWorkSuffix;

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
    {"with a backup", {}, {}, {{"FILE.TXT", "FILE.)B)", "FILE.^o^"}}},
    {"without a backup", {"-B"}, {}, {{"FILE.TXT", "", ""}}},
    {"default backup name taken",
     {},
     {{"FILE.)B)", "older\n"}},
     {{"FILE.TXT", "FILE.^o^", "FILE.^_^"}}},
    {"five of six backup names taken", {}, kFiveTaken, {{"FILE.TXT", "FILE.T_T", ""}}},
    // M9: refused before anything is made, however far it got.
    {"every backup name taken", {}, with(kFiveTaken, "FILE.T_T", "b5\n"), {{"FILE.TXT", "", ""}}},
    {"a stale work file", {}, {{kWork, "stale\n"}}, {{"FILE.TXT", "FILE.)B)", "FILE.^o^"}}},
};

// Three targets in one directory: one finish for all three.
const CrashCase kBatchCases[] = {
    {"a batch with backups",
     {},
     {},
     {{"A.TXT", "A.)B)", "A.^o^"}, {"B.TXT", "B.)B)", "B.^o^"}, {"C.TXT", "C.)B)", "C.^o^"}}},
    {"a batch without backups",
     {"-B"},
     {},
     {{"A.TXT", "", ""}, {"B.TXT", "", ""}, {"C.TXT", "", ""}}},
    {"a batch, one default backup name taken and one stale work file",
     {},
     {{"B.)B)", "older\n"}, {"C" + kWorkSuffix, "stale\n"}},
     {{"A.TXT", "A.)B)", "A.^o^"}, {"B.TXT", "B.^o^", "B.^_^"}, {"C.TXT", "C.)B)", "C.^o^"}}},
};

// Fills `dir` with the targets and the case's other names.
void lay_out(const TempDir& dir, const CrashCase& c) {
  for (const Kept& target : c.targets) {
    write_file(dir / target.name, old_text(target.name));
  }
  for (const auto& [name, bytes] : c.earlier) {
    write_file(dir / name, bytes);
  }
}

Names arguments(const CrashCase& c, const std::vector<Kept>& targets) {
  Names args = c.options;
  for (const Kept& target : targets) {
    args.push_back(target.name);
  }
  return args;
}

bool is_old(const Snapshot& after, const Kept& target) {
  return after.count(target.name) == 1 && after.at(target.name) == old_text(target.name);
}

/*
 * What a kill may leave: each target old or new; every earlier name but a
 * work name as it was; with a backup, the old text under the backup name
 * once the target is new.
 */
void expect_whole_state(const Snapshot& after, const Snapshot& done, const CrashCase& c) {
  for (const Kept& target : c.targets) {
    SCOPED_TRACE(target.name);
    ASSERT_EQ(after.count(target.name), 1u) << "the target has no name";
    const std::string& now = after.at(target.name);
    EXPECT_TRUE(now == old_text(target.name) || now == done.at(target.name))
        << "the target holds " << now.size() << " bytes, neither text whole";
    if (!is_old(after, target) && !target.backup.empty()) {
      EXPECT_EQ(after.count(target.backup) == 1 ? after.at(target.backup) : "<none>",
                old_text(target.name))
          << "the old text is not under " << target.backup;
    }
  }
  for (const auto& [name, bytes] : c.earlier) {
    if (name.find(kWorkSuffix) == std::string::npos) {
      EXPECT_EQ(after.count(name) == 1 ? after.at(name) : "<none>", bytes) << name;
    }
  }
}

/*
 * True when the kill came after the old text got its backup name and
 * before the new text took the target's: the old text has two names.
 */
bool linked_but_not_renamed(const Snapshot& after, const Kept& target) {
  return !target.backup.empty() && is_old(after, target) && after.count(target.backup) == 1 &&
         after.at(target.backup) == old_text(target.name);
}

/*
 * A second run on the targets still old leaves what one run leaves.  After
 * a kill between a backup's link and its rename the link is a taken name
 * like any other (M10): the second run gives the old text the next backup
 * name too, or, where that link took the last free one, is refused (M9)
 * and changes nothing.
 */
void expect_rerun(const std::string& dir, const Snapshot& after, const Snapshot& done,
                  const RunResult& once, const CrashCase& c) {
  std::vector<Kept> old;
  Snapshot expected = done;
  bool refused = false;
  for (const Kept& target : c.targets) {
    if (is_old(after, target)) {
      old.push_back(target);
    }
    if (linked_but_not_renamed(after, target)) {
      refused = refused || target.extra.empty();
      expected[target.extra] = old_text(target.name);
    }
  }
  if (old.empty()) {
    expect_same(after, done);
    return;
  }
  RunResult again = run_rux(dir, arguments(c, old));
  if (refused) {
    ASSERT_EQ(old.size(), 1u);
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.out, no_backup_name(old[0].name));
    EXPECT_EQ(again.err, "");
    expect_same(snapshot(dir), after);
    return;
  }
  EXPECT_EQ(again.status, once.status);
  EXPECT_EQ(again.out, once.out);
  EXPECT_EQ(again.err, once.err);
  expect_same(snapshot(dir), expected);
}

#ifndef _WIN32
// How many targets of the case hold a text other than their old one.
int new_targets(const Snapshot& after, const CrashCase& c) {
  int count = 0;
  for (const Kept& target : c.targets) {
    count += is_old(after, target) ? 0 : 1;
  }
  return count;
}

/*
 * A Ctrl-C just before call `n`: the run ends with status 1 and leaves no
 * work file of its own; each target holds its old text, with no new name
 * beside it, or its new one with the old under its backup name; and the
 * run stops at once: past what a kill before the same call leaves new,
 * only the target whose finish was under way may be.  A run that makes
 * fewer calls is not interrupted and leaves what one run leaves.
 */
void expect_interrupt_before(long n, const Snapshot& killed, const Snapshot& done,
                             const RunResult& once, const CrashCase& c) {
  TempDir dir;
  lay_out(dir, c);
  TempDir notes;
  const std::string note = notes / "interrupted";
  RunResult result = run_rux_interrupted(dir.path(), arguments(c, c.targets), n, note);
  const Snapshot after = snapshot(dir.path());
  if (!file_exists(note)) {
    EXPECT_EQ(result.status, once.status);
    expect_same(after, done);
    return;
  }
  SCOPED_TRACE("interrupted before call " + read_file(note));
  EXPECT_EQ(result.status, 1);
  for (const auto& [name, bytes] : after) {
    if (c.earlier.count(name) == 0) {
      EXPECT_EQ(name.find(kWorkSuffix), std::string::npos) << name << " is left";
    }
  }
  expect_whole_state(after, done, c);
  for (const Kept& target : c.targets) {
    if (is_old(after, target) && !target.backup.empty() && c.earlier.count(target.backup) == 0) {
      EXPECT_EQ(after.count(target.backup), 0u) << target.backup << " was made";
    }
  }
  EXPECT_LE(new_targets(after, c), new_targets(killed, c) + 1);
}
#endif

// Kills each run of the cases before every call from the first on, until
// a run is no longer killed; on Linux each run is also interrupted there.
void kill_at_every_call(const CrashCase* cases, size_t count) {
  for (const CrashCase& c : std::vector<CrashCase>(cases, cases + count)) {
    SCOPED_TRACE(c.label);
    TempDir reference;
    lay_out(reference, c);
    const RunResult once = run_rux(reference.path(), arguments(c, c.targets));
    const bool refused = c.targets[0].backup.empty() && c.options.empty();
    ASSERT_EQ(once.status, refused ? 1 : 0);
    const Snapshot done = snapshot(reference.path());

    TempDir notes;
    bool completed = false;
    std::string calls;  // the killed calls in turn, one line each
    for (long n = 1; n <= kMostCalls && !completed; n++) {
      TempDir dir;
      lay_out(dir, c);
      const std::string note = notes / "killed";
      RunResult result = run_rux_crashing(dir.path(), arguments(c, c.targets), n, note);
      if (result.status != kCrashedStatus) {
        SCOPED_TRACE("run not killed, " + std::to_string(n - 1) + " calls");
        completed = true;
        EXPECT_EQ(result.status, once.status);
        EXPECT_EQ(result.out, once.out);
        EXPECT_EQ(result.err, once.err);
        expect_same(snapshot(dir.path()), done);
        // The renames are stored: the directory is synced after the last.
        const size_t last_rename = calls.rfind(" rename\n");
        if (last_rename != std::string::npos) {
          EXPECT_NE(calls.find(" fsync\n", last_rename), std::string::npos) << calls;
        }
        continue;
      }
      calls += read_file(note);
      SCOPED_TRACE("killed before call " + read_file(note));
      const Snapshot after = snapshot(dir.path());
      expect_whole_state(after, done, c);
#ifndef _WIN32
      expect_interrupt_before(n, after, done, once, c);
#endif
      expect_rerun(dir.path(), after, done, once, c);
    }
    EXPECT_TRUE(completed) << "every run up to " << kMostCalls << " calls was killed";
  }
}

// Every N from the first call on, until a run is no longer killed (or
// interrupted).
TEST(Crash, KilledAtEveryCallLosesNothing) {
  kill_at_every_call(kCases, sizeof kCases / sizeof kCases[0]);
}

// The same for three targets that share one finish.
TEST(Crash, KilledAtEveryCallOfABatchLosesNothing) {
  kill_at_every_call(kBatchCases, sizeof kBatchCases / sizeof kBatchCases[0]);
}

}  // namespace
