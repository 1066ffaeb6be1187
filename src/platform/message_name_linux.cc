#include "platform/message_name.h"

#include <iconv.h>

#include <cstring>

// Room for the CP932 form of a name and its zero: the longest argument
// Linux passes (MAX_ARG_STRLEN, its zero included) fits when its form is
// no longer than it.
static char converted[131072];

/*
 * Converts the whole name with glibc's iconv.  A name that is not UTF-8, or
 * holds a character CP932 lacks, or whose form does not fit, is printed as
 * its raw bytes: a message never shows half a conversion.  iconv stops
 * short of the end of the name whenever it fails, so the bytes it left
 * tell every failure.
 */
const char* name_for_message(const char* name) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    return name;
  }
  char* in = const_cast<char*>(name);
  size_t in_left = std::strlen(name);
  char* out = converted;
  size_t out_left = sizeof converted - 1;
  (void)iconv(cd, &in, &in_left, &out, &out_left);
  iconv_close(cd);
  if (in_left != 0) {
    return name;
  }
  *out = '\0';
  return converted;
}
