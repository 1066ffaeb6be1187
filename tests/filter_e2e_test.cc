// Standard input to standard output through the built binary (F1): the
// same new text as a run in place, the messages on standard error, the
// first block judged before anything is written, and no file made.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "run_rux.h"
#include "support/test_support.h"

using namespace rux_test;

namespace {

using Names = std::vector<std::string>;

const std::string kSource = RUX_SOURCE_DIR;

// A text of every kind of line the reader tells apart, from a seed: long
// lines of kana that the width breaks (some at a split character, some
// before a closing mark for -K), dependent characters, runs of blank
// lines (spaces and full-width spaces too), LF and CR LF, a screen-clear
// sequence, in about `size` bytes.
std::string mixed_text(std::uint32_t seed, size_t size) {
  const std::string pieces[] = {
      "abc",      sjis("あいうえお"), sjis("。"),   sjis("」"), sjis("「"),
      "\x87\x40", "\xed\x40",         " ",          sjis("　"), "(",
      "x",        "\x1b[2J\x1b[1;1H", sjis("漢字"), ".",        "0123456789",
  };
  std::string text;
  std::uint32_t state = seed;
  auto next = [&state](std::uint32_t below) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % below;
  };
  while (text.size() < size) {
    const std::uint32_t kind = next(10);
    if (kind == 0) {
      text += std::string(next(3), ' ') + (next(2) == 0 ? "\n" : "\r\n");
      continue;
    }
    const std::uint32_t length = kind < 4 ? next(8) : 10 + next(60);
    for (std::uint32_t i = 0; i < length; i++) {
      text += pieces[next(sizeof pieces / sizeof pieces[0])];
    }
    text += next(3) == 0 ? "\r\n" : "\n";
  }
  return text;
}

// `text` with every `from` replaced by `to`.
std::string replaced(const std::string& text, const std::string& from, const std::string& to) {
  std::string result;
  size_t start = 0;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
    result.append(text, start, at - start);
    result += to;
    start = at + from.size();
  }
  result.append(text, start, std::string::npos);
  return result;
}

// `err` without the progress messages of `progress`, each in turn: they
// go out at once, the report in blocks, so the two mix, each in its order.
std::string without_progress(std::string err, const std::string& progress) {
  size_t from = 0;
  for (size_t start = 0; start < progress.size();) {
    size_t end = progress.find('\n', start);
    end = end == std::string::npos ? progress.size() : end + 1;
    const std::string line = progress.substr(start, end - start);
    const size_t at = err.find(line, from);
    if (at == std::string::npos) {
      return err + "(progress missing: " + line + ")";
    }
    err.erase(at, line.size());
    from = at;
    start = end;
  }
  return err;
}

// What a run in place makes of `input` with `options`: the new text, and
// what it printed with the name "-" for the file's.
struct InPlace {
  std::string text;
  std::string out;
  std::string err;
  int status;
};

InPlace run_in_place(const std::string& input, const Names& options) {
  TempDir dir;
  write_file(dir / "memo.txt", input);
  Names args = options;
  args.push_back("-B");
  args.push_back("memo.txt");
  RunResult result = run_rux(dir.path(), args);
  return {read_file(dir / "memo.txt"), replaced(result.out, "MEMO.TXT", "-"), result.err,
          result.status};
}

const std::vector<Names> kOptionSets = {{}, {"-K"}, {"-L"}, {"-K", "-L", "-C40"}, {"-I1", "-C6"}};

// F1: for the sample, the expected text of the fixtures and mixed texts
// (one past the first block, one past a thousand lines), `rux -` writes
// to standard output exactly the text a run in place leaves, with and
// without -K and -L; the report a run in place prints on standard output
// comes on standard error, and the directory stays empty.
TEST(Filter, WritesWhatARunInPlaceLeaves) {
  const struct {
    const char* what;
    std::string text;
  } inputs[] = {
      {"samples/memo.txt", read_file(kSource + "/samples/memo.txt")},
      {"memo.expected.txt", read_file(kSource + "/tests/fixtures/memo.expected.txt")},
      {"a mixed text", mixed_text(1, 20000)},
      {"a mixed text past the first block", mixed_text(2, 200000)},
      {"an empty text", ""},
      {"a text cut by 0x1A",
       "ab\ncd\x1a"
       "ef\n"},
  };
  for (const auto& input : inputs) {
    for (const Names& options : kOptionSets) {
      SCOPED_TRACE(std::string(input.what) + " " + testing::PrintToString(options));
      const InPlace expected = run_in_place(input.text, options);
      TempDir dir;
      Names args = options;
      args.push_back("-");
      RunResult result = run_rux_on_input(dir.path(), args, input.text);
      EXPECT_EQ(result.status, expected.status);
      EXPECT_TRUE(result.out == expected.text) << "the new text differs";
      EXPECT_EQ(without_progress(result.err, expected.err), expected.out);
      EXPECT_EQ(list_dir(dir.path()), Names{});
    }
  }
}

// F1: a zero byte in the first block (before its first 0x1A) refuses the
// text before anything is written; a later one ends the run where its line
// stands, the lines before it written.  A UTF-8 first block is refused as
// a file's is; after the first block no UTF-8 test is made.  -F formats
// either.
TEST(Filter, FirstBlockJudgedBeforeAnythingIsWritten) {
  using namespace std::string_literals;
  const std::string block = repeat(std::string(77, 'a') + "\n", 900);  // past 64 KiB
  const std::string block_output = repeat(std::string(77, 'a') + "\r\n", 900);
  const std::string kanji = "\xe6\xbc\xa2\n";  // 漢 in UTF-8
  const struct {
    const char* what;
    std::string input;
    Names options;
    std::string out;
    std::string err;
    int status;
  } cases[] = {
      {"a zero byte first", "\0abc\n"s, {}, "", not_text("-"), 1},
      {"a zero byte late", block + "x\0y\nmore\n"s, {}, block_output, not_text("-"), 1},
      {"a zero byte after the end mark", "ab\x1a\0\n"s, {}, "ab\x1a", "", 0},
      {"a zero byte, forced", "a\0b\n"s, {"-F"}, "a\0b\r\n\r\n"s, "", 0},
      {"UTF-8 first", "memo " + kanji, {}, "", utf8_target("-"), 1},
      {"UTF-8 after the first block",
       block + kanji,
       {},
       block_output + "\xe6\xbc\xa2\r\n\r\n",
       "",
       0},
      {"UTF-8, forced", kanji, {"-F"}, "\xe6\xbc\xa2\r\n\r\n", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Names args = c.options;
    args.push_back("-I0");
    args.push_back("-");
    RunResult result = run_rux_on_input(dir.path(), args, c.input);
    EXPECT_EQ(result.status, c.status);
    EXPECT_TRUE(result.out == c.out)
        << "standard output differs, " << result.out.size() << " bytes";
    EXPECT_EQ(result.err, c.err);
  }
}

// F1: in a run that names "-", standard output carries its text alone: the
// messages of the other files named, their refusals and the table's go to
// standard error.  "-" may stand anywhere, after "--" too, and a second
// one reads what is left of standard input: nothing, an empty text.  A
// file named "-" is reached as "./-".
TEST(Filter, StandardOutputCarriesOnlyTheText) {
  const std::string dependent = "a\x87\x40z\n";  // ① of the shipped table
  TempDir dir;
  write_file(dir / "a.txt", dependent);
  write_file(dir / "-", "dash\n");
  write_file(dir / "bad.tbl", "@zz\n");
  RunResult result = run_rux_on_input(
      dir.path(), {"-B", "-Tbad.tbl", "a.txt", "--", "-", "none", "-", "./-"}, "in\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "in\r\n\r\n\r\n");
  const RunResult alone = run_rux(dir.path(), {"-Tbad.tbl", "none"});
  const std::string table_messages =
      alone.out.substr(0, alone.out.size() - missing_target("NONE").size());
  EXPECT_FALSE(table_messages.empty());
  EXPECT_EQ(result.err, table_messages + missing_target("NONE"));
  EXPECT_EQ(read_file(dir / "-"), "dash\r\n\r\n");
  EXPECT_EQ(read_file(dir / "a.txt"), "a\x87\x40z\r\n\r\n");

  result = run_rux_on_input(dir.path(), {"-B", "a.txt", "-"}, dependent);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "a\x82\x50z\r\n\r\n");
  const std::string lines =
      " 1 " + sjis("行目") + "\na\x87\x40z\n ^^" + std::string(75, ' ') + "\na\x82\x50z\n";
  EXPECT_EQ(result.err, message("\nA.TXT" + lines + "\n-" + lines));
  EXPECT_EQ(list_dir(dir.path()), (Names{"-", "a.txt", "bad.tbl"}));

  // The report of a line and the progress come in the order of the lines.
  const std::string text = repeat("x\n", 1500) + dependent + repeat("x\n", 999);
  result = run_rux_on_input(dir.path(), {"-"}, text);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, progress(1000) + message("\n- 1501" + lines.substr(2)) + progress(2000));
}

#ifndef _WIN32

// Feeds `input` into a pipe in pieces of 1 to 700 bytes with a pause after
// each, so the reader meets many short reads, cut anywhere: in a double-
// byte character, between CR and LF, inside the first block.
RunResult run_rux_through_pipe(const std::string& dir, const Names& args,
                               const std::string& input) {
  int ends[2];
  EXPECT_EQ(pipe(ends), 0);
  fcntl(ends[1], F_SETFD, FD_CLOEXEC);
  Started started = start_program(RUX_BINARY, dir, args, {}, -1, -1, -1, ends[0]);
  close(ends[0]);
  std::thread feeder([&input, writer = ends[1]]() {
    std::uint32_t state = 7;
    for (size_t at = 0; at < input.size();) {
      state = state * 1664525u + 1013904223u;
      const size_t piece = std::min<size_t>(1 + (state >> 8) % 700, input.size() - at);
      if (write(writer, input.data() + at, piece) != static_cast<ssize_t>(piece)) {
        break;
      }
      at += piece;
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    close(writer);
  });
  RunResult result = wait_program(&started);
  feeder.join();
  return result;
}

// F1: a pipe that delivers the text in small pieces gives the same new text
// as a file: only a read of nothing ends the input.
TEST(Filter, PipeFedInSmallPieces) {
  const std::string input = mixed_text(3, 150000);
  for (const Names& options : kOptionSets) {
    SCOPED_TRACE(testing::PrintToString(options));
    const InPlace expected = run_in_place(input, options);
    Names args = options;
    args.push_back("-");
    TempDir dir;
    RunResult result = run_rux_through_pipe(dir.path(), args, input);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.out == expected.text) << "the new text differs";
  }
}

// F1: a write that fails on standard output is "w-err3!" in the error-report
// form, also for a bare line end (-L), where a file's run says "w-err2!";
// among several names it names "-" (D29).
TEST(Filter, FailedWriteIsWerr3) {
  const struct {
    Names args;
    std::string err;
  } cases[] = {
      {{"-C256", "-"}, "w-err3!\n: No space left on device\n"},
      {{"-L", "-C256", "-"}, "w-err3!\n: No space left on device\n"},
      {{"-C256", "-", "none"}, "w-err3! -\n: No space left on device\n" + missing_target("NONE")},
  };
  // A block, then a run of blank lines: with -L the bare line end is the
  // first write that does not fit.
  const std::string input = repeat(std::string(254, 'a') + "\n", 256) + "\n\n\n";
  TempDir input_dir;
  write_file(input_dir / "in", input);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    const int in = open((input_dir / "in").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    ASSERT_GE(in, 0);
    TempDir dir;
    Started started = start_program(RUX_BINARY, dir.path(), c.args, {}, full, -1, -1, in);
    close(in);
    close(full);
    RunResult result = wait_program(&started);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.err);
  }
}

#endif

}  // namespace
