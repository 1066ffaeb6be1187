// One run: what every target shares (the command line, the table), then
// the run of one target: set-up, the line loop, the finish.
#ifndef RUX_DRIVER_RUN_H
#define RUX_DRIVER_RUN_H

#include "driver/line_writer.h"
#include "files/work_files.h"
#include "text/dependent_check.h"
#include "text/line_reader.h"
#include "text/scanners/scanners.h"

// Everything that belongs to the formatting of one target, handed down to
// each step by the run.  A value made with {} is ready for a new target;
// it is large (two blocks of 64 KiB and the map), so it is made once, made
// ready again for each target (a field added here is reset there too) and
// never copied.
struct TargetRun {
  WorkFiles files;
  LineReader reader;
  DependentCheck check;
  LineWriter writer;
  bool after_wrap = false;       // the last line read was ended by the width limit
  bool collapsed_blank = false;  // with -L, a blank line was written bare and no text since
  // Where the reader copies a line the block does not hold whole.
  char line_buffer[kLineBufferSize];
};

// Reads the command line, loads the table, builds the scanners of the run
// for it and from then on catches interrupts, in this order.  May end the
// process (the usage screen, a missing or bad table) before any target is
// touched.
void prepare_run(int argc, char** argv);

// The scanners prepare_run built, which every target's run takes: the
// widest road this processor runs, the lead bytes of the table loaded.
const Scanners& prepared_scanners();

// Formats the target the settings name, in `run` (made with {}), with
// `scanners` (built for the table loaded): sets up the work files, reads,
// checks and writes every line until the input ends or a line holding
// 0x1A has been written, then finishes the work files.
// True when done; false when an interrupt stopped it, the user's file
// untouched.  A refusal or a fatal error ends the target through
// end_failed_target.
bool format_target(TargetRun* run, const Scanners& scanners);

// Formats every target the command line named, in turn, each in a run of
// its own; with none named, the one refusal of an empty name.  Returns the
// exit status: 1 when any target failed or an interrupt ended the run (at
// once: the target in hand is left as it was, no later one is touched),
// else 0.
int format_every_target();

#endif
