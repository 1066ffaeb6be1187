#include "platform/standard_handles.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

/*
 * A closed descriptor 0, 1 or 2 would be handed to the next file opened,
 * the table or the new text, and a message written to standard output
 * would then land in the user's file.  /dev/null takes each free one in
 * turn, since open returns the lowest free number; should it not open,
 * nothing better can be done and the run goes on.  SIGPIPE is ignored so
 * that `rux FILE | head` still formats the file: the reports only inform,
 * and a lost reader only loses them.
 */
void prepare_standard_handles() {
  for (int handle = 0; handle <= 2; handle++) {
    if (fcntl(handle, F_GETFD) != -1) {
      continue;
    }
    int opened = open("/dev/null", handle == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != handle) {
      close(opened);
    }
  }
  struct sigaction action = {};  // no flags, and an empty mask: all zero on Linux
  action.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &action, nullptr);
}

// Descriptors carry bytes as they are.
void prepare_filter_handles() {}

int standard_input_handle() {
  return STDIN_FILENO;
}

int standard_output_handle() {
  return STDOUT_FILENO;
}
