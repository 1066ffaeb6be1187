// One run: what every target shares (the command line, the table), then
// the run of each target: set-up, the stream formatted, the finish.
#ifndef RUX_DRIVER_RUN_H
#define RUX_DRIVER_RUN_H

#include "base/target_name.h"
#include "files/work_files.h"
#include "text/format_stream.h"

// How the run of one target ended.
enum class TargetOutcome { Done, Failed, Interrupted };

// Everything that belongs to the formatting of one target.  Large (the
// stream's blocks), so it is made once and used again for each target,
// never copied.
struct TargetRun {
  TargetName name;
  WorkFiles files;
  Input input;
  Output output;
};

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

// Formats the target `run->name` names, in `run`, its scans by `scanners`:
// sets up the work files, formats the target's text into the work file,
// then finishes the work files, with those of any target formatted before
// that still waits for its finish.  Every failure and refusal is reported
// and rolled back before it returns; the user's file is as it was unless it
// returns Done.  The name "-" is standard input, formatted onto standard
// output: no file is made, and what was written stays written.
TargetOutcome format_target(TargetRun* run, const Scanners& scanners);

// Formats every target the command line named, in turn; with none named,
// the one refusal of an empty name.  Consecutive targets in one directory
// share their finish, which comes once the next target lies elsewhere (or
// shares a base name with one of them, or is standard input, or the last
// is formatted); a failure of the finish is reported then.  Returns the
// exit status: 1 when any target failed or an interrupt ended the run (at
// once: every target not yet finished is left as it was, no later one is
// touched), else 0.
int format_every_target();

#endif
