#include "driver/run.h"
#include "platform/console_output.h"
#include "platform/interrupts.h"
#include "platform/program_arguments.h"
#include "platform/standard_handles.h"

// The standard handles are made safe before anything is opened, and the
// encodings chosen next: the usage screen may be the first output.  A run
// that an interrupt ended drops what its report has not written yet.
int main(int argc, char** argv) {
  prepare_standard_handles();
  take_program_arguments(&argc, &argv);
  choose_console_encodings();
  prepare_run(argc, argv);
  end_process(format_every_target());
}
