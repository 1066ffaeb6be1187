#include <windows.h>
// io.h: the descriptor of standard error, duplicated.
#include <io.h>

#include <cstdio>
#include <cstring>

#include "base/shift_jis.h"
#include "platform/console_output.h"

/*
 * A channel is a console when the console answers for its handle, and it
 * gets UTF-8 when the console's output code page is 65001 (chcp 65001), as
 * a Linux terminal with a UTF-8 locale does.  A file or a pipe always gets
 * Shift-JIS, whatever the code page.
 */
void choose_console_encodings() {
  // The C runtime may buffer standard error where it is no console; its
  // messages must go out as they are made, in turn with the others.
  (void)std::setvbuf(stderr, nullptr, _IONBF, 0);
  DWORD mode;
  const bool output_console = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
  const bool error_console = GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
  note_console_terminals(output_console, error_console);
  buffer_standard_output(output_console);
  if (GetConsoleOutputCP() != CP_UTF8) {
    return;
  }
  use_utf8_console(output_console, error_console);
}

/*
 * A descriptor of its own on standard error's handle, in text mode as
 * standard error is, so a message still ends in CR LF.  A console gets
 * every byte at once, as standard error does: Windows buffers no line.
 */
std::FILE* open_error_message_stream(char* buffer, size_t size, bool terminal) {
  int handle = _dup(_fileno(stderr));
  if (handle < 0) {
    return nullptr;
  }
  std::FILE* stream = _fdopen(handle, "w");
  if (stream == nullptr) {
    _close(handle);
    return nullptr;
  }
  (void)std::setvbuf(stream, terminal ? nullptr : buffer, terminal ? _IONBF : _IOFBF, size);
  return stream;
}

/*
 * The bytes of the character at `at`: a lead byte and a byte that may
 * follow it, a half-width katakana or an ASCII byte; 0 for a byte that
 * begins no character, which then stands alone.
 */
static size_t character_length(const char* at, size_t left) {
  unsigned char first = static_cast<unsigned char>(at[0]);
  if (first < 0x80 || (first >= 0xA1 && first <= 0xDF)) {
    return 1;
  }
  if (left >= 2 && is_lead_byte(first) && is_second_byte(static_cast<unsigned char>(at[1]))) {
    return 2;
  }
  return 0;
}

/*
 * One character at a time through UTF-16, as the system's code page 932
 * converts it.  What does not convert (a code the page lacks, a byte that
 * begins no character) is written as U+FFFD, a lone lead byte alone, so a
 * line feed after it is still a line feed.  The output gathers in a fixed
 * buffer, written out whenever it fills.
 */
bool write_as_utf8(std::FILE* stream, const char* text, size_t length) {
  char buffer[1024];
  size_t used = 0;
  size_t at = 0;
  while (at < length) {
    if (sizeof buffer - used < 8) {
      if (!write_stream_bytes(stream, buffer, used)) {
        return false;
      }
      used = 0;
    }
    size_t piece = character_length(text + at, length - at);
    wchar_t wide[2];
    int count = 0;
    if (piece > 0) {
      count = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, text + at, static_cast<int>(piece),
                                  wide, 2);
    }
    int bytes = count > 0
                    ? WideCharToMultiByte(CP_UTF8, 0, wide, count, buffer + used,
                                          static_cast<int>(sizeof buffer - used), nullptr, nullptr)
                    : 0;
    if (bytes > 0) {
      used += static_cast<size_t>(bytes);
    } else {
      std::memcpy(buffer + used, kUtf8Replacement, sizeof kUtf8Replacement - 1);
      used += sizeof kUtf8Replacement - 1;
    }
    at += piece > 0 ? piece : 1;
  }
  return write_stream_bytes(stream, buffer, used);
}
