#include "platform/standard_handles.h"

#include <windows.h>
// fcntl.h and io.h: the C runtime's modes of its descriptors.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

/*
 * Windows hands out no file the number of a closed standard handle: files
 * are kernel handles, and the C runtime's standard streams stay its own.
 * A closed one only makes writes to it fail, and a pipe whose reader has
 * gone fails the write instead of ending the process.  Nothing to prepare.
 */
void prepare_standard_handles() {}

/*
 * The text itself goes through the kernel handles, which translate
 * nothing; the C runtime's descriptors are put in binary mode all the
 * same, so that nothing it may write or read there is translated either.
 */
void prepare_filter_handles() {
  (void)_setmode(_fileno(stdin), _O_BINARY);
  (void)_setmode(_fileno(stdout), _O_BINARY);
}

int standard_input_handle() {
  return static_cast<int>(reinterpret_cast<INT_PTR>(GetStdHandle(STD_INPUT_HANDLE)));
}

int standard_output_handle() {
  return static_cast<int>(reinterpret_cast<INT_PTR>(GetStdHandle(STD_OUTPUT_HANDLE)));
}
