#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "base/shift_jis.h"
#include "platform/console_output.h"

// The converter, opened once when some channel gets UTF-8.
static iconv_t to_utf8 = reinterpret_cast<iconv_t>(-1);

/*
 * The variable that sets the character type, as the C library takes them:
 * LC_ALL, then LC_CTYPE, then LANG, the first that is set and not empty.
 * A locale that names UTF-8 is taken at its word even when it is not
 * installed (a fresh Debian installs none), since the terminal is what
 * the user set it for.
 */
static bool environment_names_utf8() {
  static const char* const variables[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  for (const char* variable : variables) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') {
      return locale_names_utf8(value);
    }
  }
  return false;
}

/*
 * The locale is asked only when a channel is a terminal, and put back to
 * "C" after: nothing else in rux may see the user's locale, so every other
 * byte it handles stays as it is.  A converter that cannot be opened leaves
 * every channel in Shift-JIS.
 */
void choose_console_encodings() {
  bool output_terminal = isatty(STDOUT_FILENO) == 1;
  bool error_terminal = isatty(STDERR_FILENO) == 1;
  note_console_terminals(output_terminal, error_terminal);
  buffer_standard_output(output_terminal);
  if (!output_terminal && !error_terminal) {
    return;
  }
  bool utf8_locale = environment_names_utf8();
  if (!utf8_locale && std::setlocale(LC_CTYPE, "") != nullptr) {
    utf8_locale = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  }
  std::setlocale(LC_CTYPE, "C");
  if (!utf8_locale) {
    return;
  }
  if (to_utf8 == reinterpret_cast<iconv_t>(-1)) {
    to_utf8 = iconv_open("UTF-8", "CP932");
    if (to_utf8 == reinterpret_cast<iconv_t>(-1)) {
      return;
    }
  }
  use_utf8_console(output_terminal, error_terminal);
}

/*
 * How many bytes a sequence that did not convert takes: a lead byte and a
 * byte that may follow it are one character that CP932 lacks, anything
 * else one byte, so a line feed after a lone lead byte is still a line
 * feed.
 */
static size_t unconvertible_length(const char* at, size_t left) {
  unsigned char first = static_cast<unsigned char>(at[0]);
  if (left >= 2 && is_lead_byte(first) && is_second_byte(static_cast<unsigned char>(at[1]))) {
    return 2;
  }
  return 1;
}

/*
 * Converts through a fixed buffer, written out whenever iconv stops: the
 * buffer is full, a sequence does not convert (U+FFFD is written for it)
 * or the input ends.  CP932 has no shift state, so nothing carries over
 * from one call to the next, nor past a sequence that is skipped.
 */
bool write_as_utf8(std::FILE* stream, const char* text, size_t length) {
  if (to_utf8 == reinterpret_cast<iconv_t>(-1)) {
    to_utf8 = iconv_open("UTF-8", "CP932");
    if (to_utf8 == reinterpret_cast<iconv_t>(-1)) {
      return write_stream_bytes(stream, text, length);
    }
  }
  char buffer[1024];
  char* in = const_cast<char*>(text);
  size_t in_left = length;
  while (in_left > 0) {
    char* out = buffer;
    size_t out_left = sizeof buffer;
    size_t result = iconv(to_utf8, &in, &in_left, &out, &out_left);
    int error = errno;
    if (!write_stream_bytes(stream, buffer, static_cast<size_t>(out - buffer))) {
      return false;
    }
    if (result == static_cast<size_t>(-1) && error != E2BIG && in_left > 0) {
      size_t skipped = unconvertible_length(in, in_left);
      in += skipped;
      in_left -= skipped;
      if (!write_stream_bytes(stream, kUtf8Replacement, sizeof kUtf8Replacement - 1)) {
        return false;
      }
    }
  }
  return true;
}

/*
 * A handle of its own on standard error, so the stream's buffer and its
 * closing at exit leave standard error's own stream alone.  A terminal
 * gets each line as it ends.
 */
std::FILE* open_error_message_stream(char* buffer, size_t size, bool terminal) {
  int handle = dup(STDERR_FILENO);
  if (handle < 0) {
    return nullptr;
  }
  std::FILE* stream = fdopen(handle, "w");
  if (stream == nullptr) {
    close(handle);
    return nullptr;
  }
  (void)std::setvbuf(stream, buffer, terminal ? _IOLBF : _IOFBF, size);
  return stream;
}
