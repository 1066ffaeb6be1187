#include "driver/run.h"
#include "platform/program_arguments.h"

int main(int argc, char** argv) {
  take_program_arguments(&argc, &argv);
  initialise_run(argc, argv);
  run_line_loop();
  return 0;
}
