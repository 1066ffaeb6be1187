// How the command line names targets, through the built binary: every file
// named is formatted in turn, absolute paths, "--" and the long options.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "run_rux.h"
#include "support/test_support.h"

using namespace rux_test;

namespace {

using Names = std::vector<std::string>;

const std::string kInput = "one\ntwo\n";
const std::string kOutput = "one\r\ntwo\r\n\r\n";

// A line with ① and ②, which the default table replaces with 1 and 2 in
// full width, and its report under `name` at line 1.
const std::string kDependent =
    "a\x87\x40"
    "b\x87\x41\n";
std::string dependent_report(const std::string& name) {
  return message("\n" + name + " 1 \x8ds\x96\xda\n" +
                 "a\x87\x40"
                 "b\x87\x41\n" +
                 " ^^ ^^" + std::string(72, ' ') + "\n" +
                 "a\x82\x50"
                 "b\x82\x51\n");
}

// Cases that need a Linux shell, signals or absolute paths from the root;
// Windows has its own for full paths.
#ifndef _WIN32

std::string upper(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 0x20);
    }
  }
  return name;
}

#endif

// The lines of usage row 0, the version line.
const std::string kVersion = message(
    "RUX Ver 1.00  \x8a\xc8\x88\xd5 Up/Down \x83h\x83L\x83\x85\x83\x81\x83\x93\x83g\x81"
    "E\x83t\x83H\x81[\x83}\x83"
    "b\x83^ (\x8b@\x8e\xed\x88\xcb\x91\xb6\x95\xb6\x8e\x9a\x95\xcf\x8a\xb7)\n");

// Every file named is formatted in the order given, with the options
// wherever they stand; one that cannot be taken gets its message, the rest
// go on, and the status tells that one failed.
TEST(SeveralTargets, EachFormattedInTurnAndFailuresCounted) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string out;
    int status;
    Names files;
  } cases[] = {
      {"three files",
       {"-I0", "A.TXT", "B.TXT", "C.TXT"},
       "",
       0,
       {"A.)B)", "A.TXT", "B.)B)", "B.TXT", "C.)B)", "C.TXT"}},
      {"a missing one in the middle",
       {"A.TXT", "NONE.TXT", "C.TXT", "-I0"},
       missing_target("NONE.TXT"),
       1,
       {"A.)B)", "A.TXT", "C.)B)", "C.TXT"}},
      {"options wherever they stand", {"A.TXT", "C.TXT", "-B"}, "", 0, {"A.TXT", "C.TXT"}},
      {"two missing ones",
       {"X.TXT", "A.TXT", "Y.TXT"},
       missing_target("X.TXT") + missing_target("Y.TXT"),
       1,
       {"A.)B)", "A.TXT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) {
      if (std::find(c.args.begin(), c.args.end(), name) != c.args.end()) {
        write_file(dir / name, kInput);
      }
    }
    RunResult result = run_rux(dir.path(), c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(list_dir(dir.path()), c.files);
    for (const std::string& name : c.files) {
      EXPECT_EQ(read_file(dir / name), name.find(".TXT") != std::string::npos ? kOutput : kInput)
          << name;
    }
  }
}

// Each target is a run of its own: the report names it, and the progress
// count starts again from 0.
TEST(SeveralTargets, ReportsAndProgressPerTarget) {
  TempDir dir;
  const std::string lines = repeat("x\n", 1500);
  write_file(dir / "a.txt", kDependent + lines);
  write_file(dir / "b.txt", lines + kDependent);
  RunResult result = run_rux(dir.path(), {"a.txt", "b.txt", "-B"});
  EXPECT_EQ(result.status, 0);
  std::string second = dependent_report("B.TXT");
  second.replace(second.find(" 1 "), 3, " 1501 ");
  EXPECT_EQ(result.out, dependent_report("A.TXT") + second);
  EXPECT_EQ(result.err, progress(1000) + progress(1000));
  EXPECT_EQ(list_dir(dir.path()), (Names{"a.txt", "b.txt"}));
}

// A target's new text, report and progress are what a run of its own
// gives, whatever the target before left in the run's buffers: a large
// file first, then small ones that end inside a double-byte character,
// after an ESC, in blank lines, and at a 0x1A with text after it.
TEST(SeveralTargets, EachAsInARunOfItsOwn) {
  std::mt19937 random(4);
  const char* const pieces[] = {"\x82\xa0", "\x88", "\n",       "\r\n",    "  ",
                                "\x87\x40", "\x1b", "\x81\x40", "\xfa\x40"};
  // Random text of `size` bytes or a few more, then `end`.
  auto random_text = [&](std::size_t size, const char* end) {
    std::string bytes;
    while (bytes.size() < size) {
      if (random() % 4 != 0) {
        bytes.push_back(static_cast<char>('a' + random() % 26));
      } else {
        bytes.append(pieces[random() % (sizeof pieces / sizeof pieces[0])]);
      }
    }
    return bytes.append(end);
  };
  const std::vector<std::string> inputs = {random_text(200000, "\x88"),
                                           random_text(3000, "\x88"),
                                           random_text(10, "\x1b"),
                                           random_text(0, "\n\n\n"),
                                           random_text(5000, "\x1a").append(random_text(100, "")),
                                           random_text(0, "\x82"),
                                           random_text(70000, "")};
  Names names;
  std::string alone_out;
  std::string alone_err;
  std::vector<std::string> alone_text;
  for (std::size_t i = 0; i < inputs.size(); i++) {
    TempDir dir;
    names.push_back(std::string(1, static_cast<char>('a' + i)).append(".txt"));
    write_file(dir / names.back(), inputs[i]);
    RunResult result = run_rux(dir.path(), {"-B", names.back()});
    ASSERT_EQ(result.status, 0);
    alone_out += result.out;
    alone_err += result.err;
    alone_text.push_back(read_file(dir / names.back()));
  }
  TempDir dir;
  for (std::size_t i = 0; i < inputs.size(); i++) {
    write_file(dir / names[i], inputs[i]);
  }
  Names args = names;
  args.insert(args.begin(), "-B");
  RunResult together = run_rux(dir.path(), args);
  EXPECT_EQ(together.status, 0);
  EXPECT_EQ(together.out, alone_out);
  EXPECT_EQ(together.err, alone_err);
  for (std::size_t i = 0; i < inputs.size(); i++) {
    EXPECT_EQ(read_file(dir / names[i]), alone_text[i]) << names[i];
  }
}

// Targets whose names would meet never share one finish: a run of several
// names leaves what one run per name leaves.  The same file named twice is
// formatted twice and keeps two backups; a name that shares a base, a
// backup name among the targets, directories in turn and (on Linux) a link
// named beside its file all come out as in runs of their own.
TEST(SeveralTargets, AsManyRunsOfOneNameEach) {
  const struct {
    const char* what;
    Names names;
  } cases[] = {
      {"the same file twice", {"a.txt", "a.txt"}},
      {"names sharing a base", {"memo.txt", "b.txt", "memo.doc"}},
      {"a backup name named after its target", {"a.txt", "b.txt", "a.)B)"}},
      {"directories in turn", {"a.txt", "sub/a.txt", "b.txt", "sub/b.txt"}},
#ifndef _WIN32
      {"a link and its file", {"link.txt", "b.txt", "real.txt"}},
#endif
  };
  const auto lay_out = [](const TempDir& dir) {
    std::filesystem::create_directory(as_path(dir / "sub"));
    for (const char* name :
         {"a.txt", "b.txt", "memo.txt", "memo.doc", "real.txt", "sub/a.txt", "sub/b.txt"}) {
      write_file(dir / name, std::string("text of ") + name + "\n");
    }
#ifndef _WIN32
    std::filesystem::create_symlink("real.txt", as_path(dir / "link.txt"));
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir apart;
    lay_out(apart);
    for (const std::string& name : c.names) {
      ASSERT_EQ(run_rux(apart.path(), {name}).status, 0) << name;
    }
    TempDir together;
    lay_out(together);
    RunResult result = run_rux(together.path(), c.names);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    expect_same(snapshot(together.path()), snapshot(apart.path()));
  }
}

// No name at all, also after "--": the missing-target message with an
// empty name, as before.
TEST(SeveralTargets, NoNameIsOneFailure) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-B"}, std::vector<std::string>{"--"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    TempDir dir;
    RunResult result = run_rux(dir.path(), args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, missing_target(""));
    EXPECT_EQ(result.err, "");
  }
}

#ifndef _WIN32

// A target refused after it was opened keeps no handle: with room for a
// few handles only, forty UTF-8 files refused in a row still leave room
// for the last file, which is formatted.
TEST(SeveralTargets, NoHandleKeptByAFailedTarget) {
  TempDir dir;
  std::vector<std::string> args = {"-c", "ulimit -n 24 && exec \"$0\" \"$@\"", RUX_BINARY, "-B"};
  std::string out;
  for (int i = 0; i < 40; i++) {
    std::string name = std::to_string(i);
    name += ".txt";
    write_file(dir / name, "\xe3\x81\x82\n");
    args.push_back(name);
    out += "UTF-8 \x82\xcc\xcc\xa7\xb2\xd9\x82\xc5\x82\xb7. " + upper(name) + "\n";
  }
  write_file(dir / "last.txt", kInput);
  args.push_back("last.txt");
  RunResult result = run_program("/bin/sh", dir.path(), args);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, out);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read_file(dir / "last.txt"), kOutput);
}

void write_repeat(const std::string& path, const std::string& line, long count) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  for (long i = 0; i < count; i++) {
    file.write(line.data(), static_cast<std::streamsize>(line.size()));
  }
  if (!file) {
    throw std::runtime_error("cannot write " + path);
  }
}

bool has_printed_to_err(const Started& run) {
  struct stat status;
  return fstat(fileno(run.err), &status) == 0 && status.st_size > 0;
}

// An interrupt while the second of three targets is formatted ends the run
// with status 1 and leaves the third untouched.  A first target in the
// same directory still waits for the finish it shares with the second, so
// it is rolled back too; one in another directory was finished before the
// second began.  A run that ended before the signal came is tried again on
// a larger second file.
TEST(SeveralTargets, InterruptInTheSecondEndsTheRun) {
  const std::string line = std::string(1000, 'x') + "\n";
  const struct {
    const char* what;
    std::string first;  // the first target
    Names after;        // every name once the run has ended
    bool first_done;
  } cases[] = {
      {"the first beside it", "A.TXT", {"A.TXT", "BIG.TXT", "C.TXT", "sub"}, false},
      {"the first in another directory",
       "sub/A.TXT",
       {"BIG.TXT", "C.TXT", "sub", "sub/A.)B)", "sub/A.TXT"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool interrupted = false;
    for (long mebibytes = 64; mebibytes <= 512 && !interrupted; mebibytes *= 2) {
      long count = mebibytes * 1024 * 1024 / static_cast<long>(line.size());
      TempDir dir;
      mkdir((dir / "sub").c_str(), 0755);
      write_file(dir / c.first, kInput);
      write_repeat(dir / "BIG.TXT", line, count);
      write_file(dir / "C.TXT", kInput);
      Started run = start_rux(dir.path(), {"-I0", c.first, "BIG.TXT", "C.TXT"});
      // The first progress message comes from the second target.
      while (!has_exited(&run) && !has_printed_to_err(run)) {
        struct timespec moment = {0, 20000};
        nanosleep(&moment, nullptr);
      }
      if (!has_exited(&run)) {
        kill(run.pid, SIGINT);
      }
      RunResult result = wait_program(&run);
      if (result.status == 0) {
        continue;
      }
      interrupted = true;
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err.substr(0, progress(1000).size()), progress(1000));
      EXPECT_EQ(names_of(snapshot(dir.path())), c.after);
      EXPECT_EQ(read_file(dir / c.first), c.first_done ? kOutput : kInput);
      EXPECT_EQ(read_file(dir / "C.TXT"), kInput);
      struct stat status;
      ASSERT_EQ(stat((dir / "BIG.TXT").c_str(), &status), 0);
      EXPECT_EQ(status.st_size, count * static_cast<long>(line.size()));
    }
    EXPECT_TRUE(interrupted) << "every run ended before the signal arrived";
  }
}

// An argument that begins with '/' is a file name when its first part
// names an entry of the root directory; otherwise it stays an option.
TEST(AbsolutePaths, NameFilesWhenTheirFirstPartIsInTheRoot) {
  TempDir dir;
  const std::string memo = dir / "memo.txt";
  const std::string spaced = dir / "a b.txt";
  write_file(memo, kInput);
  write_file(spaced, kInput);
  TempDir elsewhere;
  RunResult result = run_rux(elsewhere.path(), {"-B", memo, spaced});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read_file(memo), kOutput);
  EXPECT_EQ(read_file(spaced), kOutput);
  EXPECT_EQ(list_dir(dir.path()), (Names{"a b.txt", "memo.txt"}));

  // A missing one is named in its message as every name is, upper-cased.
  result = run_rux(elsewhere.path(), {dir / "none.txt"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, missing_target(upper(dir / "none.txt")));
  EXPECT_EQ(list_dir(elsewhere.path()), Names{});
}

// D26: an argument that begins with '/' and holds a second '/' is a file
// name, whether or not its directory exists: "/backup/old.txt" is a missing
// file, not -B, and the file after it keeps its backup.  An -E or -T value
// with a '/' is written with '-'.
TEST(AbsolutePaths, ASecondSlashMakesAFileName) {
  TempDir dir;
  write_file(dir / "z.txt", kInput);
  write_file(dir / "t.tbl", "");
  RunResult result = run_rux(dir.path(), {"-I0", "/backup/old.txt", "z.txt"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, missing_target("/BACKUP/OLD.TXT"));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read_file(dir / "z.txt"), kOutput);
  EXPECT_EQ(read_file(dir / "z.)B)"), kInput);

  result = run_rux(dir.path(), {"/T" + dir.path() + "/t.tbl", "z.txt", "//tmp"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out,
            missing_target(upper("/T" + dir.path() + "/t.tbl")) + missing_target("//TMP"));
  EXPECT_EQ(read_file(dir / "z.^o^"), kOutput);
}

#endif

TEST(AbsolutePaths, OptionsThatLookLikePathsStayOptions) {
  const struct {
    std::vector<std::string> args;
    std::string text;
    Names files;
  } cases[] = {
      {{"/C10", "F.TXT"}, "0123456789\r\nABCDEFGHIJ\r\n\r\n", {"F.)B)", "F.TXT"}},
      {{"/B", "F.TXT"}, "0123456789ABCDEFGHIJ\r\n\r\n", {"F.TXT"}},
      {{"-I0", "/", "F.TXT"}, "0123456789ABCDEFGHIJ\r\n\r\n", {"F.)B)", "F.TXT"}},
#ifdef _WIN32
      // Windows paths never begin with '/'.
      {{"-I0", "/Tsub/t.tbl", "F.TXT"}, "0123456789ABCDEFGHIJ\r\n\r\n", {"F.)B)", "F.TXT"}},
      {{"//tmp", "F.TXT"}, "0123456789ABCDEFGHIJ\r\n\r\n", {"F.)B)", "F.TXT"}},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    TempDir dir;
    write_file(dir / "F.TXT", "0123456789ABCDEFGHIJ\n");
    RunResult result = run_rux(dir.path(), c.args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(dir / "F.TXT"), c.text);
    EXPECT_EQ(list_dir(dir.path()), c.files);
  }
}

// After "--" every argument is a file name, even one that looks like an
// option or like "--" itself.
TEST(EndOfOptions, EveryLaterArgumentIsAFileName) {
  TempDir dir;
  write_file(dir / "-n.txt", kInput);
  write_file(dir / "--", kInput);
  RunResult result = run_rux(dir.path(), {"-B", "--", "-n.txt", "--", "-h", "/C10"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, missing_target("-H") + missing_target("/C10"));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read_file(dir / "-n.txt"), kOutput);
  EXPECT_EQ(read_file(dir / "--"), kOutput);
  EXPECT_EQ(list_dir(dir.path()), (Names{"--", "-n.txt"}));
}

// --help shows the usage screen and, below it, the notes of
// tests/fixtures/help-notes.txt (D33); --version shows the screen's first
// row; status 0, nothing touched.  Only those exact words are long
// options: any other "--..." is the letter '-', ignored.
TEST(LongOptions, HelpAndVersionExactlyInLowerCase) {
  const std::string usage = run_rux(TempDir().path(), {"-h"}).out;
  const std::string help = usage + message(fixture("help-notes.txt"));
  const struct {
    std::vector<std::string> args;
    std::string out;
    int status;
  } cases[] = {
      {{"--help"}, help, 0},          {{"F.TXT", "--help", "G.TXT"}, help, 0},
      {{"--version"}, kVersion, 0},   {{"F.TXT", "--version"}, kVersion, 0},
      {{"--HELP", "F.TXT"}, "", 0},   {{"--Version", "F.TXT"}, "", 0},
      {{"--helpme", "F.TXT"}, "", 0}, {{"--", "--help"}, missing_target("--HELP"), 1},
  };
  EXPECT_EQ(usage.substr(0, kVersion.size()), kVersion);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    TempDir dir;
    write_file(dir / "F.TXT", kInput);
    RunResult result = run_rux(dir.path(), c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
    bool formatted = c.status == 0 && c.out.empty();
    EXPECT_EQ(read_file(dir / "F.TXT"), formatted ? kOutput : kInput);
    EXPECT_EQ(list_dir(dir.path()), formatted ? (Names{"F.)B)", "F.TXT"}) : Names{"F.TXT"});
  }
}

// Names too long for a field are printed like every other name in their
// messages: upper-cased, and in CP932 when the whole name converts.
TEST(OverlongNames, PrintedUpperCasedAndConverted) {
  // メモ in UTF-8 and in CP932.
  const std::string long_name = std::string(5000, 'a') + "\xe3\x83\xa1\xe3\x83\xa2.txt";
  const std::string printed = std::string(5000, 'A') + "\x83\x81\x83\x82.TXT";
  TempDir dir;
  RunResult result = run_rux(dir.path(), {long_name});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, missing_target(printed));
  EXPECT_EQ(result.err, reason(kNameTooLong));

  // "依存変換テーブル NAME がありません.\n" and "処理を中止します.\n"
  result = run_rux(dir.path(), {"-T" + long_name, "F.TXT"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out,
            message("\x88\xcb\x91\xb6\x95\xcf\x8a\xb7\x83"
                    "e\x81[\x83u\x83\x8b " +
                    printed +
                    " \x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1.\n"
                    "\x8f\x88\x97\x9d\x82\xf0\x92\x86\x8e~\x82\xb5\x82\xdc\x82\xb7.\n"));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(list_dir(dir.path()), Names{});
}

}  // namespace
