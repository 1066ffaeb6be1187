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

// Per channel: is it a terminal.
static bool terminal_output = false;
static bool terminal_error = false;

// Where Channel::Output's messages go once send_output_messages_to_error
// has been called: a stream on standard error's handle.  Null before.
static std::FILE* diverted_output = nullptr;

// A terminal's last line is a progress message ended by CR, not LF.
static bool progress_line_open = false;

// Room for one formatted message.
static char formatted[8192];

// The last name converted for a message, as shown and as converted (held
// by its length).  A name of a field fits; a longer one is not kept.
static bool cache_filled = false;
static char cached_shown[kNameField];
static char cached_name[kNameField];
static size_t cached_name_length = 0;

// An overlong argument upper-cased: as long as any argument can be.
static char upper_name[131072];

// Standard output's buffer when it is not a terminal.
static char output_buffer[65536];

/*
 * Messages diverted onto standard error wait in their buffer: whatever is
 * written to standard error itself lets them out first, so the stream
 * keeps the order the messages were made in.
 */
static std::FILE* stream_of(Channel channel) {
  if (channel == Channel::Output) {
    return diverted_output != nullptr ? diverted_output : stdout;
  }
  if (diverted_output != nullptr && diverted_output != stderr) {
    std::fflush(diverted_output);
  }
  return stderr;
}

/*
 * Whether bytes on `stream` reach the terminal that standard error is:
 * standard error itself, the stream diverted onto it, and standard output
 * when it is a terminal too (most likely the same one).
 */
static bool reaches_error_terminal(std::FILE* stream) {
  return stream == stderr || stream == diverted_output || (stream == stdout && terminal_output);
}

/*
 * Ends an open progress line before `stream` writes to the terminal it
 * stands on, so no message lands on the end of it.
 */
static void end_progress_line_for(std::FILE* stream) {
  if (progress_line_open && reaches_error_terminal(stream)) {
    progress_line_open = false;
    if (stream != stderr) {
      std::fflush(stream);
    }
    (void)std::fputc('\n', stderr);
  }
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
  end_progress_line_for(stream);
  if (length == 1) {
    return std::fputc(static_cast<unsigned char>(bytes[0]), stream) != EOF;
  }
  return length == 0 || std::fwrite(bytes, 1, length, stream) == length;
}

void use_utf8_console(bool output, bool error) {
  utf8_output = output;
  utf8_error = error;
}

void note_console_terminals(bool output, bool error) {
  terminal_output = output;
  terminal_error = error;
}

void buffer_standard_output(bool terminal) {
  if (!terminal) {
    (void)std::setvbuf(stdout, output_buffer, _IOFBF, sizeof output_buffer);
  }
}

/*
 * Standard output's buffer serves the diverted messages instead: standard
 * output itself then carries only raw writes of the text.  Should no
 * stream be had, the messages go to standard error unbuffered.
 */
void send_output_messages_to_error() {
  diverted_output = open_error_message_stream(output_buffer, sizeof output_buffer, terminal_error);
  if (diverted_output == nullptr) {
    diverted_output = stderr;
  }
}

void flush_console_messages() {
  std::fflush(stdout);
  if (diverted_output != nullptr) {
    std::fflush(diverted_output);
  }
}

bool console_wants_utf8(Channel channel) {
  if (channel == Channel::Output && diverted_output == nullptr) {
    return utf8_output;
  }
  return utf8_error;
}

bool error_is_terminal() {
  return terminal_error;
}

/*
 * The codeset is what follows the '.', up to a modifier's '@'.
 */
bool locale_names_utf8(const char* locale) {
  const char* dot = std::strchr(locale, '.');
  if (dot == nullptr) {
    return false;
  }
  const char* codeset = dot + 1;
  size_t length = std::strcspn(codeset, "@");
  char folded[8];
  if (length >= sizeof folded) {
    return false;
  }
  for (size_t i = 0; i < length; i++) {
    char c = codeset[i];
    folded[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  folded[length] = '\0';
  return std::strcmp(folded, "utf-8") == 0 || std::strcmp(folded, "utf8") == 0;
}

/*
 * Formatted whole first, since the line end is chosen by where it goes:
 * the progress message comes once in a thousand lines.
 */
bool print_progress(const char* format, ...) {
  if (interrupt_arrived()) {
    return false;
  }
  char text[256];
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof text) {
    return false;
  }
  const bool rewrite = terminal_error && text[length - 1] == '\n';
  if (rewrite) {
    text[length - 1] = '\r';
    progress_line_open = false;
  }
  const bool written = write_console(Channel::Error, text, static_cast<size_t>(length));
  progress_line_open = rewrite;
  return written;
}

void end_progress_line() {
  if (!interrupt_arrived()) {
    end_progress_line_for(stderr);
  }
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
  end_progress_line_for(stream_of(channel));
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
    std::memcpy(cached_name, name, name_length);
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
