#include "platform/console_output.h"

#include <cstdarg>
#include <cstring>

#include "base/run_settings.h"
#include "base/shift_jis.h"
#include "platform/interrupts.h"
#include "platform/message_name.h"

// Per channel: does it get UTF-8.  Shift-JIS until decided otherwise.
static bool utf8_output = false;
static bool utf8_error = false;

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

// Standard output's buffer when it is not a terminal.
static char output_buffer[65536];

static std::FILE* stream_of(Channel channel) {
  return channel == Channel::Output ? stdout : stderr;
}

/*
 * A single byte (the line feeds of the report) goes out by fputc, which
 * costs a tenth of fwrite's set-up.  Once an interrupt has arrived nothing
 * more is written: a write to a full pipe would wait for a reader that may
 * never come, and the run is to end at once.
 */
bool write_stream_bytes(std::FILE* stream, const char* bytes, size_t length) {
  if (interrupt_arrived()) {
    return false;
  }
  if (length == 1) {
    return std::fputc(static_cast<unsigned char>(bytes[0]), stream) != EOF;
  }
  return length == 0 || std::fwrite(bytes, 1, length, stream) == length;
}

void use_utf8_console(bool output, bool error) {
  utf8_output = output;
  utf8_error = error;
}

void buffer_standard_output(bool terminal) {
  if (!terminal) {
    (void)std::setvbuf(stdout, output_buffer, _IOFBF, sizeof output_buffer);
  }
}

bool console_wants_utf8(Channel channel) {
  return channel == Channel::Output ? utf8_output : utf8_error;
}

bool write_console(Channel channel, const char* text, size_t length) {
  std::FILE* stream = stream_of(channel);
  if (console_wants_utf8(channel)) {
    return write_as_utf8(stream, text, length);
  }
  return write_stream_bytes(stream, text, length);
}

bool write_console_text(Channel channel, const char* text) {
  return write_console(channel, text, std::strlen(text));
}

/*
 * A channel that gets Shift-JIS is formatted straight onto its stream:
 * the bytes are the same as through the buffer, and the heading of every
 * reported line comes here.  Only the conversion to UTF-8 needs the text
 * whole first.
 */
bool print_console(Channel channel, const char* format, ...) {
  if (interrupt_arrived()) {
    return false;
  }
  const bool utf8 = console_wants_utf8(channel);
  va_list arguments;
  va_start(arguments, format);
  const int length = utf8 ? std::vsnprintf(formatted, sizeof formatted, format, arguments)
                          : std::vfprintf(stream_of(channel), format, arguments);
  va_end(arguments);
  if (length < 0 || (utf8 && static_cast<size_t>(length) >= sizeof formatted)) {
    return false;
  }
  return !utf8 || write_as_utf8(stream_of(channel), formatted, static_cast<size_t>(length));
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
    return write_stream_bytes(stream, typed, std::strlen(typed));
  }
  size_t length = std::strlen(shown);
  if (length >= sizeof cached_shown) {
    const char* name = name_for_message(shown);
    return write_stream_bytes(stream, name, std::strlen(name));
  }
  if (!cache_filled || std::strcmp(shown, cached_shown) != 0) {
    const char* name = name_for_message(shown);
    size_t name_length = std::strlen(name);
    std::memcpy(cached_shown, shown, length + 1);
    std::memcpy(cached_name, name, name_length + 1);
    cached_name_length = name_length;
    cache_filled = true;
  }
  return write_stream_bytes(stream, cached_name, cached_name_length);
}

/*
 * An argument is at most as long as upper_name holds (Linux passes none
 * longer), so it is upper-cased whole before it is converted: a name is
 * converted whole or not at all.
 */
bool write_console_upper_name(Channel channel, const char* typed) {
  size_t length = std::strlen(typed);
  if (length >= sizeof upper_name) {
    return write_stream_bytes(stream_of(channel), typed, length);
  }
  for (size_t i = 0; i <= length; i++) {
    upper_name[i] = upper_ascii(typed[i]);
  }
  return write_console_name(channel, upper_name, typed);
}
