// The Linux side of the end-to-end harness: programs started with fork
// and execve, their output gathered in temporary files.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "preload_env.h"
#include "run_rux.h"

// Reads a gathering file from its start. The child wrote through a duplicate of this descriptor,
// which shares one file offset, so without the lseek reading would begin where the child stopped
// writing. A read error ends the loop just as end of file does.
static std::string slurp_fd(int fd) {
  std::string bytes;
  char block[65536];
  lseek(fd, 0, SEEK_SET);
  for (;;) {
    ssize_t n = read(fd, block, sizeof block);
    if (n <= 0) {
      break;
    }
    bytes.append(block, static_cast<size_t>(n));
  }
  return bytes;
}

namespace {

// Directories of the copies below, removed when the tests end.
struct CopyDirectories {
  std::vector<std::string> made;
  ~CopyDirectories() {
    for (const std::string& dir : made) {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    }
  }
};

/*
 * A program run as another user must be one that user may reach, and the
 * build may lie where only its owner may look (a clone in /root): such a
 * run gets a copy, with the table beside it, in a directory every user may
 * enter, made once for each program.
 */
std::string reachable_copy(const std::string& program) {
  namespace fs = std::filesystem;
  static std::map<std::string, std::string> copies;
  static CopyDirectories directories;
  auto found = copies.find(program);
  if (found != copies.end()) {
    return found->second;
  }
  char dir[] = "/tmp/rux-test-bin-XXXXXX";
  if (mkdtemp(dir) == nullptr || chmod(dir, 0755) != 0) {
    throw std::runtime_error("cannot make a directory for the program's copy");
  }
  directories.made.push_back(dir);
  const fs::path from(program);
  const fs::path to = fs::path(dir) / from.filename();
  fs::copy_file(from, to);
  fs::permissions(to, fs::perms(0755));
  const fs::path table = from.parent_path() / "RUX.TBL";
  if (fs::exists(table)) {
    fs::copy_file(table, fs::path(dir) / "RUX.TBL");
    fs::permissions(fs::path(dir) / "RUX.TBL", fs::perms(0644));
  }
  return copies[program] = to.string();
}

}  // namespace

Started start_program(const std::string& program_path, const std::string& dir,
                      const std::vector<std::string>& args,
                      const std::vector<std::string>& extra_env, int out_handle, int err_handle,
                      int user, int in_handle) {
  const std::string program = user >= 0 ? reachable_copy(program_path) : program_path;
  FILE* out_file = std::tmpfile();
  FILE* err_file = std::tmpfile();
  if (out_file == nullptr || err_file == nullptr) {
    throw std::runtime_error("tmpfile failed");
  }
  std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin"};
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : env) {
    envp.push_back(const_cast<char*>(entry.c_str()));
  }
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(in_handle >= 0 ? in_handle : null_fd, 0);
    dup2(out_handle >= 0 ? out_handle : fileno(out_file), 1);
    dup2(err_handle >= 0 ? err_handle : fileno(err_file), 2);
    // An action the test runner ignores must not carry over into the run.
    for (int signal_number : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) {
      signal(signal_number, SIG_DFL);
    }
    if (user >= 0 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(user)) != 0 ||
                      setuid(static_cast<uid_t>(user)) != 0)) {
      _exit(126);
    }
    if (chdir(dir.c_str()) != 0) {
      _exit(127);
    }
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  return Started{pid, out_file, err_file, false, 0};
}

Started start_rux(const std::string& dir, const std::vector<std::string>& args,
                  const std::vector<std::string>& extra_env) {
  return start_program(RUX_BINARY, dir, args, extra_env);
}

RunResult run_rux_on_input(const std::string& dir, const std::vector<std::string>& args,
                           const std::string& input, const std::vector<std::string>& extra_env) {
  FILE* in_file = std::tmpfile();
  if (in_file == nullptr || std::fwrite(input.data(), 1, input.size(), in_file) != input.size() ||
      std::fflush(in_file) != 0) {
    throw std::runtime_error("cannot write standard input");
  }
  lseek(fileno(in_file), 0, SEEK_SET);
  Started started = start_program(RUX_BINARY, dir, args, extra_env, -1, -1, -1, fileno(in_file));
  RunResult result = wait_program(&started);
  std::fclose(in_file);
  return result;
}

bool has_exited(Started* started) {
  if (!started->exited) {
    // WNOHANG gives 0 while the child runs, so exited stays false. Once reaped, the child cannot
    // be waited for again; the flag keeps later calls, wait_program's included, from trying.
    pid_t pid = waitpid(started->pid, &started->wait_status, WNOHANG);
    started->exited = pid == started->pid;
  }
  return started->exited;
}

RunResult wait_program(Started* started) {
  while (!started->exited) {
    pid_t pid = waitpid(started->pid, &started->wait_status, 0);
    // A signal caught by the test runner can interrupt the wait: pid is then -1 with EINTR, exited
    // stays false and the loop waits again.
    if (pid < 0 && errno != EINTR) {
      throw std::runtime_error("waitpid failed");
    }
    started->exited = pid == started->pid;
  }
  int wait_status = started->wait_status;
  RunResult result;
  result.out = slurp_fd(fileno(started->out));
  result.err = slurp_fd(fileno(started->err));
  // An exit with 1 gives 1; death by SIGINT (2) gives 130.
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  std::fclose(started->out);
  std::fclose(started->err);
  return result;
}

/*
 * The crash shim kills rux with SIGKILL, counting only the calls in the
 * target's directory, so the table and the program's own files are left
 * out.
 */
RunResult run_rux_crashing(const std::string& dir, const std::vector<std::string>& args, long call,
                           const std::string& note) {
  return run_rux(dir, args,
                 preload_env(RUX_CRASH_SHIM, {"RUX_CRASH_AT=" + std::to_string(call),
                                              "RUX_CRASH_DIR=" + dir, "RUX_CRASH_NOTE=" + note}));
}

RunResult run_rux_interrupted(const std::string& dir, const std::vector<std::string>& args,
                              long call, const std::string& note) {
  return run_rux(
      dir, args,
      preload_env(RUX_CRASH_SHIM, {"RUX_CRASH_AT=" + std::to_string(call), "RUX_CRASH_DIR=" + dir,
                                   "RUX_CRASH_NOTE=" + note, "RUX_CRASH_INTERRUPT=1"}));
}

// Matches how wait_program reports a killed run: SIGKILL is 9, so 137.
const int kCrashedStatus = 128 + SIGKILL;
