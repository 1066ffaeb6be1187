#include "platform/program_path.h"

#include <windows.h>

#include "platform/win32_support.h"

/*
 * The system's record of the running module comes first; argv[0] is
 * whatever the caller chose.  GetModuleFileNameW cuts a path that does not
 * fit and says so only by filling the whole field, so a full field counts
 * as not fitting.  The path comes in UTF-8, as every name inside does.
 */
bool find_program_path(const char* argv0, char* out, int size) {
  if (size <= 0) {
    return false;
  }
  wchar_t wide[kWideNameField];
  DWORD length = GetModuleFileNameW(nullptr, wide, kWideNameField);
  if (length > 0 && length < static_cast<DWORD>(kWideNameField)) {
    if (to_utf8_name(wide, out, size)) {
      return true;
    }
    out[0] = '\0';
    return false;
  }
  return copy_program_argument(argv0, out, size);
}
