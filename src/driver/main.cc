#include "driver/run.h"
#include "platform/standard_handles.h"

int main(int argc, char** argv) {
  prepare_standard_handles();
  prepare_run(argc, argv);
  // Made once, here: it holds the run's large buffers.
  static TargetRun run{};
  return format_target(&run) ? 0 : 1;
}
