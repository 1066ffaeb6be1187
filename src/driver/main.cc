#include "driver/run.h"
#include "platform/standard_handles.h"

int main(int argc, char** argv) {
  prepare_standard_handles();
  initialise_run(argc, argv);
  run_line_loop();
  return 0;
}
