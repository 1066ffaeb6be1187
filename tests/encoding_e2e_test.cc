// Text encodings at the edges, through the built binary: UTF-8 on a
// terminal whose locale is UTF-8 (and Shift-JIS everywhere else), and UTF-8
// files refused unless -F is given.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include "preload_env.h"
#endif

#include <cerrno>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "run_rux.h"
#include "support/test_support.h"

using namespace rux_test;

namespace {

using Names = std::vector<std::string>;

// The terminal cases need a Linux pseudo-terminal; a Windows console whose
// code page is 65001 cannot be had under the test harness.
#ifndef _WIN32

struct TerminalRun {
  std::string terminal;  // every byte that reached the terminal
  std::string out;       // standard output, when it was not the terminal
  std::string err;       // standard error, when it was not the terminal
  int status;
};

// Which standard handles a run has on the terminal.
enum class OnTerminal { Both, Output, Error };

// Runs the built rux with its standard output and standard error on a
// pseudo-terminal in raw mode (so that a line feed stays one byte), or
// only the one `on` names, the other gathered apart.  The environment
// holds PATH and `env`.  `meanwhile` runs once the program has started,
// before its output is read.
TerminalRun run_on_terminal(const std::string& dir, const std::vector<std::string>& args,
                            const std::vector<std::string>& env, OnTerminal on,
                            const std::function<void(Started*)>& meanwhile = {}) {
  int master;
  int slave;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    throw std::runtime_error("openpty failed");
  }
  struct termios mode;
  tcgetattr(slave, &mode);
  cfmakeraw(&mode);
  tcsetattr(slave, TCSANOW, &mode);
  Started started = start_program(RUX_BINARY, dir, args, env, on == OnTerminal::Error ? -1 : slave,
                                  on == OnTerminal::Output ? -1 : slave);
  close(slave);
  if (meanwhile) {
    meanwhile(&started);
  }
  // Read while it runs, so that it never waits on a full terminal; the
  // end of the last writer shows as EIO.
  std::string terminal;
  char block[4096];
  for (;;) {
    ssize_t n = read(master, block, sizeof block);
    if (n > 0) {
      terminal.append(block, static_cast<size_t>(n));
    } else if (!(n < 0 && errno == EINTR)) {
      break;
    }
  }
  close(master);
  RunResult result = wait_program(&started);
  return {terminal, result.out, result.err, result.status};
}

// CP932 text in UTF-8, as a UTF-8 terminal should show it.
std::string utf8(const std::string& cp932) {
  std::string converted;
  EXPECT_TRUE(iconv_whole(cp932, "UTF-8", "CP932", &converted))
      << "the test's own text does not convert";
  return converted;
}

const std::string kUtf8Locale = "LANG=C.UTF-8";

// A progress message as a terminal gets it (D32): ended by CR, then the
// line ended when the target ends.
std::string on_one_line(const std::string& progress_message) {
  return progress_message.substr(0, progress_message.size() - 1) + "\r\n";
}

// The usage screen as rux prints it to a pipe: Shift-JIS.
std::string usage_bytes() {
  return run_rux(TempDir().path(), {"-h"}).out;
}

// On a UTF-8 terminal the usage screen is UTF-8; LC_ALL=C, or no locale
// at all, keeps the Shift-JIS bytes, terminal or not.
TEST(Utf8Terminal, UsageScreenFollowsTheLocale) {
  const std::string usage = usage_bytes();
  // Row 2 as a UTF-8 terminal shows it: "    rux  [{-|/}options] 対象ﾌｧｲﾙ名 [{-|/}options]".
  const std::string row2 =
      "    rux  [{-|/}options] \xe5\xaf\xbe\xe8\xb1\xa1\xef\xbe\x8c\xef\xbd\xa7\xef\xbd\xb2\xef\xbe"
      "\x99\xe5\x90\x8d [{-|/}options]\n";
  const struct {
    const char* what;
    std::vector<std::string> env;
    std::string shown;
  } cases[] = {
      {"LANG=C.UTF-8", {kUtf8Locale}, utf8(usage)},
      {"LC_CTYPE=C.UTF-8", {"LC_CTYPE=C.UTF-8"}, utf8(usage)},
      {"LC_ALL=C over LANG=C.UTF-8", {kUtf8Locale, "LC_ALL=C"}, usage},
      {"no locale", {}, usage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TerminalRun run = run_on_terminal(TempDir().path(), {"-h"}, c.env, OnTerminal::Both);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.terminal, c.shown);
  }
  EXPECT_NE(utf8(usage).find(row2), std::string::npos);
}

// The report and the progress messages on a UTF-8 terminal: each channel
// is judged apart, so standard error gathered in a file keeps Shift-JIS.
// The name is shown as typed.
TEST(Utf8Terminal, ReportAndProgressPerChannel) {
  // "メモ.txt" in UTF-8, and a line with ① and ② (replaced by １ and ２).
  const std::string name = "\xe3\x83\xa1\xe3\x83\xa2.txt";
  const std::string line =
      "a\x87\x40"
      "b\x87\x41";
  const std::string input = line + "\n" + repeat("x\n", 1000);
  const std::string report_tail = " 1 \x8ds\x96\xda\n" + line + "\n" + " ^^ ^^" +
                                  std::string(72, ' ') + "\n" +
                                  "a\x82\x50"
                                  "b\x82\x51\n";
  const std::string progress_1000 = progress(1000);
  {
    SCOPED_TRACE("standard output on the terminal");
    TempDir dir;
    write_file(dir / name, input);
    TerminalRun run = run_on_terminal(dir.path(), {name, "-B"}, {kUtf8Locale}, OnTerminal::Output);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.terminal, "\n" + name + utf8(report_tail));
    EXPECT_EQ(run.err, progress_1000);
  }
  {
    SCOPED_TRACE("both on the terminal");
    TempDir dir;
    write_file(dir / name, input);
    TerminalRun run = run_on_terminal(dir.path(), {name, "-B"}, {kUtf8Locale}, OnTerminal::Both);
    EXPECT_EQ(run.status, 0);
    // D32: on a terminal the progress line ends in CR, and the target's
    // end ends it.
    EXPECT_EQ(run.terminal, "\n" + name + utf8(report_tail) + utf8(on_one_line(progress_1000)));
  }
  {
    SCOPED_TRACE("standard error on the terminal");
    TempDir dir;
    write_file(dir / name, input);
    TerminalRun run = run_on_terminal(dir.path(), {name, "-B"}, {kUtf8Locale}, OnTerminal::Error);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "\n\x83\x81\x83\x82.TXT" + report_tail);
    EXPECT_EQ(run.terminal, utf8(on_one_line(progress_1000)));
  }
  {
    SCOPED_TRACE("LC_ALL=C");
    TempDir dir;
    write_file(dir / name, input);
    TerminalRun run =
        run_on_terminal(dir.path(), {name, "-B"}, {kUtf8Locale, "LC_ALL=C"}, OnTerminal::Both);
    EXPECT_EQ(run.status, 0);
    // メモ.TXT in CP932, as every message prints it.
    EXPECT_EQ(run.terminal, "\n\x83\x81\x83\x82.TXT" + report_tail + on_one_line(progress_1000));
  }
}

// D23 with D32: a locale named UTF-8 counts whether or not it is installed;
// LC_ALL, LC_CTYPE and LANG are asked in that order, the first set and not
// empty deciding.
TEST(Utf8Terminal, LocaleNamedUtf8CountsUninstalled) {
  const std::string usage = usage_bytes();
  const struct {
    const char* what;
    std::vector<std::string> env;
    bool utf8;
  } cases[] = {
      {"LANG names UTF-8", {"LANG=xx_XX.UTF-8"}, true},
      {"utf8 in lower case", {"LANG=xx_XX.utf8"}, true},
      {"with a modifier", {"LANG=xx_XX.Utf-8@mod"}, true},
      {"LC_CTYPE before LANG", {"LANG=C", "LC_CTYPE=xx_XX.UTF-8"}, true},
      {"LC_ALL before LC_CTYPE", {"LC_CTYPE=xx_XX.UTF-8", "LC_ALL=C"}, false},
      {"an empty LC_ALL counts as unset", {"LC_ALL=", "LANG=xx_XX.UTF-8"}, true},
      {"another codeset", {"LANG=xx_XX.eucJP"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TerminalRun run = run_on_terminal(TempDir().path(), {"-h"}, c.env, OnTerminal::Both);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.terminal, c.utf8 ? utf8(usage) : usage);
  }
}

// A locale whose name says nothing of its codeset is asked as installed:
// here "xx", the system's C.utf8 under that name.
TEST(Utf8Terminal, InstalledLocaleTellsItsCodeset) {
  const std::string c_utf8 = "/usr/lib/locale/C.utf8";
  if (!file_exists(c_utf8 + "/LC_CTYPE")) {
    GTEST_SKIP() << "no " << c_utf8;
  }
  TempDir locales;
  ASSERT_EQ(symlink(c_utf8.c_str(), (locales / "xx").c_str()), 0);
  const std::string usage = usage_bytes();
  TerminalRun run = run_on_terminal(TempDir().path(), {"-h"},
                                    {"LOCPATH=" + locales.path(), "LANG=xx"}, OnTerminal::Both);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.terminal, utf8(usage));
}

// D32: on a terminal each progress message ends in CR and the next one
// writes over it; any other message to that terminal, and the end of the
// target, end the line first.  Standard error gathered apart keeps the
// line feeds.
TEST(Terminal, ProgressRewritesOneLine) {
  const std::string dependent = "a\x87\x40\n";
  const std::string input = repeat("x\n", 1500) + dependent + repeat("x\n", 1000);
  const std::string report =
      "\nF.TXT 1501 " + sjis("行目") + "\na\x87\x40\n ^^" + std::string(75, ' ') + "\na\x82\x50\n";
  {
    SCOPED_TRACE("both on the terminal");
    TempDir dir;
    write_file(dir / "f.txt", input);
    TerminalRun run = run_on_terminal(dir.path(), {"-B", "f.txt"}, {}, OnTerminal::Both);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.terminal, on_one_line(progress(1000)) + report +
                                progress(2000).substr(0, progress(2000).size() - 1) + "\r\n");
  }
  {
    SCOPED_TRACE("standard error gathered");
    TempDir dir;
    write_file(dir / "f.txt", input);
    TerminalRun run = run_on_terminal(dir.path(), {"-B", "f.txt"}, {}, OnTerminal::Output);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.terminal, report);
    EXPECT_EQ(run.err, progress(1000) + progress(2000));
  }
  {
    // 87 9D has a lead byte of the table but lies past its range: nothing
    // is reported, and the progress line is left open.
    SCOPED_TRACE("a code no range holds");
    TempDir dir;
    write_file(dir / "f.txt", repeat("x\n", 1500) + "a\x87\x9d\n" + repeat("x\n", 1000));
    TerminalRun run = run_on_terminal(dir.path(), {"-B", "f.txt"}, {}, OnTerminal::Both);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.terminal, progress(1000).substr(0, progress(1000).size() - 1) + "\r" +
                                progress(2000).substr(0, progress(2000).size() - 1) + "\r\n");
  }
}

// D32: a run on a terminal that waits more than a second for another run's
// lock on its directory says so once, then goes on when the lock is let
// go; standard error gathered apart gets no word of it.
TEST(Terminal, WaitForTheLockIsAnnounced) {
  // "同じﾃﾞｨﾚｸﾄﾘの別の処理の終了を待っています. F.TXT"
  const std::string note = sjis("同じﾃﾞｨﾚｸﾄﾘの別の処理の終了を待っています. ") + "F.TXT\n";
  for (bool on_terminal : {true, false}) {
    SCOPED_TRACE(on_terminal ? "on the terminal" : "gathered");
    TempDir dir;
    write_file(dir / "f.txt", "x\n");
    const int lock = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    bool waited = false;
    TerminalRun run =
        run_on_terminal(dir.path(), {"-B", "-I0", "f.txt"}, {},
                        on_terminal ? OnTerminal::Both : OnTerminal::Output, [&](Started* rux) {
                          std::this_thread::sleep_for(std::chrono::milliseconds(1600));
                          waited = !has_exited(rux);
                          close(lock);
                        });
    EXPECT_TRUE(waited);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.terminal, on_terminal ? note : "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_file(dir / "f.txt"), "x\r\n\r\n");
  }
}

// A refusal on a UTF-8 terminal: the message in UTF-8, the name as typed.
TEST(Utf8Terminal, RefusalShowsTheNameAsTyped) {
  TerminalRun run =
      run_on_terminal(TempDir().path(), {"none.txt"}, {kUtf8Locale}, OnTerminal::Both);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.terminal,
            utf8(missing_target("")).substr(0, utf8(missing_target("")).size() - 1) + "none.txt\n");
}

// A system without the converter to UTF-8 keeps every message in
// Shift-JIS, the name as every message prints it.
TEST(Utf8Terminal, NoConverterKeepsShiftJis) {
  TempDir dir;
  write_file(dir / "f.txt", "a\x87\x40\n");
  std::vector<std::string> env = preload_env(RUX_FAULT_SHIM, {"RUX_FAULT_ICONV=1"});
  env.push_back(kUtf8Locale);
  TerminalRun run = run_on_terminal(dir.path(), {"-B", "f.txt"}, env, OnTerminal::Both);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.terminal, "\nF.TXT 1 " + sjis("行目") + "\na\x87\x40\n ^^" + std::string(75, ' ') +
                              "\na\x82\x50\n");
}

// Targets that share their finish keep their names for it: the one whose
// rename fails is named on a UTF-8 terminal as it was typed.
TEST(Utf8Terminal, ABatchFailureShowsTheNameAsTyped) {
  const std::string name = "\xe3\x83\xa1\xe3\x83\xa2.txt";  // メモ.txt
  TempDir dir;
  for (const std::string& target : {std::string("a.txt"), name, std::string("c.txt")}) {
    write_file(dir / target, "x\n");
  }
  std::vector<std::string> env = preload_env(RUX_FAULT_SHIM, {"RUX_FAULT_RENAME=2"});
  env.push_back(kUtf8Locale);
  TerminalRun run =
      run_on_terminal(dir.path(), {"-I0", "a.txt", name, "c.txt"}, env, OnTerminal::Both);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.terminal, "w-err3! " + name + "\n: Input/output error\n");
  EXPECT_EQ(read_file(dir / name), "x\n");
  EXPECT_EQ(read_file(dir / "c.txt"), "x\r\n\r\n");
}

#endif

// "UTF-8 のﾌｧｲﾙです. NAME\n", the refusal of a UTF-8 file.
std::string utf8_file(const std::string& name) {
  return message("UTF-8 \x82\xcc\xcc\xa7\xb2\xd9\x82\xc5\x82\xb7. " + name + "\n");
}

// "あ" in UTF-8, a character of three bytes.
const std::string kA = "\xe3\x81\x82";

// The first 64 KiB of a file: "あ", ASCII lines (fewer than a thousand, so
// no progress message comes), and `tail` as its last bytes.
std::string block_ending_with(const std::string& tail) {
  const std::string line = std::string(99, 'a') + "\n";
  std::string text = kA + "\n";
  while (text.size() + line.size() + tail.size() <= 65536) {
    text += line;
  }
  text.append(65536 - text.size() - tail.size(), 'x');
  return text + tail;
}

// A UTF-8 file, judged by its first 64 KiB, is refused untouched (a stale
// work file beside it too) and counts as failed; one whose first block held
// no long character is judged by its whole text once it has been read
// (M11), and rolled back; anything else is formatted.
TEST(Utf8Files, RefusedByTheirFirstBlockOrTheirWholeText) {
  // Refused before anything changes, after the whole text was read (M11:
  // the work file made and rolled back), or formatted.
  enum class Verdict { AtSetUp, AtEnd, Formatted };
  const std::string after_block = repeat(std::string(255, 'a') + "\n", 256);
  const struct {
    const char* what;
    std::string text;
    Verdict verdict;
  } cases[] = {
      {"a three-byte character", "memo " + kA + "\n", Verdict::AtSetUp},
      {"a four-byte character", "\xf0\x9f\x98\x80\n", Verdict::AtSetUp},
      {"a character cut by the end of the block", block_ending_with("\xe3\x81") + "\x82\n",
       Verdict::AtSetUp},
      {"a file of exactly 64 KiB ending in a cut character", block_ending_with("\xe3"),
       Verdict::AtSetUp},
      {"a broken character at the end of the block", block_ending_with("\xe3\x41") + "\n",
       Verdict::Formatted},
      {"UTF-8 only after the first block", after_block + kA + "\n", Verdict::AtEnd},
      {"UTF-8 after the first block, then Shift-JIS", after_block + kA + "\n\x82\xa0\n",
       Verdict::Formatted},
      {"UTF-8 after the first block and after the end mark", after_block + "\x1a" + kA + "\n",
       Verdict::Formatted},
      {"UTF-8 after the first block, cut at the end", after_block + kA + "\xe3\x81",
       Verdict::Formatted},
      {"two-byte characters only", "caf\xc3\xa9 \xc3\xa0\n", Verdict::Formatted},
      {"pure ASCII", "memo\n", Verdict::Formatted},
      {"Shift-JIS", "\x82\xa0\x82\xa2\n", Verdict::Formatted},
      {"an empty file", "", Verdict::Formatted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file(dir / "memo.txt", c.text);
    write_file(dir / ("memo" + kWorkSuffix), "stale");
    RunResult result = run_rux(dir.path(), {"-I0", "-C256", "memo.txt"});
    if (c.verdict == Verdict::Formatted) {
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(list_dir(dir.path()), (Names{"memo.)B)", "memo.txt"}));
      EXPECT_EQ(read_file(dir / "memo.)B)"), c.text);
    } else {
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.out, utf8_file("MEMO.TXT"));
      EXPECT_EQ(read_file(dir / "memo.txt"), c.text);
      if (c.verdict == Verdict::AtSetUp) {
        EXPECT_EQ(list_dir(dir.path()), (Names{"memo.txt", "memo" + kWorkSuffix}));
        EXPECT_EQ(read_file(dir / ("memo" + kWorkSuffix)), "stale");
      } else {
        EXPECT_EQ(list_dir(dir.path()), Names{"memo.txt"});
      }
    }
    EXPECT_EQ(result.err, "");
  }
}

// M11: a zero byte in the text (before its first 0x1A) makes a binary file.
// In the first block it is refused before anything changes; later, when
// the line that holds it is read: the lines before have been handled (their
// reports printed), then the work file goes and the file is as it was.
// -F formats it all the same.
TEST(BinaryFiles, RefusedWhereTheirZeroByteStands) {
  using namespace std::string_literals;
  const std::string kCircledOne = "\x87\x40";  // a dependent character of the shipped table
  // 70,200 bytes in lines that need no break: no progress message comes.
  const std::string lines = repeat(std::string(77, 'a') + "\n", 900);
  const struct {
    const char* what;
    std::string text;
    std::vector<std::string> options;
    bool at_set_up;   // refused before the work file is made
    bool formatted;   // not refused at all
    std::string out;  // what standard output gets besides the refusal
  } cases[] = {
      {"a zero byte first", "\0abc\n"s, {}, true, false, ""},
      {"a zero byte before the end mark", "ab\0\x1a\n"s, {}, true, false, ""},
      {"a zero byte after the end mark", "ab\x1a\0\n"s, {}, false, true, ""},
      {"a zero byte after the first block", lines + "x\0y\n"s, {}, false, false, ""},
      // The line of 254 bytes from byte 131,064 on crosses the end of the
      // second block; its zero byte stands before that end, then after it.
      {"a zero byte before the block end, in a line across it",
       std::string(131066, 'b') + "\0"s + std::string(20, 'c') + "\n",
       {"-C254"},
       false,
       false,
       ""},
      {"a zero byte after the block end, in a line across it",
       std::string(131080, 'b') + "\0"s + std::string(20, 'c') + "\n",
       {"-C254"},
       false,
       false,
       ""},
      {"a zero byte late, after a report",
       lines + kCircledOne + "\n" + "z\0\n"s,
       {"-I2"},
       false,
       false,
       message("\nF.TXT 901 " + sjis("行目") + "\n")},
      {"a zero byte late, after the end mark", lines + "\x1a\0"s, {}, false, true, ""},
      {"a zero byte, forced", "a\0b\n"s, {"-F"}, false, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file(dir / "f.txt", c.text);
    write_file(dir / ("f" + kWorkSuffix), "stale");
    std::vector<std::string> args = c.options;
    args.push_back("f.txt");
    RunResult result = run_rux(dir.path(), args);
    EXPECT_EQ(result.err, "");
    if (c.formatted) {
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(list_dir(dir.path()), (Names{"f.)B)", "f.txt"}));
      EXPECT_EQ(read_file(dir / "f.)B)"), c.text);
      continue;
    }
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, c.out + not_text("F.TXT"));
    EXPECT_EQ(read_file(dir / "f.txt"), c.text);
    EXPECT_EQ(list_dir(dir.path()),
              c.at_set_up ? (Names{"f.txt", "f" + kWorkSuffix}) : Names{"f.txt"});
  }
}

// A program is no text: refused, untouched.
TEST(BinaryFiles, ProgramRefused) {
  TempDir dir;
  const std::string program = read_file(RUX_BINARY);
  write_file(dir / "a.bin", program);
  RunResult result = run_rux(dir.path(), {"-I0", "-B", "a.bin"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, not_text("A.BIN"));
  EXPECT_EQ(read_file(dir / "a.bin"), program);
  EXPECT_EQ(list_dir(dir.path()), Names{"a.bin"});
}

// -F formats a UTF-8 file all the same, as it would a Shift-JIS one.
TEST(Utf8Files, FormattedAnywayWithF) {
  const std::string input = kA + "\nok\n";
  for (const char* option : {"-F", "/f"}) {
    SCOPED_TRACE(option);
    TempDir dir;
    write_file(dir / "memo.txt", input);
    RunResult result = run_rux(dir.path(), {option, "-I0", "memo.txt"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(dir / "memo.txt"), kA + "\r\nok\r\n\r\n");
    EXPECT_EQ(read_file(dir / "memo.)B)"), input);
  }
}

// Among several files a UTF-8 one is refused and the others formatted.
TEST(Utf8Files, OneRefusedAmongSeveral) {
  TempDir dir;
  write_file(dir / "a.txt", "a\n");
  write_file(dir / "u.txt", kA + "\n");
  write_file(dir / "c.txt", "c\n");
  RunResult result = run_rux(dir.path(), {"-B", "a.txt", "u.txt", "c.txt"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, utf8_file("U.TXT"));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read_file(dir / "a.txt"), "a\r\n\r\n");
  EXPECT_EQ(read_file(dir / "u.txt"), kA + "\n");
  EXPECT_EQ(read_file(dir / "c.txt"), "c\r\n\r\n");
  EXPECT_EQ(list_dir(dir.path()), (Names{"a.txt", "c.txt", "u.txt"}));
}

}  // namespace
