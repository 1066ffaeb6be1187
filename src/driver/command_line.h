// The command line: arguments into run_settings.
#ifndef RUX_DRIVER_COMMAND_LINE_H
#define RUX_DRIVER_COMMAND_LINE_H

#include "base/target_name.h"

// Fills run_settings from the arguments (argv[0] is the program and is not
// examined).  Shows the usage screen and ends
// the process for no argument, -?, -H or --help; --version shows its first
// row.  Never reports an error.  The file arguments are gathered, in their
// order, at the front of argv (from argv[1]), where run_settings.targets
// points: argv's other slots are left in no particular order.
void parse_command_line(int argc, char** argv);

// Puts `argument` into `name`: upper-cased and as typed, or kept aside as
// `overlong` when it does not fit.
void name_target(const char* argument, TargetName* name);

// Reads `text` as an unsigned decimal number into `value` (set to 0 first;
// held at a ceiling past every width).  True when the text is not empty and
// every byte of it is a digit; else false, with `value` holding the digits
// before the first other byte.
bool parse_decimal(const char* text, long* value);

#endif
