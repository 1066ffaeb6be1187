#include "platform/message_name.h"

#include <windows.h>

#include <cstring>

// Room for the CP932 form of a name: never longer than its UTF-8 form, and
// no argument Windows passes is longer (a command line holds at most 32767
// UTF-16 units, each at most three bytes of UTF-8).
static char converted[131072];

/*
 * Names are UTF-8 inside.  WC_NO_BEST_FIT_CHARS keeps a character CP932
 * lacks from turning into a look-alike, and the default-character flag
 * tells that one was met: such a name, one that is not UTF-8, or one that
 * does not fit is printed as its raw bytes.  A message never shows half a
 * conversion.
 */
const char* name_for_message(const char* name) {
  static wchar_t wide[32768];
  int length = static_cast<int>(strnlen(name, sizeof converted));
  if (length >= static_cast<int>(sizeof converted)) {
    return name;
  }
  if (length == 0) {
    return name;
  }
  int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, length, wide,
                                  sizeof wide / sizeof wide[0]);
  if (count <= 0) {
    return name;
  }
  BOOL lost = FALSE;
  int bytes = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide, count, converted,
                                  sizeof converted - 1, nullptr, &lost);
  if (bytes <= 0 || lost) {
    return name;
  }
  converted[bytes] = '\0';
  return converted;
}
