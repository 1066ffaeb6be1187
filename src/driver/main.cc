#include "driver/run.h"
#include "platform/console_output.h"

// The encodings are chosen first: the usage screen may be the first output.
int main(int argc, char** argv) {
  choose_console_encodings();
  prepare_run(argc, argv);
  return format_every_target();
}
