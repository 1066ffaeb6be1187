#include "platform/error_report.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32_support.h"

// The clean-up that a fatal error runs before the process ends.
static void (*fatal_cleanup)(void*) = nullptr;
static void* fatal_cleanup_context = nullptr;

void set_fatal_cleanup(void (*cleanup)(void* context), void* context) {
  fatal_cleanup = cleanup;
  fatal_cleanup_context = context;
}

// Room for the system's description of a failure, in CP932.
static char description[1024];

/*
 * The system's own text for `code`, in CP932 as every message is, without
 * the line end FormatMessageW puts after it.  False when the system has no
 * text for it.
 */
static bool describe_code(DWORD code) {
  wchar_t wide[512];
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                code, 0, wide, sizeof wide / sizeof wide[0], nullptr);
  while (length > 0 &&
         (wide[length - 1] == L'\n' || wide[length - 1] == L'\r' || wide[length - 1] == L' ')) {
    length--;
  }
  if (length == 0) {
    return false;
  }
  int count = WideCharToMultiByte(932, 0, wide, static_cast<int>(length), description,
                                  sizeof description - 1, nullptr, nullptr);
  if (count <= 0) {
    return false;
  }
  description[count] = '\0';
  return true;
}

/*
 * A failure of a system call carries its Win32 code, which is described
 * while errno still holds what that failure set; a failure the C library
 * reported (errno alone) is described by the C library.  Everything is
 * taken before the clean-up runs, since it closes and renames files.
 */
void report_system_error(const char* message) {
  int error = errno;
  DWORD code = recorded_failure();
  if (!(code != 0 && error == recorded_errno() && describe_code(code))) {
    const char* text = error == 0 ? "Unknown error" : std::strerror(error);
    std::snprintf(description, sizeof description, "%s", text);
  }
  std::fputs(message, stderr);
  std::fputs(": ", stderr);
  std::fputs(description, stderr);
  std::fputc('\n', stderr);
  std::fflush(stdout);
  if (fatal_cleanup != nullptr) {
    void (*cleanup)(void*) = fatal_cleanup;
    fatal_cleanup = nullptr;
    cleanup(fatal_cleanup_context);
  }
  std::exit(1);
}
