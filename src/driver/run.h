// One run: what every target shares (the command line, the table), then
// the run of each target: set-up, the stream formatted, the finish.
#ifndef RUX_DRIVER_RUN_H
#define RUX_DRIVER_RUN_H

#include "base/target_name.h"
#include "text/format_stream.h"

// Reads the command line, loads the table, builds the scanners for it and
// from then on catches interrupts, in this order.  May end the process (the
// usage screen, a missing or bad table) before any target is touched.
void prepare_run(int argc, char** argv);

// The scanners prepare_run built: the widest road this processor runs and
// the table's lead bytes.
const Scanners& run_scanners();

// The options of every target's stream, from the settings and the target's
// name.
FormatOptions target_options(const TargetName& name);

// Formats every target the command line named, in turn; with none named,
// the one refusal of an empty name.  Consecutive targets in one directory
// share their finish, which comes once the next target lies elsewhere (or
// shares a base name with one of them, or is standard input, or the last
// is formatted); a failure of the finish is reported then.  Returns the
// exit status: 1 when any target failed or an interrupt ended the run (at
// once: every target not yet finished is left as it was, no later one is
// touched), else 0.  The name "-" is standard input, formatted onto
// standard output: no file is made, and what was written stays written.
int format_every_target();

#endif
