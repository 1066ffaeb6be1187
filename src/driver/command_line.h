// The command line: arguments into run_settings.
#ifndef RUX_DRIVER_COMMAND_LINE_H
#define RUX_DRIVER_COMMAND_LINE_H

// Fills run_settings from the arguments (argv[0] is the program and is not
// examined).  Shows the usage screen and ends the process for no argument,
// -? or -H.  Never reports an error.
void parse_command_line(int argc, char** argv);

// Reads `text` as an unsigned decimal number into `value` (set to 0 first;
// held at a ceiling past every width).  True when the text is not empty and
// every byte of it is a digit; else false, with `value` holding the digits
// before the first other byte.
bool parse_decimal(const char* text, long* value);

#endif
