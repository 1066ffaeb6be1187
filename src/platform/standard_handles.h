// The three standard handles, made safe before the program opens any file.
#ifndef RUX_PLATFORM_STANDARD_HANDLES_H
#define RUX_PLATFORM_STANDARD_HANDLES_H

// Opens each of standard input, output and error that is closed on the
// null device, and makes a write to a reader that has gone away fail (EPIPE)
// instead of ending the process.  Called first thing in main, before any
// other file is opened.
void prepare_standard_handles();

// Makes standard input and output carry every byte unchanged, as raw
// handles do, for a run that formats standard input: Windows' C runtime
// would otherwise read and write them in text mode.
void prepare_filter_handles();

// The raw handles (as raw_file takes them) of standard input and output.
// They are the process's own: never closed.
int standard_input_handle();
int standard_output_handle();

#endif
