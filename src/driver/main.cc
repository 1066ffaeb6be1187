#include "driver/run.h"
#include "platform/console_output.h"
#include "platform/standard_handles.h"

// The standard handles are made safe before anything is opened, and the
// encodings chosen next: the usage screen may be the first output.
int main(int argc, char** argv) {
  prepare_standard_handles();
  choose_console_encodings();
  prepare_run(argc, argv);
  return format_every_target();
}
