#include "platform/win32_support.h"

#include <cerrno>

static DWORD failure_code = 0;
static int failure_errno = 0;

/*
 * MB_ERR_INVALID_CHARS refuses a name that is not UTF-8 instead of putting
 * U+FFFD into it, which would open some other file.
 */
bool to_wide_name(const char* name, wchar_t* wide) {
  int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide, kWideNameField);
  if (count <= 0) {
    wide[0] = L'\0';
    note_failure(GetLastError() == ERROR_INSUFFICIENT_BUFFER ? ERROR_FILENAME_EXCED_RANGE
                                                             : ERROR_INVALID_NAME);
    return false;
  }
  return true;
}

bool to_utf8_name(const wchar_t* wide, char* out, int size) {
  int count = WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, size, nullptr, nullptr);
  if (count <= 0) {
    if (size > 0) {
      out[0] = '\0';
    }
    return false;
  }
  return true;
}

/*
 * The callers test errno for a few meanings only (a directory, a name
 * taken, a full disk); everything else is reported by its own code.
 */
static int errno_for(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      return ENOSYS;
    default:
      return EIO;
  }
}

void note_failure(DWORD code) {
  failure_code = code;
  failure_errno = errno_for(code);
  errno = failure_errno;
}

DWORD recorded_failure() {
  return failure_code;
}

int recorded_errno() {
  return failure_errno;
}
