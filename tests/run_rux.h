// One run of the built binary with everything it printed, and the
// messages the end-to-end tests expect from it.
#ifndef RUX_TESTS_RUN_RUX_H
#define RUX_TESTS_RUN_RUX_H

#include <cstdio>
#include <string>
#include <vector>

struct RunResult {
  std::string out;  // standard output, every byte
  std::string err;  // standard error, every byte
  int status;       // exit status; 128 + signal when killed
};

// Runs `program` with `args` in directory `dir`, standard input from
// /dev/null, with an empty environment but PATH, and `extra_env` entries
// ("NAME=value") added.
RunResult run_program(const std::string& program, const std::string& dir,
                      const std::vector<std::string>& args,
                      const std::vector<std::string>& extra_env = {});

// Runs the built rux.
RunResult run_rux(const std::string& dir, const std::vector<std::string>& args,
                  const std::vector<std::string>& extra_env = {});

// A program started by start_program and not yet waited for.
struct Started {
  int pid;
  std::FILE* out;   // gathers standard output
  std::FILE* err;   // gathers standard error
  bool exited;      // reaped already, by has_exited
  int wait_status;  // as waitpid gave it, once exited
};

// Starts `program` as run_program would, without waiting for it.  With
// `out_handle` >= 0 that handle is its standard output instead (and
// nothing is gathered from it), with `err_handle` >= 0 its standard error,
// with `in_handle` >= 0 its standard input (a C runtime descriptor on
// Windows too).  With `user` >= 0 (Linux, when the tests run as root) it
// runs as that user and group instead.  Signals start with their default
// actions.
Started start_program(const std::string& program, const std::string& dir,
                      const std::vector<std::string>& args,
                      const std::vector<std::string>& extra_env = {}, int out_handle = -1,
                      int err_handle = -1, int user = -1, int in_handle = -1);

// Runs the built rux as run_rux does, with standard input reading `input`
// (from a file: every read but the last delivers all it is asked for).
RunResult run_rux_on_input(const std::string& dir, const std::vector<std::string>& args,
                           const std::string& input,
                           const std::vector<std::string>& extra_env = {});

// Starts the built rux.
Started start_rux(const std::string& dir, const std::vector<std::string>& args,
                  const std::vector<std::string>& extra_env = {});

// True once the program has ended; never waits.
bool has_exited(Started* started);

// Waits for the program to end and gives what it printed and its status.
RunResult wait_program(Started* started);

// Runs the built rux in `dir` (a full path) so that it stops dead just
// before its `call`th file call, as a crash or a power cut would stop it,
// and writes which call that was to the file `note`.  A run that makes
// fewer calls ends as always.
RunResult run_rux_crashing(const std::string& dir, const std::vector<std::string>& args, long call,
                           const std::string& note);

// The status of a run that run_rux_crashing stopped.
extern const int kCrashedStatus;

#ifndef _WIN32
// As run_rux_crashing, but the run is interrupted (SIGINT, as by a Ctrl-C)
// just before its `call`th file call and goes on from there as it will.
RunResult run_rux_interrupted(const std::string& dir, const std::vector<std::string>& args,
                              long call, const std::string& note);
#endif

// The directory that holds the built rux (and its RUX.TBL).
std::string rux_dir();

// The work suffix as the file system holds it: '.' and ｵﾜﾘ in UTF-8.
inline const std::string kWorkSuffix = ".\xef\xbd\xb5\xef\xbe\x9c\xef\xbe\x98";

// `lines` as rux prints a message: each "\n" ends a line the system's way,
// as CR LF on Windows.
std::string message(const std::string& lines);

// Runs rux with `options`, "-Tt.tbl" and "memo.txt" in a fresh directory
// holding the table t.tbl (`table`) and memo.txt (`input`), and expects a
// quiet success: memo.txt holds `expected`, the backup memo.)B) the input
// unchanged, standard output `out` as message() ends it, standard error
// nothing, and no other file is left.
void expect_memo_run(const std::vector<std::string>& options, const std::string& table,
                     const std::string& input, const std::string& expected, const std::string& out);

// "対象ﾌｧｲﾙがありません. NAME\n", the refusal of a target.
std::string missing_target(const std::string& name);

// "UTF-8 のﾌｧｲﾙです. NAME\n", the refusal of a UTF-8 text.
std::string utf8_target(const std::string& name);

// "ﾃｷｽﾄﾌｧｲﾙではありません. NAME\n", the refusal of a binary file.
std::string not_text(const std::string& name);

// "ﾊﾞｯｸｱｯﾌﾟﾌｧｲﾙ名が残っていません. NAME\n", the refusal when every backup
// name is taken.
std::string no_backup_name(const std::string& name);

// "作業ﾌｧｲﾙが残っています. WORKNAME\n", the refusal of a stale work file
// that may not be deleted.
std::string work_file_left(const std::string& work_name);

// ": DESCRIPTION\n", the line of the system's reason that follows a
// refusal on standard error (D29).
std::string reason(const std::string& description);

// The system's description of a name too long, as the reason line gives it.
extern const std::string kNameTooLong;

// "N 行目を処理中です.\n", the progress message after line N.
std::string progress(long line);

// Checks the standard error of a run whose write failed: a failure behind
// the line loop is told after the progress of the lines formatted
// meanwhile, so progress messages in order may come first, then
// `expected`.
void expect_write_failure(const std::string& err, const std::string& expected);

#endif
