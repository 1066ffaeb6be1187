// The command line through the built binary: the usage screen, and each
// option judged by what it leaves behind (the rewritten file, the backup,
// the messages and the exit status).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_rux.h"
#include "support/test_support.h"

using namespace rux_test;

namespace {

const std::string kStopped = sjis("処理を中止します.\n");

// A file that every option below changes visibly: a run of blank lines for
// -L and a line longer than ten bytes for -C.
const std::string kInput = "a\r\n\r\n\r\n0123456789ABCDEFGHIJ\r\n";
const std::string kPlain = "a\r\n\r\n\r\n0123456789ABCDEFGHIJ\r\n\r\n";
const std::string kSqueezed = "a\r\n\r\n0123456789ABCDEFGHIJ\r\n\r\n";
const std::string kAtTen = "a\r\n\r\n\r\n0123456789\r\nABCDEFGHIJ\r\n\r\n";

using Names = std::vector<std::string>;

// No argument, or -? / -H (either case, '-' or '/') anywhere on the line:
// the usage screen of tests/fixtures/usage.txt, status 0, and no file read
// or changed.
TEST(Usage, ShownForNoArgumentAndHelpAnywhere) {
  const std::vector<std::string> lines[] = {
      {},
      {"-?"},
      {"/?"},
      {"-H"},
      {"-h"},
      {"/h"},
      {"-help"},
      {"F.TXT", "-?"},
      {"-?", "F.TXT"},
      {"-B", "F.TXT", "-h"},
      {"F.TXT", "/H", "-B"},
      {"-TNOSUCH.TBL", "F.TXT", "-H"},
  };
  for (const std::vector<std::string>& args : lines) {
    SCOPED_TRACE(testing::PrintToString(args));
    TempDir dir;
    write_file(dir / "F.TXT", kInput);
    RunResult result = run_rux(dir.path(), args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, message(fixture("usage.txt")));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(list_dir(dir.path()), Names{"F.TXT"});
    EXPECT_EQ(read_file(dir / "F.TXT"), kInput);
  }
}

struct OptionCase {
  std::vector<std::string> args;  // the whole command line after the program
  std::string expected;           // F.TXT afterwards
  Names files;                    // what the directory holds afterwards
};

// The backup of F.TXT with the extension "" (-E alone): "F.", which Windows
// stores without its trailing dot.
#ifdef _WIN32
const std::string kDotOnly = "F";
#else
const std::string kDotOnly = "F.";
#endif

// Each option by its effect.  Every file left besides F.TXT is the backup
// and holds the input unchanged.
TEST(Options, ChangeTheTextAndTheBackup) {
  const OptionCase cases[] = {
      {{"F.TXT"}, kPlain, {"F.)B)", "F.TXT"}},
      // -B toggles; -E sets the extension and turns the backup back on.
      {{"-B", "F.TXT"}, kPlain, {"F.TXT"}},
      {{"-B", "F.TXT", "-b"}, kPlain, {"F.)B)", "F.TXT"}},
      {{"-B", "-EABC", "F.TXT"}, kPlain, {"F.ABC", "F.TXT"}},
      {{"-EABC", "-B", "F.TXT"}, kPlain, {"F.TXT"}},
      {{"-EBAK", "F.TXT"}, kPlain, {"F.BAK", "F.TXT"}},
      {{"-EABCD", "F.TXT"}, kPlain, {"F.ABC", "F.TXT"}},
      {{"-E", "F.TXT"}, kPlain, {kDotOnly, "F.TXT"}},
      // In -BL the L is the value of -B: no backup, and no squeezing.
      {{"-BL", "F.TXT"}, kPlain, {"F.TXT"}},
      {{"-L", "F.TXT"}, kSqueezed, {"F.)B)", "F.TXT"}},
      {{"F.TXT", "-Lxyz"}, kSqueezed, {"F.)B)", "F.TXT"}},
      {{"-C10", "F.TXT"}, kAtTen, {"F.)B)", "F.TXT"}},
      // '/' works as '-' does.
      {{"/C10", "/L", "/EBAK", "F.TXT"},
       "a\r\n\r\n0123456789\r\nABCDEFGHIJ\r\n\r\n",
       {"F.BAK", "F.TXT"}},
      {{"/B", "F.TXT"}, kPlain, {"F.TXT"}},
      // Unknown letters and a bare '/' are ignored (a bare '-' is standard
      // input, F1).
      {{"-Z", "/", "F.TXT", "/"}, kPlain, {"F.)B)", "F.TXT"}},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    TempDir dir;
    write_file(dir / "F.TXT", kInput);
    RunResult result = run_rux(dir.path(), c.args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(dir / "F.TXT"), c.expected);
    EXPECT_EQ(list_dir(dir.path()), c.files);
    for (const std::string& name : c.files) {
      if (name != "F.TXT") {
        EXPECT_EQ(read_file(dir / name), kInput) << name;
      }
    }
  }
}

// A name that differs only in case: a second file on Linux; on Windows,
// whose names ignore case, the target itself, so none is made there.
#ifdef _WIN32
const Names kCaseTwin = {};
#else
const Names kCaseTwin = {"MEMO.TXT"};
#endif

// `names` after the case twin, when there is one, in the sorted order of a
// directory listing (upper case first).
Names with_case_twin(const Names& names) {
  Names all = kCaseTwin;
  all.insert(all.end(), names.begin(), names.end());
  return all;
}

// The file system gets the names as typed; messages print them upper-cased.
TEST(Options, NamesAsTypedOnDiskUpperCasedInMessages) {
  TempDir dir;
  write_file(dir / "memo.txt", kInput);
  for (const std::string& twin : kCaseTwin) {
    write_file(dir / twin, "other");
  }
  RunResult result = run_rux(dir.path(), {"memo.txt", "-Ebak"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read_file(dir / "memo.txt"), kPlain);
  EXPECT_EQ(read_file(dir / "memo.bak"), kInput);
  for (const std::string& twin : kCaseTwin) {
    EXPECT_EQ(read_file(dir / twin), "other");
  }
  EXPECT_EQ(list_dir(dir.path()), with_case_twin({"memo.bak", "memo.txt"}));

  result = run_rux(dir.path(), {"-Eabcd", "memo.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read_file(dir / "memo.abc"), kPlain);
  EXPECT_EQ(list_dir(dir.path()), with_case_twin({"memo.abc", "memo.bak", "memo.txt"}));

  result = run_rux(dir.path(), {"nosuch.txt"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, missing_target("NOSUCH.TXT"));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(list_dir(dir.path()), with_case_twin({"memo.abc", "memo.bak", "memo.txt"}));
}

// The value of -C is glued to its letter: "-C 20" is -C with an empty value
// (width 78) and a file named 20.
TEST(Options, BlankAfterWidthLetterMakesAFileName) {
  TempDir dir;
  const std::string line(100, 'x');
  write_file(dir / "20", line + "\r\n");
  RunResult result = run_rux(dir.path(), {"-C", "20"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read_file(dir / "20"),
            std::string(78, 'x') + "\r\n" + std::string(22, 'x') + "\r\n\r\n");
  EXPECT_EQ(read_file(dir / "20.)B)"), line + "\r\n");
  EXPECT_EQ(list_dir(dir.path()), (Names{"20", "20.)B)"}));
}

// Of two file names both are formatted, each with its backup.
TEST(Options, EveryFileNameFormatted) {
  TempDir dir;
  write_file(dir / "A.TXT", kInput);
  write_file(dir / "B.TXT", kInput);
  RunResult result = run_rux(dir.path(), {"A.TXT", "B.TXT"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(read_file(dir / "A.TXT"), kPlain);
  EXPECT_EQ(read_file(dir / "B.TXT"), kPlain);
  EXPECT_EQ(read_file(dir / "A.)B)"), kInput);
  EXPECT_EQ(read_file(dir / "B.)B)"), kInput);
  EXPECT_EQ(list_dir(dir.path()), (Names{"A.)B)", "A.TXT", "B.)B)", "B.TXT"}));
}

// A command line whose arguments are all options names no file: the
// missing-target message with no name, status 1, nothing changed.
TEST(Options, NoFileNamed) {
  const std::vector<std::string> lines[] = {{"/"}, {"-Z"}, {"-L", "/"}, {"-B", "-C20"}};
  for (const std::vector<std::string>& args : lines) {
    SCOPED_TRACE(testing::PrintToString(args));
    TempDir dir;
    write_file(dir / "F.TXT", kInput);
    RunResult result = run_rux(dir.path(), args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, missing_target(""));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(list_dir(dir.path()), Names{"F.TXT"});
    EXPECT_EQ(read_file(dir / "F.TXT"), kInput);
  }
}

// -I takes its first byte when it is 0 to 3 and is otherwise ignored.  A
// table of one code (0x8740 becomes AB) shows the mode: 0 nothing, 1 the
// report without replacing, 2 the heading and the replacement, 3 both.
TEST(Options, ConvertModeFromI) {
  const std::string table = ";one code\n@8740,40\nAB\n";
  const std::string input = "x\x87\x40y\r\n";
  const std::string kept = "x\x87\x40y\r\n\r\n";
  const std::string converted = "xABy\r\n\r\n";
  // "\nMEMO.TXT 1 行目\n", the line, the marker row of 78 columns, the line
  // converted.
  const std::string heading = "\nMEMO.TXT 1 \x8ds\x96\xda\n";
  const std::string shown = heading + "x\x87\x40y\n" + " ^^" + std::string(75, ' ') + "\n";
  const std::string full = shown + "xABy\n";
  const struct {
    std::vector<std::string> options;
    std::string out;
    std::string text;
  } cases[] = {
      {{"-I0"}, "", kept},           {{"-I1"}, shown, kept},        {{"-I12"}, shown, kept},
      {{"-I2"}, heading, converted}, {{"/I2"}, heading, converted}, {{"-I3"}, full, converted},
      {{}, full, converted},         {{"-I4"}, full, converted},    {{"-Ix"}, full, converted},
      {{"-I"}, full, converted},     {{"-I1", "-I4"}, shown, kept},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    TempDir dir;
    write_file(dir / "T.TBL", table);
    write_file(dir / "memo.txt", input);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-TT.TBL", "memo.txt"});
    RunResult result = run_rux(dir.path(), args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, message(c.out));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(dir / "memo.txt"), c.text);
    EXPECT_EQ(read_file(dir / "memo.)B)"), input);
    EXPECT_EQ(list_dir(dir.path()), (Names{"T.TBL", "memo.)B)", "memo.txt"}));
  }
}

// -W takes its first byte when it is 0 to 2 and is otherwise ignored.  A
// table whose first line is no comment and no header gets a warning in
// modes 0 and 1; mode 0 then stops before the target is touched.
TEST(Options, TableErrorModeFromW) {
  // "有効でない文字列があります( 1 行目 ).\n", the line, then
  // "このﾌｧｲﾙ(W.TBL)は依存文字情報ﾃｰﾌﾞﾙでない可能性があります.\n".
  const std::string warning =
      "\x97L\x8c\xf8\x82\xc5\x82\xc8\x82\xa2\x95\xb6\x8e\x9a\x97\xf1\x82\xaa\x82\xa0\x82\xe8\x82"
      "\xdc\x82\xb7( 1 \x8ds\x96\xda ).\n"
      "X\n"
      "\x82\xb1\x82\xcc\xcc\xa7\xb2\xd9(W.TBL)\x82\xcd\x88\xcb\x91\xb6\x95\xb6\x8e\x9a\x8f\xee\x95"
      "\xf1\xc3\xb0\xcc\xde\xd9\x82\xc5\x82\xc8\x82\xa2\x89\xc2\x94\\\x90\xab\x82\xaa\x82\xa0\x82"
      "\xe8\x82\xdc\x82\xb7.\n";
  const struct {
    std::vector<std::string> options;
    std::string out;
    int status;
  } cases[] = {
      {{}, warning, 0},
      {{"-W1"}, warning, 0},
      {{"-W3"}, warning, 0},
      {{"-W"}, warning, 0},
      {{"-W2"}, "", 0},
      {{"/W2"}, "", 0},
      {{"-w2"}, "", 0},
      {{"-W0"}, warning + kStopped, 1},
      {{"-W0x"}, warning + kStopped, 1},
      {{"-W0", "-W3"}, warning + kStopped, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    TempDir dir;
    write_file(dir / "W.TBL", "X\n@8740,40\nAB\n");
    write_file(dir / "F.TXT", kInput);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-TW.TBL", "F.TXT"});
    RunResult result = run_rux(dir.path(), args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, message(c.out));
    EXPECT_EQ(result.err, "");
    if (c.status == 0) {
      EXPECT_EQ(read_file(dir / "F.TXT"), kPlain);
      EXPECT_EQ(list_dir(dir.path()), (Names{"F.)B)", "F.TXT", "W.TBL"}));
    } else {
      EXPECT_EQ(read_file(dir / "F.TXT"), kInput);
      EXPECT_EQ(list_dir(dir.path()), (Names{"F.TXT", "W.TBL"}));
    }
  }
}

// An empty -T value puts the default table back; -I0 opens no table at all.
TEST(Options, EmptyTableValueRestoresTheDefault) {
  // "依存変換テーブル NOSUCH.TBL がありません.\n"
  const std::string missing_table =
      "\x88\xcb\x91\xb6\x95\xcf\x8a\xb7\x83"
      "e\x81[\x83u\x83\x8b NOSUCH.TBL \x82\xaa\x82\xa0\x82"
      "\xe8\x82\xdc\x82\xb9\x82\xf1.\n";
  const struct {
    std::vector<std::string> args;
    std::string out;
    int status;
  } cases[] = {
      {{"-TNOSUCH.TBL", "F.TXT"}, missing_table + kStopped, 1},
      {{"-TNOSUCH.TBL", "-T", "F.TXT"}, "", 0},
      {{"-I0", "-TNOSUCH.TBL", "F.TXT"}, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    TempDir dir;
    write_file(dir / "F.TXT", kInput);
    RunResult result = run_rux(dir.path(), c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, message(c.out));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(dir / "F.TXT"), c.status == 0 ? kPlain : kInput);
    EXPECT_EQ(list_dir(dir.path()), c.status == 0 ? (Names{"F.)B)", "F.TXT"}) : Names{"F.TXT"});
  }
}

}  // namespace
