#include "platform/program_arguments.h"

#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

// The longest command line Windows passes is 32767 UTF-16 units; each
// becomes at most three UTF-8 bytes, and each argument takes a zero.
static char argument_bytes[32768 * 3 + 32768];
static char* argument_list[32768 / 2 + 2];

/*
 * CommandLineToArgvW splits the line by the C runtime's rules.  Should the
 * system give nothing usable, main's own arguments stand; a character that
 * does not convert would be a lone surrogate, which no file name holds.
 */
void take_program_arguments(int* argc, char*** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    return;
  }
  int max_arguments = static_cast<int>(sizeof argument_list / sizeof argument_list[0]) - 1;
  if (count <= 0 || count > max_arguments) {
    LocalFree(wide);
    return;
  }
  int used = 0;
  for (int i = 0; i < count; i++) {
    int left = static_cast<int>(sizeof argument_bytes) - used;
    int bytes =
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, argument_bytes + used, left, nullptr, nullptr);
    if (bytes <= 0) {
      LocalFree(wide);
      return;
    }
    argument_list[i] = argument_bytes + used;
    used += bytes;
  }
  argument_list[count] = nullptr;
  LocalFree(wide);
  *argc = count;
  *argv = argument_list;
}
