#include "platform/console_output.h"

#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdarg>
#include <cstring>

#include "base/run_settings.h"
#include "base/shift_jis.h"
#include "platform/message_name.h"

// Per channel: does it get UTF-8.  Shift-JIS until decided otherwise.
static bool utf8_output = false;
static bool utf8_error = false;

// The converter, opened once when some channel gets UTF-8.
static iconv_t to_utf8 = reinterpret_cast<iconv_t>(-1);

// Room for one formatted message.
static char formatted[8192];

// The last name converted for a message, as shown and as converted.  A
// name of a field fits; a longer one is not kept.
static bool cache_filled = false;
static char cached_shown[kNameField];
static char cached_name[kNameField];
static size_t cached_name_length = 0;

// An overlong argument upper-cased: as long as any argument can be.
static char upper_name[131072];

// The replacement character, shown for what does not convert.
static const char kReplacement[] = "\xef\xbf\xbd";

static std::FILE* stream_of(Channel channel) {
  return channel == Channel::Output ? stdout : stderr;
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
  if (!output_terminal && !error_terminal) {
    return;
  }
  bool utf8_locale = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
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
  utf8_output = output_terminal;
  utf8_error = error_terminal;
}

bool console_wants_utf8(Channel channel) {
  return channel == Channel::Output ? utf8_output : utf8_error;
}

static bool write_bytes(std::FILE* stream, const char* bytes, size_t length) {
  return length == 0 || std::fwrite(bytes, 1, length, stream) == length;
}

static bool is_second_byte(unsigned char byte) {
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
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
 * from one call to the next.
 */
bool write_as_utf8(std::FILE* stream, const char* text, size_t length) {
  if (to_utf8 == reinterpret_cast<iconv_t>(-1)) {
    to_utf8 = iconv_open("UTF-8", "CP932");
    if (to_utf8 == reinterpret_cast<iconv_t>(-1)) {
      return write_bytes(stream, text, length);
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
    if (!write_bytes(stream, buffer, static_cast<size_t>(out - buffer))) {
      return false;
    }
    if (result == static_cast<size_t>(-1) && error != E2BIG && in_left > 0) {
      size_t skipped = unconvertible_length(in, in_left);
      in += skipped;
      in_left -= skipped;
      iconv(to_utf8, nullptr, nullptr, nullptr, nullptr);
      if (!write_bytes(stream, kReplacement, sizeof kReplacement - 1)) {
        return false;
      }
    }
  }
  return true;
}

bool write_console(Channel channel, const char* text, size_t length) {
  std::FILE* stream = stream_of(channel);
  if (console_wants_utf8(channel)) {
    return write_as_utf8(stream, text, length);
  }
  return write_bytes(stream, text, length);
}

bool write_console_text(Channel channel, const char* text) {
  return write_console(channel, text, std::strlen(text));
}

bool print_console(Channel channel, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int length = std::vsnprintf(formatted, sizeof formatted, format, arguments);
  va_end(arguments);
  if (length < 0 || static_cast<size_t>(length) >= sizeof formatted) {
    return false;
  }
  return write_console(channel, formatted, static_cast<size_t>(length));
}

/*
 * A heading names its target at every reported line, so the last
 * conversion is kept: converting anew each time would cost more than the
 * check.  Names too long for a field are converted each time, as they are
 * printed only once.
 */
bool write_console_name(Channel channel, const char* shown, const char* typed) {
  std::FILE* stream = stream_of(channel);
  if (console_wants_utf8(channel)) {
    return write_bytes(stream, typed, std::strlen(typed));
  }
  size_t length = std::strlen(shown);
  if (length >= sizeof cached_shown) {
    const char* name = name_for_message(shown);
    return write_bytes(stream, name, std::strlen(name));
  }
  if (!cache_filled || std::strcmp(shown, cached_shown) != 0) {
    const char* name = name_for_message(shown);
    size_t name_length = std::strlen(name);
    std::memcpy(cached_shown, shown, length + 1);
    std::memcpy(cached_name, name, name_length + 1);
    cached_name_length = name_length;
    cache_filled = true;
  }
  return write_bytes(stream, cached_name, cached_name_length);
}

/*
 * An argument is at most as long as upper_name holds (Linux passes none
 * longer), so it is upper-cased whole before it is converted: a name is
 * converted whole or not at all.
 */
bool write_console_upper_name(Channel channel, const char* typed) {
  size_t length = std::strlen(typed);
  if (length >= sizeof upper_name) {
    return write_bytes(stream_of(channel), typed, length);
  }
  for (size_t i = 0; i <= length; i++) {
    upper_name[i] = upper_ascii(typed[i]);
  }
  return write_console_name(channel, upper_name, typed);
}
