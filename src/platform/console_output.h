// Everything rux writes on standard output and standard error goes out
// here: Shift-JIS bytes as they are, or UTF-8 on a terminal whose locale
// is UTF-8, so that scripts and logs always see the same bytes and a
// person at a UTF-8 terminal can read them.
#ifndef RUX_PLATFORM_CONSOLE_OUTPUT_H
#define RUX_PLATFORM_CONSOLE_OUTPUT_H

#include <cstddef>
#include <cstdio>

enum class Channel { Output, Error };  // standard output, standard error

// Decides once for each channel whether it gets UTF-8: when it is a
// terminal and the locale's character set is UTF-8, as the first of
// LC_ALL, LC_CTYPE and LANG that is set names it or else as the installed
// locale tells (on Windows: a console whose code page is 65001).  Until it
// is called, every channel gets Shift-JIS.  Also notes which channels are
// terminals and gives standard output its buffer (buffer_standard_output),
// so it is called before anything is written.
void choose_console_encodings();

// True when `channel` gets UTF-8.
bool console_wants_utf8(Channel channel);

// True when standard error is a terminal (a console on Windows), as
// choose_console_encodings found it.
bool error_is_terminal();

// True when `locale` (a value of LC_ALL, LC_CTYPE or LANG, as
// "ja_JP.UTF-8@mod") names the UTF-8 codeset: "UTF-8" or "utf8" after its
// '.', in any case.
bool locale_names_utf8(const char* locale);

// From now on whatever is written to Channel::Output goes to standard error
// instead, in standard error's encoding and through a buffer of its own as
// standard output's would be: standard output then carries nothing but
// the text of standard input.  Called before the first such message.
void send_output_messages_to_error();

// Writes out what the message channels hold in their buffers.
void flush_console_messages();

// Formats the progress message (a text that ends in "\n") like printf and
// writes it to standard error.  On a terminal it ends in CR instead, so
// the next one writes over it; that line is ended before any other text
// reaches the terminal, and by end_progress_line.
bool print_progress(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Ends the progress line a terminal shows, if one is open.
void end_progress_line();

// Writes `length` bytes of Shift-JIS text to `channel`, converted to UTF-8
// when the channel gets UTF-8.  False when the write fails or is short.
bool write_console(Channel channel, const char* text, size_t length);

// write_console for a zero-terminated text.
bool write_console_text(Channel channel, const char* text);

// Formats like printf and writes as write_console: straight onto the
// stream of a channel that gets Shift-JIS (the heading of every reported
// line comes here), through a buffer of 8191 bytes for one that gets
// UTF-8, since the conversion needs the text whole.  False when the write
// failed or the text did not fit that buffer.
bool print_console(Channel channel, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Writes a file name: on a UTF-8 channel `typed` itself, as the user typed
// it; elsewhere `shown` (the name as Shift-JIS messages print it, often
// upper-cased) converted to CP932 when the whole of it converts, else its
// bytes.
bool write_console_name(Channel channel, const char* shown, const char* typed);

// write_console_name for a name that has only its typed form (an argument
// too long for its field): a to z are upper-cased for `shown`.
bool write_console_upper_name(Channel channel, const char* typed);

// Converts `length` bytes of CP932 text to UTF-8 and writes them to
// `stream`.  A sequence that does not convert is written as U+FFFD.
bool write_as_utf8(std::FILE* stream, const char* text, size_t length);

// What each system's side of this layer uses.

// Records which channels get UTF-8, for choose_console_encodings.
void use_utf8_console(bool output, bool error);

// Records which channels are terminals, for choose_console_encodings.
void note_console_terminals(bool output, bool error);

// A stream of its own on standard error's handle, for the messages of
// Channel::Output once they go there: buffered by `buffer` (`size` bytes)
// unless standard error is a terminal.  Null when it cannot be had.
std::FILE* open_error_message_stream(char* buffer, size_t size, bool terminal);

// Gives standard output a buffer of 64 KiB unless it is a terminal, for
// choose_console_encodings before anything is written: a report comes in
// many short pieces, and stdio's own buffer makes a system call of every
// few of them.
void buffer_standard_output(bool terminal);

// Writes `length` bytes to `stream` as they are.  False when the write
// fails or is short.
bool write_stream_bytes(std::FILE* stream, const char* bytes, size_t length);

// U+FFFD in UTF-8, written for what does not convert.
constexpr char kUtf8Replacement[] = "\xef\xbf\xbd";

#endif
