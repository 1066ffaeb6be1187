#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/failure_description.h"
#include "platform/win32_support.h"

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
 * reported (errno alone) is described by the C library.
 */
const char* describe_failure(int error) {
  DWORD code = recorded_failure();
  if (code != 0 && error != 0 && error == recorded_errno() && describe_code(code)) {
    return description;
  }
  std::snprintf(description, sizeof description, "%s",
                error == 0 ? "Unknown error" : std::strerror(error));
  return description;
}
