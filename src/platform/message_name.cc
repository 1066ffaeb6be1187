#include "platform/message_name.h"

#include <iconv.h>

#include <cstring>

// Room for the CP932 form of a name: never longer than its UTF-8 form, and
// no argument Linux passes is longer (MAX_ARG_STRLEN, its zero included).
static char converted[131072];

/*
 * Converts the whole name with glibc's iconv.  A name that is not UTF-8, or
 * holds a character CP932 lacks, or does not fit, is printed as its raw
 * bytes: a message never shows half a conversion.
 */
const char* name_for_message(const char* name) {
  size_t in_left = std::strlen(name);
  if (in_left >= sizeof converted) {
    return name;
  }
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    return name;
  }
  char* in = const_cast<char*>(name);
  char* out = converted;
  size_t out_left = sizeof converted - 1;
  size_t result = iconv(cd, &in, &in_left, &out, &out_left);
  iconv_close(cd);
  if (result == static_cast<size_t>(-1) || in_left != 0) {
    return name;
  }
  *out = '\0';
  return converted;
}
