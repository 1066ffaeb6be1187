#include "platform/cp932_encoding.h"

#include <windows.h>

/*
 * A character of the plane is one UTF-16 unit.  WC_NO_BEST_FIT_CHARS keeps
 * a character CP932 lacks from turning into a look-alike, and the
 * default-character flag tells that one was met.
 */
int cp932_bytes_of(char32_t code_point, unsigned char* bytes) {
  wchar_t wide = static_cast<wchar_t>(code_point);
  char out[8];
  BOOL lost = FALSE;
  int length =
      WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, &wide, 1, out, sizeof out, nullptr, &lost);
  if (length <= 0) {
    return GetLastError() == ERROR_INVALID_PARAMETER ? -1 : 0;
  }
  if (lost || length > 2) {
    return 0;
  }
  for (int i = 0; i < length; i++) {
    bytes[i] = static_cast<unsigned char>(out[i]);
  }
  return length;
}
