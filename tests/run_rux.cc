/*
 * Runs the built rux in a chosen directory and builds the byte strings its output is compared
 * with. Each run starts a process and waits for it to end; expect_memo_run adds a fresh directory
 * holding one table and one input, then checks the result and what is left on disk. The expected
 * texts pass through message(), so their line ends follow the platform.
 */
#include "run_rux.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "support/test_support.h"

RunResult run_program(const std::string& program, const std::string& dir,
                      const std::vector<std::string>& args,
                      const std::vector<std::string>& extra_env) {
  Started started = start_program(program, dir, args, extra_env);
  return wait_program(&started);
}

RunResult run_rux(const std::string& dir, const std::vector<std::string>& args,
                  const std::vector<std::string>& extra_env) {
  return run_program(RUX_BINARY, dir, args, extra_env);
}

void expect_memo_run(const std::vector<std::string>& options, const std::string& table,
                     const std::string& input, const std::string& expected,
                     const std::string& out) {
  rux_test::TempDir dir;
  rux_test::write_file(dir / "t.tbl", table);
  rux_test::write_file(dir / "memo.txt", input);
  std::vector<std::string> args = options;
  args.push_back("-Tt.tbl");
  args.push_back("memo.txt");
  RunResult result = run_rux(dir.path(), args);
  EXPECT_EQ(result.status, 0);
  // The caller gives out with bare LF; text already passed through message() would get a second CR
  // on Windows.
  EXPECT_EQ(result.out, message(out));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(rux_test::read_file(dir / "memo.txt"), expected);
  EXPECT_EQ(rux_test::read_file(dir / "memo.)B)"), input);
  // The exact listing makes a leftover work file fail the case.
  EXPECT_EQ(rux_test::list_dir(dir.path()),
            (std::vector<std::string>{"memo.)B)", "memo.txt", "t.tbl"}));
}

std::string rux_dir() {
  std::string binary = RUX_BINARY;
  // Without a slash, rfind gives npos and the whole string is returned.
  return binary.substr(0, binary.rfind('/'));
}

/*
 * Windows ends a line of text with CR LF, and so every message there.
 */
std::string message(const std::string& lines) {
#ifdef _WIN32
  std::string ended;
  for (char c : lines) {
    if (c == '\n') {
      ended += '\r';
    }
    ended += c;
  }
  return ended;
#else
  return lines;
#endif
}

std::string missing_target(const std::string& name) {
  return message(rux_test::sjis("対象ﾌｧｲﾙがありません. ") + name + "\n");
}

std::string utf8_target(const std::string& name) {
  return message("UTF-8 " + rux_test::sjis("のﾌｧｲﾙです. ") + name + "\n");
}

std::string not_text(const std::string& name) {
  return message(rux_test::sjis("ﾃｷｽﾄﾌｧｲﾙではありません. ") + name + "\n");
}

std::string no_backup_name(const std::string& name) {
  return message(rux_test::sjis("ﾊﾞｯｸｱｯﾌﾟﾌｧｲﾙ名が残っていません. ") + name + "\n");
}

std::string work_file_left(const std::string& work_name) {
  return message(rux_test::sjis("作業ﾌｧｲﾙが残っています. ") + work_name + "\n");
}

std::string reason(const std::string& description) {
  return message(": " + description + "\n");
}

const std::string kNameTooLong = "File name too long";

std::string progress(long line) {
  return message(std::to_string(line) + rux_test::sjis(" 行目を処理中です.\n"));
}

void expect_write_failure(const std::string& err, const std::string& expected) {
  const size_t told = err.find("w-err");
  // Stops here when the marker is absent, since substr(npos) below would throw.
  ASSERT_NE(told, std::string::npos) << err;
  const std::string before = err.substr(0, told);
  std::string progress_lines;
  // The number of progress lines is left open, but not their text or order: three line ends before
  // the marker require exactly the lines for 1000, 2000 and 3000.
  const long lines = static_cast<long>(std::count(before.begin(), before.end(), '\n'));
  for (long line = 1000; line <= lines * 1000; line += 1000) {
    progress_lines += progress(line);
  }
  EXPECT_EQ(before, progress_lines);
  EXPECT_EQ(err.substr(told), expected);
}
