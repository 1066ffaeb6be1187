// One run: start-up, the line loop, the finish.
#ifndef RUX_DRIVER_RUN_H
#define RUX_DRIVER_RUN_H

// Resets the run state, reads the command line, loads the table and sets up
// the work files, in this order.  Returns with the files open.
void initialise_run(int argc, char** argv);

// Reads, checks and writes every line until the input ends or a line
// holding 0x1A has been written; then finishes the work files.
void run_line_loop();

#endif
