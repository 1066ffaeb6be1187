#include "fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static std::jmp_buf exit_catch;     // where a caught exit() goes back to
static bool catching_exit = false;  // set while a step runs under the catch
static int caught_status;           // the status the step passed to exit()

extern "C" [[noreturn]] void __real_exit(int status);

/*
 * The linker sends every call of exit() here.  Inside a step it unwinds to
 * run_catching_exit, which is safe because the tool's code holds nothing
 * that needs a destructor; anywhere else (the fuzzer's own end) it exits.
 */
extern "C" [[noreturn]] void __wrap_exit(int status) {
  if (catching_exit) {
    catching_exit = false;
    caught_status = status;
    std::longjmp(exit_catch, 1);
  }
  __real_exit(status);
}

// `status` is not written between setjmp and longjmp, so it needs no volatile.
bool run_catching_exit(void (*step)(void*), void* context, int* status) {
  if (setjmp(exit_catch) != 0) {
    *status = caught_status;
    return false;
  }
  catching_exit = true;
  step(context);
  catching_exit = false;
  return true;
}

/*
 * The fuzzer keeps the stderr stream it saw at start-up and the sanitizers
 * write to descriptor 2, so pointing the tool's stderr stream elsewhere
 * silences only the tool's progress messages and error reports.
 */
void silence_tool_output() {
  std::fflush(stdout);
  int null_handle = open("/dev/null", O_WRONLY);
  if (null_handle < 0 || dup2(null_handle, STDOUT_FILENO) < 0 || close(null_handle) != 0) {
    fail_input("cannot send standard output to /dev/null");
  }
  FILE* null_stream = std::fopen("/dev/null", "w");
  if (null_stream == nullptr) {
    fail_input("cannot open /dev/null");
  }
  stderr = null_stream;
}

static char private_directory[kFuzzPath];

/*
 * Removes what the runs left in the private directory, and the directory:
 * nothing of a finished fuzzing run stays behind.
 */
static void remove_private_directory() {
  DIR* listing = opendir(private_directory);
  if (listing != nullptr) {
    while (const dirent* entry = readdir(listing)) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
        (void)unlinkat(dirfd(listing), entry->d_name, 0);
      }
    }
    closedir(listing);
  }
  (void)rmdir(private_directory);
}

const char* make_private_directory() {
  char* path = private_directory;
  const char* base = std::getenv("TMPDIR");
  if (base == nullptr || base[0] != '/') {
    base = "/tmp";
  }
  int length = std::snprintf(path, kFuzzPath, "%s/rux-fuzz.XXXXXX", base);
  if (length < 0 || length >= kFuzzPath || mkdtemp(path) == nullptr) {
    fail_input("cannot make a temporary directory");
  }
  std::atexit(remove_private_directory);
  return path;
}

// Short writes go on; any failure stops the fuzzer, not the input.
void write_whole_file(const char* path, const unsigned char* bytes, std::size_t size) {
  int handle = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (handle < 0) {
    fail_input("cannot create an input file");
  }
  std::size_t done = 0;
  while (done < size) {
    ssize_t count = write(handle, bytes + done, size - done);
    if (count <= 0) {
      fail_input("cannot write an input file");
    }
    done += static_cast<std::size_t>(count);
  }
  if (close(handle) != 0) {
    fail_input("cannot close an input file");
  }
}

// One byte past `room` is asked for, so a file that would not fit is told.
long read_whole_file(const char* path, unsigned char* bytes, std::size_t room) {
  int handle = open(path, O_RDONLY);
  if (handle < 0) {
    return -1;
  }
  std::size_t done = 0;
  for (;;) {
    unsigned char probe;
    unsigned char* into = done < room ? bytes + done : &probe;
    std::size_t want = done < room ? room - done : 1;
    ssize_t count = read(handle, into, want);
    if (count < 0) {
      fail_input("cannot read a file");
    }
    if (count == 0) {
      break;
    }
    if (done >= room) {
      fail_input("a file holds more than its buffer");
    }
    done += static_cast<std::size_t>(count);
  }
  if (close(handle) != 0) {
    fail_input("cannot close a file");
  }
  return static_cast<long>(done);
}

/*
 * Written straight to descriptor 2, since the stderr stream is /dev/null;
 * the abort makes the fuzzer save the input.
 */
void fail_input(const char* what) {
  static const char kPrefix[] = "rux fuzz: ";
  (void)!write(STDERR_FILENO, kPrefix, sizeof kPrefix - 1);
  (void)!write(STDERR_FILENO, what, std::strlen(what));
  (void)!write(STDERR_FILENO, "\n", 1);
  std::abort();
}
