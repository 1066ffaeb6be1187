#include "run_rux.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/rux-test-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have left a directory without write or search rights.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  for (auto& entry : std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ignored)) {
    if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path_, ignored);
}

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

Started start_program(const std::string& program, const std::string& dir,
                      const std::vector<std::string>& args,
                      const std::vector<std::string>& extra_env, int out_handle) {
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
    dup2(null_fd, 0);
    dup2(out_handle >= 0 ? out_handle : fileno(out_file), 1);
    dup2(fileno(err_file), 2);
    // An action the test runner ignores must not carry over into the run.
    for (int signal_number : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) {
      signal(signal_number, SIG_DFL);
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

bool has_exited(Started* started) {
  if (!started->exited) {
    pid_t pid = waitpid(started->pid, &started->wait_status, WNOHANG);
    started->exited = pid == started->pid;
  }
  return started->exited;
}

RunResult wait_program(Started* started) {
  while (!started->exited) {
    pid_t pid = waitpid(started->pid, &started->wait_status, 0);
    if (pid < 0 && errno != EINTR) {
      throw std::runtime_error("waitpid failed");
    }
    started->exited = pid == started->pid;
  }
  int wait_status = started->wait_status;
  RunResult result;
  result.out = slurp_fd(fileno(started->out));
  result.err = slurp_fd(fileno(started->err));
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  std::fclose(started->out);
  std::fclose(started->err);
  return result;
}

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

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) {
    throw std::runtime_error("cannot write " + path);
  }
}

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw std::runtime_error("cannot read " + path);
  }
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

bool file_exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> list_dir(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    return names;
  }
  while (struct dirent* entry = readdir(d)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") {
      names.push_back(name);
    }
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

std::string rux_dir() {
  std::string binary = RUX_BINARY;
  return binary.substr(0, binary.rfind('/'));
}

std::string hex(const std::string& pairs) {
  std::string bytes;
  int high = -1;
  for (char c : pairs) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      continue;
    }
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<char>(high * 16 + digit));
      high = -1;
    }
  }
  return bytes;
}

std::string text(int length) {
  static const char kCycle[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string bytes;
  for (int i = 0; i < length; i++) {
    bytes += kCycle[i % 36];
  }
  return bytes;
}

std::string repeat(const std::string& piece, int count) {
  std::string bytes;
  for (int i = 0; i < count; i++) {
    bytes += piece;
  }
  return bytes;
}

std::string missing_target(const std::string& name) {
  return "\x91\xce\x8f\xdb\xcc\xa7\xb2\xd9\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1. " +
         name + "\n";
}

std::string progress(long line) {
  return std::to_string(line) + " \x8ds\x96\xda\x82\xf0\x8f\x88\x97\x9d\x92\x86\x82\xc5\x82\xb7.\n";
}
