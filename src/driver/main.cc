#include "driver/run.h"

int main(int argc, char** argv) {
  initialise_run(argc, argv);
  run_line_loop();
  return 0;
}
