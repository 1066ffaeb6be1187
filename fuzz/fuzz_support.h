// What the three fuzz targets share: quiet output, a catch for exit(), and
// a private temporary directory.
#ifndef RUX_FUZZ_FUZZ_SUPPORT_H
#define RUX_FUZZ_FUZZ_SUPPORT_H

#include <cstddef>

// Room for any path the targets make.
constexpr int kFuzzPath = 4096;

// Sends the tool's standard output to /dev/null, and its stderr stream too,
// while descriptor 2 stays where the fuzzer and the sanitizers report.
void silence_tool_output();

// Runs `step(context)`.  True when it returned; false when it called exit(),
// whose status then lands in `status`.  Needs the link option
// -Wl,--wrap=exit.
bool run_catching_exit(void (*step)(void*), void* context, int* status);

// Makes a fresh directory of this process's own under $TMPDIR (or /tmp),
// removed with its files when the process exits, and returns its absolute
// path; aborts when none can be made.
const char* make_private_directory();

// Writes `size` bytes to `path`, replacing what it held; aborts on failure.
void write_whole_file(const char* path, const unsigned char* bytes, std::size_t size);

// Reads at most `room` bytes of `path` into `bytes`; the count read, -1
// when the file cannot be opened.  Aborts when the file holds more.
long read_whole_file(const char* path, unsigned char* bytes, std::size_t room);

// Stops the fuzzer with `what` on stderr: the input broke a promise.
[[noreturn]] void fail_input(const char* what);

#endif
